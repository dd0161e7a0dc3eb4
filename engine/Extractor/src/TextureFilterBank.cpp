/*
 * Measures how much of a single-channel image is textured at a given orientation and scale.
 * Initialize checks the geometry and builds buffers and coefficients, Apply runs the filter chain
 * on one image, and GetResult then reads the stored responses; Apply before Initialize, or
 * GetResult before Apply, throws. Rather than turning the filters, Apply turns the image: it is
 * mirrored into a power-of-two square, rotated once per orientation, packed four orientations to a
 * pixel and filtered along the axes in each octave, after which the responses are turned back. The
 * filter steps come from a kernel set picked by SIMD level.
 */
#include <TextureFilterBank.hpp>
#include "TextureKernels.h"
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <SimdLevel.hpp>
#include <algorithm>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// The four floats of a pixel hold four orientations during filtering and, after the transpose,
// four sub-bands of one orientation.
constexpr NInt32 Lanes = 4;
constexpr double Pi = 3.14159265;
constexpr float FourPi = 12.566371f;
constexpr float TwoPi = 6.2831855f;
constexpr NInt64 FixedOne = 65536;
constexpr float FilledValue = 0.1f;
constexpr float ScratchValue = 0.001f;
constexpr NInt32 ScratchRowCount = 5;
// Input values beyond this would overflow the 16.16 rotation.
constexpr NInt32 InputLimit = 32767;

// Picks a power of two above the image's diagonal, so the image still fits the square when turned
// by any angle. For 640 x 480 the diagonal is 800, needed is 801 and the side becomes 1024. Rotate
// and RotateBack wrap coordinates with side - 1 as a bit mask, which works for powers of two only.
NInt32 SideFor(NInt32 width, NInt32 height)
{
	const float diagonal =
		std::sqrt(static_cast<float>(width) * static_cast<float>(width) + static_cast<float>(height) * static_cast<float>(height));
	const NInt64 needed = static_cast<NInt64>(diagonal) + 1;
	NInt64 side = 2;
	while (side < needed) side *= 2;
	return static_cast<NInt32>(side);
}

// Reflects a coordinate towards 0..n-1, once only. With n = 480, -1 gives 1 and 480 gives 479, so
// the low edge is not repeated while the high edge is. A coordinate too far out stays outside the
// range (960 gives -1), and Pad has to test for that.
NInt32 Mirror(NInt32 v, NInt32 n) noexcept
{
	v = v < 0 ? -v : v;
	return v >= n ? 2 * n - v - 1 : v;
}

// cos and sin of angle, truncated to 16 fractional bits.
void QuantisedRotation(double angle, double *pCos, double *pSin)
{
	*pCos = std::trunc(std::cos(angle) * FixedOne) / FixedOne;
	*pSin = std::trunc(std::sin(angle) * FixedOne) / FixedOne;
}

// The third-order recursive Gaussian of Young, van Vliet and van Ginkel.
void RecursiveCoefficients(double sigma, float *pCoefficients)
{
	const double q = sigma < 3.556 ? 0.0561 * sigma * sigma + 0.5784 * sigma - 0.2568 : 0.9804 * (sigma - 3.556) + 2.5091;
	// Dividing all terms by scale makes b equal to 1 - a1 - a2 - a3, which RecursiveColumns relies
	// on to give constant input back unchanged.
	const double scale = (q + 1.1668) * (q * q + 2.21566 * q + 3.2037296485);
	const double a1 = q * (3 * q * q + 6.76492 * q + 5.7889617365) / scale;
	const double a2 = -q * q * (3 * q + 3.38246) / scale;
	const double a3 = q * q * q / scale;
	const double b = 3.7381117538698008 / scale;
	// Stored symmetrically around b: index 3 is b, and indices 2, 1, 0 are a1, a2, a3, which is
	// how Build and Filter pick them out.
	const double ordered[7] = {a3, a2, a1, b, a1, a2, a3};
	for (int i = 0; i < 7; i++) pCoefficients[i] = static_cast<float>(ordered[i]);
}

