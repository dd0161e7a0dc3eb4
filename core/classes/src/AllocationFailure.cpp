#include "AllocationFailure.h"
#include <NExceptions.hpp>
#include <NMemory.h>
#include <atomic>
#include <new>

namespace Tessivar::Internal
{

namespace
{

// Memory for one out-of-memory exception, set aside so that reporting that
// memory ran out never needs memory.  Its message is the code's static
// default text, so constructing it allocates nothing.
alignas(NOutOfMemoryException) unsigned char reservedBlock[sizeof(NOutOfMemoryException)];
std::atomic<bool> reservedInUse{false};

// Set while this thread builds the exception for a failed allocation.
thread_local bool buildingFailure = false;

[[noreturn]] void ThrowReservedOutOfMemory()
{
	// While another failure holds the set-aside exception, the platform's
	// own allocation failure is what is left.
	if (reservedInUse.exchange(true)) throw std::bad_alloc();
	throw ::new (static_cast<void *>(reservedBlock)) NOutOfMemoryException();
}

}

void ThrowAllocationFailure(NResult code)
{
	if (buildingFailure) ThrowReservedOutOfMemory();
	struct Building
	{
		Building() noexcept { buildingFailure = true; }
		~Building() { buildingFailure = false; }
	} building;
	ThrowLastError(code);
}

bool ReleaseReservedBlock(void *pBlock) noexcept
{
	if (pBlock != static_cast<void *>(reservedBlock)) return false;
	reservedInUse.store(false);
	return true;
}

}
