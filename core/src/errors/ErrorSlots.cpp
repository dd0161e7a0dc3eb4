/*
 * Keeps two thread-local slots that the error functions share: the thread's current error and a
 * re-entry mark. NErrorInitTls must create both before use. A stored error owns itself, so taking
 * it out ends that ownership.
 */
#include "errors/ErrorSlots.h"
#include <NErrors.h>
#include <NObject.h>
#include "memory/Heap.h"

namespace
{

HNThreadLocal currentErrorSlot = nullptr;
HNThreadLocal guardSlot = nullptr;
void *const guardSet = reinterpret_cast<void *>(1);

// Frees the error a thread leaves behind.
void FreeThreadError(void *pValue) noexcept
{
	HNError hError = static_cast<HNError>(pValue);
	NObjectFreeOwned(hError, hError);
}

}

NErrorGuard::NErrorGuard() noexcept
	: taken_(!NThreadLocalGetValue(guardSlot) && NThreadLocalSetValue(guardSlot, guardSet))
{
	if (taken_) NHeapBeginFailureExemption();
}

// A nested guard found the slot set and has taken_ false, so it leaves the outer guard's mark and
// exemption in place.
NErrorGuard::~NErrorGuard()
{
	if (!taken_) return;
	NHeapEndFailureExemption();
	NThreadLocalSetValue(guardSlot, nullptr);
}

HNError NErrorCurrent() noexcept
{
	return static_cast<HNError>(NThreadLocalGetValue(currentErrorSlot));
}

bool NErrorStoreCurrent(HNError hError) noexcept
{
	return NThreadLocalSetValue(currentErrorSlot, hError);
}

HNError NErrorTakeCurrent() noexcept
{
	HNError hError = NErrorCurrent();
	// The slot is cleared before the disown, so a failed clear leaves the error stored and still
	// self-owned.
	if (!hError || !NThreadLocalSetValue(currentErrorSlot, nullptr)) return nullptr;
	NObjectDisown(hError, hError);
	return hError;
}

NResult NErrorInitTls(void) noexcept
{
	if (!NThreadLocalCreate(FreeThreadError, &currentErrorSlot)) return N_E_FAILED;
	if (!NThreadLocalCreate(nullptr, &guardSlot))
	{
		NThreadLocalFree(currentErrorSlot);
		currentErrorSlot = nullptr;
		return N_E_FAILED;
	}
	return N_OK;
}

void NErrorUninitTls(void) noexcept
{
	NThreadLocalFree(guardSlot);
	guardSlot = nullptr;
	NThreadLocalFree(currentErrorSlot);
	currentErrorSlot = nullptr;
}
