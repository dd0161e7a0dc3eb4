/*
 * Holds the JP2 header fields that a read fills and a write takes, and owns the arrays behind
 * them. The array setters all go through one free-then-allocate helper and keep each count in step
 * with its array, so a failed allocation leaves an empty array and not a stale count. For writing,
 * the framework slot checks the image alone and then derives the colour space, depth, palette
 * layout and channel definitions from its pixel format. The two write options, ratio and profile,
 * share one record, and setting a ratio clears the profile.
 */
#include "jpeg2000/Jpeg2KInfo.h"

#include "MediaCheck.h"

#include <NImage.h>
#include <NMedia.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

namespace
{

NImageInfoType infoRecord;

constexpr NUInt32 jp2Brand = 0x6A703220; // "jp2 "

// Frees the old block before allocating, so contents are never carried over. The pointer is nulled
// first: if the allocation fails, the info holds NULL and a later dispose has nothing to free
// twice.
template <typename T>
NResult Replace(T *&pArray, NSizeType count) noexcept
{
	NFree(pArray);
	pArray = nullptr;
	if (count == 0) return N_OK;
	void *pBlock = nullptr;
	N_CHECK(NCAllocRowRaw(count, sizeof(T), &pBlock));
	pArray = static_cast<T *>(pBlock);
	return N_OK;
}

// Frees each column before the array that points to them, so paletteColumnCount must still match
// that array here and is reset only afterwards.
void FreePalette(Jpeg2KInfoInstance &info) noexcept
{
	if (info.arPaletteColumns)
		for (NUInt32 i = 0; i < info.paletteColumnCount; i++) NFree(info.arPaletteColumns[i]);
	NFree(info.arPaletteColumns);
	NFree(info.arPaletteColumnBits);
	info.arPaletteColumns = nullptr;
	info.arPaletteColumnBits = nullptr;
	info.paletteColumnCount = 0;
	info.paletteEntryCount = 0;
}

// Sets the write defaults: no profile, ratio 10, and 7, the compression type that a JP2 image
// header carries for JPEG 2000.
NResult InfoInit(HNObject hObject) noexcept
{
	Jpeg2KInfoInstance &info = *reinterpret_cast<Jpeg2KInfoInstance *>(hObject);
	info.profile = 0;
	info.ratio = 10.0f;
	info.compressionType = 7;
	return N_OK;
}

// Releases every array the info owns. Replace with a count of 0 only frees and nulls, so it cannot
// fail here.
void InfoDispose(HNObject hObject) noexcept
{
	Jpeg2KInfoInstance &info = *reinterpret_cast<Jpeg2KInfoInstance *>(hObject);
	Replace(info.arCompatibility, 0);
	Replace(info.arComponentBits, 0);
	FreePalette(info);
	Replace(info.arComponentMapping, 0);
	Replace(info.arChannelDefinitions, 0);
	info.compatibilityCount = 0;
	info.componentMappingCount = 0;
	info.channelDefinitionCount = 0;
}

// Validation gets no info, so only the image's own limits are checked; the profile rules need both
// and are not applied at this point.
NResult FillForWriting(HNImageInfo hInfo, HNImage hImage, const NWChar *, NUInt32 flags) noexcept
{
	N_CHECK(Jpeg2KInfoValidate(nullptr, hImage, flags, nullptr, nullptr, nullptr));
	NPixelFormat pixelFormat = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &pixelFormat));
	return NPassError(Jpeg2KInfoSetFromPixelFormat(hInfo, pixelFormat));
}

} // namespace

NResult Jpeg2KInfoSetCompatibility(Jpeg2KInfoInstance &info, NUInt32 count) noexcept
{
	// The count is zeroed before the array is touched and set again only once the new block
	// exists, so no reader sees a count without entries.
	info.compatibilityCount = 0;
	N_CHECK(Replace(info.arCompatibility, count));
	info.compatibilityCount = count;
	return N_OK;
}

