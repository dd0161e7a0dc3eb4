/*
 * Translates between the raw bytes of an IHead header and the Header struct, and decides whether a
 * parsed header describes an image that can be read. The table numberFields drives both
 * directions, so a number field is read and written at the same offset, while texts and flags are
 * handled one by one. ParseHeader checks only that each field is well formed; CheckForReading
 * judges the values and works out the stored row size, so it belongs after ParseHeader. No state
 * is kept between calls.
 */
#include "nist/IHeadHeader.h"

#include <NNumbers.h>

#include "MediaCheck.h"

#include <string.h>

namespace IHead
{

namespace {


// Width of a number field in the file. Eight digits may fill it completely, leaving no terminating
// zero.
constexpr NSizeType numberBytes = 8;

// Ties a file offset to the Header member stored there, so that one loop can serve all numbers.
// The flag required matters only in reading.
struct NumberField
{
	NSizeType offset;
	NUInt32 Header::*member;
	bool required;
};

// Field positions in file order; the flags and texts lie between them.
constexpr NSizeType idOffset = 8, createdOffset = 88, parentOffset = 200;
// Together with numberFields these offsets cover the header without gaps: id ends at 8 + 80 = 88
// where created starts, created ends at 88 + 26 = 114 where width starts, and parent ends at 200 +
// 80 = 280 where parentX starts.
constexpr NSizeType bitOrderOffset = 178, byteOrderOffset = 179;
constexpr NSizeType signedOffset = 196, columnMajorOffset = 197, bottomToTopOffset = 198, rightToLeftOffset = 199;

const NumberField numberFields[] = {
	{0, &Header::headerSize, true},
	{114, &Header::width, true},
	{122, &Header::height, true},
	{130, &Header::depth, true},
	{138, &Header::density, false},
	{146, &Header::compression, false},
	{154, &Header::compressedLength, false},
	{162, &Header::alignment, false},
	{170, &Header::unitSize, false},
	{180, &Header::pixelOffset, false},
	{188, &Header::whitePixel, false},
	{280, &Header::parentX, false},
	{288, &Header::parentY, false},
};

// A field whose first byte is zero counts as absent. *pValue is then left alone, which is how the
// defaults set by InitHeader survive in ParseHeader.
NResult ParseNumber(const NByte *pField, bool required, NUInt32 *pValue, bool *pPresent) noexcept
{
	*pPresent = pField[0] != 0;
	if (!*pPresent) return required ? NSetErrorFileFormat("No short value found in IHead file") : N_OK;
	// The scan stops at the field's end, because a full field runs straight into the next one.
	NSizeType length = 0;
	while (length < numberBytes && pField[length] != 0) length++;
	NBool parsed = NFalse;
	N_CHECK(NUInt32TryParseA(reinterpret_cast<const NAChar *>(pField), static_cast<NInt>(length), nnsDefault, pValue, &parsed));
	if (!parsed) return NSetErrorFileFormat("Invalid short value in IHead file");
	return N_OK;
}

// A zero byte is taken as false, so a flag that was never filled in is accepted like '0'.
NResult ParseFlag(NByte byte, NBool *pValue) noexcept
{
	if (byte == 0 || byte == '0') *pValue = NFalse;
	else if (byte == '1') *pValue = NTrue;
	else return NSetErrorFileFormat("Invalid boolean value in IHead file");
	return N_OK;
}

// pText needs size + 1 bytes, which is why the Header arrays hold 81 and 27 characters for fields
// of 80 and 26.
void ParseText(const NByte *pField, NSizeType size, NAChar *pText) noexcept
{
	memcpy(pText, pField, size);
	pText[size] = '\0';
}

NResult FormatNumber(NUInt32 value, NByte *pField) noexcept
{
	// At most seven digits pass, so at least one zero byte always remains after the number in its
	// eight-byte field.
	if (value > maxFieldValue)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Value pValue points to is greater then maximal IHead short value", "pValue");
	memset(pField, 0, numberBytes);
	NAChar digits[16];
	const NResult length = NUInt32ToStringDstA(value, nullptr, digits, static_cast<NInt>(sizeof(digits)), NFalse);
	// On success the result is the number of digits, used below as the copy length.
	if (N_FAILED(length)) return NPassError(length);
	memcpy(pField, digits, static_cast<size_t>(length));
	return N_OK;
}

NResult FormatText(const NAChar *pText, NSizeType size, NByte *pField) noexcept
{
	memset(pField, 0, size);
	// The limit of 80 is the same for each field, whatever its size. A text of 30 characters
	// therefore passes for the 26-byte date and is cut, while the 80-byte texts always keep a
	// closing zero.
	const NSizeType length = strnlen(pText, 80);
	if (length >= 80) return NSetError(N_E_ARGUMENT, "szValue length is greater then maximal IHead buffer size", "szValue");
	memcpy(pField, pText, length < size ? length : size);
	return N_OK;
}

}

void InitHeader(Header &header) noexcept
{
	memset(&header, 0, sizeof(header));
	header.headerSize = headerSizeValue;
	header.alignment = 8;
	header.unitSize = 8;
}

NResult ParseHeader(const NByte *pBytes, Header &header) noexcept
{
	// Parsing goes into a local copy, so the caller's header is unchanged when any field is
	// refused.
	Header parsed;
	InitHeader(parsed);
	bool whitePresent = false;
	for (const NumberField &field : numberFields)
	{
		bool present = false;
		N_CHECK(ParseNumber(pBytes + field.offset, field.required, &(parsed.*field.member), &present));
		// Presence is noted apart from the value, since an explicit "0" is a valid white pixel and
		// must not be replaced by the default.
		if (field.member == &Header::whitePixel) whitePresent = present;
	}
	// The default is the largest value of the depth: 1 for depth 1, 255 for depth 8. Shifting a
	// 32-bit value by 32 or more is undefined, hence the separate case.
	if (!whitePresent) parsed.whitePixel = parsed.depth < 32 ? (NUInt32{1} << parsed.depth) - 1 : 0xFFFFFFFFu;
	ParseText(pBytes + idOffset, 80, parsed.id);
	ParseText(pBytes + createdOffset, 26, parsed.created);
	ParseText(pBytes + parentOffset, 80, parsed.parent);
	N_CHECK(ParseFlag(pBytes[bitOrderOffset], &parsed.bitOrder));
	N_CHECK(ParseFlag(pBytes[byteOrderOffset], &parsed.byteOrder));
	N_CHECK(ParseFlag(pBytes[signedOffset], &parsed.isSigned));
	N_CHECK(ParseFlag(pBytes[columnMajorOffset], &parsed.columnMajor));
	N_CHECK(ParseFlag(pBytes[bottomToTopOffset], &parsed.bottomToTop));
	N_CHECK(ParseFlag(pBytes[rightToLeftOffset], &parsed.rightToLeft));
	header = parsed;
	return N_OK;
}

NResult FormatHeader(const Header &header, NByte *pBytes) noexcept
{
	// Clearing first gives short texts their zero padding. Number fields are all written, optional
	// ones too, so a value of 0 is read back as present. After a failure pBytes may be partly
	// filled.
	memset(pBytes, 0, headerBytes);
	for (const NumberField &field : numberFields) N_CHECK(FormatNumber(header.*field.member, pBytes + field.offset));
	N_CHECK(FormatText(header.id, 80, pBytes + idOffset));
	N_CHECK(FormatText(header.created, 26, pBytes + createdOffset));
	N_CHECK(FormatText(header.parent, 80, pBytes + parentOffset));
	pBytes[bitOrderOffset] = header.bitOrder ? '1' : '0';
	pBytes[byteOrderOffset] = header.byteOrder == 1 ? '1' : '0';
	pBytes[signedOffset] = header.isSigned ? '1' : '0';
	pBytes[columnMajorOffset] = header.columnMajor ? '1' : '0';
	pBytes[bottomToTopOffset] = header.bottomToTop ? '1' : '0';
	pBytes[rightToLeftOffset] = header.rightToLeft ? '1' : '0';
	return N_OK;
}

// *pRowSize is set only when every check has passed.
NResult CheckForReading(const Header &header, NUInt64 maxPixels, NUInt64 *pRowSize) noexcept
{
	if (header.headerSize != headerSizeValue) return NSetErrorFileFormat("IHead file header size is invalid");
	const NUInt32 depth = header.depth;
	if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return NSetError(N_E_NOT_SUPPORTED, "Not supported depth in IHead file");
	const bool compressed = header.compression != compressionNone;
	if (compressed && header.compression != compressionLossless)
		return NSetError(N_E_NOT_SUPPORTED, "Not supported compression in IHead file");
	if (header.alignment % 8 != 0) return NSetError(N_E_NOT_SUPPORTED, "Bit-level alignment is not supported in IHead file");
	// Zero passes the remainder test above, so it is caught here, before it could become a divisor
	// below.
	if (header.alignment == 0) return NSetErrorFileFormat("IHead file row alignment is invalid");
	if (compressed && header.alignment != 8)
		return NSetError(N_E_NOT_SUPPORTED, "Non-byte alignment is not supported for compressed images in IHead file");
	if (header.unitSize != 8) return NSetError(N_E_NOT_SUPPORTED, "Units other than byte are not supported in IHead file");
	if (header.bitOrder) return NSetError(N_E_NOT_SUPPORTED, "Reverse byte order is not supported in IHead file");
	if (header.columnMajor) return NSetError(N_E_NOT_SUPPORTED, "Column-major order is not supported in IHead file");
	if (header.bottomToTop) return NSetError(N_E_NOT_SUPPORTED, "Bottom-to-top order is not supported in IHead file");
	if (header.rightToLeft) return NSetError(N_E_NOT_SUPPORTED, "Right-to-left order is not supported in IHead file");
	// The lossless decoder yields a byte per pixel, which a packed image of
	// 1, 2 or 4 bits cannot take.
	if (compressed && depth != 8)
		return NSetError(N_E_NOT_SUPPORTED, "Compressed IHead images of depth below 8 are not supported");
	// Widening before the multiplication keeps the product of two 32-bit sizes from wrapping and
	// slipping under maxPixels.
	if (static_cast<NUInt64>(header.width) * header.height > maxPixels) return NSetError(N_E_OVERFLOW, "IHead image is too large");
	// Row bits are rounded up to whole alignment units and then turned into bytes. A row of 10
	// pixels at depth 1 with alignment 16 gives (10 + 15) / 16 = 1 unit of 2 bytes.
	const NUInt64 rowBits = static_cast<NUInt64>(depth) * header.width;
	*pRowSize = (rowBits + header.alignment - 1) / header.alignment * (header.alignment / 8);
	return N_OK;
}

}
