/*
 * Combines two images of equal size pixel by pixel, by a matrix overlay or by a plain or tinted
 * blend. Each public function only picks a target and a step factory and passes them to
 * CombineForm, which checks the arguments, builds the step and runs CombineRows over the pixels.
 * The steps work in 16.16 integers held in unsigned 32-bit values, so the matrix or the opacities
 * are converted once per call and not per pixel.
 */
#include <NRgbImageOperations.h>

#include "ImageForms.h"
#include "NumericRules.h"

using namespace MediaProc;

namespace
{

constexpr NPixelFormat rgbFormat = 0x303003;
constexpr NPixelFormat grayFormat = 0x301001;

// Image B of a combination: colour, or grayscale standing for all three
// channels.
struct SecondImage
{
	NUInt32 width = 0;
	NUInt32 height = 0;
	NSizeType stride = 0;
	const NByte *pixels = nullptr;
	bool gray = false;
};

// The caller has already refused a null handle. Unlike A and D, B may have either of two pixel
// formats, so it is read here, and a handle that is no image or has another format gives the plain
// argument error.
NResult ReadSecond(HNImage hImageB, SecondImage &b) noexcept
{
	NBool isImage = NFalse;
	N_CHECK(NTypeIsInstance(NImageTypeOf(), hImageB, &isImage));
	if (!isImage) return NSetError(N_E_ARGUMENT);
	NPixelFormat format = 0;
	void *pixels = nullptr;
	N_CHECK(NImageGetPixelFormat(hImageB, &format));
	if (format != rgbFormat && format != grayFormat) return NSetError(N_E_ARGUMENT);
	N_CHECK(NImageGetWidth(hImageB, &b.width));
	N_CHECK(NImageGetHeight(hImageB, &b.height));
	N_CHECK(NImageGetStride(hImageB, &b.stride));
	N_CHECK(NImageGetPixels(hImageB, &pixels));
	b.pixels = static_cast<const NByte *>(pixels);
	b.gray = format == grayFormat;
	return N_OK;
}

// op(a, b0, b1, b2, d) for every pixel: a and d point at the pixel's three
// bytes in A and D (the same bytes in place).
template <typename Op>
void CombineRows(const RgbImage &a, const SecondImage &b, const RgbImage &d, const Op &op) noexcept
{
	for (NUInt32 y = 0; y < a.height; ++y)
	{
		const NByte *inA = a.pixels + y * a.stride;
		const NByte *inB = b.pixels + y * b.stride;
		NByte *out = d.pixels + y * d.stride;
		for (NUInt32 x = 0; x < a.width; ++x, inA += 3, out += 3)
		{
			// A grayscale row has one byte a pixel and is indexed by x, a colour row has three and
			// is indexed by 3 * x. B's values are passed by value, so they are read before the
			// step writes the pixel.
			if (b.gray)
			{
				const uint32_t g = inB[x];
				op(inA, g, g, g, out);
			}
			else
				op(inA, inB[3 * x], inB[3 * x + 1], inB[3 * x + 2], out);
		}
	}
}

enum class Target
{
	newImage,
	destination,
	first
};

// The handle forms of the three combinations: A, B, the matrix (when the
// combination takes one) and D are checked in that order, then the sizes;
// makeOp() builds the per-pixel step once the arguments are known good.
template <typename MakeOp>
NResult CombineForm(Target target, HNImage hImageA, HNImage hImageB, HNImage hImageD, const NDouble *pColorMatrix,
	bool takesMatrix, const char *resultName, HNImage *pHResult, MakeOp makeOp) noexcept
{
	RgbImage a, d;
	SecondImage b;
	N_CHECK(CheckAndRead(hImageA, "hImageA", a));
	N_CHECK_NULL(hImageB);
	// The blends pass no matrix at all, so null is an error only for the overlays.
	if (takesMatrix) N_CHECK_NULL(pColorMatrix);
	if (target == Target::destination) N_CHECK(CheckAndRead(hImageD, "hImageD", d));
	N_CHECK(ReadSecond(hImageB, b));
	// The sizes must be equal, not just large enough: CombineRows walks B and D with A's width and
	// height and does no bounds test of its own.
	if (b.width != a.width || b.height != a.height) return NSetError(N_E_ARGUMENT);
	if (target == Target::destination && (d.width != a.width || d.height != a.height))
		return NSetError(N_E_ARGUMENT);
	// Must stay below the checks, because the overlay's factory reads the matrix through the
	// pointer here.
	const auto op = makeOp();
	if (target == Target::newImage)
		return IntoNewLike<RgbKind>(hImageA, resultName, pHResult, [&](const RgbImage &result) {
			CombineRows(a, b, result, op);
			return N_OK;
		});
	// With Target::first the view of A is also the output, so each pixel is overwritten as soon as
	// it has been combined.
	CombineRows(a, b, target == Target::first ? a : d, op);
	return N_OK;
}

double ClampUnit(double value) noexcept
{
	// Written as a negated comparison so that not a number, which fails every comparison, also
	// gives 0.
	if (!(value > 0.0)) return 0.0;
	return value < 1.0 ? value : 1.0;
}

// Column 3 gives the opacity; row 3 is a constant in units of the full range.
struct OverlayStep
{
	int32_t m[4][4];

