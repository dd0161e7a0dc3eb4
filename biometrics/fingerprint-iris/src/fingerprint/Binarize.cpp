/*
 * Turns a grayscale image into ridge 0 and background 255 by comparing pixels with box means, then
 * cleans up the result. A first threshold gives a binary image, FingerRidgeEdgeDensity or its
 * light form replaces that with densities, and FingerBinarizeAdaptive uses these to choose among
 * three means for the final threshold. The means have to be taken from the grayscale image before
 * it is overwritten. Where neighbours matter, functions that write in place work from a copy or a
 * separate mean image.
 */
#include "fingerprint/Binarize.h"
#include "fingerprint/Enhance.h"
#include "fingerprint/Orientation.h"
#include "fingerprint/Skeleton.h"
#include "fingerprint/WindowSums.h"

#include <NCheck.h>

namespace Biometrics
{

namespace
{

// The clipped (2w + 1)-square mean of source in an image of its own.
NResult MeanImage(NInt32 width, NInt32 height, const FingerImage source, NInt32 w, FingerImageHolder &mean) noexcept
{
	// The copy is what gets averaged, so source keeps its values.
	N_CHECK(mean.Alloc(width, height));
	N_CHECK(FingerCopyImage(width, height, mean.Get(), source));
	return FingerBoxMean(width, height, mean.Get(), w);
}

// Equality goes to white, so a flat patch, where value and mean agree, becomes background.
inline NByte Threshold(NInt32 value, NInt32 mean) noexcept
{
	return value >= mean ? 255 : 0;
}

// Holds one pixel's contribution or a window's totals. An edge is counted only together with good,
// so edges does not exceed good and the density share stays within 0 to 255.
struct EdgeCounts
{
	NInt32 good = 0;
	NInt32 edges = 0;
	EdgeCounts &operator+=(const EdgeCounts &other) noexcept
	{
		good += other.good;
		edges += other.edges;
		return *this;
	}
	EdgeCounts &operator-=(const EdgeCounts &other) noexcept
	{
		good -= other.good;
		edges -= other.edges;
		return *this;
	}
};

// With 30 edges among 120 good pixels the share is 30 * 255 / 120 = 63, and a correction of 78
// percent makes it 49. A window without good pixels gives 0, which also avoids a division by zero.
inline NByte DensityOf(const EdgeCounts &counts, NByte orientation) noexcept
{
	if (counts.good == 0) return 0;
	const NInt32 share = static_cast<NInt32>(static_cast<NInt64>(counts.edges) * 255 / counts.good);
	return static_cast<NByte>(share * FingerEdgeDensityCorrection(orientation & fingerOrientationMask) / 100);
}

}

NInt32 FingerEdgeDensityCorrection(NInt32 orientation) noexcept
{
	static const NByte percent[33] = {100, 100, 100, 100, 99, 99, 98, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88,
		87, 86, 85, 84, 83, 82, 81, 80, 80, 79, 79, 78, 78, 78, 78};
	// Orientations wrap at 64 but the table covers only 0 to 32, so the upper half is mirrored: 40
	// folds to 24 and both give 81 percent.
	NInt32 m = orientation & 63;
	if (m > 32) m = 64 - m;
	return percent[m];
}

NResult FingerBinarizeLocalMean(NInt32 width, NInt32 height, FingerImage image, NInt32 w) noexcept
{
	N_CHECK_NULL(image);
	FingerImageHolder mean;
	N_CHECK(MeanImage(width, height, image, w, mean));
	for (NInt32 y = 0; y < height; ++y)
	{
		// The means are complete before the first pixel changes, so thresholded neighbours do not
		// disturb later pixels.
		for (NInt32 x = 0; x < width; ++x) image[y][x] = Threshold(image[y][x], mean.Get()[y][x]);
	}
	return N_OK;
}

NResult FingerBinarizeMeans::Make(NInt32 width, NInt32 height, const FingerImage image, NInt32 w1, NInt32 w2,
	NInt32 w3) noexcept
{
	N_CHECK_NULL(image);
	const NInt32 windows[3] = {w1, w2, w3};
	// Slot order matters: the threshold functions read means[0] as w1, means[1] as w2 and means[2]
	// as w3.
	for (NInt32 i = 0; i < 3; ++i) N_CHECK(MeanImage(width, height, image, windows[i], means[i]));
	return N_OK;
}

// Reads slots 0 and 2 only, so means[1] may be empty. Means of 100 and 131 give the threshold 231
// >> 1 = 115: a pixel of 115 turns white, one of 114 black.
NResult FingerBinarizeTwoMeans(NInt32 width, NInt32 height, const FingerImage image, const FingerBinarizeMeans &means,
	FingerImage output) noexcept
{
	N_CHECK_NULL(image);
	N_CHECK_NULL(output);
	const FingerImage mean1 = means.means[0].Get(), mean3 = means.means[2].Get();
	N_CHECK_NULL(mean1);
	N_CHECK_NULL(mean3);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x) output[y][x] = Threshold(image[y][x], (mean1[y][x] + mean3[y][x]) >> 1);
	}
	return N_OK;
}

