/*
 * Corrects the roll of a detected face and places its two eyes on a grayscale image.
 * FaceDetectFeatures renders the face at a range of rolls into one strip of tiles, can narrow that
 * range by the frontal classifier's scores, and keeps the roll whose tile mirrors best. That roll
 * can then be handed to FaceLocateEyes, which starts from fixed points of the face box, warps a
 * crop around each, lets FaceRadialSymmetryPeak vote for a centre and maps the winner back through
 * FaceEyeCropToImage. No state is kept between calls, and temporary images and tables are held by
 * scoped owners so that early returns release them.
 */
#include <NCheck.h>
#include <NGrayscaleImageFilters.h>
#include <NGrayscaleImageStatistics.h>
#include <NGrayscaleImageWarp.h>
#include <NMemory.h>
#include <NScoped.hpp>

#include "face/FaceBoxSums.h"
#include "face/FaceClassifier.h"
#include "face/FaceFeatures.h"
#include "face/FaceGrayImage.h"
#include "face/FaceIntegral.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Biometrics;

namespace
{

constexpr double pi = 3.141592653589793;
// Odd, so a tile has an exact centre column, 36, with 36 columns on either side. The mirror axes
// and rows used in FaceDetectFeatures are counted in these pixels.
constexpr NInt32 tileSide = 73;
constexpr NInt32 offsetCount = 41;  // rolls -20..20 degrees
constexpr NInt32 eyeConfidenceDefault = 25, eyeConfidenceRefined = 50;

// Halves go away from zero, so -2.5 becomes -3. The result is clamped first because casting a
// double outside the integer range is undefined.
NInt32 RoundAway(double v) noexcept
{
	const double r = std::round(v);
	return r >= INT_MAX ? INT_MAX : r <= INT_MIN ? INT_MIN : static_cast<NInt32>(r);
}

// Halves go up, so -2.5 becomes -2 where RoundAway gives -3; the two are not interchangeable for
// negative coordinates.
NInt32 FloorHalf(double v) noexcept
{
	const double r = std::floor(v + 0.5);
	return r >= INT_MAX ? INT_MAX : r <= INT_MIN ? INT_MIN : static_cast<NInt32>(r);
}

// The pre-scales divide by the face's size, and the eye distance follows it.
NResult CheckFace(const DetectedFace *pFace) noexcept
{
	N_CHECK_NULL(pFace);
	if (pFace->Width < 1 || pFace->Height < 1 || pFace->Width > 65535 || pFace->Height > 65535)
		return NSetError(N_E_ARGUMENT, "pFace is invalid", "pFace");
	return N_OK;
}

// Deleter that returns the integral table through its own free function on each way out of
// FrontalScores.
struct IntegralFree
{
	void operator()(NInt32 *p) const noexcept { FaceIntegralImageFree(p); }
};

// Checks no bounds: the caller must keep c - halfWidth, c + halfWidth and the rows inside the
// image. An empty range gives 0. With halfWidth 19 and rows 16..56 the mean is taken over 41 * 19
// = 779 pairs.
double MirrorAsymmetry(const FaceGray &image, NInt32 c, NInt32 halfWidth, NInt32 firstRow, NInt32 lastRow) noexcept
{
	NInt64 sum = 0, count = 0;
	for (NInt32 y = firstRow; y <= lastRow; ++y)
	{
		const NByte *pRow = image.Row(static_cast<NSizeType>(y));
		for (NInt32 i = 1; i <= halfWidth; ++i, ++count) sum += std::abs(pRow[c - i] - pRow[c + i]);
	}
	return count ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
}

// The frontal classifier's score (in score units) of each tile's centred
// 72 x 72 window and its neighbours, by roll offset.
NResult FrontalScores(HNImage hStrip, FaceClassifier *pClassifier, double (&scores)[offsetCount]) noexcept
{
	constexpr NInt32 borderX = 3, borderY = 4;
	NInt32 *pTable = nullptr;
	N_CHECK(FaceIntegralImageCreate(hStrip, borderX, borderY, &pTable));
	std::unique_ptr<NInt32, IntegralFree> integral(pTable);
	// The geometry of the strip's own integral image, so the feature offsets
	// address its rows.
	N_CHECK(FaceClassifierPrepare(pClassifier, offsetCount * tileSide + 2 * borderX + 1, tileSide + 2 * borderY + 1,
		borderX, borderY, integral.get(), 3.0f, 3.0f, 3.0f));
	if (pClassifier->LevelCount < 1) return NSetError(N_E_FAILED, "The frontal classifier has no level for a tile");
	NList results{};
	N_CHECK(FaceDetectionListInit(&results));
	// A normalizer of 0 counts as 1, since it is a divisor below.
	const NUInt32 n = pClassifier->ScoreNormalizer ? pClassifier->ScoreNormalizer : 1u;
	NResult result = N_OK;
	// A failed scan ends the loop instead of returning, so the result list is still disposed
	// before the error is passed on.
	for (NInt32 k = 0; k < offsetCount && N_SUCCEEDED(result); ++k)
	{
		const FaceDetection region = {tileSide * k, 1, 7, 7, 0, 0, 0, 0};
		FaceDetection best{};
		result = pClassifier->Scanner(pClassifier, 0, &region, &results, &best);
		// Adding n / 2 rounds the integer quotient to nearest: confidence 250 with n = 100 gives
		// 3, which is stored as 3 / 1024.
		scores[k] = static_cast<double>((best.Confidence + n / 2) / n) * (1.0 / 1024);
		// Empties the list for the next tile while keeping it allocated.
		results.count = 0;
	}
	NListDispose(&results);
	N_CHECK(result);
	return N_OK;
}

// The offsets (as indices 0..40) whose frontal score comes within 95 % of
// the best one (at most 52 units) from either end.
void FrontalRange(const double (&scores)[offsetCount], NInt32 *pLow, NInt32 *pHigh) noexcept
{
	const double peak = *std::max_element(scores, scores + offsetCount);
	// A peak of 40 asks for 38; a peak of 60 would ask for 57 but is capped at 52, so strong
	// scores do not narrow the range too far.
	const double threshold = std::min(0.95 * peak, 52.0);
	// Only the two ends are trimmed, so a weak offset between two good ones stays in the range.
	// With a peak of 0 or more the best offset itself passes, and low cannot end above high.
	NInt32 low = 0, high = offsetCount - 1;
	while (low < offsetCount && scores[low] < threshold) ++low;
	while (high >= 0 && scores[high] < threshold) --high;
	*pLow = low;
	*pHigh = high;
}

} // namespace