// No count is stored: the array is read by componentCount, so the caller must pass that number.
NResult Jpeg2KInfoSetComponentBits(Jpeg2KInfoInstance &info, NUInt32 count) noexcept
{
	return NPassError(Replace(info.arComponentBits, count));
}

// Zero columns means no palette. Zero entries with some columns keeps the column depths but leaves
// each column pointer NULL.
NResult Jpeg2KInfoSetPalette(Jpeg2KInfoInstance &info, NUInt16 entryCount, NUInt8 columnCount) noexcept
{
	FreePalette(info);
	if (columnCount == 0) return N_OK;
	N_CHECK(Replace(info.arPaletteColumnBits, columnCount));
	N_CHECK(Replace(info.arPaletteColumns, columnCount));
	// Set before the columns are allocated, so that if one fails, FreePalette still walks the
	// array and frees those already made.
	info.paletteColumnCount = columnCount;
	for (NUInt32 i = 0; i < columnCount; i++) N_CHECK(Replace(info.arPaletteColumns[i], entryCount));
	// Set last: a nonzero entry count means that every column has its block.
	info.paletteEntryCount = entryCount;
	return N_OK;
}

NResult Jpeg2KInfoSetComponentMapping(Jpeg2KInfoInstance &info, NInt32 count) noexcept
{
	info.componentMappingCount = 0;
	N_CHECK(Replace(info.arComponentMapping, static_cast<NSizeType>(count)));
	info.componentMappingCount = count;
	return N_OK;
}

NResult Jpeg2KInfoSetChannelDefinitions(Jpeg2KInfoInstance &info, NInt32 count) noexcept
{
	info.channelDefinitionCount = 0;
	N_CHECK(Replace(info.arChannelDefinitions, static_cast<NSizeType>(count)));
	info.channelDefinitionCount = count;
	return N_OK;
}

// The shared depth byte applies unless it is 255 and a per-component array exists. A component out
// of range gets the shared byte back.
NUInt8 Jpeg2KComponentDepth(const Jpeg2KInfoInstance &info, NUInt16 component) noexcept
{
	if (info.bitsPerComponent != 255 || !info.arComponentBits) return info.bitsPerComponent;
	return component < info.componentCount ? info.arComponentBits[component] : info.bitsPerComponent;
}

NUInt8 Jpeg2KChannelDepth(const Jpeg2KInfoInstance &info, const Jpeg2K::Channel &channel) noexcept
{
	if (channel.mappingType == Jpeg2K::throughPalette && channel.paletteColumn < info.paletteColumnCount)
		return info.arPaletteColumnBits[channel.paletteColumn];
	return Jpeg2KComponentDepth(info, channel.component);
}

