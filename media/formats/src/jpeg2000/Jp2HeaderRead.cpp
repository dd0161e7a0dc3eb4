/*
 * Parses the boxes of a JP2 file in three steps that run in order on one BoxReader, each going on
 * where the last stopped: ReadFileType, ReadHeader, ReadCodeStream. ReadHeader takes the image
 * header first, since later sub-boxes are checked against its component count, then passes the
 * others to their own readers and notes them in Seen. Rules that tie sub-boxes together wait for
 * CheckHeader, because those sub-boxes may come in any order. The compatibility, mapping and
 * definition lists are gathered in local vectors and copied into the info once complete.
 */
#include "jpeg2000/Jp2Header.h"

#include "MediaCheck.h"

#include <lcms2.h>

#include <algorithm>
#include <new>

using namespace Jpeg2K;

namespace Jp2
{

namespace
{

// Upper limit for one read, so a huge length field in a short file fails after a block or so
// instead of forcing one huge allocation.
constexpr NSizeType readBlock = 64 * 1024;

// Which of the header's sub-boxes have been met.
struct Seen
{
	// ReadSubBox uses these to catch repeats, and CheckHeader uses them to tell an absent box from
	// one that was read.
	bool bitsPerComponent = false, colour = false, palette = false, mapping = false, definitions = false,
		resolution = false;
};

NResult Malformed(const char *message) noexcept
{
	return NSetErrorFileFormat(message);
}

// The low seven bits hold the depth minus one and the top bit the sign, so 37 stands for 38 bits.
// 0x87 (signed, 8 bits) gives 7 and passes; 0xFF gives 127 and fails, which is why ReadImageHeader
// tests for 255 first.
bool DepthValid(NByte depth) noexcept
{
	return (depth & 0x7Fu) <= 37;
}

// count bytes of the innermost box, read in blocks so that only bytes
// that really arrive are ever allocated for.
NResult ReadContent(BoxReader &boxes, NSizeType count, std::vector<NByte> &content)
{
	content.clear();
	while (content.size() < count)
	{
		// 150000 bytes arrive as 65536, 65536 and 18928. A count of zero never enters the loop and
		// succeeds with empty content.
		const NSizeType start = content.size(), block = std::min(readBlock, count - start);
		content.resize(start + block);
		N_CHECK(ReadBytes(boxes, content.data() + start, block));
	}
	return N_OK;
}

// Has to be the first sub-box: ReadBitsPerComponent and ReadComponentMapping rely on the component
// count range-checked here. The file stores height before width.
NResult ReadImageHeader(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	NUInt32 type = 0;
	N_CHECK(BeginBox(boxes, &type));
	if (type != imageHeaderBox) return Malformed("Expected JP2 IHDR box");
	N_CHECK(ReadU32(boxes, &info.height));
	N_CHECK(ReadU32(boxes, &info.width));
	N_CHECK(ReadU16(boxes, &info.componentCount));
	if (info.componentCount < 1 || info.componentCount > 16384) return Malformed("JP2 IHDR.NC field value is out of range");
	N_CHECK(ReadU8(boxes, &info.bitsPerComponent));
	// 255 means the components differ in depth and a Bits Per Component box lists them;
	// CheckHeader later insists that the box and this value agree.
	if (info.bitsPerComponent != 255 && !DepthValid(info.bitsPerComponent))
		return Malformed("JP2 IHDR.BPC field value is invalid");
	N_CHECK(ReadU8(boxes, &info.compressionType));
	if (info.compressionType != 7) return Malformed("JP2 IHDR.C field value is invalid");
	N_CHECK(ReadU8(boxes, &info.colourspaceUnknown));
	if (info.colourspaceUnknown > 1) return Malformed("JP2 IHDR.C Unk field values is invalid");
	N_CHECK(ReadU8(boxes, &info.intellectualProperty));
	if (info.intellectualProperty > 1) return Malformed("JP2 IHDR.IPR field value is invalid");
	return NPassError(EndBox(boxes));
}

NResult ReadBitsPerComponent(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	// The array must have its componentCount places before the loop reads straight into it.
	N_CHECK(Jpeg2KInfoSetComponentBits(info, info.componentCount));
	for (NUInt32 i = 0; i < info.componentCount; i++)
	{
		N_CHECK(ReadU8(boxes, &info.arComponentBits[i]));
		if (!DepthValid(info.arComponentBits[i])) return Malformed("One of JP2 BPC fields is invalid");
	}
	return NPassError(EndBox(boxes));
}

// The profile fills the rest of the colour box. All that is kept of it is the colour space it
// implies, stored as if it had been enumerated.
NResult ReadIccProfile(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	NUInt32 size = 0;
	N_CHECK(RemainingContent(boxes, &size));
	std::vector<NByte> profile;
	N_CHECK(ReadContent(boxes, size, profile));
	// The profile is only checked and classified, never applied.
	cmsHPROFILE hProfile = profile.empty() ? nullptr
		: cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
	// An empty box ends here too, since it leaves the handle null without calling the library.
	if (!hProfile) return Malformed("Embedded JP2 ICC profile is invalid");
	// The signature is the file's own 32-bit value, not always one of the
	// library's enumerators.
	const NUInt32 space = static_cast<NUInt32>(cmsGetColorSpace(hProfile));
	// Closed as soon as the signature is copied out, so no later return can leak the handle.
	cmsCloseProfile(hProfile);
	// Any RGB profile counts as srgb. Other spaces, such as CMYK, become 0, which switches off the
	// channel count test in CheckHeader.
	info.enumeratedColourspace = space == static_cast<NUInt32>(cmsSigGrayData) ? greyscale
		: space == static_cast<NUInt32>(cmsSigRgbData) ? srgb : 0;
	return NPassError(EndBox(boxes));
}

NResult ReadColour(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	// Both bytes are read only to get past them; neither reaches the info.
	NByte precedence = 0, approximation = 0;
	N_CHECK(ReadU8(boxes, &info.colourMethod));
	N_CHECK(ReadU8(boxes, &precedence));
	N_CHECK(ReadU8(boxes, &approximation));
	switch (info.colourMethod)
	{
	case 1:
		N_CHECK(ReadU32(boxes, &info.enumeratedColourspace));
		// The test treats srgb and sycc as the two ends of one run of valid values.
		if (info.enumeratedColourspace < srgb || info.enumeratedColourspace > sycc)
			return Malformed("JP2 COLR.EnumCS field value is out of range");
		return NPassError(EndBox(boxes));
	case 2: return NPassError(ReadIccProfile(boxes, info));
	// An unknown method is not an error: the rest of the box is skipped, and space 0 leaves the
	// channel count unchecked.
	default: info.enumeratedColourspace = 0; return NPassError(SkipBox(boxes));
	}
}

// Expects a precision from 1 to 32, which ReadPalette ensures. The value takes as many whole bytes
// as the precision needs, so 12 bits take two.
NResult ReadPaletteValue(BoxReader &boxes, NUInt32 precision, bool isSigned, NInt32 *pValue)
{
	NUInt32 value = 0;
	switch ((precision + 7) / 8)
	{
	case 1:
	{
		NByte b = 0;
		N_CHECK(ReadU8(boxes, &b));
		value = b;
		break;
	}
	case 2:
	{
		NUInt16 w = 0;
		N_CHECK(ReadU16(boxes, &w));
		value = w;
		break;
	}
	case 3:
	{
		NByte high = 0;
		NUInt16 low = 0;
		N_CHECK(ReadU8(boxes, &high));
		N_CHECK(ReadU16(boxes, &low));
		// The high byte comes first: 0x01 followed by 0x0203 gives 0x010203.
		value = static_cast<NUInt32>(high) << 16 | low;
		break;
	}
	default: N_CHECK(ReadU32(boxes, &value)); break;
	}
	// At 32 bits the value already fills the type, and shifting by 32 would be undefined.
	if (precision < 32)
	{
		// Drops padding bits above the precision.
		value &= (NUInt32{1} << precision) - 1;
		// Sign extension: for 12 signed bits 0xFFF has its top bit set, so 0xFFFFF000 is added and
		// the result is -1.
		if (isSigned && (value >> (precision - 1)) != 0) value |= ~((NUInt32{1} << precision) - 1);
	}
	*pValue = static_cast<NInt32>(value);
	return N_OK;
}

NResult ReadPalette(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	NUInt16 entries = 0;
	NByte columns = 0;
	N_CHECK(ReadU16(boxes, &entries));
	if (entries < 1 || entries > 1024) return Malformed("JP2 PCLR.NE field value is out of range");
	N_CHECK(ReadU8(boxes, &columns));
	if (columns < 1) return Malformed("JP2 PCLR.NPC field value is out of range");
	// Makes room for the column depths and values, which the loops below store directly in the
	// info.
	N_CHECK(Jpeg2KInfoSetPalette(info, entries, columns));
	for (NUInt32 j = 0; j < columns; j++)
	{
		N_CHECK(ReadU8(boxes, &info.arPaletteColumnBits[j]));
		if (!DepthValid(info.arPaletteColumnBits[j])) return Malformed("One of JP2 PCLR.Bi fields contains invalid value");
	}
	// DepthValid lets through up to 38 bits, but entries are stored in 32. A loop of its own,
	// after all depths are validated, makes an invalid depth in a later column count as malformed
	// before a large one counts as unsupported.
	for (NUInt32 j = 0; j < columns; j++)
		if (Precision(info.arPaletteColumnBits[j]) > 32)
			return NSetError(N_E_NOT_SUPPORTED, "More than 32 bits per palette entry are not supported in JP2");
	// The file goes entry by entry, while the info keeps one array per column, hence the swapped
	// indices.
	for (NUInt32 e = 0; e < entries; e++)
		for (NUInt32 j = 0; j < columns; j++)
			N_CHECK(ReadPaletteValue(boxes, Precision(info.arPaletteColumnBits[j]), IsSigned(info.arPaletteColumnBits[j]),
				&info.arPaletteColumns[j][e]));
	return NPassError(EndBox(boxes));
}

NResult ReadComponentMapping(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	NUInt32 remaining = 0;
	N_CHECK(RemainingContent(boxes, &remaining));
	// The box carries no count of its own. An entry is four bytes (component, mapping type,
	// palette column), so 12 bytes hold three.
	const NUInt32 count = remaining / 4;
	if (count == 0) return Malformed("JP2 CMAP box is empty");
	std::vector<Channel> entries;
	for (NUInt32 i = 0; i < count; i++)
	{
		Channel entry{};
		NByte mappingType = 0;
		N_CHECK(ReadU16(boxes, &entry.component));
		// The component can be checked now because the image header came first. The palette column
		// has to wait for CheckHeader, as the palette box may still follow.
		if (entry.component >= info.componentCount) return Malformed("One of JP2 CMAP.CMPi field values is out of range");
		N_CHECK(ReadU8(boxes, &mappingType));
		if (mappingType > 1) return Malformed("One of JP2 CMAP.MTYPi fields contains invalid value");
		N_CHECK(ReadU8(boxes, &entry.paletteColumn));
		// A directly mapped component uses no palette, so its column must be zero.
		if (mappingType == 0 && entry.paletteColumn != 0)
			return Malformed("One of JP2 CMAP.PCOLi fields contains non-zero value");
		entry.mappingType = mappingType;
		entries.push_back(entry);
	}
	// Reached only when the entries have all been read and accepted. The count is at most 2^30, so
	// the cast keeps its value.
	N_CHECK(Jpeg2KInfoSetComponentMapping(info, static_cast<NInt32>(count)));
	std::copy(entries.begin(), entries.end(), info.arComponentMapping);
	return NPassError(EndBox(boxes));
}

bool IsOpacity(NInt32 type) noexcept
{
	return type == opacityChannel || type == premultipliedChannel;
}

// Checks one entry alone, then against those accepted before it. Association 0 means the whole
// image, unspecified means none, and other values number a colour from 1.
NResult CheckDefinition(const std::vector<ChannelDefinition> &earlier, const ChannelDefinition &d) noexcept
{
	if (d.type != colourChannel && !IsOpacity(d.type) && d.type != static_cast<NInt32>(unspecified))
		return Malformed("One of JP2 CDEF.TYPi fields contains invalid value");
	if (d.type == colourChannel && (d.association == 0 || d.association == unspecified))
		return Malformed("One of JP2 CDEFi fields specifies color channel with association to whole image or no association");
	if (IsOpacity(d.type) && d.association == unspecified)
		return Malformed("One of JP2 CDEFi fields specifies opacity channel with no association");
	if (d.type == static_cast<NInt32>(unspecified) && d.association != unspecified)
		return Malformed("One of JP2 CDEFi fields specifies unspecified channel with association");
	// Such entries tie to no colour, so they may repeat freely and cannot clash.
	if (d.type == static_cast<NInt32>(unspecified) || d.association == unspecified) return N_OK;
	for (const ChannelDefinition &e : earlier)
	{
		if (e.type == static_cast<NInt32>(unspecified) || e.association == unspecified) continue;
		if (e.type == d.type && e.association == d.association)
			return Malformed("Two of JP2 CDEFi fields specifies same channel type and association");
		// The two opacity kinds exclude each other for one colour, and whole-image opacity covers
		// every colour. Opacity for 0 followed by premultiplied opacity for 2 clashes; opacity for
		// 1 and for 2 does not.
		if (IsOpacity(e.type) && IsOpacity(d.type) &&
			(e.association == d.association || e.association == 0 || d.association == 0))
			return Malformed("Two of JP2 CDEFi fields specifies different opacity for the same association");
	}
	return N_OK;
}

// Channel numbers are stored unchecked here, because how many channels exist depends on a mapping
// box that may come later; CheckHeader tests them.
NResult ReadChannelDefinitions(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	NUInt16 count = 0;
	N_CHECK(ReadU16(boxes, &count));
	if (count < 1) return Malformed("JP2 CDEF.N value is invalid");
	std::vector<ChannelDefinition> definitions;
	NUInt32 colours = 0;
	for (NUInt32 i = 0; i < count; i++)
	{
		ChannelDefinition d{};
		NUInt16 type = 0;
		N_CHECK(ReadU16(boxes, &d.channel));
		N_CHECK(ReadU16(boxes, &type));
		N_CHECK(ReadU16(boxes, &d.association));
		d.type = type;
		N_CHECK(CheckDefinition(definitions, d));
		// Opacity entries count as well, so an opacity channel for colour 4 requires that colour 4
		// itself be defined.
		if (d.association != unspecified) colours = std::max<NUInt32>(colours, d.association);
		definitions.push_back(d);
	}
	// Happens when the entries hold nothing but whole-image opacity and unspecified channels.
	if (colours < 1) return Malformed("JP2 CDEFi fields do not specify accosiation for any color");
	// Colours must run from 1 without gaps: associations 1 and 3 alone fail at colour 2. The first
	// gap ends the search, so it takes at most one round more than there are entries.
	for (NUInt32 colour = 1; colour <= colours; colour++)
		if (std::none_of(definitions.begin(), definitions.end(), [&](const ChannelDefinition &d)
				{ return d.type == colourChannel && d.association == colour; }))
			return Malformed("JP2 CDEFi fields do not specify accosiations for all colors");
	N_CHECK(Jpeg2KInfoSetChannelDefinitions(info, static_cast<NInt32>(count)));
	std::copy(definitions.begin(), definitions.end(), info.arChannelDefinitions);
	return NPassError(EndBox(boxes));
}

NResult ReadResolutionValues(BoxReader &boxes, NFloat *pVert, NFloat *pHorz)
{
	// Both fractions come before both exponents, vertical first each time, so neither value can be
	// decoded until all six fields are in.
	Resolution vert{}, horz{};
	N_CHECK(ReadU16(boxes, &vert.numerator));
	N_CHECK(ReadU16(boxes, &vert.denominator));
	N_CHECK(ReadU16(boxes, &horz.numerator));
	N_CHECK(ReadU16(boxes, &horz.denominator));
	N_CHECK(ReadS8(boxes, &vert.exponent));
	N_CHECK(ReadS8(boxes, &horz.exponent));
	*pVert = DecodeResolution(vert);
	*pHorz = DecodeResolution(horz);
	return NPassError(EndBox(boxes));
}

NResult ReadResolution(BoxReader &boxes, Jpeg2KInfoInstance &info)
{
	bool capture = false, display = false;
	// Takes the two resolution boxes in either order until the content is used up.
	for (;;)
	{
		NUInt32 remaining = 0, type = 0;
		N_CHECK(RemainingContent(boxes, &remaining));
		if (remaining == 0) break;
		N_CHECK(BeginBox(boxes, &type));
		if (type == captureResolutionBox)
		{
			if (capture) return Malformed("More than one Capture Resolution box inside a JP2 Resolution box");
			capture = true;
			N_CHECK(ReadResolutionValues(boxes, &info.vertResolution, &info.horzResolution));
		}
		else if (type == displayResolutionBox)
		{
			if (display) return Malformed("More than one Default Display Resolution box inside a JP2 Resolution box");
			display = true;
			// The display resolution is parsed so that its box is checked and passed, then
			// dropped; the info keeps the capture resolution alone.
			NFloat vert = 0, horz = 0;
			N_CHECK(ReadResolutionValues(boxes, &vert, &horz));
		}
		else
			return Malformed("Expected JP2 RESC or RESD box");
	}
	// Reached with both flags false when the box was empty.
	if (!capture && !display)
		return Malformed("Neither Capture Resolution nor Default Display Resolution box found inside JP2 Resolution box");
	return NPassError(EndBox(boxes));
}

// Each flag is set before its reader runs, and the reader finishes the box that was begun here.
NResult ReadSubBox(BoxReader &boxes, Jpeg2KInfoInstance &info, Seen &seen)
{
	NUInt32 type = 0;
	N_CHECK(BeginBox(boxes, &type));
	switch (type)
	{
	case bitsPerComponentBox:
		if (seen.bitsPerComponent) return Malformed("More than one Bits Per Component box inside a JP2 Header box");
		seen.bitsPerComponent = true;
		return ReadBitsPerComponent(boxes, info);
	case colourBox:
		// Several colour boxes are allowed, but only the first counts; later ones are skipped
		// without a look at their content.
		if (seen.colour) return NPassError(SkipBox(boxes));
		seen.colour = true;
		return ReadColour(boxes, info);
	case paletteBox:
		if (seen.palette) return Malformed("More than one Palette box inside a JP2 Header box");
		seen.palette = true;
		return ReadPalette(boxes, info);
	case componentMappingBox:
		if (seen.mapping) return Malformed("More than one Component Mapping box inside a JP2 Header box");
		seen.mapping = true;
		return ReadComponentMapping(boxes, info);
	case channelDefinitionBox:
		if (seen.definitions) return Malformed("More than one Channel Definition box inside a JP2 Header box");
		seen.definitions = true;
		return ReadChannelDefinitions(boxes, info);
	case resolutionBox:
		if (seen.resolution) return Malformed("More than one Resolution box inside a JP2 Header box");
		seen.resolution = true;
		return ReadResolution(boxes, info);
	// Unknown sub-boxes are passed over, so extensions do not make a file unreadable.
	default: return NPassError(SkipBox(boxes));
	}
}

// The checks that need the whole header.
NResult CheckHeader(const Jpeg2KInfoInstance &info, const Seen &seen) noexcept
{
	// A depth of 255 and the Bits Per Component box must come together or not at all.
	if (info.bitsPerComponent == 255 && !seen.bitsPerComponent)
		return Malformed("JP2 Bits Per Component box not found inside a JP2 Header box");
	if (info.bitsPerComponent != 255 && seen.bitsPerComponent)
		return Malformed("Unexpected JP2 Bits Per Component box found inside a JP2 Header box");
	if (!seen.colour) return Malformed("JP2 Color specification box not found inside a JP2 Header box");
	if (seen.palette && !seen.mapping)
		return Malformed("As the JP2 Header box contains a Palette box, it must also contain a Component Mapping box");
	// Entries that go through the palette need one to exist and their column to be inside it.
	// Their component's samples serve as palette indices, so they must not be signed.
	for (NInt32 i = 0; i < info.componentMappingCount; i++)
	{
		const Channel &c = info.arComponentMapping[i];
		if (c.mappingType != throughPalette) continue;
		if (!seen.palette) return Malformed("JP2 CMAP.MTYPi uses palette but it is not present");
		if (c.paletteColumn >= info.paletteColumnCount) return Malformed("One of JP2 CMAP.PCOLi field values is out of range");
		if (IsSigned(Jpeg2KComponentDepth(info, c.component)))
			return Malformed("One of JP2 CMAP field specifies palette mapping channel from signed component");
	}
	// With a mapping box its entries are the channels; without one each component is a channel.
	const NUInt32 channels = seen.mapping ? static_cast<NUInt32>(info.componentMappingCount) : info.componentCount;
	NUInt32 colours = 0;
	for (NInt32 i = 0; i < info.channelDefinitionCount; i++)
	{
		const ChannelDefinition &d = info.arChannelDefinitions[i];
		// Also keeps the index into the component mapping below within bounds.
		if (d.channel >= channels) return Malformed("One of JP2 CDEF.CNi field values is out of range");
		if (d.association != 0 && d.association != unspecified) colours = std::max<NUInt32>(colours, d.association);
		if (!IsOpacity(d.type)) continue;
		// Without a mapping, channel n is simply component n taken directly.
		const Channel source = seen.mapping ? info.arComponentMapping[d.channel] : Channel{d.channel, direct, 0};
		if (IsSigned(Jpeg2KChannelDepth(info, source)))
			return Malformed("One of JP2 CDEFi field specifies opacity channel with signed component");
	}
	NUInt32 needed = 0;
	if (info.enumeratedColourspace == srgb || info.enumeratedColourspace == sycc) needed = 3;
	if (info.enumeratedColourspace == greyscale) needed = 1;
	// With definitions, the highest colour number must match exactly. Without them one extra
	// channel is tolerated: srgb passes with 3 or 4 channels and fails with 5. A space of 0 needs
	// nothing.
	if (needed != 0 && (seen.definitions ? colours != needed : channels != needed && channels != needed + 1))
		return NSetError(N_E_NOT_SUPPORTED,
			"JP2 Header box specifies color channels for not the same number of channels than it is in the color space");
	return N_OK;
}

// The entry points are noexcept, so a bad_alloc from a vector inside them would end the program if
// it were not turned into an error code here.
template <typename TRead>
NResult Guarded(TRead read) noexcept
{
	try
	{
		return read();
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

} // namespace

NResult ReadFileType(BoxReader &boxes, Jpeg2KInfoInstance &info) noexcept
{
	return Guarded([&]() -> NResult
		{
			// The signature box has fixed content, so it is compared as raw bytes, header
			// included, rather than opened as a box.
			NByte bytes[sizeof(signature)];
			N_CHECK(ReadBytes(boxes, bytes, sizeof(bytes)));
			if (!std::equal(bytes, bytes + sizeof(bytes), signature)) return Malformed("Invalid JP2 signature");
			NUInt32 type = 0;
			N_CHECK(BeginBox(boxes, &type));
			if (type != fileTypeBox) return Malformed("Expected JP2 FTYP box");
			N_CHECK(ReadU32(boxes, &info.brand));
			N_CHECK(ReadU32(boxes, &info.minorVersion));
			NUInt32 remaining = 0;
			N_CHECK(RemainingContent(boxes, &remaining));
			std::vector<NUInt32> compatibility;
			for (NUInt32 i = 0; i < remaining / 4; i++)
			{
				NUInt32 entry = 0;
				N_CHECK(ReadU32(boxes, &entry));
				compatibility.push_back(entry);
			}
			N_CHECK(EndBox(boxes));
			N_CHECK(Jpeg2KInfoSetCompatibility(info, static_cast<NUInt32>(compatibility.size())));
			std::copy(compatibility.begin(), compatibility.end(), info.arCompatibility);
			// The main brand may be anything as long as the list names jp2Brand. The test comes
			// after the copy, so the info holds the list even when the file is refused.
			if (std::find(compatibility.begin(), compatibility.end(), jp2Brand) == compatibility.end())
				return NSetError(N_E_NOT_SUPPORTED, "Incompatible version of JP2 file");
			return N_OK;
		});
}

NResult ReadHeader(BoxReader &boxes, Jpeg2KInfoInstance &info) noexcept
{
	return Guarded([&]() -> NResult
		{
			for (;;)
			{
				NUInt32 type = 0;
				N_CHECK(BeginBox(boxes, &type));
				if (type == headerBox) break;
				// The header has to come before the code stream, so there is no point in searching
				// further.
				if (type == codeStreamBox) return Malformed("Expected JP2 JP2H box");
				N_CHECK(SkipBox(boxes));
			}
			N_CHECK(ReadImageHeader(boxes, info));
			Seen seen;
			for (;;)
			{
				NUInt32 remaining = 0;
				N_CHECK(RemainingContent(boxes, &remaining));
				if (remaining == 0) break;
				N_CHECK(ReadSubBox(boxes, info, seen));
			}
			// Runs once all sub-boxes are in, since it compares them with each other.
			N_CHECK(CheckHeader(info, seen));
			return NPassError(EndBox(boxes));
		});
}

NResult ReadCodeStream(BoxReader &boxes, std::vector<NByte> &codeStream) noexcept
{
	return Guarded([&]() -> NResult
		{
			for (;;)
			{
				NUInt32 type = 0;
				N_CHECK(BeginBox(boxes, &type));
				if (type == codeStreamBox) break;
				N_CHECK(SkipBox(boxes));
			}
			NUInt32 length = 0;
			N_CHECK(RemainingContent(boxes, &length));
			HNStream hStream = nullptr;
			// Reads go to the stream itself because it reports how many bytes arrived, which lets
			// a cut-off file still yield the part it has.
			N_CHECK(NBinaryReaderGetStream(boxes.hReader, &hStream));
			codeStream.clear();
			while (codeStream.size() < length)
			{
				const NSizeType start = codeStream.size(), block = std::min<NSizeType>(readBlock, length - start);
				codeStream.resize(start + block);
				NSizeType read = 0;
				N_CHECK(NStreamRead(hStream, codeStream.data() + start, block, &read));
				// Cuts the block back to what arrived. A short read goes on with the next round;
				// only a read of zero bytes ends the loop early, still as a success, with
				// codeStream shorter than the box declares.
				codeStream.resize(start + read);
				if (read == 0) break;
			}
			// Content past the stream's end is not there to read: the box
			// is left where the stream ends.
			return NPassError(NDequeRemoveLast(&boxes.stack, sizeof(OpenBox), nullptr));
		});
}

}