NResult FingerBinarizeTwoMeans(NInt32 width, NInt32 height, const FingerImage image, FingerImage output, NInt32 w1,
	NInt32 w3) noexcept
{
	N_CHECK_NULL(image);
	FingerBinarizeMeans means;
	// Slot 1 stays empty, since the overload called below does not read it.
	N_CHECK(MeanImage(width, height, image, w1, means.means[0]));
	N_CHECK(MeanImage(width, height, image, w3, means.means[2]));
	return FingerBinarizeTwoMeans(width, height, image, means, output);
}

NResult FingerRidgeEdgeDensity(NInt32 width, NInt32 height, FingerImage binary, const FingerImage orientations,
	NInt32 w) noexcept
{
	N_CHECK_NULL(binary);
	N_CHECK_NULL(orientations);
	// Densities go to an image of their own because binary is still being read while the windows
	// are summed; it is replaced only at the end.
	FingerImageHolder density;
	N_CHECK(density.Alloc(width, height));
	FingerImage g = density.Get();
	N_CHECK(FingerWindowSums<EdgeCounts>(width, height, w,
		[&](NInt32 r, EdgeCounts *row)
		{
			// The 3x3 sum needs a full ring of neighbours, so border pixels, like bad ones, are
			// left uncounted. This relies on row arriving zeroed.
			if (r < 1 || r > height - 2) return;
			for (NInt32 x = 1; x < width - 1; ++x)
			{
				if (orientations[r][x] & fingerBadFlag) continue;
				NInt32 sum = 0;
				for (NInt32 v = r - 1; v <= r + 1; ++v) sum += binary[v][x - 1] + binary[v][x] + binary[v][x + 1];
				row[x].good = 1;
				row[x].edges = FingerIsRidgeEdgeSum(sum) ? 1 : 0;
			}
		},
		[&](NInt32 y, const EdgeCounts *sums, NInt32)
		{
			// A pixel flagged bad still gets a density from the good pixels in its window.
			for (NInt32 x = 0; x < width; ++x) g[y][x] = DensityOf(sums[x], orientations[y][x]);
		}));
	return FingerCopyImage(width, height, binary, g);
}