// Only greyscale and RGB formats are accepted; any other pixel type fails after the first fields
// have been overwritten.
NResult Jpeg2KInfoSetFromPixelFormat(HNImageInfo hInfo, NPixelFormat pixelFormat) noexcept
{
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	Jpeg2KInfoInstance &info = Jpeg2KInfoOf(hInfo);
	const NUInt32 channels = NSampleFormatGetChannelCount(pixelFormat);
	const bool indexed = NSampleFormatIsIndexed(pixelFormat);
	// Precision less one, with the sign in bit 7: 8-bit unsigned gives 7, 16-bit signed gives 0x80
	// | 15 = 0x8F.
	const NUInt32 depth = (NSampleFormatGetChannelFormat(pixelFormat) == ncfSigned ? 0x80u : 0u) |
		((NSampleFormatGetBitsPerChannel(pixelFormat) - 1) & 0x7Fu);
	info.brand = jp2Brand;
	info.componentCount = static_cast<NUInt16>(indexed ? 1 : channels);
	info.bitsPerComponent = static_cast<NUInt8>(depth);
	info.colourMethod = 1;
	switch (NPixelFormatGetPixelType(pixelFormat))
	{
	case nptGrayscale: info.enumeratedColourspace = Jpeg2K::greyscale; break;
	case nptRgb: info.enumeratedColourspace = Jpeg2K::srgb; break;
	default: return NSetError(N_E_NOT_SUPPORTED);
	}
	// Clears what an earlier read or fill left behind, since a leftover mapping or palette would
	// change how the channels are resolved.
	N_CHECK(Jpeg2KInfoSetComponentMapping(info, 0));
	N_CHECK(Jpeg2KInfoSetChannelDefinitions(info, 0));
	N_CHECK(Jpeg2KInfoSetPalette(info, 0, 0));
	if (indexed)
	{
		// The palette entries themselves come with the image, at write time.
		N_CHECK(Jpeg2KInfoSetComponentMapping(info, static_cast<NInt32>(channels)));
		N_CHECK(Jpeg2KInfoSetPalette(info, 0, static_cast<NUInt8>(channels)));
		for (NUInt32 i = 0; i < channels; i++)
		{
			// Every channel reads component 0, the index, through its own column: RGB gives
			// columns 0, 1 and 2.
			info.arComponentMapping[i] = {0, Jpeg2K::throughPalette, static_cast<NUInt8>(i)};
			info.arPaletteColumnBits[i] = static_cast<NUInt8>(depth);
		}
	}
	const NUInt32 extra = NSampleFormatGetExtraChannel(pixelFormat);
	if (extra == necAlpha || extra == necPremultipliedAlpha)
	{
		// The last channel is the opacity of every colour.
		const NUInt32 colours = channels - 1;
		// Two definitions per colour, one for the colour and one tying the opacity channel to it.
		// RGBA has 3 colours and so 6 entries: channels 0 to 2 as colours 1 to 3, then channel 3
		// as the opacity of 1, 2 and 3. Associations count from 1 because 0 means the whole image.
		N_CHECK(Jpeg2KInfoSetChannelDefinitions(info, static_cast<NInt32>(2 * colours)));
		for (NUInt32 i = 0; i < colours; i++)
		{
			info.arChannelDefinitions[i] = {static_cast<NUInt16>(i), Jpeg2K::colourChannel, static_cast<NUInt16>(i + 1)};
			info.arChannelDefinitions[colours + i] = {static_cast<NUInt16>(colours), static_cast<NInt32>(extra),
				static_cast<NUInt16>(i + 1)};
		}
	}
	return N_OK;
}

HNType Jpeg2KInfoTypeOf(void) noexcept
{
	return NTypeDefine<Jpeg2KInfoInstance, NImageInfoInstance, NImageInfoType>(infoRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageInfoTypeOf, .szName = u"Jpeg2KInfo",
			.pSetSlots = [](NImageInfoType &record) noexcept
			{
				record.type.pInit = InfoInit;
				record.type.pDispose = InfoDispose;
				record.pFillForWriting = FillForWriting;
			}});
}

NResult Jpeg2KInfoGetProfile(HNImageInfo hInfo, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = Jpeg2KInfoOf(hInfo).profile;
	return N_OK;
}

NResult Jpeg2KInfoSetProfile(HNImageInfo hInfo, NInt value) noexcept
{
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	// Keeps to the values that the pixel-format mapping has a case for; it answers any other with
	// a not-implemented error.
	if (value != 0 && value != 1000 && value != 2000 && value != 2001)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
	Jpeg2KInfoOf(hInfo).profile = value;
	return N_OK;
}

NResult Jpeg2KInfoGetRatio(HNImageInfo hInfo, NFloat *pValue) noexcept
{
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = Jpeg2KInfoOf(hInfo).ratio;
	return N_OK;
}

NResult Jpeg2KInfoSetRatio(HNImageInfo hInfo, NFloat value) noexcept
{
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	Jpeg2KInfoInstance &info = Jpeg2KInfoOf(hInfo);
	// A ratio applies without a profile, so whichever of the two setters runs last decides.
	info.profile = 0;
	info.ratio = value;
	return N_OK;
}