// Triggs and Sdika's matrix for the right-hand boundary of the backward pass.
void BoundaryMatrix(float a1, float a2, float a3, float *m)
{
	const float scale = 1.0f / ((1.0f + a1 - a2 + a3) * (1.0f - a1 - a2 - a3) * (1.0f + a2 + (a1 - a3) * a3));
	m[0] = (-a3 * a1 + 1.0f - a3 * a3 - a2) * scale;
	m[1] = (a3 + a1) * (a2 + a3 * a1) * scale;
	m[2] = a3 * (a1 + a3 * a2) * scale;
	m[3] = (a1 + a3 * a2) * scale;
	m[4] = -(a2 - 1.0f) * (a2 + a3 * a1) * scale;
	m[5] = -(a3 * a1 + a3 * a3 + a2 - 1.0f) * a3 * scale;
	m[6] = (a3 * a1 + a2 + a1 * a1 - a2 * a2) * scale;
	m[7] = (a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3) * scale;
	m[8] = a3 * (a1 + a3 * a2) * scale;
}

// Allocates side x side pixels with every float set to fill. The caller owns the image; for the
// bank's images, Release frees it.
float *AllocateImage(NInt32 side, float fill)
{
	const NSizeType count = static_cast<NSizeType>(side) * static_cast<NSizeType>(side) * Lanes;
	float *p = LVAllocateAlignedArray<float>(count);
	std::fill(p, p + count, fill);
	return p;
}

// The sampled Gaussian of sigma 2 that smooths the first sub-band.
struct RowPairWeights
{
	float weights[9];
	RowPairWeights()
	{
		const float sigma = 2.0f;
		float sum = 0.0f;
		for (int t = -4; t <= 4; t++)
		{
			// The factor 1 / (sigma * sigma) cancels in the normalisation below. One step of t is
			// one pair of rows, so sigma 2 spans four image rows.
			weights[t + 4] = std::exp(-static_cast<float>(t * t) / (2.0f * sigma * sigma)) / (sigma * sigma);
			sum += weights[t + 4];
		}
		for (float &w : weights) w /= sum;
	}
};

// The columns the Gabor pass does not compute hold 0.1 in every Apply: the
// transpose of the previous Apply moved other sub-bands' values there, and
// the responses must not depend on the images measured before.
void ResetMargins(float *pImage, NInt32 side, NInt32 halfWidth)
{
	// Limiting both bounds keeps the fills inside the row when the margins meet: side 12 with
	// halfWidth 8 fills 0..7 and then 8..11, leaving no column out.
	const NInt32 margin = std::min(halfWidth, side);
	for (NInt32 row = 0; row < side; row++)
	{
		float *pRow = pImage + static_cast<NSizeType>(row) * static_cast<NSizeType>(side) * Lanes;
		std::fill(pRow, pRow + static_cast<NSizeType>(margin) * Lanes, FilledValue);
		const NInt32 right = std::max(side - halfWidth, margin);
		std::fill(pRow + static_cast<NSizeType>(right) * Lanes, pRow + static_cast<NSizeType>(side) * Lanes, FilledValue);
	}
}

const RowPairWeights &FirstSubBandWeights()
{
	// Built on the first call and shared by all banks afterwards; the language guarantees a single
	// initialisation even with several threads.
	static const RowPairWeights weights;
	return weights;
}

}

TextureFilterBank::~TextureFilterBank()
{
	Release();
}

// The request is limited to what the processor offers. Apply chooses a level itself only while the
// stored one is negative.
void TextureFilterBank::SetSimdLevel(NInt32 level) noexcept
{
	simdLevel_ = std::clamp(level, SimdLevelPlain, ProcessorSimdLevel());
}

