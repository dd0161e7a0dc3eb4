/*
 * Finds the fingers in a scanner frame as peaks of a column profile. The frame is shrunk to a
 * texture map, stretched and binarized, and integral counts then tell cheaply which grid cells are
 * mostly texture. BestProfile tries several turns and keeps the one with the longest vertical runs
 * of such cells; its profile is smoothed and searched for peaks of finger-like width and area.
 * Positions and the returned width are in reduced pixels, a quarter of the source scale.
 */
#include <NCheck.h>

#include "finger/FrameFingers.h"
#include "finger/SlapContrast.h"
#include "finger/SlapImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Biometrics
{

namespace
{

constexpr NInt32 frameScale = 4;
// Grid step in reduced pixels, so one step covers 32 source pixels.
constexpr NInt32 gridScale = 8;
// More than half of the 256 pixels in a 16 x 16 window.
constexpr NInt32 fingerCellCount = 129;

// Each reduced pixel sums, over the nine pixels of columns and rows 1 to 3
// of its 4 x 4 block, the differences to the left, upper and upper-left
// neighbours.
std::vector<NByte> ReduceToTexture(const SlapPixels &source, NInt32 width, NInt32 height)
{
	std::vector<NByte> reduced(static_cast<std::size_t>(width) * height);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			NInt32 sum = 0;
			for (NInt32 j = 1; j < frameScale; ++j)
			{
				const NByte *row = source.Row(frameScale * y + j);
				const NByte *above = source.Row(frameScale * y + j - 1);
				// Starting at 1 keeps the left and upper neighbours inside the block, so nothing
				// is read outside the image.
				for (NInt32 i = 1; i < frameScale; ++i)
				{
					const NInt32 u = frameScale * x + i;
					sum += std::abs(row[u] - row[u - 1]) + std::abs(row[u] - above[u]) + std::abs(row[u] - above[u - 1]);
				}
			}
			// The sum has 27 differences of at most 255, 6885 in all, so the result is at most 215
			// and fits a byte. 27 differences of 10 give 270 / 32 = 8.
			reduced[static_cast<std::size_t>(y) * width + x] = static_cast<NByte>(std::min(255, sum / 32));
		}
	}
	return reduced;
}

// Inclusive counts of 255 pixels above and left of each position, with a
// zero row and column in front.
class IntegralCounts
{
public:
	IntegralCounts(const std::vector<NByte> &image, NInt32 width, NInt32 height)
		: width_(width), height_(height), sums_(static_cast<std::size_t>(width + 1) * (height + 1))
	{
		for (NInt32 y = 0; y < height; ++y)
		{
			NInt32 rowSum = 0;
			for (NInt32 x = 0; x < width; ++x)
			{
				rowSum += image[static_cast<std::size_t>(y) * width + x] == 255;
				At(x + 1, y + 1) = At(x + 1, y) + rowSum;
			}
		}
	}

	// Columns x0 to x1 and rows y0 to y1, clipped to the image.
	NInt32 Count(NInt32 x0, NInt32 y0, NInt32 x1, NInt32 y1) const
	{
		x0 = std::max(x0, 0);
		y0 = std::max(y0, 0);
		x1 = std::min(x1, width_ - 1);
		y1 = std::min(y1, height_ - 1);
		// A window wholly off the image counts as empty, which turned grid points rely on.
		if (x0 > x1 || y0 > y1) return 0;
		// The part above and left of the window is subtracted twice, so it is added back once.
		return At(x1 + 1, y1 + 1) - At(x0, y1 + 1) - At(x1 + 1, y0) + At(x0, y0);
	}

private:
	NInt32 &At(NInt32 x, NInt32 y) { return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x]; }
	NInt32 At(NInt32 x, NInt32 y) const { return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x]; }

	NInt32 width_;
	NInt32 height_;
	std::vector<NInt32> sums_;
};

