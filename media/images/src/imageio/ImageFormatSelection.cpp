// Choosing a registered format by a file name or by a stream's content.

#include <NCharacters.h>
#include <NFileStream.h>
#include <NImageIO.h>
#include <NMemory.h>
#include <NMemoryStream.h>
#include <NStrings.h>

#include "MediaCheck.h"
#include "imageio/ImageIO.h"

namespace
{

// A registry entry as the lookups see it: a NULL entry -3, another object -18.
NResult FormatAt(NInt index, HNImageFormat *phFormat) noexcept
{
	HNImageFormat hFormat = NImageFormatRegistryGetAt(index);
	if (!hFormat) return NSetError(N_E_NULL_REFERENCE);
	NBool isFormat = NFalse;
	// FormatRecordOf casts without a check, so the lookups depend on this one before they touch
	// the record.
	N_CHECK(NTypeIsInstance(NImageFormatTypeOf(), hFormat, &isFormat));
	if (!isFormat) return NSetError(N_E_INVALID_CAST);
	*phFormat = hFormat;
	return N_OK;
}

// Whether one '*'-led pattern matches the end of the name, without case; a
// second wildcard in the pattern matches nothing.
bool PatternMatches(const NWChar *pattern, NInt patternLength, const NWChar *szName, NInt nameLength) noexcept
{
	// An empty pattern, as between the two separators of ";;", has length 0 and matches nothing.
	if (patternLength < 1 || pattern[0] != u'*') return false;
	const NInt rest = patternLength - 1;
	// The '*' may stand for no characters at all: "*.png" has a rest of 4 and matches even the
	// name ".png". A lone '*' has a rest of 0 and matches every name.
	if (nameLength < rest) return false;
	// Compares from the end backwards: for "*.jpg" and "A.JPG", i = 1 compares g with G, and i = 4
	// compares the two dots.
	for (NInt i = 1; i <= rest; i++)
	{
		const NWChar p = pattern[patternLength - i];
		if (p == u'*' || p == u'?') return false;
		if (NCharToUpperW(p) != NCharToUpperW(szName[nameLength - i])) return false;
	}
	return true;
}

// Splits the filter at each ';' in place, with pattern at the start of a piece and p at its end.
// For "*.jpg;*.jpeg" and the name "a.jpeg" the first piece fails and the second matches. Blanks
// are not trimmed, so a piece that begins with a space matches nothing.
bool FilterMatches(const NWChar *szFilter, const NWChar *szName, NInt nameLength) noexcept
{
	if (!szFilter) return false;
	const NWChar *pattern = szFilter;
	for (const NWChar *p = szFilter;; p++)
	{
		if (*p != u';' && *p != 0) continue;
		// Runs before the test for the terminator, because the last pattern ends at the 0 and not
		// at a ';'.
		if (PatternMatches(pattern, static_cast<NInt>(p - pattern), szName, nameLength)) return true;
		if (*p == 0) return false;
		pattern = p + 1;
	}
}

// Asking for both read and write needs both types; an access with neither bit set passes for each
// format.
bool Supports(const NImageFormatInstance &format, NFileAccess fileAccess) noexcept
{
	if ((fileAccess & nfaRead) && !format.hReaderType) return false;
	if ((fileAccess & nfaWrite) && !format.hWriterType) return false;
	return true;
}

// Reads up to count bytes, as many as the stream has.
NResult ReadFully(HNStream hStream, NByte *pBuffer, NSizeType count, NSizeType *pRead) noexcept
{
	NSizeType done = 0;
	while (done < count)
	{
		NSizeType read = 0;
		N_CHECK(NStreamRead(hStream, pBuffer + done, count - done, &read));
		// A short read is not the end, only a read of zero bytes is: 8 wanted bytes may come as 5
		// and then 3.
		if (read == 0) break;
		done += read;
	}
	*pRead = done;
	return N_OK;
}

// Offsets from zero up count from start, where the stream stood when detection began. Negative
// ones are taken relative to the stream's end, with the sign turned: -128 is passed as 128 with
// nsoEnd.
NResult PositionAt(HNStream hStream, NLong start, NInt64 offset) noexcept
{
	if (offset >= 0)
	{
		// Compares by subtraction, because start + offset could itself overflow before it was
		// tested.
		if (start > N_INT64_MAX - offset) return NSetError(N_E_OVERFLOW);
		N_CHECK(NStreamSetPosition(hStream, start + offset));
	}
	else
	{
		// The lowest 64-bit value has no positive counterpart, so negating it below would
		// overflow.
		if (offset == N_INT64_MIN) return NSetError(N_E_OVERFLOW);
		N_CHECK(NStreamSeek(hStream, -offset, nsoEnd));
	}
	return N_OK;
}

NResult SignatureMatches(HNStream hStream, NLong start, const NImageFormatSignature &signature, bool *pMatches) noexcept
{
	*pMatches = false;
	N_CHECK(PositionAt(hStream, start, signature.offset));
	const NSizeType length = static_cast<NUInt32>(signature.length);
	// A signature of length 0 matches any content, provided that its position could be set.
	if (length == 0)
	{
		*pMatches = true;
		return N_OK;
	}
	// Signatures of up to 64 bytes are read onto the stack, and only longer ones need a block.
	// After the allocation there is no early return, so the NFree at the end is always reached.
	NByte local[64];
	void *pBlock = local;
	if (length > sizeof(local)) N_CHECK(NAlloc(length, &pBlock));
	NByte *read = static_cast<NByte *>(pBlock);
	NSizeType count = 0;
	NResult result = ReadFully(hStream, read, length, &count);
	// Too few bytes count as a failure and not as a mismatch, and NImageFormatDetect passes that
	// failure on.
	if (N_SUCCEEDED(result) && count < length) result = NSetError(N_E_END_OF_STREAM);
	if (N_SUCCEEDED(result))
	{
		bool equal = true;
		for (NSizeType i = 0; equal && i < length; i++)
		{
			// The mask is applied to both sides, so pattern bits outside it do not matter: with
			// mask 0xF0, a read 0x4A equals a pattern 0x4F. Without a mask whole bytes are
			// compared.
			const NByte mask = signature.mask ? signature.mask[i] : 0xFF;
			equal = (read[i] & mask) == (signature.pattern[i] & mask);
		}
		*pMatches = equal;
	}
	if (pBlock != local) NFree(pBlock);
	return result;
}

template <typename TChar>
NResult SelectByFileName(const TChar *szFileName, NFileAccess fileAccess, HNImageFormat *phImageFormat) noexcept
{
	NErrorClear();
	if constexpr (sizeof(TChar) == sizeof(NWChar))
		return NImageFormatSelectByFileName(szFileName, fileAccess, phImageFormat);
	else
	{
		N_CHECK_NULL(phImageFormat);
		*phImageFormat = nullptr;
		NWChar *szWide = nullptr;
		// A NULL or empty name skips the conversion and goes on as NULL, so the wide function
		// reports it with the same error for both character kinds.
		if (szFileName && *szFileName) N_CHECK(NStrOrCharsWFromStrOrCharsA(szFileName, -1, &szWide, NTrue));
		const NResult result = NImageFormatSelectByFileName(szWide, fileAccess, phImageFormat);
		NFree(szWide);
		return result;
	}
}

// Detection over a stream this call opened itself: the stream goes with the
// reader, or is freed here when no reader took it.
NResult CreateDetectedOver(HNStream hStream, NUInt32 flags, HNImageReader *phReader) noexcept
{
	const NResult result = NImageReaderCreateDetected(hStream, NTrue, flags, phReader);
	// N_OK with a NULL reader means that no format fitted, and then nobody has taken the stream.
	if (N_FAILED(result) || !*phReader) NObjectFree(hStream);
	return result;
}

template <typename TChar>
NResult CreateFromFile(const TChar *szFileName, NUInt32 flags, HNImageReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	HNStream hStream = nullptr;
	if constexpr (sizeof(TChar) == sizeof(NWChar)) N_CHECK(NFileStreamOpenReadW(szFileName, &hStream));
	else N_CHECK(NFileStreamOpenReadA(szFileName, &hStream));
	return CreateDetectedOver(hStream, flags, phReader);
}

} // namespace