// Frees whatever exists and returns the bank to its unbuilt state. It serves the destructor, a
// rebuild and a Build that threw halfway, so it has to cope with tables that were never made. The
// loop bounds come from the counts, which is why these are reset only after the loops.
void TextureFilterBank::Release() noexcept
{
	const NInt32 imageCount = octaveCount_ * groupCount_;
	if (responses_)
		for (NInt32 i = 0; i < octaveCount_ * orientationCount_; i++) LVFreeAligned(responses_[i]);
	if (packed_)
		for (NInt32 i = 0; i < imageCount; i++) LVFreeAligned(packed_[i]);
	if (smoothed_)
		for (NInt32 i = 0; i < imageCount * SubBandCount; i++) LVFreeAligned(smoothed_[i]);
	if (filtered_)
		for (NInt32 i = 0; i < imageCount * SubBandCount; i++) LVFreeAligned(filtered_[i]);
	if (rotated_)
		for (NInt32 i = 0; i < orientationCount_; i++) LVFreeAligned(rotated_[i]);
	// The kernel pointers sit in an array that outlives this call, so each is cleared to keep a
	// second Release from freeing it again.
	for (float *&p : kernels_)
	{
		LVFreeAligned(p);
		p = nullptr;
	}
	LVFree(responses_);
	LVFree(packed_);
	LVFree(smoothed_);
	LVFree(filtered_);
	LVFree(rotated_);
	LVFreeAligned(padded_);
	LVFreeAligned(scratchRows_);
	LVFreeAligned(halfRows_);
	// The chosen SIMD level is carried through the reset, so a rebuild keeps it.
	const NInt32 level = simdLevel_;
	responses_ = nullptr;
	packed_ = smoothed_ = filtered_ = nullptr;
	rotated_ = nullptr;
	padded_ = nullptr;
	scratchRows_ = halfRows_ = nullptr;
	initialised_ = applied_ = 0;
	orientationCount_ = scaleCount_ = width_ = height_ = allocatedWidth_ = allocatedHeight_ = 0;
	side_ = allocatedSide_ = octaveCount_ = groupCount_ = 0;
	std::fill(&recursive_[0][0], &recursive_[0][0] + SubBandCount * 7, 0.0f);
	std::fill(&boundary_[0][0], &boundary_[0][0] + SubBandCount * 9, 0.0f);
	std::fill(halfWidths_, halfWidths_ + SubBandCount, 0);
	std::fill(wavelengthSteps_, wavelengthSteps_ + SubBandCount, 0.0f);
	simdLevel_ = level;
}

// Validates the geometry, then does as little as possible: nothing more for an identical setup,
// new dimensions only when the image fits the existing buffers, otherwise a full rebuild.
// Whichever path is taken, Apply must run again before GetResult.
void TextureFilterBank::Initialize(NInt32 orientationCount, NInt32 scaleCount, NInt32 width, NInt32 height)
{
	// Cleared ahead of the checks, so a rejected call also invalidates the earlier responses.
	applied_ = 0;
	if (orientationCount <= 0) ThrowArgumentException(u"orientationCount");
	if (scaleCount <= 0) ThrowArgumentException(u"scaleCount");
	if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) ThrowArgumentException(u"width");
	// Rounded up: with four sub-bands per octave, 6 scales take (6 + 3) / 4 = 2 octaves.
	const NInt32 octaves = (scaleCount + SubBandCount - 1) / SubBandCount;
	// The coarsest octave must keep whole pixels and a pair of rows.
	const NInt32 side = SideFor(width, height);
	// The test for more than 30 octaves comes first because it keeps the shift counts below the
	// width of a 32-bit integer.
	if (octaves > 30 || (side >> (octaves - 1)) < 2 || (width >> (octaves - 1)) < 1 || (height >> (octaves - 1)) < 1)
		ThrowArgumentException(u"scaleCount");
	if (initialised_ && orientationCount == orientationCount_ && scaleCount == scaleCount_)
	{
		if (width == width_ && height == height_) return;
		// Kernels and recursive coefficients depend on the sub-band alone, so a smaller image can
		// reuse them, and SideFor never gives a smaller image a larger side. The comparison is
		// with the allocated size, not the current one, so shrinking and growing back costs no
		// allocation.
		if (width <= allocatedWidth_ && height <= allocatedHeight_)
		{
			width_ = width;
			height_ = height;
			side_ = side;
			return;
		}
	}
	Release();
	try
	{
		Build(orientationCount, scaleCount, width, height);
	}
	catch (...)
	{
		// Build may have stopped between two allocations; what exists is freed and the caller
		// still sees the exception that was thrown.
		Release();
		throw;
	}
	initialised_ = 1;
}

