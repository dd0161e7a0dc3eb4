#include "Ccitt.h"

#include "CcittCodes.h"
#include "CcittLines.h"
#include "CodecFailure.h"

#include <algorithm>

using namespace NMediaCodecs;

namespace
{

constexpr const char *kUnexpectedCode = "Unexpected code word";

// Most significant bit first over the input; bits past its end read as 0,
// and consuming them is the end-of-stream failure.
class CcittBitReader
{
public:
	CcittBitReader(const NByte *pSrc, NSizeType length) : p_(pSrc), totalBits_(static_cast<NUInt64>(length) * 8) {}

	NUInt64 Remaining() const { return totalBits_ - position_; }

	NUInt Peek(NUInt count) const
	{
		const NUInt64 byte = position_ >> 3;
		const NUInt64 totalBytes = totalBits_ >> 3;
		NUInt32 window = 0;
		for (NUInt i = 0; i < 4; i++)
			window = (window << 8) | (byte + i < totalBytes ? p_[byte + i] : 0u);
		return (window << (position_ & 7)) >> (32 - count);
	}

	void Consume(NUInt count)
	{
		if (count > Remaining()) Fail(N_E_END_OF_STREAM);
		position_ += count;
	}

private:
	const NByte *p_;
	NUInt64 totalBits_;
	NUInt64 position_ = 0;
};

// The end-of-line code was met where a run was expected.
constexpr NInt64 kRunEol = -1;

struct RowDecoder
{
	CcittBitReader bits;
	const CcittTables &tables;
	NUInt32 width;
	CcittChanges reference;
	CcittChanges current;
	bool reachedWidth = false; // a run ended exactly at the width
	bool passedWidth = false;  // a run ended at or beyond the width

	[[noreturn]] void FailCode(NUInt lookupBits)
	{
		// A code cut off by the end of the input is a short stream, not a bad code.
		if (bits.Remaining() < lookupBits) Fail(N_E_END_OF_STREAM);
		Fail(N_E_FILE_FORMAT, kUnexpectedCode);
	}

	// One run: make-up codes adding up, closed by a terminating code.
	NInt64 ReadRun(NUInt colour)
	{
		const NUInt lookupBits = colour ? kCcittBlackLookupBits : kCcittWhiteLookupBits;
		const CcittRunEntry *table = colour ? tables.black : tables.white;
		NInt64 run = 0;
		for (;;)
		{
			const CcittRunEntry entry = table[bits.Peek(lookupBits)];
			if (entry.kind == CcittRunKind::Invalid) FailCode(lookupBits);
			bits.Consume(entry.length);
			if (entry.kind == CcittRunKind::Eol) return kRunEol;
			// Runs beyond the width are cut anyway; the cap keeps endless
			// make-up codes from overflowing.
			run = std::min<NInt64>(run + entry.run, static_cast<NInt64>(width) + 1);
			if (entry.kind == CcittRunKind::Terminating) return run;
		}
	}

	void AddChange(NInt64 position)
	{
		if (position >= width)
		{
			if (!passedWidth) reachedWidth = position == width;
			passedWidth = true;
			return;
		}
		if (passedWidth) return;
		CcittAddChange(current, static_cast<NUInt32>(position));
	}

	void StartRow()
	{
		current.clear();
		reachedWidth = false;
		passedWidth = false;
	}

	// Runs that pass the width are dropped from the end and a row that
	// falls short is padded: either way the row ends white unless a black
	// run ended exactly at the width.
	void CompleteRow()
	{
		if ((current.size() & 1) && !reachedWidth) current.pop_back();
	}

	// Returns whether an end-of-line code ended the row.
	bool DecodeOneD()
	{
		StartRow();
		NInt64 position = 0;
		NUInt colour = 0;
		while (position < width)
		{
			const NInt64 run = ReadRun(colour);
			if (run == kRunEol)
			{
				CompleteRow();
				return true;
			}
			position += run;
			AddChange(position);
			colour ^= 1;
		}
		CompleteRow();
		return false;
	}

	void DecodeTwoD()
	{
		StartRow();
		NInt64 a0 = -1;
		NUInt colour = 0;
		size_t index = 0;
		while (a0 < width)
		{
			const CcittModeEntry entry = tables.mode[bits.Peek(kCcittModeLookupBits)];
			switch (entry.mode)
			{
			case CcittMode::Invalid:
				FailCode(kCcittModeLookupBits);
			case CcittMode::Eol:
				FailCode(kCcittEol.length);
			case CcittMode::Extension:
				Fail(N_E_FILE_FORMAT, "Uncompressed data (not supported)");
			default:
				break;
			}
			bits.Consume(entry.length);
			NUInt32 b1, b2;
			CcittFindB1B2(reference, a0, colour, index, b1, b2);
			if (entry.mode == CcittMode::Pass) a0 = b2;
			else if (entry.mode == CcittMode::Horizontal)
			{
				const NInt64 r1 = ReadRun(colour);
				const NInt64 r2 = r1 == kRunEol ? kRunEol : ReadRun(colour ^ 1);
				if (r2 == kRunEol) Fail(N_E_FILE_FORMAT, kUnexpectedCode);
				const NInt64 a1 = std::max<NInt64>(a0, 0) + r1;
				AddChange(a1);
				AddChange(a1 + r2);
				a0 = a1 + r2;
			}
			else
			{
				const NInt64 a1 = static_cast<NInt64>(b1) + entry.offset;
				if (a1 < a0 || a1 < 0) Fail(N_E_FILE_FORMAT, kUnexpectedCode);
				AddChange(a1);
				a0 = a1;
				colour ^= 1;
			}
		}
		CompleteRow();
	}

