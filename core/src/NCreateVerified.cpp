/*
 * Creates an object and proves its type; on a mismatch *phObject stays set for the caller to free.
 */
#include <NCreateVerified.h>

NResult NObjectCreateVerified(HNType hType, HNObject *phObject) noexcept
{
	N_CHECK(NObjectCreate(hType, phObject));
	if (!*phObject) return NSetError(N_E_NULL_REFERENCE);
	NBool isInstance;
	N_CHECK(NTypeIsInstance(hType, *phObject, &isInstance));
	if (!isInstance) return NSetError(N_E_INVALID_CAST);
	return N_OK;
}
