// Preambles: the byte sequences that announce an encoding at the start of a text.

#include <NEncodings.h>

#include <NCheck.h>

#include <string.h>

namespace
{

// Recognizes an encoding from the first bytes of a text and supplies those bytes for writing. Both
// directions read one constant table: detection takes the first entry that matches, so the table's
// order matters, while writing looks an entry up by its encoding.
struct Preamble
{
	NEncoding encoding;
	NSizeType length;
	NByte bytes[4];
};

// Longest first: detection must see FF FE 00 00 as UTF-32 LE before it can
// take FF FE for UTF-16 LE.
constexpr Preamble Preambles[] = {
	{neUtf32BE, 4, {0x00, 0x00, 0xFE, 0xFF}},
	{neUtf32LE, 4, {0xFF, 0xFE, 0x00, 0x00}},
	{neUtf8, 3, {0xEF, 0xBB, 0xBF}},
	{neUtf16BE, 2, {0xFE, 0xFF}},
	{neUtf16LE, 2, {0xFF, 0xFE}},
};

// Returns NULL for an encoding without a preamble, such as ASCII or the code page.
const Preamble *PreambleOf(NEncoding encoding) noexcept
{
	for (const Preamble &preamble : Preambles)
		if (preamble.encoding == encoding)
			return &preamble;
	return nullptr;
}

} // namespace

NResult NEncodingFromPreamble(const void *pData, NSizeType dataSize, NSizeType *pPreambleLength, NEncoding *pEncoding) noexcept
{
	if (!pData && dataSize != 0)
		return NSetErrorArgNull("pData");
	N_CHECK_NULL(pPreambleLength);
	N_CHECK_NULL(pEncoding);
	*pEncoding = neSystemCodePage;
	// The size test comes first, so memcmp never reads past short data and is not reached for NULL
	// data of size 0.
	for (const Preamble &preamble : Preambles)
		if (dataSize >= preamble.length && memcmp(pData, preamble.bytes, preamble.length) == 0)
		{
			*pEncoding = preamble.encoding;
			*pPreambleLength = preamble.length;
			break;
		}
	return N_OK;
}

NResult NEncodingGetPreamble(NEncoding encoding, void *pData, NSizeType dataSize, NSizeType *pDataWritten) noexcept
{
	if (!NEncodingIsValid(encoding))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "encoding is an invalid enum value", "encoding");
	if (!pData && dataSize != 0)
		return NSetErrorArgNull("pData");
	N_CHECK_NULL(pDataWritten);
	*pDataWritten = 0;
	const Preamble *preamble = PreambleOf(encoding);
	// Having no preamble is a success with 0 bytes written.
	if (!preamble)
		return N_OK;
	// With NULL data only the length is reported.
	if (pData)
	{
		if (dataSize < preamble->length)
			return NSetError(N_E_ARGUMENT, "dataSize is insufficient", "dataSize");
		memcpy(pData, preamble->bytes, preamble->length);
	}
	*pDataWritten = preamble->length;
	return N_OK;
}
