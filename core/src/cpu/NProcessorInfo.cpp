/*
 * Answers the public processor queries from the one process-wide record. Each query checks its
 * arguments and the core module, then copies from the record and reports through a result code.
 * The text queries share one template for both character widths. Every feature gets two functions
 * from one macro: one returns a result code, and the other returns the bare flag and turns a
 * failure into "not supported".
 */
#include <NScoped.hpp>
#include <NErrors.h>
#include <NModules.h>
#include <NProcessorInfo.h>

#include "NCheck.h"
#include "cpu/NProcessorRead.h"
#include "text/TextOut.h"

namespace {

// Obtaining the core module starts the core, and with it identifies the
// processor.
NResult CheckCoreModule()
{
	return NModuleCheckInit(NCoreModuleOf(), NFalse);
}

const NProcessorRecord &Record()
{
	return *NProcessorGetRecord();
}

template <typename TChar>
NResult GetText(const NAChar *text, TChar *buffer, NInt bufferLength)
{
	N_CHECK(CheckCoreModule());
	// A negative length gets its own error here, apart from the error for a buffer that is too
	// short.
	if (bufferLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "dstLength is less than zero", "dstLength");
	return NText::TextToDst(NText::Converted<TChar>(text, NText::TextLength(text)), buffer, bufferLength, true,
		"dstLength is insufficient", "dstLength");
}

// The member pointer is a template argument, so each feature gets its own instance. The output is
// written only after both checks pass.
template <NBool NProcessorRecord::*flag>
NResult GetFlag(NBool *pValue)
{
	N_CHECK_NULL(pValue);
	N_CHECK(CheckCoreModule());
	*pValue = Record().*flag;
	return N_OK;
}

// A failing query is handed to the error report callbacks; the caller's
// error record stays as it was.
NBool QuietFlag(NResult (*pQuery)(NBool *pValue) noexcept)
{
	NKeptError keptError;
	NBool value = NFalse;
	NResult result = pQuery(&value);
	if (N_FAILED(result))
	{
		NErrorSuppress(result);
		// A failure reads as an absent feature, so callers who must tell the two apart need the
		// form with a result code.
		value = NFalse;
	}
	return value;
}

} // namespace

NResult NProcessorInfoGetCount(NInt *pValue) noexcept
{
	// The module is checked before the pointer here, so when both would fail the module error is
	// the one returned.
	N_CHECK(CheckCoreModule());
	N_CHECK_NULL(pValue);
	*pValue = Record().processorCount;
	return N_OK;
}

NResult NProcessorInfoGetVendor(NProcessorVendor *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	N_CHECK(CheckCoreModule());
	*pValue = Record().vendor;
	return N_OK;
}

NResult NProcessorInfoGetVendorNameA(NAChar *buffer, NInt bufferLength) noexcept
{
	// Record() runs before the module check inside GetText. That works because the record is
	// identified on demand and does not depend on the module.
	return GetText(Record().vendorString, buffer, bufferLength);
}

NResult NProcessorInfoGetVendorNameW(NWChar *buffer, NInt bufferLength) noexcept
{
	return GetText(Record().vendorString, buffer, bufferLength);
}

NResult NProcessorInfoGetModelNameA(NAChar *buffer, NInt bufferLength) noexcept
{
	return GetText(Record().brandString, buffer, bufferLength);
}

NResult NProcessorInfoGetModelNameW(NWChar *buffer, NInt bufferLength) noexcept
{
	return GetText(Record().brandString, buffer, bufferLength);
}

NResult NProcessorInfoGetModelInfo(NInt *pFamily, NInt *pModel, NInt *pStepping) noexcept
{
	N_CHECK_NULL(pFamily);
	N_CHECK_NULL(pModel);
	N_CHECK_NULL(pStepping);
	N_CHECK(CheckCoreModule());
	// Nothing is stored until all three pointers and the module have passed, so a failed call
	// leaves every output unchanged.
	const NProcessorRecord &record = Record();
	*pFamily = record.family;
	*pModel = record.model;
	*pStepping = record.stepping;
	return N_OK;
}

// The field must be an NBool member of the record. The second function passes the first one to
// QuietFlag, so both give the same answer.
#define N_PROCESSOR_FEATURE(name, field) \
	NResult NProcessorInfoIs##name##Supported(NBool *pValue) noexcept \
	{ \
		return GetFlag<&NProcessorRecord::field>(pValue); \
	} \
	NBool NProcessorInfoHas##name(void) noexcept \
	{ \
		return QuietFlag(NProcessorInfoIs##name##Supported); \
	}

N_PROCESSOR_FEATURE(Mmx, hasMmx)
N_PROCESSOR_FEATURE(3DNow, has3DNow)
N_PROCESSOR_FEATURE(Sse, hasSse)
N_PROCESSOR_FEATURE(Sse2, hasSse2)
N_PROCESSOR_FEATURE(Sse3, hasSse3)
N_PROCESSOR_FEATURE(Ssse3, hasSsse3)
N_PROCESSOR_FEATURE(Lzcnt, hasLzcnt)
N_PROCESSOR_FEATURE(Popcnt, hasPopcnt)
N_PROCESSOR_FEATURE(Sse41, hasSse41)
N_PROCESSOR_FEATURE(Sse42, hasSse42)
N_PROCESSOR_FEATURE(Sse4a, hasSse4a)
N_PROCESSOR_FEATURE(Sse5, hasSse5)
