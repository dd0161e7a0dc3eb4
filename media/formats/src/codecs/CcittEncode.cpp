/*
 * Turns bit-packed rows into Group 3 or Group 4 fax data on a stream. Both entry points check
 * their arguments, reduce each row to its colour changes and code these either as plain runs or
 * against the reference line, which is the row before, or all white for the first row. The codes
 * gather in a bit writer that has to be finished after the last one. A failed stream write leaves
 * the loops as an exception, which RunCodec turns into a result code.
 */
#include "Ccitt.h"

#include "CcittCodes.h"
#include "CcittLines.h"
#include "CodecFailure.h"

#include <algorithm>

using namespace NMediaCodecs;

namespace
{

// Two-dimensional Group 3 rows come in groups of this many, the first of
// each coded one-dimensionally (T.4's value for standard resolution).
constexpr NSizeType kGroup3K = 2;

// Packs codes most significant bit first and hands the stream 2048 bytes at
// a time.
class CcittBitWriter
{
public:
	explicit CcittBitWriter(HNStream hStream) : hStream_(hStream) {}

	void Put(NUInt bits, NUInt length)
	{
		for (NUInt i = length; i-- > 0;)
		{
			byte_ = static_cast<NByte>((byte_ << 1) | ((bits >> i) & 1));
			if (++count_ == 8) EmitByte();
		}
	}
	void Put(CcittCode code) { Put(code.bits, code.length); }

	NUInt BitPosition() const { return count_; }

	// Pads the last byte with zeros and writes everything.
	void Finish()
	{
		if (count_ != 0)
		{
			// With 3 bits pending the shift is 5, which moves them to the top of the byte.
			byte_ = static_cast<NByte>(byte_ << (8 - count_));
			EmitByte();
		}
		// No destructor flushes the buffer, so bytes still held here would be lost without this
		// call.
		Flush();
	}

private:
	void EmitByte()
	{
		buffer_[used_++] = byte_;
		byte_ = 0;
		count_ = 0;
		if (used_ == sizeof(buffer_)) Flush();
	}

	void Flush()
	{
		if (used_ != 0) Check(NStreamWrite(hStream_, buffer_, used_));
		used_ = 0;
	}

	HNStream hStream_;
	NByte buffer_[2048];
	NSizeType used_ = 0;
	NByte byte_ = 0;
	NUInt count_ = 0;
};

// Splits a run into make-up codes for its multiples of 64 and one terminating code for the rest,
// written even when that is 0: 200 becomes 192 + 8, and 64 becomes 64 + 0.
void CcittPutRunCode(CcittBitWriter &writer, NUInt32 run, NUInt colour)
{
	// One make-up code reaches up to 2560 + 63 = 2623; a run of 2624 becomes 2560, then 64 + 0.
	while (run >= 2624)
	{
		writer.Put(kCcittExtendedMakeUp[12]);
		run -= 2560;
	}
	if (run > 63)
	{
		const NUInt32 makeUp = run / 64 * 64;
		writer.Put(makeUp <= 1728 ? (colour ? kCcittBlackMakeUp : kCcittWhiteMakeUp)[makeUp / 64 - 1]
								  : kCcittExtendedMakeUp[(makeUp - 1792) / 64]);
		run -= makeUp;
	}
	writer.Put((colour ? kCcittBlackTerminating : kCcittWhiteTerminating)[run]);
}

// tag: -1 none, else the one-dimensional tag bit that follows the code.
void CcittPutEol(CcittBitWriter &writer, bool fillBits, NInt tag)
{
	// Fill bits make the end-of-line code end on a byte boundary.
	if (fillBits) writer.Put(0, (12 - writer.BitPosition()) % 8);
	// With fill bits on and 5 bits pending, 7 zeros came first: 5 + 7 + 12 = 24. The tag bit falls
	// behind the boundary.
	writer.Put(kCcittEol);
	if (tag >= 0) writer.Put(static_cast<NUInt>(tag), 1);
}

void CcittEncodeRowOneD(CcittBitWriter &writer, NUInt32 width, const CcittChanges &changes)
{
	NUInt32 position = 0;
	NUInt colour = 0;
	for (const NUInt32 change : changes)
	{
		// A row that starts black has its first change at 0 and so opens with a white run of
		// length 0, which keeps the colours alternating from white.
		CcittPutRunCode(writer, change - position, colour);
		position = change;
		colour ^= 1;
	}
	CcittPutRunCode(writer, width - position, colour);
}

void CcittEncodeRowTwoD(CcittBitWriter &writer, NUInt32 width, const CcittChanges &reference, CcittChanges &coding)
{
	const size_t count = coding.size();
	// The sentinels let a1 and a2 exist behind the last real change, both then being the width.
	CcittAddSentinels(coding, width);
	NInt64 a0 = -1;
	NUInt colour = 0;
	size_t referenceIndex = 0;
	size_t codingIndex = 0; // first coding change beyond a0
	while (a0 < width)
	{
		while (codingIndex < count && coding[codingIndex] <= a0) codingIndex++;
		const NUInt32 a1 = coding[codingIndex];
		NUInt32 b1, b2;
		CcittFindB1B2(reference, a0, colour, referenceIndex, b1, b2);
		if (b2 < a1)
		{
			// The reference run ends before a1, so a0 moves below b2 and the colour stays as it
			// is.
			writer.Put(kCcittPass);
			a0 = b2;
		}
		else if (std::abs(static_cast<NInt64>(a1) - b1) <= 3)
		{
			// The table index is the offset plus 3: a1 = 10 with b1 = 12 takes entry 1.
			writer.Put(kCcittVertical[static_cast<NInt64>(a1) - b1 + 3]);
			a0 = a1;
			colour ^= 1;
		}
		else
		{
			const NUInt32 a2 = coding[codingIndex + 1];
			writer.Put(kCcittHorizontal);
			// Before the row a0 is -1, but the first run is counted from position 0.
			CcittPutRunCode(writer, a1 - static_cast<NUInt32>(std::max<NInt64>(a0, 0)), colour);
			CcittPutRunCode(writer, a2 - a1, colour ^ 1);
			// Two runs were coded, so the colour is back where it was and is not toggled.
			a0 = a2;
		}
	}
	// Takes the sentinels off again, since the callers add their own after the swap.
	coding.resize(count);
}

NResult CheckEncodeArguments(const NByte *pSrcBuffer, NUInt width, NSizeType rowBytes, HNStream hOutputStream)
{
	if (!pSrcBuffer) return NSetErrorArgNull("pSrcBuffer");
	if (!hOutputStream) return NSetErrorArgNull("hOutputStream");
	// The upper limit keeps 32-bit sums such as position + 8 from overflowing.
	if (width == 0 || width > 0x7FFFFFFFu) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "width is out of range", "width");
	if (rowBytes < (static_cast<NSizeType>(width) + 7) / 8)
		return NSetError(N_E_ARGUMENT, "rowBytes is smaller than the row", "rowBytes");
	return N_OK;
}

}

