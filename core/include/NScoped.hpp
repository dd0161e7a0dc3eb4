#ifndef N_SCOPED_HPP_INCLUDED
#define N_SCOPED_HPP_INCLUDED

// The scope helpers of C++ code over the handle API, one for each job, for
// the core and every library above it:
//   NHalfMadeObject  an object being made by a creating function: freed on
//                    every way out unless handed to the caller;
//                    NHalfMadeObjectOf<T> holds it as its class object;
//   NMonitorLock     holds a monitor for the scope;
//   NKeptError       keeps the caller's error record around work that may
//                    record errors of its own (module-of functions, clean-up,
//                    callbacks), and puts it back afterwards.

#include <NErrors.h>
#include <NMonitor.h>
#include <NObject.h>

#include <utility>

class NHalfMadeObject
{
public:
	NHalfMadeObject() noexcept = default;
	// Takes over an object made elsewhere.
	explicit NHalfMadeObject(HNObject hObject) noexcept : hObject_(hObject) {}
	NHalfMadeObject(const NHalfMadeObject &) = delete;
	NHalfMadeObject &operator=(const NHalfMadeObject &) = delete;
	// Moves keep one owner, so guards can be kept in containers.
	NHalfMadeObject(NHalfMadeObject &&other) noexcept : hObject_(other.Release()) {}
	NHalfMadeObject &operator=(NHalfMadeObject &&) = delete;
	~NHalfMadeObject() { NObjectFree(hObject_); }

	HNObject *Out() noexcept { return &hObject_; }
	HNObject Get() const noexcept { return hObject_; }
	template <typename TInstance>
	TInstance *As() const noexcept
	{
		return reinterpret_cast<TInstance *>(hObject_);
	}

	// Hands the object to the caller; this guard forgets it.
	void Release(HNObject *phObject) noexcept { *phObject = Release(); }
	HNObject Release() noexcept
	{
		HNObject hObject = hObject_;
		hObject_ = nullptr;
		return hObject;
	}

private:
	HNObject hObject_ = nullptr;
};

// The guard over a class object whose handle frees it (a native object of
// the class layer): Get and -> give the object, Release hands it on.
template <typename TObject>
class NHalfMadeObjectOf
{
public:
	explicit NHalfMadeObjectOf(TObject *pObject) noexcept
		: guard_(pObject ? pObject->GetHandle() : nullptr), pObject_(pObject)
	{
	}
	NHalfMadeObjectOf(NHalfMadeObjectOf &&other) noexcept : guard_(std::move(other.guard_)), pObject_(other.pObject_)
	{
		other.pObject_ = nullptr;
	}
	NHalfMadeObjectOf &operator=(NHalfMadeObjectOf &&) = delete;

	TObject *Get() const noexcept { return pObject_; }
	TObject *operator->() const noexcept { return pObject_; }
	TObject *Release() noexcept
	{
		guard_.Release();
		TObject *pObject = pObject_;
		pObject_ = nullptr;
		return pObject;
	}

private:
	NHalfMadeObject guard_;
	TObject *pObject_;
};

// Whether the calling thread holds the monitor: for code that a lock's
// holder may call back (its callbacks) and that would otherwise take locks
// ordered before it.
N_CLASS_EXPORT bool NMonitorHeldHere(NMonitor *pMonitor) noexcept;
// Whether the calling thread holds any monitor at all: a thread that is
// about to wait for others must not, or they may be waiting for it.
N_CLASS_EXPORT bool NMonitorAnyHeldHere() noexcept;

class NMonitorLock
{
public:
	explicit NMonitorLock(NMonitor *pMonitor) noexcept : pMonitor_(pMonitor) { NMonitorEnter(pMonitor_); }
	NMonitorLock(const NMonitorLock &) = delete;
	NMonitorLock &operator=(const NMonitorLock &) = delete;
	~NMonitorLock() { NMonitorExit(pMonitor_); }

private:
	NMonitor *pMonitor_;
};

class NKeptError
{
public:
	NKeptError() noexcept : hError_(NErrorRelease()) {}
	NKeptError(const NKeptError &) = delete;
	NKeptError &operator=(const NKeptError &) = delete;
	~NKeptError() { NErrorSetAgain(hError_); }

private:
	HNError hError_;
};

#endif