// Takes sine and cosine ready made, so one pair serves several points. Rows grow downward, so a
// positive angle turns clockwise on screen: sine 1 and cosine 0 carry the point right of the
// centre to below it.
FacePointF Biometrics::FaceRotatePoint(NFloat x, NFloat y, NFloat cx, NFloat cy, NFloat sine, NFloat cosine) noexcept
{
	return {cx + (x - cx) * cosine - (y - cy) * sine, cy + (x - cx) * sine + (y - cy) * cosine};
}

FacePointF Biometrics::FaceEyeCropToImage(NInt16 roll, NFloat u, NFloat v, NFloat x, NFloat y, NFloat halfWidth,
	NFloat halfHeight, NInt32 width, NInt32 height) noexcept
{
	const NFloat a = static_cast<NFloat>(roll * pi / 180.0);
	// Crop column 0 lies at -halfWidth and column width at +halfWidth. With width 40 and halfWidth
	// 20, u = 10 gives 2 * 10 * 20 / 40 - 20 = -10. The crop's width and height must not be 0.
	const NFloat du = 2 * u * halfWidth / static_cast<NFloat>(width) - halfWidth;
	const NFloat dv = 2 * v * halfHeight / static_cast<NFloat>(height) - halfHeight;
	const NFloat c = std::cos(a), s = std::sin(a);
	return {x + du * c - dv * s, y + dv * c + du * s};
}

void Biometrics::FaceEyesFromFaceBox(const DetectedFace *pFace, NInt16, NInt16, NInt16 rollAngle, FacePoint *pLeftEye,
	FacePoint *pRightEye) noexcept
{
	const NFloat a = static_cast<NFloat>(rollAngle) * static_cast<NFloat>(pi) / 180.0f;
	const NFloat s = std::sin(a), c = std::cos(a);
	const NFloat x = static_cast<NFloat>(pFace->X), y = static_cast<NFloat>(pFace->Y);
	const NFloat w = static_cast<NFloat>(pFace->Width), h = static_cast<NFloat>(pFace->Height);
	const NFloat cx = x + w / 2, cy = y + h / 2;
	// For a 100 x 100 box at (0, 0) the left point is (25, 25) at roll 0 and moves to (75, 25) at
	// roll 90.
	const FacePointF left = FaceRotatePoint(x + w / 4, y + h / 4, cx, cy, s, c);
	const FacePointF right = FaceRotatePoint(x + 3 * w / 4, y + h / 4, cx, cy, s, c);
	*pLeftEye = {RoundAway(left.X), RoundAway(left.Y)};
	*pRightEye = {RoundAway(right.X), RoundAway(right.Y)};
}