// The counts are set before any allocation because Release takes its loop bounds from them if a
// later step throws. BuildKernels has to run before the BoundaryMatrix loop, which reads the
// coefficients it stores.
void TextureFilterBank::Build(NInt32 orientationCount, NInt32 scaleCount, NInt32 width, NInt32 height)
{
	orientationCount_ = orientationCount;
	scaleCount_ = scaleCount;
	width_ = allocatedWidth_ = width;
	height_ = allocatedHeight_ = height;
	side_ = allocatedSide_ = SideFor(width, height);
	octaveCount_ = (scaleCount + SubBandCount - 1) / SubBandCount;
	// Orientations are filtered four at a time: 6 of them need (6 + 3) / 4 = 2 groups.
	groupCount_ = (orientationCount + Lanes - 1) / Lanes;
	const NSizeType side = static_cast<NSizeType>(side_);
	const NInt32 imageCount = octaveCount_ * groupCount_;

	// Zeroed pointer tables first, so that Release frees what was made.
	responses_ = LVAllocateArray<float *>(static_cast<NSizeType>(octaveCount_ * orientationCount_), true);
	packed_ = LVAllocateArray<float *>(static_cast<NSizeType>(imageCount), true);
	smoothed_ = LVAllocateArray<float *>(static_cast<NSizeType>(imageCount * SubBandCount), true);
	filtered_ = LVAllocateArray<float *>(static_cast<NSizeType>(imageCount * SubBandCount), true);
	rotated_ = LVAllocateArray<NInt32 *>(static_cast<NSizeType>(orientationCount_), true);
	// Each octave gets a full-size response, though a coarser one fills just width >> octave by
	// height >> octave pixels of it.
	const NSizeType responseSize = static_cast<NSizeType>(width) * static_cast<NSizeType>(height) * Lanes;
	for (NInt32 i = 0; i < octaveCount_ * orientationCount_; i++)
		responses_[i] = LVAllocateAlignedArray<float>(responseSize, true);
	for (NInt32 octave = 0; octave < octaveCount_; octave++)
		for (NInt32 group = 0; group < groupCount_; group++)
		{
			Packed(octave, group) = AllocateImage(OctaveSide(octave), 0.0f);
			for (NInt32 k = 0; k < SubBandCount; k++)
			{
				Smoothed(octave, group, k) = AllocateImage(OctaveSide(octave), FilledValue);
				Filtered(octave, group, k) = AllocateImage(OctaveSide(octave), FilledValue);
			}
		}
	for (NInt32 o = 0; o < orientationCount_; o++) rotated_[o] = LVAllocateAlignedArray<NInt32>(side * side, true);
	// Zeroed: for geometries where a mirrored position still falls outside
	// the image, those pixels keep a defined value.
	padded_ = LVAllocateAlignedArray<NInt32>(side * side, true);
	// Holds side / 2 rows, one for each averaged pair of rows in smoothRowPairs.
	halfRows_ = LVAllocateAlignedArray<float>(side / 2 * side * Lanes, true);
	BuildKernels();
	scratchRows_ = LVAllocateAlignedArray<float>(ScratchRowCount * side * Lanes);
	std::fill(scratchRows_, scratchRows_ + ScratchRowCount * side * Lanes, ScratchValue);
	for (NInt32 k = 0; k < SubBandCount; k++)
		BoundaryMatrix(recursive_[k][2], recursive_[k][1], recursive_[k][0], boundary_[k]);
}

