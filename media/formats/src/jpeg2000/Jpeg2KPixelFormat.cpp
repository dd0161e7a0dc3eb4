/*
 * Works out which pixel format a JP2 header describes and which component or palette column feeds
 * each image channel. The colour space gives the pixel type, the channel definitions give the
 * number of colours and the opacity, and the mapped channels' depths give the sample size. The
 * profile, if one is set, then overrides parts of that result. Validation wraps this and adds the
 * checks on an image. Header indices are range-checked while the map is built, so code that uses a
 * finished map can index components and palette columns directly.
 */
#include "jpeg2000/Jpeg2KInfo.h"

#include "MediaCheck.h"

#include <NImage.h>

#include <new>

using namespace Jpeg2K;

namespace
{

constexpr NUInt32 maxDimension = 2147483647u;

// What the channel definitions say about opacity, gathered in one pass so that PixelFormatOf can
// choose or refuse a layout.
struct Opacity
{
	bool any = false;       // a definition of type 1 (opacity)
	bool premultiplied = false;
	// Some opacity entry has association 0, which covers all colours at once.
	bool wholeImage = false;
	bool differentChannels = false;
	// Channel of the first opacity entry, or -1 if there is none.
	NInt32 firstChannel = -1;
	NUInt32 colours = 0;
};

// For RGBA with channel 3 as the opacity of colours 1, 2 and 3, this gives 3 colours, firstChannel
// 3 and differentChannels false.
Opacity ScanDefinitions(const Jpeg2KInfoInstance &info) noexcept
{
	Opacity o;
	for (NInt32 i = 0; i < info.channelDefinitionCount; i++)
	{
		const ChannelDefinition &d = info.arChannelDefinitions[i];
		// Associations number the colours from 1, so the highest one is the colour count. 0 (whole
		// image) and 65535 (unspecified) are not colour numbers and must not raise it.
		if (d.association != 0 && d.association != unspecified && d.association > o.colours) o.colours = d.association;
		if (d.type != opacityChannel && d.type != premultipliedChannel) continue;
		(d.type == opacityChannel ? o.any : o.premultiplied) = true;
		if (d.association == 0) o.wholeImage = true;
		if (o.firstChannel < 0)
			o.firstChannel = d.channel;
		else if (o.firstChannel != d.channel)
			o.differentChannels = true;
	}
	return o;
}

bool ColourHasOpacity(const Jpeg2KInfoInstance &info, NUInt32 colour) noexcept
{
	for (NInt32 i = 0; i < info.channelDefinitionCount; i++)
	{
		const ChannelDefinition &d = info.arChannelDefinitions[i];
		if ((d.type == opacityChannel || d.type == premultipliedChannel) && d.association == colour) return true;
	}
	return false;
}

// The source of image channel `channel` as the info names it.
NResult SourceOf(const Jpeg2KInfoInstance &info, NUInt32 channel, Channel *pSource) noexcept
{
	// With a component mapping, a channel number is an index into that mapping; without one, it is
	// the component number itself.
	if (info.arComponentMapping)
	{
		if (channel >= static_cast<NUInt32>(info.componentMappingCount))
			return NSetErrorFileFormat("One of JP2 CDEF.CNi field values is out of range");
		*pSource = info.arComponentMapping[channel];
		// Later code indexes the decoded components with this value unchecked, relying on this
		// test.
		if (pSource->component >= info.componentCount)
			return NSetErrorFileFormat("One of JP2 CMAP.CMPi field values is out of range");
	}
	else
	{
		if (channel >= info.componentCount) return NSetErrorFileFormat("One of JP2 CDEF.CNi field values is out of range");
		*pSource = {static_cast<NUInt16>(channel), direct, 0};
	}
	return N_OK;
}

// Builds the map in colour order with opacity last, whatever order the file stores. If channels 0,
// 1 and 2 are defined as colours 3, 2 and 1, the map takes channels 2, 1 and 0. Without
// definitions, channels are taken in their stored order.
NResult MapChannels(const Jpeg2KInfoInstance &info, NUInt32 colours, bool extra, NInt32 opacityChannelIndex,
	ChannelMap &map)
{
	const NUInt32 channels = colours + (extra ? 1 : 0);
	// Mapping type -1 marks a slot that no definition has filled yet; the loop below looks for
	// slots still holding it.
	map.assign(channels, Channel{0, -1, 0});
	if (info.channelDefinitionCount > 0)
	{
		for (NInt32 i = 0; i < info.channelDefinitionCount; i++)
		{
			const ChannelDefinition &d = info.arChannelDefinitions[i];
			if (d.type != colourChannel || d.association == 0 || d.association > colours) continue;
			N_CHECK(SourceOf(info, d.channel, &map[d.association - 1]));
		}
		if (extra) N_CHECK(SourceOf(info, static_cast<NUInt32>(opacityChannelIndex), &map[colours]));
		for (const Channel &c : map)
			if (c.mappingType == -1)
				return NSetErrorFileFormat("JP2 CDEFi fields do not specify accosiations for all colors");
	}
	else
	{
		for (NUInt32 i = 0; i < channels; i++) N_CHECK(SourceOf(info, i, &map[i]));
	}
	return N_OK;
}

// Settles the colours and opacity first, then builds the map, and only then derives the depth, as
// the depth depends on which sources the map uses.
NResult PixelFormatOf(const Jpeg2KInfoInstance &info, NUInt32 flags, NPixelFormat *pPixelFormat, ChannelMap &map,
	NInt *pPaletteComponent)
{
	NPixelType pixelType = nptUndefined;
	switch (info.enumeratedColourspace)
	{
	case srgb:
	case sycc: pixelType = nptRgb; break;
	case greyscale: pixelType = nptGrayscale; break;
	default:
		// With flag bit 0 set, an unknown colour space goes on with an undefined pixel type.
		if (!(flags & 1)) return NSetError(N_E_NOT_SUPPORTED, "Unknown pixel type not supported");
	}
	// Number of channels the file offers: a mapping can make several from one component, as when a
	// single index component feeds three palette columns.
	const NUInt32 available = info.arComponentMapping ? static_cast<NUInt32>(info.componentMappingCount)
		: info.componentCount;

	NUInt32 colours = 0;
	NExtraChannel extra = necNone;
	NInt32 opacitySource = -1;
	if (info.channelDefinitionCount > 0)
	{
		const Opacity o = ScanDefinitions(info);
		colours = o.colours;
		const bool anyOpacity = o.any || o.premultiplied;
		if (pixelType == nptUndefined && anyOpacity)
			return NSetError(N_E_NOT_SUPPORTED, "Opacity channels are not supported with unspecified color space in JP2");
		// The image has one opacity channel for all colours, so opacity given per colour must be
		// of one kind, come from one channel and cover each colour. A whole-image entry already
		// covers them all.
		if (anyOpacity && !o.wholeImage)
		{
			if (o.any && o.premultiplied)
				return NSetError(N_E_NOT_SUPPORTED,
					"Mixed use of opacity and premultiplied opacity channels not supported in JP2");
			if (o.differentChannels)
				return NSetError(N_E_NOT_SUPPORTED,
					"Use of different opacity channel for different colors is not supported in JP2");
			for (NUInt32 colour = 1; colour <= colours; colour++)
				if (!ColourHasOpacity(info, colour))
					return NSetError(N_E_NOT_SUPPORTED, "Opacity information is not specified for all colors in JP2");
		}
		if (anyOpacity)
		{
			extra = o.any ? necAlpha : necPremultipliedAlpha;
			opacitySource = o.firstChannel;
		}
	}
	else if ((pixelType == nptRgb && available == 4) || (pixelType == nptGrayscale && available == 2))
	{
		// With no definitions, a fourth channel of RGB or a second one of greyscale is taken as
		// opacity. opacitySource stays -1, which MapChannels does not read in this case.
		colours = available - 1;
		extra = necAlpha;
	}
	else
	{
		colours = available;
	}
	N_CHECK(MapChannels(info, colours, extra != necNone, opacitySource, map));

	NUInt32 precision = 0;
	// False for an empty map, which keeps the palette test further down from reading map[0].
	bool anySigned = false, anyUnsigned = false, allFromOnePalette = !map.empty();
	for (const Channel &c : map)
	{
		if (c.mappingType != direct && c.mappingType != throughPalette) return NSetError(N_E_NOT_IMPLEMENTED);
		if (c.mappingType == throughPalette && c.paletteColumn >= info.paletteColumnCount)
			return NSetErrorFileFormat("One of JP2 CMAP.PCOLi field values is out of range");
		const NUInt8 depth = Jpeg2KChannelDepth(info, c);
		if (Precision(depth) > precision) precision = Precision(depth);
		(IsSigned(depth) ? anySigned : anyUnsigned) = true;
		if (c.mappingType != throughPalette || c.component != map[0].component) allFromOnePalette = false;
	}
	// Signed and unsigned channels share one signed format, which needs an extra bit: 8-bit
	// unsigned reaches 255, so it takes 9 bits when signed.
	if (anySigned && anyUnsigned) precision++;
	// Rounds up to 8, 16, 32 and so on: a precision of 12 gives 16, and anything up to 8 gives 8.
	NUInt32 bits = 8;
	while (bits < precision) bits *= 2;
	NChannelFormat channelFormat = anySigned ? ncfSigned : ncfUnsigned;

	NInt paletteComponent = -1;
	NUInt32 bitsPerIndex = 0;
	// The image stays indexed only if it is RGB without a profile and every channel goes through
	// the palette from the same component of at most 8 bits. Indices then take 8 bits each, even
	// from a 4-bit component. Otherwise the palette is expanded into full samples.
	if ((info.enumeratedColourspace == srgb || info.enumeratedColourspace == sycc) && info.profile == 0 &&
		allFromOnePalette && Precision(Jpeg2KComponentDepth(info, map[0].component)) <= 8)
	{
		bitsPerIndex = 8;
		paletteComponent = map[0].component;
	}

	NUInt32 channels = static_cast<NUInt32>(map.size());
	// A profile can ask for fewer channels than the map holds. The map is left as it is, so its
	// users must stop at the image's own planes.
	switch (info.profile)
	{
	case 0: break;
	case 1000:
		pixelType = nptGrayscale;
		channels = 1;
		bits = 8;
		channelFormat = ncfUnsigned;
		extra = necNone;
		break;
	case 2000:
	case 2001:
		bits = bits <= 8 ? 8 : 16;
		channels = colours;
		extra = necNone;
		break;
	default: return NSetError(N_E_NOT_IMPLEMENTED);
	}
	// Several full-sample channels get a plane each, which is how the reader fills them; an
	// indexed image has one plane of indices.
	const bool separated = bitsPerIndex == 0 && channels > 1;
	N_CHECK(NPixelFormatMake(pixelType, extra, static_cast<NInt>(channels), channelFormat, static_cast<NInt>(bits),
		static_cast<NInt>(bitsPerIndex), separated ? NTrue : NFalse, pPixelFormat));
	*pPaletteComponent = paletteComponent;
	return N_OK;
}

} // namespace