NResult Biometrics::FaceBoxMeanFilter(NInt32 *pValues, NInt32 width, NInt32 height, NInt32 *pDestination,
	NInt32 radius) noexcept
{
	N_CHECK_NULL(pValues);
	// An empty array is a success with nothing to write.
	if (width <= 0 || height <= 0) return N_OK;
	const NSizeType length = static_cast<NSizeType>(width), count = length * static_cast<NSizeType>(height);
	const NInt32 *pSource = pValues;
	std::unique_ptr<NInt32, void (*)(void *)> copy(nullptr, NFree);
	// Filtering in place needs a copy to read from, otherwise later windows would sum values that
	// are already means.
	if (!pDestination)
	{
		void *p = nullptr;
		N_CHECK(NAllocRowRaw(count, sizeof(NInt32), &p));
		copy.reset(static_cast<NInt32 *>(p));
		std::copy_n(pValues, count, copy.get());
		pSource = copy.get();
		pDestination = pValues;
	}
	// The divisor is the number of cells inside the array, so with radius 2 a corner of a large
	// array averages 9 cells, not 25. The division drops the fraction.
	return FaceBoxSums(pSource, width, height, radius, [&](NSizeType k, NSizeType i, NInt64 sum, NInt64 cells) {
		pDestination[k * length + i] = static_cast<NInt32>(sum / cells);
	});
}

NResult Biometrics::FaceRadialSymmetryPeak(HNImage hImage, NInt32 minRadius, NInt32 maxRadius, NInt32 *pX, NInt32 *pY,
	NInt32 *pValue) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pX);
	N_CHECK_NULL(pY);
	N_CHECK_NULL(pValue);
	const NInt64 w = image.width, h = image.height;
	for (NInt64 y = 0; y < h; ++y)
	{
		NByte *pRow = image.Row(static_cast<NSizeType>(y));
		for (NInt64 x = 0; x < w; ++x) pRow[x] = std::min<NByte>(pRow[x], 220);
	}
	void *p = nullptr;
	const NSizeType cells = static_cast<NSizeType>(w * h);
	N_CHECK(NCAllocRowRaw(cells, sizeof(NInt64), &p));
	std::unique_ptr<NInt64, void (*)(void *)> votes(static_cast<NInt64 *>(p), NFree);
	// The outermost pixels have no full 3 x 3 neighbourhood and cast no votes, though they can
	// receive them.
	for (NInt64 y = 1; y + 1 < h; ++y)
	{
		const NByte *t = image.Row(static_cast<NSizeType>(y - 1)), *m = t + image.stride, *b = m + image.stride;
		for (NInt64 x = 1; x + 1 < w; ++x)
		{
			const NInt32 gx = (t[x + 1] + 2 * m[x + 1] + b[x + 1]) - (t[x - 1] + 2 * m[x - 1] + b[x - 1]);
			const NInt32 gy = (b[x - 1] + 2 * b[x] + b[x + 1]) - (t[x - 1] + 2 * t[x] + t[x + 1]);
			// Angle toward the darker side, with y pointing up: gx is negated for darkness, while
			// gy keeps its sign because rows grow downward. With gx = 100 and gy = 0 the angle is
			// pi, and the votes go left, where it is darker.
			const double a = std::atan2(static_cast<double>(gy), static_cast<double>(-gx));
			// Keeps gradients less than 30 degrees from horizontal, as the left and right sides of
			// a round blob give, and drops those of horizontal edges such as lids. A flat pixel
			// passes with angle 0 but adds energy 0.
			if (!(std::fabs(pi / 2 - std::fabs(a)) > pi / 3)) continue;
			const double c = std::cos(a), s = std::sin(a);
			const NInt64 energy = static_cast<NInt64>(gx) * gx + static_cast<NInt64>(gy) * gy;
			for (NInt32 r = minRadius; r <= maxRadius; ++r)
			{
				// The target is rounded and tested as a double, so a vote outside the image is
				// dropped before any conversion to an index.
				const double px = std::floor(static_cast<double>(x) + r * c + 0.5);
				const double py = std::floor(static_cast<double>(y) - r * s + 0.5);
				if (px >= 0 && px < static_cast<double>(w) && py >= 0 && py < static_cast<double>(h))
					votes.get()[static_cast<NSizeType>(py) * static_cast<NSizeType>(w) + static_cast<NSizeType>(px)] += energy;
			}
		}
	}
	// The votes of one cell stay far below 2^31 for eye crops; larger images
	// saturate rather than wrap.
	N_CHECK(NAllocRowRaw(cells ? cells : 1, sizeof(NInt32), &p));
	std::unique_ptr<NInt32, void (*)(void *)> field(static_cast<NInt32 *>(p), NFree);
	for (NSizeType i = 0; i < cells; ++i) field.get()[i] = static_cast<NInt32>(std::min<NInt64>(votes.get()[i], INT_MAX));
	// The 64-bit votes are no longer needed; freeing them here lowers peak memory, as the in-place
	// filter allocates another copy.
	votes.reset();
	// Radius 2 averages 5 x 5 cells, so votes scattered around a centre by rounding add up to one
	// peak.
	N_CHECK(FaceBoxMeanFilter(field.get(), static_cast<NInt32>(w), static_cast<NInt32>(h), nullptr, 2));
	// Votes are never negative, so -1 lets the first cell win even in a field of zeros, and the
	// strict comparison keeps the earliest of equal cells.
	NInt32 best = -1;
	NSizeType at = 0;
	for (NSizeType i = 0; i < cells; ++i)
	{
		if (field.get()[i] > best)
		{
			best = field.get()[i];
			at = i;
		}
	}
	*pX = w ? static_cast<NInt32>(at % static_cast<NSizeType>(w)) : 0;
	*pY = w ? static_cast<NInt32>(at / static_cast<NSizeType>(w)) : 0;
	*pValue = best;
	return N_OK;
}