// Derives each sub-band's smoothing coefficients and Gabor taps from its frequency w, which falls
// by a quarter octave per step. For k = 0, w is pi / 2, the wavelength lambda is 4 pixels and the
// half width is 8, giving 17 taps; for k = 3, lambda is about 6.73 and the half width 14.
void TextureFilterBank::BuildKernels()
{
	float previous = 0.0f;
	for (NInt32 k = 0; k < SubBandCount; k++)
	{
		const float w = static_cast<float>(Pi * std::pow(2.0, -(1.0 + k / 4.0)));
		const float lambda = TwoPi / w;
		const NInt32 h = static_cast<NInt32>(std::ceil(FourPi / w));
		halfWidths_[k] = h;
		// Sub-band k is smoothed from the result of k - 1, so its own sigma covers just the growth
		// in wavelength: from 4 to about 4.76 for k = 1, a sigma of about 0.76.
		wavelengthSteps_[k] = k == 0 ? lambda : lambda - previous;
		previous = lambda;
		const float sigma = k == 0 ? wavelengthSteps_[0] * 0.5f : wavelengthSteps_[k];
		RecursiveCoefficients(sigma, recursive_[k]);

		// Gaussian envelope of the Gabor taps, normalised to sum 1.
		const float a = (w / TwoPi) * (w / TwoPi);
		const NSizeType taps = static_cast<NSizeType>(2 * h + 1);
		// This size bounds the half width: 2 * h + 1 must not exceed 64, so h can be 31 at most.
		// Lower frequencies than that allows need a larger array.
		float envelope[64];
		float sum = 0.0f;
		for (NInt32 t = -h; t <= h; t++)
		{
			// a is 1 / lambda squared, so the envelope has a standard deviation of one wavelength
			// and the taps end at about two.
			envelope[t + h] = static_cast<float>(a * std::exp(-0.5 * a * t * t));
			sum += envelope[t + h];
		}
		kernels_[k] = LVAllocateAlignedArray<float>(taps * 8);
		for (NInt32 t = -h; t <= h; t++)
		{
			const float g = envelope[t + h] / sum;
			const float even = static_cast<float>(g * std::cos(static_cast<double>(w) * t));
			const float odd = static_cast<float>(g * std::sin(static_cast<double>(w) * t));
			float *pTap = kernels_[k] + static_cast<NSizeType>(t + h) * 8;
			// Each coefficient is stored four times so that one aligned load serves all four lanes
			// of a pixel; gaborRows reads the even half.
			std::fill(pTap, pTap + 4, even);
			std::fill(pTap + 4, pTap + 8, odd);
		}
	}
}

// Runs the stages in a fixed order, each reading the buffers that the one before filled. Octaves
// go upward because Filter shrinks the packed image of the previous octave, and RotateBack needs
// Filter's transposed output. The image must hold width * height values, row after row without
// padding, and is only read.
void TextureFilterBank::Apply(const NInt32 *pImage, NInt32 width, NInt32 height)
{
	if (!initialised_) ThrowInvalidOperationException(u"Initialize have not been called first");
	if (!pImage) ThrowArgumentNullException(u"pImage");
	if (width != width_) ThrowArgumentException(u"width is different from initialized value");
	if (height != height_) ThrowArgumentException(u"height is different from initialized value");
	if (simdLevel_ < 0) simdLevel_ = ProcessorSimdLevel();
	Pad(pImage);
	Rotate();
	Pack();
	for (NInt32 octave = 0; octave < octaveCount_; octave++)
		for (NInt32 group = 0; group < groupCount_; group++) Filter(octave, group);
	for (NInt32 octave = 0; octave < octaveCount_; octave++)
		for (NInt32 o = 0; o < orientationCount_; o++) RotateBack(octave, o);
	applied_ = 1;
}

// Centres the image in the square and fills the surround by mirroring, so the filters see image
// content past its edges. For height 480 in a side of 1024, row 512 takes source row 240, row 272
// takes row 0, and row 0 maps to -272, mirrored to 272.
void TextureFilterBank::Pad(const NInt32 *pImage)
{
	const NInt32 b = side_;
	for (NInt32 r = 0; r < b; r++)
	{
		const NInt32 sourceRow = Mirror(r + height_ / 2 - b / 2, height_);
		// One reflection is not enough for very elongated images: with height 10 in a side of
		// 1024, row 0 gives -507 and then 20 - 507 - 1 = -488.
		if (sourceRow < 0 || sourceRow >= height_) continue;
		const NInt32 *pRow = pImage + static_cast<NSizeType>(sourceRow) * static_cast<NSizeType>(width_);
		NInt32 *pOut = padded_ + static_cast<NSizeType>(r) * static_cast<NSizeType>(b);
		for (NInt32 c = 0; c < b; c++)
		{
			const NInt32 sourceColumn = Mirror(c + width_ / 2 - b / 2, width_);
			if (sourceColumn < 0 || sourceColumn >= width_) continue;
			pOut[c] = std::clamp(pRow[sourceColumn], -InputLimit, InputLimit);
		}
	}
}

