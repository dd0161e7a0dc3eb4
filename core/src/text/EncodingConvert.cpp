// The encoding converter: one decode-encode loop, instantiated for every pair
// of encodings so that each pair runs with its own codecs inlined.

#include <NEncodings.h>

#include <NCheck.h>
#include "text/AsciiRun.h"
#include "text/EncodingCodecs.h"

#include <algorithm>
#include <array>
#include <stdint.h>
#include <string.h>

using namespace NText;

namespace
{

// Converts text between any two of the supported encodings, or measures the result when there is
// no destination. NEncodingConvert checks its arguments, packs them into a request and picks a
// loop from a table indexed by source and destination encoding. The loop decodes one code point at
// a time, asks Destination whether its encoded form fits, and writes it, copying ASCII runs in
// bulk where both codecs allow. Progress lives in the outcome, which reaches the caller's
// variables only on success.
struct ConvertRequest
{
	const NByte *src;
	size_t srcSize;
	bool bounded; // false: the source ends at its first zero character
	bool partialSrc;
	NByte *dst;   // NULL: measure
	size_t dstSize;
	bool partialDst;
	bool terminate;
};

// Both counts are in bytes. completed turns false when a partial source ends inside a sequence or
// a partial destination has no room for the next piece.
struct ConvertOutcome
{
	size_t srcUsed = 0;
	size_t dstUsed = 0;
	bool completed = true;
};

enum class Room
{
	Written,
	Stopped
};

// Applies the destination's room rule to a piece of size bytes: written (or
// counted), a stop of a partial destination, or a failure.
class Destination
{
public:
	Destination(const ConvertRequest &request, ConvertOutcome &outcome) noexcept : rq(request), out(outcome) {}

	// Subtracting cannot wrap, because dstUsed never passes dstSize, whereas adding size to
	// dstUsed could overflow. Measuring has no limit.
	bool Fits(size_t size) const noexcept { return !rq.dst || size <= rq.dstSize - out.dstUsed; }

	// Nothing of the refused piece has been counted, so a partial stop leaves both counts at the
	// end of the last whole character.
	NResult Refuse() noexcept
	{
		if (rq.partialDst)
		{
			out.completed = false;
			return 0;
		}
		return NSetError(N_E_ARGUMENT, "dstDataSize is insufficient", "dstDataSize");
	}

	NResult PutTerminator(unsigned unit) noexcept
	{
		if (!Fits(unit))
			return Refuse();
		if (rq.dst)
			memset(rq.dst + out.dstUsed, 0, unit);
		out.dstUsed += unit;
		return 0;
	}

private:
	const ConvertRequest &rq;
	ConvertOutcome &out;
};

template <class Decoder, class Encoder>
NResult ConvertLoop(const ConvertRequest &rq, ConvertOutcome &out) noexcept
{
	Destination destination(rq, out);
	// References into the outcome, so that every return leaves the counts current and Destination
	// sees the same position.
	size_t &s = out.srcUsed, &d = out.dstUsed;
	for (;;)
	{
		if (rq.bounded)
		{
			if constexpr (Decoder::AsciiUnits != 0 && Encoder::AsciiUnits != 0)
			{
				// Whole units only: 7 bytes of UTF-16 LE give 3 units, and the odd byte is left
				// for the decoder to report.
				size_t units = (rq.srcSize - s) / Decoder::Unit;
				if (rq.dst)
					units = std::min(units, (rq.dstSize - d) / Encoder::Unit);
				const size_t n = CopyAsciiRun<Decoder::AsciiUnits, Encoder::AsciiUnits>(
					rq.dst ? rq.dst + d : nullptr, rq.src + s, units);
				s += n * Decoder::Unit;
				d += n * Encoder::Unit;
			}
			// Must come before decoding, since a decoder may read its first byte without looking
			// at the available size.
			if (s == rq.srcSize)
				break;
		}
		const DecodeStep step = Decoder::Decode(rq.src + s, rq.bounded ? rq.srcSize - s : SIZE_MAX);
		switch (step.status)
		{
		case DecodeStatus::Ok:
			break;
		case DecodeStatus::Skip:
			s += step.length;
			continue;
		case DecodeStatus::Incomplete:
			// s still points at the start of the cut-off sequence, so the caller can put those
			// bytes before the next piece. For 61 E2 82 in UTF-8, srcUsed is 1.
			if (rq.partialSrc)
			{
				out.completed = false;
				return 0;
			}
			// A decoder that gives a length skips the cut-off bytes instead of failing.
			if (step.length != 0)
			{
				s += step.length;
				continue;
			}
			return NSetError(N_E_FORMAT, step.message);
		case DecodeStatus::Invalid:
			return NSetError(N_E_FORMAT, step.message);
		case DecodeStatus::Unsupported:
			return NSetError(N_E_NOT_IMPLEMENTED);
		}
		// Zero ends only an unbounded source; in a bounded one it is converted like any other
		// character.
		if (!rq.bounded && step.codePoint == 0)
		{
			if (rq.terminate)
			{
				// The source's terminator is consumed only after this one is written, so a partial
				// destination without room for it stops in front of the source's terminator.
				N_CHECK(destination.PutTerminator(Encoder::Unit));
				if (!out.completed)
					return 0;
			}
			s += step.length;
			return 0;
		}
		if constexpr (!Encoder::Supported)
			return NSetError(N_E_NOT_IMPLEMENTED);
		// Size 0 drops the character: it always fits, nothing is written, and the source still
		// advances. U+00E9 from UTF-8 to ASCII consumes 2 bytes and produces none.
		const unsigned size = Encoder::Size(step.codePoint);
		if (!destination.Fits(size))
			return destination.Refuse();
		if (rq.dst && size != 0)
			Encoder::Write(rq.dst + d, step.codePoint, size);
		d += size;
		s += step.length;
	}
	return rq.terminate ? destination.PutTerminator(Encoder::Unit) : 0;
}

using Loop = NResult (*)(const ConvertRequest &, ConvertOutcome &) noexcept;

// The order of the encoders must follow the numeric values of NEncoding, because the destination
// encoding is used directly as the index.
template <class Decoder>
constexpr std::array<Loop, 8> LoopsFrom()
{
	return {&ConvertLoop<Decoder, SystemEncoder>, &ConvertLoop<Decoder, Utf8Encoder>,
		&ConvertLoop<Decoder, AsciiEncoder>, &ConvertLoop<Decoder, UnsupportedEncoder>,
		&ConvertLoop<Decoder, Utf16Encoder<ByteOrder::Big>>, &ConvertLoop<Decoder, Utf16Encoder<ByteOrder::Little>>,
		&ConvertLoop<Decoder, Utf32Encoder<ByteOrder::Big>>, &ConvertLoop<Decoder, Utf32Encoder<ByteOrder::Little>>};
}

constexpr std::array<std::array<Loop, 8>, 8> Loops = {LoopsFrom<SystemDecoder>(), LoopsFrom<Utf8Decoder>(),
	LoopsFrom<AsciiDecoder>(), LoopsFrom<UnsupportedDecoder>(), LoopsFrom<Utf16Decoder<ByteOrder::Big>>(),
	LoopsFrom<Utf16Decoder<ByteOrder::Little>>(), LoopsFrom<Utf32Decoder<ByteOrder::Big>>(),
	LoopsFrom<Utf32Decoder<ByteOrder::Little>>()};

} // namespace