// The column profile of the turn whose grid columns hold the longest runs
// of finger cells.
std::vector<NInt64> BestProfile(const IntegralCounts &counts, NInt32 width, NInt32 height)
{
	const NInt32 m = (width + height) / gridScale;
	const double cx = width - width / 2, cy = height - height / 2;
	std::vector<NInt64> best(static_cast<std::size_t>(width + height)), profile(best.size());
	NInt64 bestScore = 0;
	// Turns from -45 to 45 degrees in steps of about 2.8 degrees, 33 in all.
	for (NInt32 k = -32; k <= 32; k += 2)
	{
		const double phi = k * std::numbers::pi / 128;
		const double c = std::cos(phi), s = std::sin(phi);
		NInt64 score = 0;
		std::fill(profile.begin(), profile.end(), 0);
		for (NInt32 gx = 0; gx < m; ++gx)
		{
			NInt64 column = 0, run = 0;
			for (NInt32 gy = 0; gy < m; ++gy)
			{
				const double u = gridScale * gx - width, v = gridScale * gy - height;
				const NInt32 x = static_cast<NInt32>(std::round(u * c + v * s + cx));
				const NInt32 y = static_cast<NInt32>(std::round(-u * s + v * c + cy));
				// The threshold stays the same for clipped windows: one that is half off the image
				// has at most 128 pixels inside and is never a finger cell.
				if (counts.Count(x - 8, y - 8, x + 7, y + 7) >= fingerCellCount)
					++run;
				else
				{
					// Squaring favours unbroken runs: one run of 6 cells scores 36, two runs of 3
					// only 18.
					column += run * run;
					run = 0;
				}
			}
			// Adds the run that reaches the last row, which the loop has not closed.
			profile[gx] = column + run * run;
			score += profile[gx];
		}
		// Equal scores keep the earlier turn, and a frame without finger cells returns an all-zero
		// profile. After the swap profile holds old values, which the fill at the top of the loop
		// clears.
		if (score > bestScore)
		{
			bestScore = score;
			best.swap(profile);
		}
	}
	return best;
}

} // namespace

std::vector<NInt64> FrameSmoothProfile(const std::vector<NInt64> &profile)
{
	const std::size_t n = profile.size();
	std::vector<NInt64> prefix(n), smooth(n);
	NInt64 sum = 0;
	// Running totals turn each window sum below into one subtraction. An empty profile skips both
	// loops, so n - 1 is never evaluated for it.
	for (std::size_t i = 0; i < n; ++i) prefix[i] = sum += profile[i];
	for (std::size_t i = 0; i < n; ++i)
		smooth[i] = prefix[std::min(i + 2, n - 1)] - (i > 2 ? prefix[i - 2] : 0);
	return smooth;
}