void TextureFilterBank::Rotate()
{
	const NInt32 b = side_;
	// Both masks rely on the side, and with it side * side, being a power of two.
	const NInt64 sideMask = b - 1, flatMask = static_cast<NInt64>(b) * b - 1;
	for (NInt32 o = 0; o < orientationCount_; o++)
	{
		double c, s;
		QuantisedRotation(-(o * Pi / orientationCount_), &c, &s);
		NInt32 *pOut = rotated_[o];
		for (NInt32 r = 0; r < b; r++)
		{
			const double y = r - b / 2;
			const double x0 = -b * 0.5, x1 = b * 0.5;
			const double sourceX0 = x0 * c + y * s, sourceY0 = -x0 * s + y * c;
			const double sourceX1 = x1 * c + y * s, sourceY1 = -x1 * s + y * c;
			NInt64 sx = static_cast<NInt64>((b / 2 + sourceX0) * FixedOne);
			NInt64 sy = static_cast<NInt64>((b / 2 + sourceY0) * FixedOne);
			// The side is a power of two and c and s have 16 fractional bits, so the step is exact
			// and no error builds up along the row.
			const NInt64 dx = static_cast<NInt64>((sourceX1 - sourceX0) / b * FixedOne);
			const NInt64 dy = static_cast<NInt64>((sourceY1 - sourceY0) / b * FixedOne);
			for (NInt32 x = 0; x < b; x++, sx += dx, sy += dy)
			{
				// Corners of the turned square reach outside the padded one; the mask wraps them
				// to the opposite side, so -1 becomes b - 1.
				const NInt64 base = ((sy >> 16) & sideMask) * b + ((sx >> 16) & sideMask);
				const NInt64 fx = sx & 0xFFFF, fy = sy & 0xFFFF;
				const NInt64 p00 = padded_[base], p10 = padded_[(base + 1) & flatMask];
				const NInt64 p01 = padded_[(base + b) & flatMask], p11 = padded_[(base + b + 1) & flatMask];
				// The products need 64 bits: a difference of 65534 times a fraction of 65535
				// exceeds 32 bits.
				const NInt64 top = (p10 - p00) * fx + p00 * FixedOne;
				const NInt64 bottom = (p11 - p01) * fx + p01 * FixedOne;
				pOut[static_cast<NSizeType>(r) * static_cast<NSizeType>(b) + static_cast<NSizeType>(x)] =
					static_cast<NInt32>(((bottom - top) >> 16) * fy + top);
			}
		}
	}
}

// Interleaves four rotated images into one, so that a single filter run serves four orientations,
// and scales the 16.16 values back to the input's range. Only octave 0 is filled here; Filter
// derives the others from it.
void TextureFilterBank::Pack()
{
	const NSizeType pixels = static_cast<NSizeType>(side_) * static_cast<NSizeType>(side_);
	for (NInt32 g = 0; g < groupCount_; g++)
	{
		float *pOut = Packed(0, g);
		for (NInt32 l = 0; l < Lanes; l++)
		{
			// A last group short of four repeats its first orientation.
			const NInt32 o = Lanes * g + l < orientationCount_ ? Lanes * g + l : Lanes * g;
			const NInt32 *pIn = rotated_[o];
			for (NSizeType i = 0; i < pixels; i++) pOut[i * Lanes + l] = static_cast<float>(pIn[i]) / 65536.0f;
		}
	}
}

