/*
 * Matches decoded sample values to the depth and colour an image needs. A Rescale is set up once
 * from two depths and signs, and its constants are then applied to one value at a time. SyccToRgb
 * picks the sample type by byte width, and Convert then rewrites the three channels in place.
 */
#include "jpeg2000/Jpeg2KSamples.h"

#include "MediaCheck.h"

#include <cmath>
#include <type_traits>

namespace Jpeg2K
{

// offset_ lifts signed input to start at zero and shift_ lowers the result again for a signed
// target. From signed 12 bits to 8 bits, 0 becomes 2048, then (2048 * 255 + 2047) / 4095 = 128,
// and a signed target takes 128 off to give 0. The constants are 64-bit because a precision of 32
// would overflow a 32-bit shift.
Rescale::Rescale(NUInt32 sourcePrecision, bool sourceSigned, NUInt32 targetBits, bool targetSigned) noexcept
	: identity_(sourcePrecision == targetBits && (sourceSigned || !targetSigned)),
	  offset_(sourceSigned ? NInt64{1} << (sourcePrecision - 1) : 0),
	  maxIn_((NUInt64{1} << sourcePrecision) - 1),
	  maxOut_((NUInt64{1} << targetBits) - 1),
	  shift_(targetSigned ? NInt64{1} << (targetBits - 1) : 0)
{
}

NResult CheckTargetBits(NUInt32 bits) noexcept
{
	return bits == 8 || bits == 16 || bits == 32 ? N_OK : NSetError(N_E_NOT_IMPLEMENTED);
}

namespace
{

template <typename TSample>
void Convert(NByte *pY, NByte *pCb, NByte *pCr, NSizeType count, NSizeType step, NUInt32 bits, bool isSigned) noexcept
{
	// Unsigned chroma is stored around half the range, 128 for 8 bits, while signed chroma is
	// already centred on zero.
	const double centre = isSigned ? 0.0 : std::ldexp(1.0, static_cast<int>(bits) - 1);
	const double low = isSigned ? -std::ldexp(1.0, static_cast<int>(bits) - 1) : 0.0;
	const double high = isSigned ? std::ldexp(1.0, static_cast<int>(bits) - 1) - 1 : std::ldexp(1.0, static_cast<int>(bits)) - 1;
	TSample *y = reinterpret_cast<TSample *>(pY), *cb = reinterpret_cast<TSample *>(pCb),
		*cr = reinterpret_cast<TSample *>(pCr);
	auto load = [&](const TSample *p) -> double
	{
		// Signed samples are kept in the unsigned type of their width.
		if (isSigned) return static_cast<double>(static_cast<std::make_signed_t<TSample>>(*p));
		return static_cast<double>(*p);
	};
	auto store = [&](double v) -> TSample
	{
		// Clamping must come before the cast, since converting an out-of-range double to an
		// integer is undefined.
		v = std::round(v < low ? low : v > high ? high : v);
		return isSigned ? static_cast<TSample>(static_cast<std::make_signed_t<TSample>>(v)) : static_cast<TSample>(v);
	};
	for (NSizeType i = 0; i < count; i++, y += step, cb += step, cr += step)
	{
		// All three values are loaded before the first store, because the results overwrite them.
		// With unsigned 8-bit Y 100, Cb 128 and Cr 228, crv is 100 and the pixel becomes 240, 29,
		// 100.
		const double yv = load(y), cbv = load(cb) - centre, crv = load(cr) - centre;
		*y = store(yv + 1.402 * crv);
		*cb = store(yv - 0.34413 * cbv - 0.71414 * crv);
		*cr = store(yv + 1.772 * cbv);
	}
}

} // namespace

void SyccToRgb(NByte *pY, NByte *pCb, NByte *pCr, NSizeType count, NSizeType step, NUInt32 bytesPerSample,
	NUInt32 bits, bool isSigned) noexcept
{
	switch (bytesPerSample)
	{
	case 1: Convert<NByte>(pY, pCb, pCr, count, step, bits, isSigned); break;
	case 2: Convert<NUInt16>(pY, pCb, pCr, count, step, bits, isSigned); break;
	default: Convert<NUInt32>(pY, pCb, pCr, count, step, bits, isSigned); break;
	}
}

}