NResult NImageFormatSelectByFileName(const NWChar *szFileName, NFileAccess fileAccess,
	HNImageFormat *phImageFormat) noexcept
{
	N_CHECK_NULL(phImageFormat);
	*phImageFormat = nullptr;
	if (!NFileAccessIsValid(fileAccess))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "fileAccess is an invalid enum value", "fileAccess");
	N_CHECK(NImageFormatRegistryCheck());
	const NInt nameLength = szFileName ? NStrOrCharsGetLengthW(szFileName, -1) : 0;
	if (nameLength <= 0)
		return NSetError(N_E_ARGUMENT, "szFileName is NULL or an empty string", "szFileName");
	// The first match in registry order wins, so that order decides between formats whose filters
	// share an extension.
	for (NInt i = 0; i < NImageFormatRegistryGetCount(); i++)
	{
		HNImageFormat hFormat = nullptr;
		N_CHECK(FormatAt(i, &hFormat));
		const NImageFormatInstance &format = FormatRecordOf(hFormat);
		if (Supports(format, fileAccess) && FilterMatches(format.szFileFilter, szFileName, nameLength))
		{
			*phImageFormat = hFormat;
			return N_OK;
		}
	}
	// No match is N_OK with *phImageFormat still NULL, so callers must test the handle too.
	return N_OK;
}

