#ifndef N_HELD_REPORTS_HPP_INCLUDED
#define N_HELD_REPORTS_HPP_INCLUDED

// Error-report callbacks never run while the dropping thread holds a lock of
// the kit (NErrors.h): the kit's monitors count themselves, and code that
// drops a code under a lock of another kind (a standard mutex) holds the
// reports around that lock, so that they are raised after its release.
// However many codes a thread kept and monitors it held, what it kept them
// in is given back when the thread ends.

#include <NTypes.h>

N_CLASS_EXPORT void NErrorHoldReports() noexcept;
// The last let-go on a thread that holds no monitor raises what was kept.
N_CLASS_EXPORT void NErrorLetGoReports() noexcept;

// Declared before the lock it covers, so that it ends after the lock's
// release.
class NHeldReports
{
public:
	NHeldReports() noexcept { NErrorHoldReports(); }
	NHeldReports(const NHeldReports &) = delete;
	NHeldReports &operator=(const NHeldReports &) = delete;
	~NHeldReports() { NErrorLetGoReports(); }
};

#endif