NResult FingerRidgeEdgeDensityLight(NInt32 width, NInt32 height, FingerImage binary, const FingerImage orientations,
	NInt32 w) noexcept
{
	N_CHECK_NULL(binary);
	N_CHECK_NULL(orientations);
	FingerImageHolder density;
	N_CHECK(density.Alloc(width, height));
	FingerImage g = density.Get();
	const NInt32 virtualWidth = 2 * width, virtualHeight = 2 * height;
	N_CHECK(FingerWindowSums<EdgeCounts>(virtualWidth, virtualHeight, w,
		[&](NInt32 j, EdgeCounts *row)
		{
			if (j < 1 || j > virtualHeight - 2) return;
			for (NInt32 k = 1; k < virtualWidth - 1; ++k)
			{
				// One real orientation covers a block of 2 x 2 virtual pixels, hence the halved
				// indexes.
				if (orientations[j / 2][k / 2] & fingerBadFlag) continue;
				row[k].good = 1;
				row[k].edges = FingerIsRidgeEdgeSum(FingerVirtualSum(binary, k, j)) ? 1 : 0;
			}
		},
		[&](NInt32 j, const EdgeCounts *sums, NInt32)
		{
			// Only even virtual rows and columns are kept: the sums at row 6, column 10 give the
			// density of real row 3, column 5.
			if (j % 2) return;
			for (NInt32 x = 0; x < width; ++x) g[j / 2][x] = DensityOf(sums[2 * x], orientations[j / 2][x]);
		}));
	return FingerCopyImage(width, height, binary, g);
}

NResult FingerBinarizeAdaptive(NInt32 width, NInt32 height, FingerImage image, const FingerImage gImage, NByte t1,
	NByte t2, const FingerBinarizeMeans &means) noexcept
{
	N_CHECK_NULL(image);
	N_CHECK_NULL(gImage);
	const FingerImage mean1 = means.means[0].Get(), mean2 = means.means[1].Get(), mean3 = means.means[2].Get();
	N_CHECK_NULL(mean1);
	N_CHECK_NULL(mean2);
	N_CHECK_NULL(mean3);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			const NByte g = gImage[y][x];
			// t1 is tested first, so the middle window can be reached only if t2 is below t1.
			const FingerImage mean = g >= t1 ? mean1 : g >= t2 ? mean2 : mean3;
			image[y][x] = Threshold(image[y][x], mean[y][x]);
		}
	}
	return N_OK;
}

NResult FingerBinarizeAdaptive(NInt32 width, NInt32 height, FingerImage image, const FingerImage gImage, NByte t1,
	NByte t2, NInt32 w1, NInt32 w2, NInt32 w3) noexcept
{
	FingerBinarizeMeans means;
	// All three means are made while image is still grayscale; the call below overwrites it.
	N_CHECK(means.Make(width, height, image, w1, w2, w3));
	return FingerBinarizeAdaptive(width, height, image, gImage, t1, t2, means);
}

NResult FingerMajority3x3(NInt32 width, NInt32 height, FingerImage image) noexcept
{
	N_CHECK_NULL(image);
	FingerImageHolder copy;
	N_CHECK(copy.Alloc(width, height));
	// Counting in the copy keeps pixels that were already rewritten from voting.
	const FingerImage source = copy.Get();
	N_CHECK(FingerCopyImage(width, height, source, image));
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
			{
				image[y][x] = 255;
				continue;
			}
			NInt32 sum = 0;
			for (NInt32 v = y - 1; v <= y + 1; ++v) sum += source[v][x - 1] + source[v][x] + source[v][x + 1];
			// With values of 0 and 255, five white pixels sum to 1275 and pass, four sum to 1020
			// and fail.
			image[y][x] = sum >= 1152 ? 255 : 0;
		}
	}
	return N_OK;
}

