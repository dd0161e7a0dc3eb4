/*
 * Holds the built-in image formats in a fixed array and answers the public queries about them.
 * NImageFormatRegistryInit walks a table of creators, keeps each new handle in its own static and
 * adds it to the array; NImageFormatRegistryFree undoes this. The getters that look up a format
 * run the module check before they read the array or a static, since that check is what gets the
 * registry built. Queries on a given format only check the handle's type and then read the fields
 * of its instance.
 */
#include "formats/ImageFormatRegistry.h"

#include <NImageFormats.h>
#include <NMedia.h>
#include <NStrings.h>

#include "MediaCheck.h"
#include "formats/ImageFileTypes.h"
#include "imageio/ImageIO.h"

namespace
{

// Written only by the module's init and uninit, which the core serialises;
// read without a lock afterwards.
constexpr NInt registryCapacity = 16;
// Only the first registryCount entries are in use.
HNImageFormat registry[registryCapacity];
NInt registryCount;

// The same objects as in the array, kept by name so that a getter such as NImageFormatGetPng needs
// no search. Both views are cleared together in NImageFormatRegistryFree.
HNImageFormat hTiffFormat;
HNImageFormat hJpegFormat;
HNImageFormat hPngFormat;
HNImageFormat hWsqFormat;
HNImageFormat hJpeg2KFormat;
HNImageFormat hBmpFormat;
HNImageFormat hIHeadFormat;

// Pairs a creator with the static that receives its handle, so that building and freeing walk one
// table. A new built-in format needs a row there.
struct BuiltInFormat
{
	NResult (*pCreate)(HNImageFormat *phImageFormat);
	HNImageFormat *phFormat;
};

// Registry order: detection by content tries the formats in it.
const BuiltInFormat builtInFormats[] = {
	{NImageFormatCreateTiff, &hTiffFormat},
	{NImageFormatCreateJpeg, &hJpegFormat},
	{NImageFormatCreatePng, &hPngFormat},
	{NImageFormatCreateWsq, &hWsqFormat},
	{NImageFormatCreateJpeg2K, &hJpeg2KFormat},
	{NImageFormatCreateBmp, &hBmpFormat},
	{NImageFormatCreateIHead, &hIHeadFormat},
};

// The handle is read only after the module check: the first call of any
// getter is what builds the registry.
NResult GetBuiltIn(const HNImageFormat &hFormat, HNImageFormat *phValue) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phValue);
	// hFormat refers to the static itself, so a handle stored during this check is seen by the
	// assignment below. Passed by value, it would still be the null from before the first build.
	N_CHECK(NImageFormatRegistryCheck());
	*phValue = hFormat;
	return N_OK;
}

// A plain cast with no test: callers run N_CHECK_TYPE first.
NImageFormatInstance *FormatOf(HNImageFormat hImageFormat) noexcept
{
	return reinterpret_cast<NImageFormatInstance *>(hImageFormat);
}

// Shared body of the text getters: the member pointer picks the field, and the type of szValue
// picks the narrow or wide copy. Error codes and the copy functions' results come back through the
// same NInt.
template <typename TChar>
NInt GetText(HNImageFormat hImageFormat, const NWChar *NImageFormatInstance::*field, TChar *szValue,
	NInt valueLength) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImageFormat, NImageFormatTypeOf);
	const NWChar *szText = FormatOf(hImageFormat)->*field;
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		return NStrOrCharsAFromStrOrCharsWDst(szText, -1, szValue, valueLength, NTrue);
	else
		return NStrOrCharsFromStrOrCharsDstW(szText, -1, szValue, valueLength, NTrue);
}

// The predicate runs after both checks, so it can read the instance without testing it. The
// lambdas passed in must capture nothing, or they would not convert to a function pointer.
NResult GetAbility(HNImageFormat hImageFormat, NBool *pValue, bool (*pHas)(const NImageFormatInstance &)) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hImageFormat, NImageFormatTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = pHas(*FormatOf(hImageFormat)) ? NTrue : NFalse;
	return N_OK;
}

} // namespace

NResult NImageFormatRegistryCheck() noexcept
{
	N_CHECK(NModuleCheckInit(NMediaModuleOf(), NFalse));
	return N_OK;
}

// Does not run the module check, so it gives 0 until the registry is built. Callers run
// NImageFormatRegistryCheck first.
NInt NImageFormatRegistryGetCount() noexcept
{
	return registryCount;
}

// The index must lie between 0 and the count minus 1; the public NImageFormatGet tests this for
// its callers.
HNImageFormat NImageFormatRegistryGetAt(NInt index) noexcept
{
	return registry[index];
}

NResult NImageFormatRegistryInit() noexcept
{
	// Built once until freed: building again would orphan the formats built.
	if (registryCount != 0) return N_OK;
	for (const BuiltInFormat &format : builtInFormats)
	{
		// The handle goes into its static before the add, so a format whose add fails can still be
		// found by NImageFormatRegistryFree.
		N_CHECK(format.pCreate(format.phFormat));
		N_CHECK(NImageFormatRegistryAdd(*format.phFormat));
	}
	return N_OK;
}

