/*
 * Brings the error layer up and down; the slots outlive the callbacks in both directions.
 */
#include "errors/ErrorsInit.h"
#include <NErrors.h>

NResult NErrorsInitialize() noexcept
{
	NResult result = NErrorInitTls();
	if (N_FAILED(result)) return result;
	result = NErrorReportCallbacksInit();
	if (N_FAILED(result)) NErrorUninitTls();
	return result;
}

void NErrorsUninitialize() noexcept
{
	NErrorReportCallbacksUninit();
	NErrorUninitTls();
}