void FingerWeightedMajority3x3(NInt32 width, NInt32 height, const FingerImage image, FingerImage output) noexcept
{
	if (!image || !output) return;
	auto at = [&](NInt32 x, NInt32 y) -> NInt32
	{
		return x >= 0 && y >= 0 && x < width && y < height ? image[y][x] : 0;
	};
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			const NInt32 sides = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
			const NInt32 diagonals = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
			const NInt32 centre = 4 * image[y][x];
			const NInt32 outside = (x == 0 || x == width - 1) + (y == 0 || y == height - 1);
			// In the interior the centre weighs 4, a side 1 and a diagonal 1/4: a white centre
			// with two white diagonals gives 1147 and fails, with one white side 1275 and passes.
			// For 0 and 255 input a border pixel keeps its own value: on an edge a white centre
			// alone gives 2040 against 1919 while a black one reaches at most 1785, and at a
			// corner the figures are 4080 and 2295 against 3199.
			bool white;
			// Out-of-image neighbours read 0 above and are left out of the
			// weights: an edge pixel has two diagonals and three sides, a
			// corner one diagonal and two sides.
			if (outside == 0) white = (diagonals >> 2) + centre + sides >= 1152;
			else if (outside == 1) white = (diagonals >> 1) + 2 * (centre + sides) > 1919;
			else white = diagonals + 4 * (centre + sides) > 3199;
			output[y][x] = white ? 255 : 0;
		}
	}
}

NResult FingerShiftContourPixels(NInt32 width, NInt32 height, FingerImage image) noexcept
{
	N_CHECK_NULL(image);
	FingerImageHolder copy;
	N_CHECK(copy.Alloc(width, height));
	const FingerImage source = copy.Get();
	N_CHECK(FingerCopyImage(width, height, source, image));
	// Corners in trial order as ring indexes: the diagonal and the two
	// sides between it and the pixel.
	static const NInt32 corners[4][3] = {{7, 0, 6}, {1, 0, 2}, {3, 2, 4}, {5, 4, 6}};
	// Blackness is read from the copy, so pixels cleared earlier in the scan still count as black
	// and the scan order does not affect the result.
	auto black = [&](NInt32 x, NInt32 y) { return FingerIsBlack(width, height, source, x, y); };
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			if (source[y][x] != 0) continue;
			bool ring[8];
			NInt32 blackCount = 0;
			for (NInt32 i = 0; i < 8; ++i)
			{
				ring[i] = black(x + fingerRingX[i], y + fingerRingY[i]);
				blackCount += ring[i];
			}
			if (blackCount < 4) continue;
			for (const auto &corner : corners)
			{
				const NInt32 dx = fingerRingX[corner[0]], dy = fingerRingY[corner[0]];
				// Skips a corner whose diagonal neighbour lies on the image border.
				if ((dx < 0 && x == 1) || (dx > 0 && x == width - 2) || (dy < 0 && y == 1) || (dy > 0 && y == height - 2))
					continue;
				// The pixel must touch the diagonal by its corner alone: the diagonal black, both
				// sides between them white.
				if (!ring[corner[0]] || ring[corner[1]] || ring[corner[2]]) continue;
				// Set bits mark the white ring pixels plus the corner. The two sides are already
				// white, so in effect only the diagonal is recounted as white for the test.
				NInt32 code = 0;
				for (NInt32 i = 0; i < 8; ++i)
				{
					const bool inCorner = i == corner[0] || i == corner[1] || i == corner[2];
					if (!ring[i] || inCorner) code |= 1 << i;
				}
				if (FingerThinningDeletable(code))
				{
					image[y][x] = 255;
					// The diagonal, with the pixel gone, must stay linked.
					const NInt32 u = x + dx, v = y + dy;
					// Unlike code above, these bits mark black neighbours, with the pixel just
					// cleared left out. If the diagonal has a single other black neighbour and its
					// code is not deletable, the pixel is put back.
					NInt32 diagonalCode = 0, diagonalBlack = 0;
					for (NInt32 i = 0; i < 8; ++i)
					{
						const NInt32 nx = u + fingerRingX[i], ny = v + fingerRingY[i];
						if ((nx != x || ny != y) && black(nx, ny))
						{
							diagonalCode |= 1 << i;
							++diagonalBlack;
						}
					}
					if (!FingerThinningDeletable(diagonalCode) && diagonalBlack == 1) image[y][x] = 0;
				}
				// The first corner with the right pattern decides, whether or not the pixel was
				// cleared; later corners are not tried.
				break;
			}
		}
	}
	return N_OK;
}

}