// The unsigned cast turns negative values into large ones, so one comparison checks both ends. It
// also guards the table index, so neUtf32LE must remain the highest value.
NBool NEncodingIsValid(NEncoding value) noexcept
{
	return static_cast<NUInt>(value) <= static_cast<NUInt>(neUtf32LE);
}

NResult NEncodingConvert(NEncoding srcEncoding, const void *pSrcData, NSSizeType srcDataSize, NBool bPartialSrc,
	NSizeType *pSrcDataUsed, NEncoding dstEncoding, void *pDstData, NSizeType dstDataSize, NBool bPartialDst,
	NSizeType *pDstDataUsed, NBool bTerminate, NBool *pCompleted) noexcept
{
	if (!NEncodingIsValid(srcEncoding))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "srcEncoding is an invalid enum value", "srcEncoding");
	if (srcDataSize < -1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "srcDataSize is less than minus one", "srcDataSize");
	if (!pSrcData && srcDataSize > 0)
		return NSetErrorArgNull("pSrcData");
	N_CHECK_NULL(pSrcDataUsed);
	if (!NEncodingIsValid(dstEncoding))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "dstEncoding is an invalid enum value", "dstEncoding");
	// NULL with size 0 asks for measuring; a real pointer with size 0 is a destination without
	// room.
	if (!pDstData && dstDataSize != 0)
		return NSetErrorArgNull("pDstData");
	N_CHECK_NULL(pDstDataUsed);
	N_CHECK_NULL(pCompleted);
	*pSrcDataUsed = 0;
	*pDstDataUsed = 0;

	// A NULL source of length -1 is the empty text: nothing to read, not even a terminator.
	const bool bounded = srcDataSize >= 0 || !pSrcData;
	// The maximum turns the -1 of a NULL source into size 0.
	const ConvertRequest request{static_cast<const NByte *>(pSrcData), bounded ? static_cast<size_t>(std::max<NSSizeType>(srcDataSize, 0)) : 0,
		bounded, bPartialSrc != 0, static_cast<NByte *>(pDstData), dstDataSize, bPartialDst != 0, bTerminate != 0};
	ConvertOutcome outcome;
	N_CHECK(Loops[srcEncoding][dstEncoding](request, outcome));
	*pSrcDataUsed = outcome.srcUsed;
	*pDstDataUsed = outcome.dstUsed;
	*pCompleted = outcome.completed;
	return 0;
}