	// Skips to just behind the next end-of-line code (fill bits and zero
	// padding before it are accepted); false when the input ends first.
	bool SynchroniseOnEol()
	{
		for (;;)
		{
			if (bits.Remaining() < 11) return false;
			if (bits.Peek(11) == 0) break;
			bits.Consume(1);
		}
		bits.Consume(11);
		for (;;)
		{
			if (bits.Remaining() == 0) return false;
			const NUInt bit = bits.Peek(1);
			bits.Consume(1);
			if (bit) return true;
		}
	}

	void FinishRow(NByte *pRow)
	{
		CcittFillRow(pRow, width, current);
		reference.swap(current);
		CcittAddSentinels(reference, width);
	}
};

NResult CheckDecodeArguments(const NByte *pSrcBuffer, NSizeType srcLength, NUInt width, NSizeType rowBytes,
	const NByte *pDstBuffer)
{
	if (!pSrcBuffer && srcLength != 0) return NSetErrorArgNull("pSrcBuffer");
	if (!pDstBuffer) return NSetErrorArgNull("pDstBuffer");
	if (width == 0 || width > 0x7FFFFFFFu) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "width is out of range", "width");
	if (rowBytes < (static_cast<NSizeType>(width) + 7) / 8)
		return NSetError(N_E_ARGUMENT, "rowBytes is smaller than the row", "rowBytes");
	return N_OK;
}

template <typename TDecodeRow>
NResult DecodeRows(const NByte *pSrcBuffer, NSizeType srcLength, NUInt width, NSizeType rowBytes, NByte *pDstBuffer,
	NSizeType dstSize, TDecodeRow &&decodeRow)
{
	return RunCodec([&] {
		RowDecoder decoder{CcittBitReader(pSrcBuffer, srcLength), CcittGetTables(), width, {}, {}};
		// Before the first row the reference line is all white.
		CcittAddSentinels(decoder.reference, width);
		const NSizeType rows = dstSize / rowBytes;
		for (NSizeType row = 0; row < rows; row++)
		{
			NByte *pRow = pDstBuffer + row * rowBytes;
			decodeRow(decoder, pRow);
			decoder.FinishRow(pRow);
		}
		return N_OK;
	});
}

}

NResult CcittG3Decode(const NByte *pSrcBuffer, NSizeType srcLength, NUInt width, NSizeType rowBytes, NUInt options,
	NByte *pDstBuffer, NSizeType dstSize) noexcept
{
	N_CHECK(CheckDecodeArguments(pSrcBuffer, srcLength, width, rowBytes, pDstBuffer));
	if (options & ~static_cast<NUInt>(CCITT_OPTION_2D | CCITT_OPTION_FILL_BITS))
		return NSetError(N_E_ARGUMENT, "Unsupported options");
	bool atRowStart = false; // the previous row ended on an end-of-line code
	return DecodeRows(pSrcBuffer, srcLength, width, rowBytes, pDstBuffer, dstSize,
		[&](RowDecoder &decoder, NByte *pRow) {
			if (!atRowStart && !decoder.SynchroniseOnEol())
			{
				decoder.StartRow();
				CcittFillRow(pRow, width, decoder.current);
				Fail(N_E_FILE_FORMAT);
			}
			atRowStart = false;
			bool twoD = false;
			if (options & CCITT_OPTION_2D)
			{
				twoD = decoder.bits.Peek(1) == 0;
				decoder.bits.Consume(1);
			}
			if (twoD) decoder.DecodeTwoD();
			else atRowStart = decoder.DecodeOneD();
		});
}

NResult CcittG4Decode(const NByte *pSrcBuffer, NSizeType srcLength, NUInt width, NSizeType rowBytes, NUInt options,
	NByte *pDstBuffer, NSizeType dstSize) noexcept
{
	N_CHECK(CheckDecodeArguments(pSrcBuffer, srcLength, width, rowBytes, pDstBuffer));
	if (options != 0) return NSetError(N_E_ARGUMENT, "Unsupported options");
	return DecodeRows(pSrcBuffer, srcLength, width, rowBytes, pDstBuffer, dstSize,
		[](RowDecoder &decoder, NByte *) { decoder.DecodeTwoD(); });
}
