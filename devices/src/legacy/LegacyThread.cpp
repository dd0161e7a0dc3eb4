#include "legacy/LegacyThread.h"

#include <NCheck.h>
#include <NObject.h>

NResult LegacyThreadStart(LegacyThread &thread, NThreadStartProc pStart, void *pParam) noexcept
{
	LegacyThreadDispose(thread);
	return NThreadCreate(pStart, pParam, &thread.hThread);
}

void LegacyThreadKeep(LegacyThread &thread, NResult result) noexcept
{
	if (N_SUCCEEDED(result)) return;
	thread.errorCode = result;
	thread.hError = NErrorRelease();
}

NResult LegacyThreadCollect(LegacyThread &thread) noexcept
{
	if (!thread.hThread) return N_OK;
	N_CHECK(NThreadJoin(thread.hThread));
	NObjectFree(thread.hThread);
	thread.hThread = nullptr;
	const NResult result = thread.errorCode;
	thread.errorCode = N_OK;
	if (N_SUCCEEDED(result)) return N_OK;
	NErrorSetAgain(thread.hError);
	thread.hError = nullptr;
	return result;
}

void LegacyThreadDispose(LegacyThread &thread) noexcept
{
	NObjectFree(thread.hError);
	thread.hError = nullptr;
	thread.errorCode = N_OK;
}