// Smooths down the columns, then applies the Gabor taps along the rows. Sub-band 0 starts from the
// packed image and each later one from the smoothed image before it, so smoothing accumulates and
// k must run upward.
void TextureFilterBank::Filter(NInt32 octave, NInt32 group)
{
	const TextureKernelSet &kernels = simdLevel_ >= SimdLevelSse2 ? TextureKernelsSse() : TextureKernelsPlain();
	const NInt32 c = OctaveSide(octave);
	if (octave > 0) kernels.pyramidDown(Packed(octave - 1, group), OctaveSide(octave - 1), Packed(octave, group));
	for (NInt32 k = 0; k < SubBandCount; k++)
	{
		if (k == 0)
			kernels.smoothRowPairs(Packed(octave, group), c, FirstSubBandWeights().weights, halfRows_,
				Smoothed(octave, group, 0));
		else
		{
			const TextureRecursiveFilter filter{
				recursive_[k][2], recursive_[k][1], recursive_[k][0], recursive_[k][3], boundary_[k]};
			kernels.recursiveColumns(Smoothed(octave, group, k - 1), c, filter, scratchRows_, Smoothed(octave, group, k));
		}
		// Must come before the transpose, since afterwards one image mixes sub-bands whose margins
		// differ, such as 8 and 14 columns.
		ResetMargins(Filtered(octave, group, k), c, halfWidths_[k]);
		kernels.gaborRows(Smoothed(octave, group, k), c, kernels_[k], halfWidths_[k], Filtered(octave, group, k));
	}
	float *images[SubBandCount];
	for (NInt32 k = 0; k < SubBandCount; k++) images[k] = Filtered(octave, group, k);
	// From here on the third index of Filtered selects the orientation within the group and the
	// channel selects the sub-band, the layout RotateBack reads. The kernel handles exactly four
	// images of four lanes.
	kernels.transpose(images, c);
}

// Turns the response of one orientation back by the opposite angle and crops it to the image's
// part of the square around the centre. All four sub-bands are interpolated together as the lanes
// of a pixel.
void TextureFilterBank::RotateBack(NInt32 octave, NInt32 orientation)
{
	const NInt32 w = width_ >> octave, h = height_ >> octave, c = OctaveSide(octave);
	// Orientation 5, for example, is image 5 % 4 = 1 of group 5 / 4 = 1.
	const float *pSource = Filtered(octave, orientation / Lanes, orientation % Lanes);
	float *pOut = responses_[orientation + octave * orientationCount_];
	const NInt64 mask = c - 1;
	double cq, sq;
	QuantisedRotation(static_cast<float>(orientation * Pi / orientationCount_), &cq, &sq);
	for (NInt32 r = 0; r < h; r++)
	{
		const double y = r - h / 2;
		const double x0 = -w * 0.5, x1 = w * 0.5;
		const double startX = c / 2 + (x0 * cq + y * sq), startY = c / 2 + (-x0 * sq + y * cq);
		const double stepX = ((x1 * cq + y * sq) - (x0 * cq + y * sq)) / w;
		const double stepY = ((-x1 * sq + y * cq) - (-x0 * sq + y * cq)) / w;
		NInt64 sx = static_cast<NInt64>(startX * FixedOne), sy = static_cast<NInt64>(startY * FixedOne);
		const NInt64 dx = static_cast<NInt64>(stepX * FixedOne), dy = static_cast<NInt64>(stepY * FixedOne);
		float fx = static_cast<float>(startX - std::floor(startX)), fy = static_cast<float>(startY - std::floor(startY));
		// Using floor rather than truncation keeps the fraction positive for negative steps: -0.25
		// has a floor of -1 and a fraction of 0.75, like the low 16 bits of dy.
		const float fdx = static_cast<float>(stepX - std::floor(stepX)), fdy = static_cast<float>(stepY - std::floor(stepY));
		for (NInt32 x = 0; x < w; x++)
		{
			const NInt64 ix = (sx >> 16) & mask, iy = (sy >> 16) & mask;
			const NInt64 ix1 = (ix + 1) & mask, iy1 = (iy + 1) & mask;
			const float *p00 = pSource + (iy * c + ix) * Lanes, *p10 = pSource + (iy * c + ix1) * Lanes;
			const float *p01 = pSource + (iy1 * c + ix) * Lanes, *p11 = pSource + (iy1 * c + ix1) * Lanes;
			float *pPixel = pOut + (static_cast<NSizeType>(r) * static_cast<NSizeType>(w) + static_cast<NSizeType>(x)) * Lanes;
			for (NInt32 l = 0; l < Lanes; l++)
			{
				const float top = p00[l] + (p10[l] - p00[l]) * fx;
				const float bottom = p01[l] + (p11[l] - p01[l]) * fx;
				pPixel[l] = top + (bottom - top) * fy;
			}
			sx += dx;
			sy += dy;
			fx += fdx;
			if (fx > 1.0f) fx -= 1.0f;
			fy += fdy;
			if (fy > 1.0f) fy -= 1.0f;
		}
	}
}

