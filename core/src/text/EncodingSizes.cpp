// Size bounds of conversions between the kit's characters and encoded bytes.

#include <NEncodings.h>

#include <NCheck.h>

namespace
{

// The narrow code page is UTF-8: at most four bytes make one character.
constexpr NLong MaxSystemCharBytes = 4;

// Names the direction of a conversion: from narrow or wide characters to encoded bytes, or from
// bytes to characters. The count passed with it is in units of the source side.
enum class Bound
{
	MaxBytesFromNarrow,
	MaxBytesFromWide,
	MaxNarrowFromBytes,
	MaxWideFromBytes
};

// Computes in NLong so that a product beyond NInt's range reaches GetBound intact and is refused
// there.
NLong BoundOf(NEncoding encoding, Bound bound, NLong n) noexcept
{
	const NLong m = MaxSystemCharBytes;
	switch (encoding)
	{
	case neSystemCodePage:
		return bound == Bound::MaxBytesFromWide ? n * m : n;
	case neUtf8:
		switch (bound)
		{
		case Bound::MaxBytesFromNarrow: return 4 * n;
		// One 16-bit unit needs at most 3 bytes; a surrogate pair needs 4 for its two units.
		case Bound::MaxBytesFromWide: return 3 * n;
		// With m at 4 the quotient is 2 * n, so 10 bytes give 41 / 2 = 20. The comparison keeps
		// the bound from falling below n if m were 1.
		case Bound::MaxNarrowFromBytes: return n > (n * m + 1) / 2 ? n : (n * m + 1) / 2;
		default: return n;
		}
	case neUtf16BE:
	case neUtf16LE:
		switch (bound)
		{
		// Division first drops an incomplete unit: 5 bytes hold 2 units, giving 8 narrow
		// characters.
		case Bound::MaxNarrowFromBytes: return (n / 2) * m;
		case Bound::MaxWideFromBytes: return n / 2;
		default: return 2 * n;
		}
	case neUtf32BE:
	case neUtf32LE:
		switch (bound)
		{
		case Bound::MaxNarrowFromBytes: return (n / 4) * m;
		// One UTF-32 unit may become a surrogate pair, so 8 bytes allow 4 wide characters.
		case Bound::MaxWideFromBytes: return (n / 4) * 2;
		default: return 4 * n;
		}
	default: // ASCII
		return n;
	}
}

// Lets the shared check report errors under the parameter names of the public function that was
// called.
struct BoundArguments
{
	const char *count, *countBelowZero, *result;
};

constexpr BoundArguments ByteCountOfChars{"charCount", "charCount is less than zero", "pByteCount"};
constexpr BoundArguments CharCountOfBytes{"byteCount", "byteCount is less than zero", "pCharCount"};

NResult GetBound(NEncoding encoding, Bound bound, NInt count, NInt *pResult, const BoundArguments &names) noexcept
{
	if (!NEncodingIsValid(encoding))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "encoding is an invalid enum value", "encoding");
	if (count < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, names.countBelowZero, names.count);
	if (!pResult)
		return NSetErrorArgNull(names.result);
	// A valid enum value, yet one without conversions, so it is refused before BoundOf would treat
	// it like ASCII.
	if (encoding == neNoConversion)
		return NSetError(N_E_NOT_IMPLEMENTED);
	const NLong value = BoundOf(encoding, bound, count);
	// With a 32-bit NInt, 600000000 characters to UTF-32 need 2400000000 bytes, which fails here
	// and leaves *pResult unwritten.
	if (value > N_INT_MAX)
		return NSetError(N_E_OVERFLOW);
	*pResult = static_cast<NInt>(value);
	return N_OK;
}

} // namespace

NResult NEncodingIsSingleByte(NEncoding encoding, NBool *pValue) noexcept
{
	if (!NEncodingIsValid(encoding))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "encoding is an invalid enum value", "encoding");
	N_CHECK_NULL(pValue);
	*pValue = encoding == neAscii || (encoding == neSystemCodePage && MaxSystemCharBytes == 1);
	return N_OK;
}

NResult NEncodingGetMaxByteCountA(NEncoding encoding, NInt charCount, NInt *pByteCount) noexcept
{
	return GetBound(encoding, Bound::MaxBytesFromNarrow, charCount, pByteCount, ByteCountOfChars);
}

NResult NEncodingGetMaxByteCountW(NEncoding encoding, NInt charCount, NInt *pByteCount) noexcept
{
	return GetBound(encoding, Bound::MaxBytesFromWide, charCount, pByteCount, ByteCountOfChars);
}

NResult NEncodingGetMaxCharCountA(NEncoding encoding, NInt byteCount, NInt *pCharCount) noexcept
{
	return GetBound(encoding, Bound::MaxNarrowFromBytes, byteCount, pCharCount, CharCountOfBytes);
}

NResult NEncodingGetMaxCharCountW(NEncoding encoding, NInt byteCount, NInt *pCharCount) noexcept
{
	return GetBound(encoding, Bound::MaxWideFromBytes, byteCount, pCharCount, CharCountOfBytes);
}