	explicit OverlayStep(const NDouble *matrix) noexcept
	{
		// Rows 0 to 2 multiply channel values that already run to 255, while row 3 has no channel
		// to multiply and gets the factor 255 here. A constant of 0.5 becomes 8355840, which the
		// shift by 16 turns into 127.
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				m[r][c] = TruncToInt32(r < 3 ? matrix[r * 4 + c] * 65536.0 : matrix[r * 4 + c] * 65536.0 * 255.0);
	}

	uint32_t Sum(uint32_t b0, uint32_t b1, uint32_t b2, int c) const noexcept
	{
		// Negative coefficients are added in their unsigned form; the sum wraps modulo 2^32 and
		// FixedShift reads it back as signed.
		return b0 * static_cast<uint32_t>(m[0][c]) + b1 * static_cast<uint32_t>(m[1][c]) +
			b2 * static_cast<uint32_t>(m[2][c]) + static_cast<uint32_t>(m[3][c]);
	}

	void operator()(const NByte *a, uint32_t b0, uint32_t b1, uint32_t b2, NByte *d) const noexcept
	{
		// The shift is 8 and not 16, which leaves the opacity on a scale near 65536. A constant of
		// 1.0 in row 3 is 16711680, which gives 65280, so A still weighs 256 parts in 65536.
		const uint32_t opacity = static_cast<uint32_t>(FixedShift(Sum(b0, b1, b2, 3), 8));
		NByte out[3];
		for (int c = 0; c < 3; ++c)
		{
			const uint32_t t = static_cast<uint32_t>(FixedShift(Sum(b0, b1, b2, c), 16));
			// Weights A and the transformed colour so that they add up to 65536. With opacity
			// 32768, a value of 100 in A and t of 200, the sum is 9830400 and the result 150.
			out[c] = ClampToByte(FixedShift(a[c] * (65536u - opacity) + opacity * t, 16));
		}
		d[0] = out[0];
		d[1] = out[1];
		d[2] = out[2];
	}
};

// D_c = (f A_c + k_c B_c) >> 16, kept to its low 8 bits.
struct BlendStep
{
	uint32_t f;
	uint32_t k[3];

	void operator()(const NByte *a, uint32_t b0, uint32_t b1, uint32_t b2, NByte *d) const noexcept
	{
		const uint32_t b[3] = {b0, b1, b2};
		// The two factories below keep f + k[c] at 65536 or less, so the shifted sum is at most
		// 255 and the cast drops nothing. A new factory must keep to that limit or the result
		// wraps.
		for (int c = 0; c < 3; ++c) d[c] = static_cast<NByte>((f * a[c] + k[c] * b[c]) >> 16);
	}
};

// Captures only the pointer; the matrix itself is read when CombineForm calls the factory, after
// its null check.
auto OverlayWith(const NDouble *pColorMatrix) noexcept
{
	return [=] { return OverlayStep(pColorMatrix); };
}

auto BlendWith(NDouble alpha) noexcept
{
	return [=] {
		// The clamp holds w within 0 to 65536, so the subtraction below cannot wrap. For alpha
		// 0.25, w is 16384 and f 49152; 100 in A and 200 in B give 8192000 >> 16 = 125.
		const uint32_t w = static_cast<uint32_t>(ClampUnit(alpha) * 65536.0);
		return BlendStep{65536u - w, {w, w, w}};
	};
}

auto BlendTintedWith(NDouble alpha, NDouble tint0, NDouble tint1, NDouble tint2) noexcept
{
	return [=] {
		const double opacity = ClampUnit(alpha);
		const double tints[3] = {ClampUnit(tint0), ClampUnit(tint1), ClampUnit(tint2)};
		// f is truncated from its own product, not taken as 65536 minus an integer weight. For
		// alpha of one third it is 43690 where BlendWith has 43691, so tints of 1 need not match
		// the plain blend to the bit.
		BlendStep step{static_cast<uint32_t>(65536.0 - opacity * 65536.0), {}};
		// A tint below 1 lowers B's share without raising A's, which darkens the result: alpha 0.5
		// and tint 0.5 turn 100 in A and 200 in B into 100, not 150.
		for (int c = 0; c < 3; ++c) step.k[c] = static_cast<uint32_t>(opacity * tints[c] * 65536.0);
		return step;
	};
}

} // namespace