// Reports the share of windows whose response varies strongly, in ten-thousandths: 3 textured
// windows out of 8 give 3750. The window size is given in pixels of the full image and shrinks
// with the octave. A call rejected for any reason but a null pResult leaves 0 in the result.
void TextureFilterBank::GetResult(NInt32 orientation, NInt32 scale, NInt32 windowWidth, NInt32 windowHeight,
	float *pResult) const
{
	if (!pResult) ThrowArgumentNullException(u"pResult");
	*pResult = 0.0f;
	if (!applied_) ThrowInvalidOperationException(u"Apply have not been called first");
	if (orientation < 0 || orientation >= orientationCount_) ThrowArgumentException(u"orientation");
	if (scale < 0 || scale >= scaleCount_) ThrowArgumentException(u"scale");
	// With four sub-bands per octave, scale 6 is octave 1, channel 2.
	const NInt32 octave = scale / SubBandCount, channel = scale % SubBandCount;
	// A window of no pixel at its octave has no deviation to measure.
	if (windowWidth < 0 || windowWidth > width_ / 2 || windowHeight < 0 || windowHeight > height_ / 2 ||
		(windowWidth >> octave) == 0 || (windowHeight >> octave) == 0)
		ThrowArgumentException(u"window");
	const NInt32 w = width_ >> octave, h = height_ >> octave;
	const NInt32 ww = windowWidth >> octave, wh = windowHeight >> octave;
	const float *pImage = responses_[orientation + octave * orientationCount_];
	auto value = [&](NInt32 y, NInt32 x) {
		return pImage[(static_cast<NSizeType>(y) * static_cast<NSizeType>(w) + static_cast<NSizeType>(x)) * Lanes + channel];
	};

	float largest = -1000000.0f, smallest = 1000000.0f;
	for (NInt32 y = 0; y < h; y++)
		for (NInt32 x = 0; x < w; x++)
		{
			float v = value(y, x);
			// Distinctly negative responses count as zero for the range, while the deviations
			// below use the raw values.
			if (v < -0.01f) v = 0.0f;
			largest = std::max(largest, v);
			smallest = std::min(smallest, v);
		}
	const float half = (largest - smallest) * 0.5f;
	// One tenth of the range: responses between 0 and 50 give half = 25 and a limit of 5.
	const double limit = static_cast<double>(half) * static_cast<double>(0.2f);

	// Capping the window at half the image guarantees at least two columns and two rows, so the
	// final division has no zero divisor. Pixels left over at the right and bottom are ignored: w
	// = 320 and ww = 50 give 6 columns over 300 pixels.
	const NInt32 columns = w / ww, rows = h / wh;
	const float area = static_cast<float>(ww * wh);
	NInt32 textured = 0;
	for (NInt32 wy = 0; wy < rows; wy++)
		for (NInt32 wx = 0; wx < columns; wx++)
		{
			float sum = 0.0f;
			for (NInt32 y = wy * wh; y < (wy + 1) * wh; y++)
				for (NInt32 x = wx * ww; x < (wx + 1) * ww; x++) sum += value(y, x);
			const float mean = sum / area;
			float squares = 0.0f;
			for (NInt32 y = wy * wh; y < (wy + 1) * wh; y++)
				for (NInt32 x = wx * ww; x < (wx + 1) * ww; x++)
				{
					const float d = value(y, x) - mean;
					squares += d * d;
				}
			const float deviation = std::sqrt(squares / area);
			// The comparison is strict, and a window of one pixel has deviation 0, so it does not
			// count.
			if (static_cast<double>(deviation) > limit) textured++;
		}
	*pResult = static_cast<float>(textured * 10000.0 / (columns * rows));
}

}