NResult CcittG3Encode(const NByte *pSrcBuffer, NSizeType srcSize, NUInt width, NSizeType rowBytes, NUInt options,
	HNStream hOutputStream) noexcept
{
	N_CHECK(CheckEncodeArguments(pSrcBuffer, width, rowBytes, hOutputStream));
	if (options & ~static_cast<NUInt>(CCITT_OPTION_2D | CCITT_OPTION_FILL_BITS))
		return NSetError(N_E_ARGUMENT, "Unsupported options");
	return RunCodec([&] {
		const bool twoDOption = (options & CCITT_OPTION_2D) != 0;
		const bool fillBits = (options & CCITT_OPTION_FILL_BITS) != 0;
		CcittBitWriter writer(hOutputStream);
		CcittChanges reference, coding;
		CcittAddSentinels(reference, width);
		// rowBytes is at least 1 after the check; a trailing partial row is not coded.
		const NSizeType rows = srcSize / rowBytes;
		for (NSizeType row = 0; row < rows; row++)
		{
			const bool oneD = !twoDOption || row % kGroup3K == 0;
			CcittPutEol(writer, fillBits, twoDOption ? (oneD ? 1 : 0) : -1);
			CcittRowChanges(pSrcBuffer + row * rowBytes, width, coding);
			if (oneD) CcittEncodeRowOneD(writer, width, coding);
			else CcittEncodeRowTwoD(writer, width, reference, coding);
			// One-dimensional rows become the reference too, as the next row may be coded against
			// them. The old reference is cleared when the next row's changes are read.
			reference.swap(coding);
			CcittAddSentinels(reference, width);
		}
		// Return to control: six end-of-line codes.
		const NInt tag = twoDOption ? (rows % kGroup3K == 0 ? 1 : 0) : -1;
		for (int i = 0; i < 6; i++) CcittPutEol(writer, false, tag);
		writer.Finish();
		return N_OK;
	});
}

NResult CcittG4Encode(const NByte *pSrcBuffer, NSizeType srcSize, NUInt width, NSizeType rowBytes, NUInt options,
	HNStream hOutputStream) noexcept
{
	N_CHECK(CheckEncodeArguments(pSrcBuffer, width, rowBytes, hOutputStream));
	if (options != 0) return NSetError(N_E_ARGUMENT, "Unsupported options");
	return RunCodec([&] {
		CcittBitWriter writer(hOutputStream);
		CcittChanges reference, coding;
		CcittAddSentinels(reference, width);
		const NSizeType rows = srcSize / rowBytes;
		for (NSizeType row = 0; row < rows; row++)
		{
			CcittRowChanges(pSrcBuffer + row * rowBytes, width, coding);
			CcittEncodeRowTwoD(writer, width, reference, coding);
			reference.swap(coding);
			CcittAddSentinels(reference, width);
		}
		// End of facsimile block: two end-of-line codes.
		writer.Put(kCcittEol);
		writer.Put(kCcittEol);
		writer.Finish();
		return N_OK;
	});
}
