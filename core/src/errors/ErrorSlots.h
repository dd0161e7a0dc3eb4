#ifndef N_ERRORS_ERROR_SLOTS_H_INCLUDED
#define N_ERRORS_ERROR_SLOTS_H_INCLUDED

// The calling thread's current error and the guard that keeps the error
// functions from re-entering themselves.

#include <NTypes.h>

// Sets the guard for its lifetime when it is free and can be set; the error
// functions leave every record alone when it could not.
class NErrorGuard
{
public:
	NErrorGuard() noexcept;
	~NErrorGuard();
	NErrorGuard(const NErrorGuard &) = delete;
	NErrorGuard &operator=(const NErrorGuard &) = delete;
	explicit operator bool() const noexcept { return taken_; }

private:
	bool taken_;
};

// The current error, left in place (NULL when none).
HNError NErrorCurrent() noexcept;
// Stores hError, which must own itself, as the current error.
bool NErrorStoreCurrent(HNError hError) noexcept;
// Takes the current error out of its slot and clears its self-ownership;
// NULL when none or when the slot cannot be cleared.
HNError NErrorTakeCurrent() noexcept;

#endif