NResult Jpeg2KInfoGetPixelFormat(HNImageInfo hInfo, NUInt32 flags, NPixelFormat *pPixelFormat, ChannelMap *pChannelMap,
	NInt *pPaletteComponent) noexcept
{
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	try
	{
		// Results are collected in locals and handed out only on success, so a failure leaves the
		// caller's outputs as they were.
		ChannelMap map;
		NPixelFormat pixelFormat = 0;
		NInt paletteComponent = -1;
		N_CHECK(PixelFormatOf(Jpeg2KInfoOf(hInfo), flags, &pixelFormat, map, &paletteComponent));
		if (pPixelFormat) *pPixelFormat = pixelFormat;
		if (pPaletteComponent) *pPaletteComponent = paletteComponent;
		if (pChannelMap) *pChannelMap = std::move(map);
		return N_OK;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

// Either handle may be null, and its checks are then skipped. If the image checks fail after the
// info passed, the channel map is emptied again, but the pixel format and palette component
// already written stay.
NResult Jpeg2KInfoValidate(HNImageInfo hInfo, HNImage hImage, NUInt32 flags, NPixelFormat *pPixelFormat,
	ChannelMap *pChannelMap, NInt *pPaletteComponent) noexcept
{
	if (pChannelMap) pChannelMap->clear();
	if (hInfo)
	{
		N_CHECK(NCheckInstance(hInfo, Jpeg2KInfoTypeOf(), "hInfo"));
		N_CHECK(Jpeg2KInfoGetPixelFormat(hInfo, flags, pPixelFormat, pChannelMap, pPaletteComponent));
	}
	if (hImage)
	{
		NPixelFormat pixelFormat = 0;
		NUInt32 width = 0, height = 0;
		NResult result = NImageGetPixelFormat(hImage, &pixelFormat);
		if (result >= 0) result = NImageGetWidth(hImage, &width);
		if (result >= 0) result = NImageGetHeight(hImage, &height);
		// The profile limits concern an image about to be encoded, so they need both the info and
		// the image.
		if (result >= 0 && hInfo && Jpeg2KInfoOf(hInfo).profile != 0)
		{
			if (NPixelFormatGetPixelType(pixelFormat) == nptUndefined)
				result = NSetError(N_E_ARGUMENT,
					"JPEG 2000 format with profile is not compatible with images with undefined pixel type");
			else if (NSampleFormatGetBitsPerChannel(pixelFormat) < 8)
				result = NSetError(N_E_ARGUMENT,
					"JPEG 2000 format with profile is not compatible with images with less than 8 bits per channel");
		}
		if (result >= 0 && (width > maxDimension || height > maxDimension))
			result = NSetError(N_E_NOT_SUPPORTED,
				"JPEG 2000 format does not support images with dimensions greater than N_INT_MAX");
		if (result < 0)
		{
			if (pChannelMap) pChannelMap->clear();
			return NPassError(result);
		}
	}
	return N_OK;
}
