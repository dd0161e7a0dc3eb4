/*
 * Measures a grey image in three ways and turns each measurement into a byte grade. Each measure
 * is a pair of functions, one that computes a raw number from the pixels and one that maps that
 * number to 0 to 255, and FaceGetQualityDetails runs the pairs in turn and takes the lowest grade
 * as the overall one. The mapping functions use the number they are given and do not check that it
 * came from the same image.
 */
#include <NCheck.h>

#include "face/FaceGrayImage.h"
#include "face/FaceQuality.h"

#include <algorithm>
#include <cmath>

using namespace Biometrics;

namespace
{

// Half away from zero, then into a byte.
NByte ToByte(double v) noexcept
{
	return static_cast<NByte>(std::clamp(std::round(v), 0.0, 255.0));
}

} // namespace

NResult Biometrics::FaceQualityCountGrayLevels(HNImage hImage, NInt32 *pCount) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pCount);
	bool seen[256] = {};
	for (NUInt32 y = 0; y < image.height; ++y)
	{
		const NByte *pRow = image.Row(y);
		for (NUInt32 x = 0; x < image.width; ++x) seen[pRow[x]] = true;
	}
	*pCount = static_cast<NInt32>(std::count(seen, seen + 256, true));
	return N_OK;
}

// The scale is logarithmic, with each doubling above 64 levels worth 127.5, so 128 levels grade
// 128. A count of 0 or less is caught first because it has no logarithm. hImage is checked for
// null but not read.
NResult Biometrics::FaceQualityFromGrayLevels(HNImage hImage, NInt32 count, NByte *pQuality) noexcept
{
	N_CHECK_NULL(hImage);
	N_CHECK_NULL(pQuality);
	*pQuality = count <= 0 ? 255 : ToByte((std::log2(static_cast<double>(count)) - 6) * 255 * 0.5);
	return N_OK;
}

NResult Biometrics::FaceQualityCountFlatPixels(HNImage hImage, NInt32 radius, NInt32 percent, NInt32 *pConsts) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pConsts);
	if (radius < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "radius is out of range", "radius");
	const NInt64 w = image.width, h = image.height, r = radius;
	NInt32 flat = 0;
	for (NInt64 y = 0; y < h; ++y)
	{
		const NInt64 top = std::max<NInt64>(0, y - r), bottom = std::min<NInt64>(h - 1, y + r);
		// The window's histogram slides along the row: the entering column
		// in, the leaving one out.
		NInt32 histogram[256] = {};
		auto column = [&](NInt64 x, NInt32 sign) {
			for (NInt64 row = top; row <= bottom; ++row) histogram[image.Row(static_cast<NSizeType>(row))[x]] += sign;
		};
		// Preloads the columns left of x + r, which the loop below adds first.
		for (NInt64 x = 0; x < std::min(r, w); ++x) column(x, 1);
		for (NInt64 x = 0; x < w; ++x)
		{
			if (x + r < w) column(x + r, 1);
			if (x - r - 1 >= 0) column(x - r - 1, -1);
			const NInt64 n = (bottom - top + 1) * (std::min(w - 1, x + r) - std::max<NInt64>(0, x - r) + 1);
			const NInt64 mode = *std::max_element(histogram, histogram + 256);
			// Compares in integers, with 50 hundredths of a pixel on top of the required share. At
			// 50 percent a full 9 x 9 window needs 100 * mode >= 4100, so 41 of 81 pixels; a
			// corner clipped to 5 x 5 needs 13 of 25.
			if (100 * mode >= percent * n + 50) ++flat;
		}
	}
	*pConsts = flat;
	return N_OK;
}

NResult Biometrics::FaceQualityFromFlatPixels(HNImage hImage, NInt32 count, NByte *pQuality) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pQuality);
	const double pixels = static_cast<double>(image.width) * image.height;
	// Each percent of flat pixels costs 16 points: 8 % grades 128. An image without pixels counts
	// as 0 % flat and so grades 255.
	const double flatPercent = pixels > 0 ? count * 100.0 / pixels : 0.0;
	*pQuality = ToByte((16 - flatPercent) * 16);
	return N_OK;
}

NResult Biometrics::FaceQualityGetSharpness(HNImage hImage, double *pSharpness) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pSharpness);
	double sum = 0;
	// Writing y + 1 < height instead of y < height - 1 avoids unsigned wrap-around for an empty
	// image. Images under 3 pixels in either direction skip the sum and get 0.
	for (NUInt32 y = 1; y + 1 < image.height; ++y)
	{
		const NByte *t = image.Row(y - 1), *m = image.Row(y), *b = image.Row(y + 1);
		for (NUInt32 x = 1; x + 1 < image.width; ++x)
		{
			// The block mean includes the pixel itself. A lone pixel of 90 on black, well inside
			// the image, deviates by 80 and its eight neighbours by 10 each, adding 160 to the
			// sum.
			const int block = t[x - 1] + t[x] + t[x + 1] + m[x - 1] + m[x] + m[x + 1] + b[x - 1] + b[x] + b[x + 1];
			sum += std::fabs(m[x] - block / 9.0);
		}
	}
	const double pixels = static_cast<double>(image.width) * image.height;
	*pSharpness = pixels > 0 ? sum / pixels : 0.0;
	return N_OK;
}

NResult Biometrics::FaceQualityFromSharpness(HNImage hImage, double sharpness, NByte *pQuality) noexcept
{
	N_CHECK_NULL(hImage);
	N_CHECK_NULL(pQuality);
	// Tested from the top down, in two straight pieces that meet near s = 1, where both give 128.
	// The upper piece is flatter and reaches 254.98 at 4; a sharpness of 2 grades 170.
	const double s = sharpness;
	*pQuality = s > 4 ? 255 : s > 1 ? ToByte(s * 42.33 + 85.66) : s > 0.5 ? ToByte(s * 256 - 128) : 0;
	return N_OK;
}

NResult Biometrics::FaceGetQualityDetails(HNImage hImage, FaceQualityDetails *pFaceQualityDetails) noexcept
{
	N_CHECK_NULL(pFaceQualityDetails);
	// Grades are gathered in a local, so the caller's structure stays untouched if a step fails.
	FaceQualityDetails q{};
	NInt32 count = 0;
	double sharpness = 0;
	N_CHECK(FaceQualityCountGrayLevels(hImage, &count));
	N_CHECK(FaceQualityFromGrayLevels(hImage, count, &q.GrayLevels));
	N_CHECK(FaceQualityCountFlatPixels(hImage, 4, 50, &count));
	N_CHECK(FaceQualityFromFlatPixels(hImage, count, &q.FlatArea));
	N_CHECK(FaceQualityGetSharpness(hImage, &sharpness));
	N_CHECK(FaceQualityFromSharpness(hImage, sharpness, &q.Sharpness));
	q.Overall = std::min({q.GrayLevels, q.FlatArea, q.Sharpness});
	*pFaceQualityDetails = q;
	return N_OK;
}
