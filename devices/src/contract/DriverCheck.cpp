#include "contract/DriverCheck.h"

#include <NCheck.h>

NResult IsDeviceDriverLoaded(const NWChar *szName, NBool *pValue) noexcept
{
	N_CHECK_NULL(szName);
	N_CHECK_NULL(pValue);
	*pValue = NFalse;
	return NSetError(N_E_NOT_IMPLEMENTED);
}