NResult NRgbImageOverlay(HNImage hImageA, HNImage hImageB, const NDouble *pColorMatrix, HNImage *pHResultImage) noexcept
{
	return CombineForm(Target::newImage, hImageA, hImageB, nullptr, pColorMatrix, true, "pHResultImage", pHResultImage,
		OverlayWith(pColorMatrix));
}

NResult NRgbImageOverlayDst(HNImage hImageA, HNImage hImageB, HNImage hImageD, const NDouble *pColorMatrix) noexcept
{
	return CombineForm(Target::destination, hImageA, hImageB, hImageD, pColorMatrix, true, nullptr, nullptr,
		OverlayWith(pColorMatrix));
}

NResult NRgbImageOverlayInPlace(HNImage hImageA, HNImage hImageB, const NDouble *pColorMatrix) noexcept
{
	return CombineForm(Target::first, hImageA, hImageB, nullptr, pColorMatrix, true, nullptr, nullptr,
		OverlayWith(pColorMatrix));
}

NResult NRgbImageBlend(HNImage hImageA, HNImage hImageB, NDouble alpha, HNImage *pHImageD) noexcept
{
	return CombineForm(Target::newImage, hImageA, hImageB, nullptr, nullptr, false, "pHImageD", pHImageD,
		BlendWith(alpha));
}

NResult NRgbImageBlendDst(HNImage hImageA, HNImage hImageB, HNImage hImageD, NDouble alpha) noexcept
{
	return CombineForm(Target::destination, hImageA, hImageB, hImageD, nullptr, false, nullptr, nullptr,
		BlendWith(alpha));
}

// An alpha of 0 or less, or not a number, gives f = 65536 and w = 0, which writes A's own values
// back.
NResult NRgbImageBlendInPlace(HNImage hImageA, HNImage hImageB, NDouble alpha) noexcept
{
	return CombineForm(Target::first, hImageA, hImageB, nullptr, nullptr, false, nullptr, nullptr, BlendWith(alpha));
}

NResult NRgbImageBlendTinted(HNImage hImageA, HNImage hImageB, NDouble alpha, NDouble tint0, NDouble tint1,
	NDouble tint2, HNImage *pHImageD) noexcept
{
	return CombineForm(Target::newImage, hImageA, hImageB, nullptr, nullptr, false, "pHImageD", pHImageD,
		BlendTintedWith(alpha, tint0, tint1, tint2));
}

NResult NRgbImageBlendTintedDst(HNImage hImageA, HNImage hImageB, HNImage hImageD, NDouble alpha, NDouble tint0,
	NDouble tint1, NDouble tint2) noexcept
{
	return CombineForm(Target::destination, hImageA, hImageB, hImageD, nullptr, false, nullptr, nullptr,
		BlendTintedWith(alpha, tint0, tint1, tint2));
}

NResult NRgbImageBlendTintedInPlace(HNImage hImageA, HNImage hImageB, NDouble alpha, NDouble tint0, NDouble tint1,
	NDouble tint2) noexcept
{
	return CombineForm(Target::first, hImageA, hImageB, nullptr, nullptr, false, nullptr, nullptr,
		BlendTintedWith(alpha, tint0, tint1, tint2));
}