NResult Biometrics::FaceMirrorAsymmetry(HNImage hImage, NInt32 centreColumn, NInt32 halfWidth, NInt32 firstRow,
	NInt32 lastRow, double *pValue) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pValue);
	// Widened to 64 bits so that c - hw and c + hw cannot overflow before they are tested.
	const NInt64 c = centreColumn, hw = halfWidth;
	if (hw < 0 || c - hw < 0 || c + hw >= image.width || firstRow < 0 ||
		(lastRow >= firstRow && static_cast<NInt64>(lastRow) >= image.height))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "The mirrored columns or rows lie outside the image");
	*pValue = MirrorAsymmetry(image, centreColumn, halfWidth, firstRow, lastRow);
	return N_OK;
}

NResult Biometrics::FaceLocateEyes(HNImage hImage, const DetectedFace *pFace, NInt16 angle1, NInt16 angle2,
	NInt16 rollAngle, const FaceEyesParams *pEyesParams, FacePoint *pLeftEye, FacePoint *pRightEye,
	double *pLeftConfidence, double *pRightConfidence) noexcept
{
	N_CHECK(CheckFace(pFace));
	N_CHECK_NULL(pEyesParams);
	N_CHECK_NULL(pLeftEye);
	N_CHECK_NULL(pRightEye);
	N_CHECK_NULL(pLeftConfidence);
	N_CHECK_NULL(pRightConfidence);
	// The defaults are written before any step that can fail or give up, so the early N_OK returns
	// below leave usable eyes in the outputs.
	FaceEyesFromFaceBox(pFace, angle1, angle2, rollAngle, pLeftEye, pRightEye);
	*pLeftConfidence = *pRightConfidence = eyeConfidenceDefault;
	const FaceEyesParams &params = *pEyesParams;
	// A crop narrower or lower than a Sobel mask has no interior to vote.
	if (!params.UseRadialSymmetry || params.ObserveX < 3 || params.ObserveY < 3) return N_OK;
	const FacePoint old[2] = {*pLeftEye, *pRightEye};
	const double d = std::hypot(static_cast<double>(old[1].X) - old[0].X, static_cast<double>(old[1].Y) - old[0].Y);
	// Rounding can put both eyes of a tiny box on one pixel: a 1 x 3 box at (0, 0) rolled by 45
	// degrees gives (1, 1) twice. The distance sizes the crops and is a divisor below.
	if (!(d > 0)) return N_OK;
	NHalfMadeObject crop;
	N_CHECK(NImageCreate(npfGrayscale, static_cast<NUInt32>(params.ObserveX), static_cast<NUInt32>(params.ObserveY), 0, 0,
		reinterpret_cast<HNImage *>(crop.Out())));
	HNImage hScaled = nullptr;
	NDouble s = 1;
	N_CHECK(NGrayscaleImageScaleToResolution(hImage, 3 * d, 4.0 * params.ObserveX, &hScaled, &s));
	// Owns the scaled image only if it is a new one; otherwise hScaled is the caller's hImage and
	// must not be released here.
	NHalfMadeObject scaled(hScaled != hImage ? hScaled : nullptr);
	// Half sizes in unscaled pixels: an eye distance of 50 gives 12.19 and 8.13, hence 12 and 8.
	const NInt32 halfWidth = FloorHalf(3 * d * 0.125 * 0.65), halfHeight = FloorHalf(2 * d * 0.125 * 0.65);
	const double angle = rollAngle * pi / 180.0;
	NInt32 u[2] = {}, v[2] = {}, value[2] = {};
	for (int e = 0; e < 2; ++e)
	{
		// Both eyes share one crop image, so the peak must be taken before the next warp
		// overwrites it.
		N_CHECK(NGrayscaleImageWarp(hScaled, crop.Get(), s, old[e].X, old[e].Y, angle, halfWidth, halfHeight, 128));
		N_CHECK(NGrayscaleImageNormalizeInPlace(crop.Get(), 128, 64));
		N_CHECK(FaceRadialSymmetryPeak(crop.Get(), params.MinRadius, params.MaxRadius, &u[e], &v[e], &value[e]));
	}
	if (!(value[0] > params.RsvThreshold && value[1] > params.RsvThreshold)) return N_OK;
	FacePointF found[2];
	for (int e = 0; e < 2; ++e)
	{
		// The centre and half sizes are given in scaled pixels, so the mapped point is too;
		// dividing by s brings it back to hImage's coordinates.
		const FacePointF p = FaceEyeCropToImage(rollAngle, static_cast<NFloat>(u[e]), static_cast<NFloat>(v[e]),
			static_cast<NFloat>(FloorHalf(s * old[e].X)), static_cast<NFloat>(FloorHalf(s * old[e].Y)),
			static_cast<NFloat>(FloorHalf(s * halfWidth)), static_cast<NFloat>(FloorHalf(s * halfHeight)), params.ObserveX,
			params.ObserveY);
		const NFloat scale = static_cast<NFloat>(s);
		found[e] = {p.X / scale, p.Y / scale};
	}
	const double turn = std::atan2(found[1].Y - found[0].Y, found[1].X - found[0].X) -
		std::atan2(static_cast<double>(old[1].Y) - old[0].Y, static_cast<double>(old[1].X) - old[0].X);
	// Sideways move of the eyes' midpoint as a fraction of the eye distance: from 50 to 53 at
	// distance 50 is 0.06. Only X is compared.
	const double shift = ((found[0].X + found[1].X) / 2.0 - (old[0].X + static_cast<double>(old[1].X)) / 2.0) / d;
	// Written as a negated conjunction so that a NaN also keeps the default eyes.
	if (!(std::fabs(turn) < params.RsaThreshold && std::fabs(shift) < params.RscThreshold)) return N_OK;
	*pLeftEye = {RoundAway(found[0].X), RoundAway(found[0].Y)};
	*pRightEye = {RoundAway(found[1].X), RoundAway(found[1].Y)};
	*pLeftConfidence = *pRightConfidence = eyeConfidenceRefined;
	return N_OK;
}

