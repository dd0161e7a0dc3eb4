/*
 * Writes a JP2 file front to back. Each box is begun with its content length, so sizes are worked
 * out before anything inside is written, and the size sums in WriteHeader must match the bytes
 * that follow. WriteFile drives the order: signature, file type, WriteHeader with its optional
 * boxes, then the code stream. Palette and resolution have writers of their own, laid out as the
 * readers expect them.
 */
#include "jpeg2000/Jp2Header.h"

#include "MediaCheck.h"

using namespace Jpeg2K;

namespace Jp2
{

namespace
{

// Four bytes of length and four of type in front of a box's content.
constexpr NUInt32 boxHeader = 8;

// Rounds up to whole bytes as ReadPaletteValue does, so 12 bits take 2. More than 4 is refused
// because palette values are held in 32 bits.
NResult PaletteColumnBytes(NUInt8 depth, NUInt32 *pBytes) noexcept
{
	const NUInt32 bytes = (Precision(depth) + 7) / 8;
	if (bytes > 4) return NSetError(N_E_NOT_IMPLEMENTED);
	*pBytes = bytes;
	return N_OK;
}

// Three bytes for the entry and column counts, one depth byte per column, then the rows. 256
// entries of three 8-bit columns give 3 + 3 + 256 * 3 = 774.
NResult PaletteContent(const Jpeg2KInfoInstance &info, NUInt64 *pLength) noexcept
{
	NUInt64 rowBytes = 0;
	for (NUInt32 j = 0; j < info.paletteColumnCount; j++)
	{
		NUInt32 bytes = 0;
		N_CHECK(PaletteColumnBytes(info.arPaletteColumnBits[j], &bytes));
		rowBytes += bytes;
	}
	*pLength = 3 + info.paletteColumnCount + info.paletteEntryCount * rowBytes;
	return N_OK;
}

// Decides both the size and the writing of the box, so the two cannot disagree. A single known
// direction is not enough.
bool HasResolution(const Jpeg2KInfoInstance &info) noexcept
{
	return info.horzResolution > 0 && info.vertResolution > 0;
}

// Writes the low bytes, high byte first. A negative value keeps its sign: -1 in a 12-bit column
// goes out as 0xFFFF, and ReadPaletteValue masks and extends it back to -1.
NResult WritePaletteValue(BoxWriter &boxes, NUInt32 bytes, NInt32 value) noexcept
{
	const NUInt32 bits = static_cast<NUInt32>(value);
	switch (bytes)
	{
	case 1: return NPassError(WriteU8(boxes, static_cast<NByte>(bits)));
	case 2: return NPassError(WriteU16(boxes, static_cast<NUInt16>(bits)));
	case 3:
		N_CHECK(WriteU8(boxes, static_cast<NByte>(bits >> 16)));
		return NPassError(WriteU16(boxes, static_cast<NUInt16>(bits)));
	default: return NPassError(WriteU32(boxes, bits));
	}
}

// content must be the length PaletteContent gave for the same info.
NResult WritePalette(BoxWriter &boxes, const Jpeg2KInfoInstance &info, NUInt32 content) noexcept
{
	N_CHECK(BeginBox(boxes, paletteBox, content));
	N_CHECK(WriteU16(boxes, info.paletteEntryCount));
	N_CHECK(WriteU8(boxes, info.paletteColumnCount));
	N_CHECK(WriteBytes(boxes, info.arPaletteColumnBits, info.paletteColumnCount));
	// Rows go out entry by entry although the info stores whole columns.
	for (NUInt32 e = 0; e < info.paletteEntryCount; e++)
		for (NUInt32 j = 0; j < info.paletteColumnCount; j++)
		{
			NUInt32 bytes = 0;
			N_CHECK(PaletteColumnBytes(info.arPaletteColumnBits[j], &bytes));
			N_CHECK(WritePaletteValue(boxes, bytes, info.arPaletteColumns[j][e]));
		}
	return NPassError(EndBox(boxes));
}

NResult WriteResolution(BoxWriter &boxes, const Jpeg2KInfoInstance &info) noexcept
{
	const Resolution vert = EncodeResolution(info.vertResolution), horz = EncodeResolution(info.horzResolution);
	// The 10 bytes are four 16-bit fields and two exponents; the outer box also holds the inner
	// box's header, 18 in all.
	N_CHECK(BeginBox(boxes, resolutionBox, boxHeader + 10));
	N_CHECK(BeginBox(boxes, captureResolutionBox, 10));
	N_CHECK(WriteU16(boxes, vert.numerator));
	N_CHECK(WriteU16(boxes, vert.denominator));
	N_CHECK(WriteU16(boxes, horz.numerator));
	N_CHECK(WriteU16(boxes, horz.denominator));
	N_CHECK(WriteS8(boxes, vert.exponent));
	N_CHECK(WriteS8(boxes, horz.exponent));
	// Closes the inner box first, then the outer one.
	N_CHECK(EndBox(boxes));
	return NPassError(EndBox(boxes));
}

NResult WriteHeader(BoxWriter &boxes, const Jpeg2KInfoInstance &info) noexcept
{
	// Method, precedence and approximation take 3 bytes, and the enumerated space adds 4.
	const NUInt32 colourContent = info.colourMethod == 1 ? 7 : 3;
	NUInt64 paletteContent = 0;
	if (info.paletteColumnCount > 0) N_CHECK(PaletteContent(info, &paletteContent));
	const NUInt64 mappingContent = 4 * static_cast<NUInt64>(info.componentMappingCount);
	// A 16-bit count, then three 16-bit fields per entry.
	const NUInt64 definitionContent = 2 + 6 * static_cast<NUInt64>(info.channelDefinitionCount);
	// The image header and colour boxes are always there: 22 + 15 = 37 bytes for method 1. A
	// resolution adds 26, making 63.
	NUInt64 content = (boxHeader + 14) + (boxHeader + colourContent);
	if (info.paletteColumnCount > 0) content += boxHeader + paletteContent;
	if (info.componentMappingCount > 0) content += boxHeader + mappingContent;
	if (info.channelDefinitionCount > 0) content += boxHeader + definitionContent;
	if (HasResolution(info)) content += boxHeader + boxHeader + 10;
	// Leaves room for the box's own 8 header bytes in a 32-bit length. It also bounds the parts of
	// the sum, so the casts to 32 bits below lose nothing.
	if (content >= 0xFFFFFFF8u) return NSetError(N_E_OVERFLOW);

	N_CHECK(BeginBox(boxes, headerBox, static_cast<NUInt32>(content)));
	N_CHECK(BeginBox(boxes, imageHeaderBox, 14));
	N_CHECK(WriteU32(boxes, info.height));
	N_CHECK(WriteU32(boxes, info.width));
	N_CHECK(WriteU16(boxes, info.componentCount));
	N_CHECK(WriteU8(boxes, info.bitsPerComponent));
	N_CHECK(WriteU8(boxes, info.compressionType));
	N_CHECK(WriteU8(boxes, info.colourspaceUnknown));
	N_CHECK(WriteU8(boxes, info.intellectualProperty));
	N_CHECK(EndBox(boxes));

	N_CHECK(BeginBox(boxes, colourBox, colourContent));
	N_CHECK(WriteU8(boxes, info.colourMethod));
	N_CHECK(WriteU8(boxes, 0));
	N_CHECK(WriteU8(boxes, 0));
	// Only an enumerated space can be written. An info read from a file with an ICC profile has
	// method 2 and ends here.
	if (info.colourMethod != 1) return NSetError(N_E_NOT_IMPLEMENTED);
	N_CHECK(WriteU32(boxes, info.enumeratedColourspace));
	N_CHECK(EndBox(boxes));

	if (info.paletteColumnCount > 0) N_CHECK(WritePalette(boxes, info, static_cast<NUInt32>(paletteContent)));
	// The conditions from here on must stay the same as those in the size sum above.
	if (info.componentMappingCount > 0)
	{
		N_CHECK(BeginBox(boxes, componentMappingBox, static_cast<NUInt32>(mappingContent)));
		for (NInt32 i = 0; i < info.componentMappingCount; i++)
		{
			const Channel &c = info.arComponentMapping[i];
			N_CHECK(WriteU16(boxes, c.component));
			N_CHECK(WriteU8(boxes, static_cast<NByte>(c.mappingType)));
			N_CHECK(WriteU8(boxes, c.paletteColumn));
		}
		N_CHECK(EndBox(boxes));
	}
	if (info.channelDefinitionCount > 0)
	{
		N_CHECK(BeginBox(boxes, channelDefinitionBox, static_cast<NUInt32>(definitionContent)));
		N_CHECK(WriteU16(boxes, static_cast<NUInt16>(info.channelDefinitionCount)));
		for (NInt32 i = 0; i < info.channelDefinitionCount; i++)
		{
			const ChannelDefinition &d = info.arChannelDefinitions[i];
			N_CHECK(WriteU16(boxes, d.channel));
			// The info holds the type in a wider integer; the file has 16 bits for it.
			N_CHECK(WriteU16(boxes, static_cast<NUInt16>(d.type)));
			N_CHECK(WriteU16(boxes, d.association));
		}
		N_CHECK(EndBox(boxes));
	}
	if (HasResolution(info)) N_CHECK(WriteResolution(boxes, info));
	return NPassError(EndBox(boxes));
}

} // namespace

NResult WriteFile(BoxWriter &boxes, const Jpeg2KInfoInstance &info, const NByte *pCodeStream,
	NSizeType codeStreamSize) noexcept
{
	N_CHECK(WriteBytes(boxes, signature, sizeof(signature)));
	// Brand, minor version and one compatibility entry, the one ReadFileType looks for. The brand
	// fields of the info are not used.
	N_CHECK(BeginBox(boxes, fileTypeBox, 12));
	N_CHECK(WriteU32(boxes, jp2Brand));
	N_CHECK(WriteU32(boxes, 0));
	N_CHECK(WriteU32(boxes, jp2Brand));
	N_CHECK(EndBox(boxes));
	N_CHECK(WriteHeader(boxes, info));
	// The same limit as for the header box: content plus 8 must fit in 32 bits.
	if (codeStreamSize >= 0xFFFFFFF8u) return NSetError(N_E_OVERFLOW);
	N_CHECK(BeginBox(boxes, codeStreamBox, static_cast<NUInt32>(codeStreamSize)));
	N_CHECK(WriteBytes(boxes, pCodeStream, codeStreamSize));
	return NPassError(EndBox(boxes));
}

}
