#ifndef N_SAMPLE_VALUE_CHECKS_H_INCLUDED
#define N_SAMPLE_VALUE_CHECKS_H_INCLUDED

// The value comparisons that pixel and sound formats share: the same checks
// in the same order, with the messages naming the caller's format kind.

#include <NErrors.h>
#include <NMemory.h>

#include "MediaCheck.h"

#include <string.h>

namespace NMediaFormats
{

struct ValueEqualsTexts
{
	const char *value1Mismatch; // "value1Size do not match pixelFormat"
	const char *value2Mismatch;
};

// The format is already checked; valueSize is its value size.
inline NResult SampleValuesEqual(const ValueEqualsTexts &texts, NSizeType valueSize, const void *pValue1,
	NSizeType value1Size, const void *pValue2, NSizeType value2Size, NBool *pResult) noexcept
{
	N_CHECK_NULL(pValue1);
	if (value1Size != valueSize) return NSetError(N_E_ARGUMENT, texts.value1Mismatch);
	N_CHECK_NULL(pValue2);
	if (value2Size != valueSize) return NSetError(N_E_ARGUMENT, texts.value2Mismatch);
	N_CHECK_NULL(pResult);
	*pResult = memcmp(pValue1, pValue2, valueSize) == 0 ? NTrue : NFalse;
	return N_OK;
}

// Whether pValue is the default bound that prepareDefault(&pDefault,
// &defaultSize) builds (an NAlloc block this function frees).
template <typename PrepareDefault>
NResult SampleValueIsDefault(const char *valueName, const char *sizeMismatch, const void *pValue,
	NSizeType valueSize, NBool *pResult, PrepareDefault prepareDefault) noexcept
{
	if (!pValue) return NSetErrorArgNull(valueName);
	void *pDefault = nullptr;
	NSizeType defaultSize = 0;
	N_CHECK(prepareDefault(&pDefault, &defaultSize));
	NResult result = N_OK;
	if (valueSize != defaultSize) result = NSetError(N_E_ARGUMENT, sizeMismatch);
	else if (!pResult) result = NSetErrorArgNull("pResult");
	else *pResult = memcmp(pValue, pDefault, valueSize) == 0 ? NTrue : NFalse;
	NFree(pDefault);
	return result;
}

}

#endif