NResult NImageFormatRegistryAdd(HNImageFormat hImageFormat) noexcept
{
	N_CHECK_TYPE(hImageFormat, NImageFormatTypeOf);
	// Tested before ownership is taken, so a refused format is left as it was. The seven built-in
	// formats leave nine places spare.
	if (registryCount == registryCapacity)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is greater than NList.MaxCapacity");
	// Makes the format its own owner, which is why NImageFormatRegistryFree passes the same handle
	// as owner and as object.
	N_CHECK(NObjectOwn(hImageFormat, hImageFormat));
	registry[registryCount++] = hImageFormat;
	return N_OK;
}

// Frees the objects through the table of built-ins; the array holds only second references, which
// are cleared afterwards.
void NImageFormatRegistryFree() noexcept
{
	for (const BuiltInFormat &format : builtInFormats)
	{
		// A format made but not yet added has no owner and is freed the same way.
		NObjectFreeOwned(*format.phFormat, *format.phFormat);
		*format.phFormat = nullptr;
	}
	for (NInt i = 0; i < registryCount; i++) registry[i] = nullptr;
	// A count of zero is also what lets a later NImageFormatRegistryInit build the formats again.
	registryCount = 0;
}

NResult NImageFormatGetCount(NInt *pValue) noexcept
{
	NErrorClear();
	N_CHECK_NULL(pValue);
	N_CHECK(NImageFormatRegistryCheck());
	*pValue = registryCount;
	return N_OK;
}

NResult NImageFormatGet(NInt index, HNImageFormat *phValue) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phValue);
	// Has to come before the range tests: until the registry is built the count is 0, and a first
	// call with index 0 would be refused.
	N_CHECK(NImageFormatRegistryCheck());
	if (index < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero");
	if (index >= registryCount)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count");
	*phValue = registry[index];
	return N_OK;
}

// This getter and the six after it hand out the registry's own handle, not a new object, so the
// caller must not free it.
NResult NImageFormatGetTiff(HNImageFormat *phValue) noexcept
{
	return GetBuiltIn(hTiffFormat, phValue);
}

NResult NImageFormatGetJpeg(HNImageFormat *phValue) noexcept
{
	return GetBuiltIn(hJpegFormat, phValue);
}

NResult NImageFormatGetPng(HNImageFormat *phValue) noexcept
{
	return GetBuiltIn(hPngFormat, phValue);
}

NResult NImageFormatGetWsq(HNImageFormat *phValue) noexcept
{
	return GetBuiltIn(hWsqFormat, phValue);
}

NResult NImageFormatGetJpeg2K(HNImageFormat *phValue) noexcept
{
	return GetBuiltIn(hJpeg2KFormat, phValue);
}

NResult NImageFormatGetBmp(HNImageFormat *phValue) noexcept
{
	return GetBuiltIn(hBmpFormat, phValue);
}

NResult NImageFormatGetIHead(HNImageFormat *phValue) noexcept
{
	return GetBuiltIn(hIHeadFormat, phValue);
}

NInt NImageFormatGetNameA(HNImageFormat hImageFormat, NAChar *szValue, NInt valueLength) noexcept
{
	return GetText(hImageFormat, &NImageFormatInstance::szName, szValue, valueLength);
}

NInt NImageFormatGetNameW(HNImageFormat hImageFormat, NWChar *szValue, NInt valueLength) noexcept
{
	return GetText(hImageFormat, &NImageFormatInstance::szName, szValue, valueLength);
}

NInt NImageFormatGetDefaultExtensionA(HNImageFormat hImageFormat, NAChar *szValue, NInt valueLength) noexcept
{
	return GetText(hImageFormat, &NImageFormatInstance::szDefaultExtension, szValue, valueLength);
}

NInt NImageFormatGetDefaultExtensionW(HNImageFormat hImageFormat, NWChar *szValue, NInt valueLength) noexcept
{
	return GetText(hImageFormat, &NImageFormatInstance::szDefaultExtension, szValue, valueLength);
}

NInt NImageFormatGetFileFilterA(HNImageFormat hImageFormat, NAChar *szValue, NInt valueLength) noexcept
{
	return GetText(hImageFormat, &NImageFormatInstance::szFileFilter, szValue, valueLength);
}

NInt NImageFormatGetFileFilterW(HNImageFormat hImageFormat, NWChar *szValue, NInt valueLength) noexcept
{
	return GetText(hImageFormat, &NImageFormatInstance::szFileFilter, szValue, valueLength);
}

// The ability queries read the type handles that NImageFormatCreateFrom stored, so no reader or
// writer is created to answer them.
NResult NImageFormatCanRead(HNImageFormat hImageFormat, NBool *pValue) noexcept
{
	return GetAbility(hImageFormat, pValue, [](const NImageFormatInstance &format) { return format.hReaderType != nullptr; });
}

NResult NImageFormatCanWrite(HNImageFormat hImageFormat, NBool *pValue) noexcept
{
	return GetAbility(hImageFormat, pValue, [](const NImageFormatInstance &format) { return format.hWriterType != nullptr; });
}

// Needs both conditions: a multi-frame format without a writer type answers false.
NResult NImageFormatCanWriteMultipleFrames(HNImageFormat hImageFormat, NBool *pValue) noexcept
{
	return GetAbility(hImageFormat, pValue,
		[](const NImageFormatInstance &format) { return format.hWriterType != nullptr && format.isMultiFrame; });
}
