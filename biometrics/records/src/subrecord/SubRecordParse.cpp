#include <NCheck.h>

#include "subrecord/SubRecordInternal.h"

namespace Biometrics
{

// A sub-record waits for parsing only after a deferred read of a stored
// record, and the stored major version decides the block layout.  No stored
// layout is known to this library yet, so every version is refused.
NResult ParseStoredSubRecord(NFSubRecordData &, const NFRecordData &) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

}
