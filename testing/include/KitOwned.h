#ifndef KIT_OWNED_H_INCLUDED
#define KIT_OWNED_H_INCLUDED

// The one owner of what a test makes through the kit: a handle, or a native
// class object whose handle frees it.  It frees what it holds with
// NObjectFree when it goes or is reset, and moves but does not copy.

#include <NObject.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace KitTest
{

template <typename T>
class Owned
{
public:
	Owned() noexcept = default;
	explicit Owned(T *p) noexcept : p_(p) {}
	Owned(Owned &&other) noexcept : p_(other.release()) {}
	Owned &operator=(Owned &&other) noexcept
	{
		reset(other.release());
		return *this;
	}
	~Owned() { Free(p_); }

	T *get() const noexcept { return p_; }
	T *operator->() const noexcept { return p_; }
	T &operator*() const noexcept { return *p_; }
	explicit operator bool() const noexcept { return p_ != nullptr; }
	friend bool operator==(const Owned &owned, std::nullptr_t) noexcept { return owned.p_ == nullptr; }
	// A handle goes straight to the handle API.
	operator T *() const noexcept
		requires std::is_same_v<T, NObject_>
	{
		return p_;
	}

	// Gives up ownership without freeing.
	T *release() noexcept { return std::exchange(p_, nullptr); }
	void reset(T *p = nullptr) noexcept { Free(std::exchange(p_, p)); }
	// For a creating function's out-parameter; what was held is freed first.
	T **out() noexcept
	{
		reset();
		return &p_;
	}

private:
	static void Free(T *p) noexcept
	{
		if constexpr (std::is_same_v<T, NObject_>)
			NObjectFree(p);
		else if (p)
			NObjectFree(p->GetHandle());
	}

	T *p_ = nullptr;
};

// Every handle type is the one object handle.
using OwnedHandle = Owned<NObject_>;

}

#endif