NResult NImageFormatDetect(HNStream hStream, HNImageFormat *phFormat) noexcept
{
	*phFormat = nullptr;
	// Signature offsets count from this position, so an image that begins in the middle of a
	// stream can be found.
	NLong start = 0;
	N_CHECK(NStreamGetPosition(hStream, &start));
	for (NInt i = 0; i < NImageFormatRegistryGetCount(); i++)
	{
		HNImageFormat hFormat = nullptr;
		N_CHECK(FormatAt(i, &hFormat));
		const NImageFormatInstance &format = FormatRecordOf(hFormat);
		// One matching signature is enough, and a format with none is never detected.
		for (NInt32 s = 0; s < format.signatureCount; s++)
		{
			bool matches = false;
			const NResult result = SignatureMatches(hStream, start, format.arSignatures[s], &matches);
			// Back to the start on every path, a failed match included; the
			// match's own failure is the one reported.
			const NResult restored = NStreamSetPosition(hStream, start);
			if (N_FAILED(result)) return NPassError(result);
			N_CHECK(restored);
			if (matches)
			{
				*phFormat = hFormat;
				return N_OK;
			}
		}
	}
	return N_OK;
}

NResult NImageReaderCreateDetected(HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	N_CHECK_NULL(hStream);
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	N_CHECK(NImageFormatRegistryCheck());
	HNImageFormat hFormat = nullptr;
	N_CHECK(NImageFormatDetect(hStream, &hFormat));
	// With no format found the stream stays with the caller, even when ownsStream is set.
	if (!hFormat) return N_OK;
	return NImageReaderCreate(hFormat, hStream, ownsStream, flags, phReader);
}

NResult NImageFormatSelectByFileNameA(const NAChar *szFileName, NFileAccess fileAccess,
	HNImageFormat *phImageFormat) noexcept
{
	return SelectByFileName(szFileName, fileAccess, phImageFormat);
}

NResult NImageFormatSelectByFileNameW(const NWChar *szFileName, NFileAccess fileAccess,
	HNImageFormat *phImageFormat) noexcept
{
	return SelectByFileName(szFileName, fileAccess, phImageFormat);
}

NResult NImageReaderCreateFromStream(HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	NErrorClear();
	return NImageReaderCreateDetected(hStream, ownsStream, flags, phReader);
}

NResult NImageReaderCreateFromFileA(const NAChar *szFileName, NUInt32 flags, HNImageReader *phReader) noexcept
{
	return CreateFromFile(szFileName, flags, phReader);
}

NResult NImageReaderCreateFromFileW(const NWChar *szFileName, NUInt32 flags, HNImageReader *phReader) noexcept
{
	return CreateFromFile(szFileName, flags, phReader);
}

NResult NImageReaderCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	HNImageReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	// The memory stream takes a 32-bit size, and the cast below would silently cut a larger one.
	if (bufferSize > N_UINT32_MAX) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bufferSize is too large", "bufferSize");
	HNStream hStream = nullptr;
	N_CHECK(NMemoryStreamCreateReadOnlyFromBuffer(pBuffer, static_cast<NUInt32>(bufferSize), &hStream));
	return CreateDetectedOver(hStream, flags, phReader);
}