std::vector<FrameMountain> FrameProfileMountains(const std::vector<NInt64> &profile, NInt32 maxMountains,
	NInt32 width, NInt32 height)
{
	const NInt32 n = static_cast<NInt32>(profile.size());
	std::vector<NInt32> tops;
	if (n >= 2)
	{
		NInt64 d = profile[0], e = profile[1] - profile[0];
		for (NInt32 i = 2; i < n; ++i)
		{
			const NInt64 difference = profile[i] - profile[i - 1];
			// A change of direction counts only if the value has moved by more than a quarter of
			// the larger one since the last accepted turn. From 100, a turn at 80 is ignored (80 >
			// 100 fails) and one at 70 is accepted (120 > 100).
			if ((difference >= 0) != (e >= 0) && 4 * std::abs(d - profile[i]) > std::max(d, profile[i]))
			{
				if (difference <= 0) tops.push_back(i);
				d = profile[i];
			}
			e = difference;
		}
	}
	// The highest tops, at most maxMountains of them, in index order.
	std::vector<NInt32> taken;
	// The limit applies before the shape checks below, so a top rejected there is not replaced by
	// a lower one.
	while (static_cast<NInt32>(taken.size()) < maxMountains)
	{
		auto highest = tops.end();
		for (auto it = tops.begin(); it != tops.end(); ++it)
		{
			if (profile[*it] > 0 && (highest == tops.end() || profile[*it] > profile[*highest])) highest = it;
		}
		if (highest == tops.end()) break;
		taken.push_back(*highest);
		tops.erase(highest);
	}
	// Left to right order is needed below, where each mountain must start after the right foot of
	// the one before.
	std::sort(taken.begin(), taken.end());

	std::vector<FrameMountain> mountains;
	NInt32 lastRightFoot = -1;
	for (const NInt32 t : taken)
	{
		// If the previous mountain already covers t, the left foot stays at t and the check below
		// rejects this top.
		const NInt32 leftLimit = std::max({t - 12, lastRightFoot + 1, 0});
		const NInt32 rightLimit = std::min(t + 12, n);
		NInt32 leftFoot = t, rightFoot = t;
		for (NInt32 i = t - 1; i >= leftLimit; --i)
		{
			if (profile[i] < profile[leftFoot]) leftFoot = i;
		}
		for (NInt32 i = t + 1; i < rightLimit; ++i)
		{
			if (profile[i] < profile[rightFoot]) rightFoot = i;
		}
		NInt64 area = 0;
		for (NInt32 i = leftFoot; i <= rightFoot; ++i) area += profile[i];
		const NInt32 span = rightFoot - leftFoot;
		// Drops peaks that are too narrow, too wide, too low or too small, and those that do not
		// fall on both sides. A rejected top leaves lastRightFoot alone, so it takes no room from
		// the next one.
		if (span < 5 || span > 20 || profile[t] < 50 || profile[leftFoot] >= profile[t] ||
			profile[rightFoot] >= profile[t] || area < 200)
			continue;
		mountains.push_back({std::clamp(gridScale * t - height / 2, 0, width), leftFoot, rightFoot,
			static_cast<NInt32>(std::min<NInt64>(area, 0x7FFFFFFF))});
		lastRightFoot = rightFoot;
	}
	return mountains;
}

NResult FrameFindMountains(HNImage hImage, NInt32 normalizationThresholdHigh, NInt32 maxMountains,
	std::vector<FrameMountain> &mountains, NInt32 *pWidth)
{
	SlapPixels source;
	N_CHECK(source.Open(hImage));
	if (source.Width() < 64 || source.Height() < 64) return NSetError(N_E_ARGUMENT, "Image is too small");
	const NInt32 width = source.Width() / frameScale, height = source.Height() / frameScale;
	std::vector<NByte> reduced = ReduceToTexture(source, width, height);
	const std::size_t n = reduced.size();

	SlapHistogram histogram;
	SlapHistogramOf(reduced.data(), n, histogram);
	NInt32 lo, hi;
	// For 10000 reduced pixels and a threshold of 20 the two counts are 1000 and 8000. The
	// threshold must lie within 0 to 100, or the subtraction turns negative before the unsigned
	// cast.
	SlapStretchLevels(histogram, static_cast<NUInt64>(n) * 10 / 100,
		static_cast<NUInt64>(100 - normalizationThresholdHigh) * n / 100, &lo, &hi);
	// A nearly flat frame is blanked, since stretching so small a range would blow noise up into
	// texture.
	if (hi - lo < 16)
		std::fill(reduced.begin(), reduced.end(), 0);
	else
		SlapStretch(reduced.data(), n, lo, hi);
	// The stretch has changed the pixels, so the threshold needs a fresh histogram.
	SlapHistogramOf(reduced.data(), n, histogram);
	SlapBinarize(reduced.data(), reduced.data(), n, SlapOtsuThreshold(histogram));

	const IntegralCounts counts(reduced, width, height);
	mountains = FrameProfileMountains(FrameSmoothProfile(BestProfile(counts, width, height)), maxMountains, width,
		height);
	*pWidth = width;
	return N_OK;
}

}
