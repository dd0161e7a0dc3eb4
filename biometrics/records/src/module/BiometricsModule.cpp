/*
 * Describes the biometrics module in one constant table, from which both the module object and the
 * library information are made. The module comes up only if the image-processing module can be had
 * first.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NLibraryInfo.hpp>
#include <NMediaProc.h>

#include "module/MediaProcSeam.h"

NModuleOfProc pBiometricsMediaProcModuleOf = NMediaProcModuleOf;

namespace
{

NResult InitBiometricsModule(void) noexcept
{
	return NBiometricsModuleInit(nullptr);
}

constexpr NModuleDescription biometricsModule = {
	36, InitBiometricsModule, nullptr, nullptr,
	u"NBiometrics", u"Kelvarith Biometrics 4.1", u"Kelvarith Biometrics", u"Kelvarith",
	u"Copyright (C) Kelvarith. All rights reserved.",
	4, 1, 0, 0,
};

HNModule hBiometricsModule;

} // namespace

// The handle is not used, which is why InitBiometricsModule can pass null. The library is asked
// for through the replaceable pointer, and a null answer fails the start.
NResult NBiometricsModuleInit(HNModule) noexcept
{
	if (!pBiometricsMediaProcModuleOf()) return NSetError(N_E_FAILED);
	return N_OK;
}

NResult NBiometricsModuleCreate(HNModule *phModule) noexcept
{
	return NModuleCreateDescribed(&biometricsModule, phModule);
}

HNModule NBiometricsModuleOf(void) noexcept
{
	return NModuleOf(NBiometricsModuleCreate, &hBiometricsModule);
}

NResult NBiometricsGetInfoA(NLibraryInfoA *pInfo) noexcept
{
	return NLibraryInfoFromDescription(biometricsModule, pInfo);
}

NResult NBiometricsGetInfoW(NLibraryInfoW *pInfo) noexcept
{
	return NLibraryInfoFromDescription(biometricsModule, pInfo);
}