NResult Biometrics::FaceDetectFeatures(HNImage hImage, const DetectedFace *pFace, const FaceEyesParams *pEyesParams,
	NInt16 *pAngle1, NInt16 *pAngle2, NInt16 *pRollAngle, double *pValueA, double *pValueB, double *pSymmetry) noexcept
{
	N_CHECK(CheckFace(pFace));
	N_CHECK_NULL(pEyesParams);
	N_CHECK_NULL(pAngle1);
	N_CHECK_NULL(pAngle2);
	N_CHECK_NULL(pRollAngle);
	N_CHECK_NULL(pValueA);
	N_CHECK_NULL(pValueB);
	N_CHECK_NULL(pSymmetry);
	const DetectedFace &face = *pFace;
	HNImage hScaled = nullptr;
	NDouble s = 1;
	N_CHECK(NGrayscaleImageScaleToResolution(hImage, face.Width, tileSide, &hScaled, &s));
	NHalfMadeObject scaled(hScaled != hImage ? hScaled : nullptr);
	// Half sizes of 0.75 make a tile cover 1.5 times the box: a face 100 wide is rendered from 150
	// pixels across.
	const NInt32 halfWidth = FloorHalf(0.75 * face.Width), halfHeight = FloorHalf(0.75 * face.Height);
	const NInt32 cx = RoundAway(face.X + face.Width / 2.0), cy = RoundAway(face.Y + face.Height / 2.0);
	const NInt16 roll = *pRollAngle;

	NHalfMadeObject strip, original;
	N_CHECK(NImageCreate(npfGrayscale, offsetCount * tileSide, tileSide, 0, 0, reinterpret_cast<HNImage *>(strip.Out())));
	for (NInt32 j = 0; j < offsetCount; ++j)
	{
		NHalfMadeObject tile;
		// The tile is a view of the strip's own pixels, so the warp below writes straight into the
		// strip.
		N_CHECK(NImageCreateWrapperForRect(strip.Get(), static_cast<NUInt32>(tileSide * j), 0, tileSide, tileSide, 0,
			reinterpret_cast<HNImage *>(tile.Out())));
		// Tile 20 is the incoming roll itself: with roll 5 the tiles run from -15 to 25 degrees.
		const double angle = (roll + j - 20) * pi / 180.0;
		N_CHECK(NGrayscaleImageWarp(hScaled, tile.Get(), s, cx, cy, angle, halfWidth, halfHeight, 128));
	}
	double scores[offsetCount] = {};
	if (pEyesParams->UseFrontalFaceClassifier)
	{
		if (!pEyesParams->FrontalClassifier) return NSetErrorArgNull("pEyesParams->FrontalClassifier");
		// Must run before the normalisation below, which overwrites part of the strip's pixels.
		N_CHECK(FrontalScores(strip.Get(), pEyesParams->FrontalClassifier, scores));
	}

	// Each tile's centre normalised for local contrast, so the symmetry
	// compares shapes rather than lighting.
	N_CHECK(NObjectClone(strip.Get(), original.Out()));
	FaceGray tiles, source;
	N_CHECK(FaceGrayRead(strip.Get(), &tiles));
	N_CHECK(FaceGrayRead(original.Get(), &source));
	// 12 + 49 + 12 = 73, so columns and rows 12..60 are normalised. The mirror sums read columns
	// 15..57 and rows 16..56, so they stay within that square.
	constexpr NInt32 inner = 49, margin = 12;
	for (NInt32 j = 0; j < offsetCount; ++j)
	{
		const NSizeType at = margin * tiles.stride + static_cast<NSizeType>(tileSide * j + margin);
		const NSizeType from = margin * source.stride + static_cast<NSizeType>(tileSide * j + margin);
		N_CHECK(NGrayscaleImageNormalizeLocalRaw(inner, inner, source.pPixels + from, source.stride, tiles.pPixels + at,
			tiles.stride, 2, 128, 128));
	}
	double asymmetry[offsetCount] = {}, symmetry = 0;
	for (NInt32 j = 0; j < offsetCount; ++j)
	{
		FaceGray tile = tiles;
		// Moves the view to tile j without copying; the stride remains the strip's, so Row still
		// steps correctly.
		tile.pPixels += tileSide * j;
		tile.width = tileSide;
		const double centre = MirrorAsymmetry(tile, 36, 19, 16, 56);
		// The choice uses three axes, two pixels apart, so it does not hang on a single column
		// being the face's exact middle.
		asymmetry[j] = MirrorAsymmetry(tile, 34, 19, 16, 56) + centre + MirrorAsymmetry(tile, 38, 19, 16, 56);
		symmetry = j == 0 ? centre : std::min(symmetry, centre);
	}
	NInt32 low = 0, high = offsetCount - 1;
	if (pEyesParams->UseFrontalFaceClassifier) FrontalRange(scores, &low, &high);
	NInt32 chosen = 0;
	for (NInt32 j = low; j <= high; ++j)
	{
		// The first offset of the range seeds the choice, because index 0 may lie outside it; on a
		// tie the lower offset stays. With roll 10, index 23 gives 13.
		if (j == low || asymmetry[j] < asymmetry[chosen]) chosen = j;
	}
	*pAngle1 = *pAngle2 = 0;
	*pValueA = *pValueB = 0.0;
	*pSymmetry = symmetry;
	*pRollAngle = static_cast<NInt16>(roll + chosen - 20);
	return N_OK;
}
