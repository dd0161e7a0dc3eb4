/*
 * Cleans a grayscale fingerprint image and stretches its local contrast with small-window
 * statistics. The box means and the local normalisation share one path: FingerWindowSums yields a
 * row of window sums, and WindowDivision turns each sum into a mean that a callback stores. The
 * noise filter runs the 3 x 3 mean first, then the deviation, which needs that mean, and then
 * combines both pixel by pixel. Results are truncated to whole grey levels in a byte.
 */
#include "fingerprint/Enhance.h"
#include "fingerprint/ExactDivider.h"
#include "fingerprint/WindowSums.h"


namespace Biometrics
{

// The table is a function-local static, so the first call fills it, once even with several
// threads, and later calls only hand out the pointer.
const NByte *FingerSquareRoots() noexcept
{
	// Every pixel of the normalisation and every orientation window asks:
	// one table of all 65,536 roots.
	struct Roots
	{
		NByte values[65536];
		Roots() noexcept
		{
			NInt32 root = 0;
			// Roots never fall as v rises, so root carries over and the inner loop advances 255
			// times in all. At v = 65535 the test 256 * 256 = 65536 fails, so the last entry is
			// 255 and every root fits a byte.
			for (NInt32 v = 0; v < 65536; ++v)
			{
				while ((root + 1) * (root + 1) <= v) ++root;
				values[v] = static_cast<NByte>(root);
			}
		}
	};
	static const Roots roots;
	return roots.values;
}

NInt32 FingerISqrt(NInt64 m) noexcept
{
	if (m < 0) return 0;
	if (m > 65535) return 255;
	return FingerSquareRoots()[m];
}

namespace
{

// Windows up to 2901 pixels across sum 255s within 32 bits.
constexpr NInt32 narrowWindow = 1450;

// Divides the window sums of one row by their windows' pixel counts and
// hands each quotient to store(x, q): the whole windows' count through a
// divider kept while the row count stays, the clipped ones at the sides
// plainly.
class WindowDivision
{
public:
	explicit WindowDivision(NInt32 w) noexcept : w_(w) {}
	template <typename TSum, typename TStore>
	void Row(const TSum *sums, NInt32 rows, NInt32 width, TStore store) noexcept
	{
		// Stays an empty range when no window is whole; the last loop then starts at 0 and divides
		// the full row plainly.
		NInt32 first = 0, last = -1; // the columns of whole windows
		// With width 10 and w_ 2, columns 2 to 7 have whole windows and divide by rows * 5, while
		// columns 0, 1, 8 and 9 use their clipped counts. Windows above narrowWindow stay plain
		// because the divider takes 32-bit numerators only.
		if (w_ >= 0 && w_ <= narrowWindow && 2 * w_ < width)
		{
			first = w_;
			last = width - 1 - w_;
			if (rows != rows_)
			{
				rows_ = rows;
				divider_ = FingerDivider(static_cast<NUInt32>(rows * (2 * w_ + 1)));
			}
		}
		auto plain = [&](NInt32 x) { store(x, sums[x] / (static_cast<NInt64>(rows) * ClippedSpan(x, w_, width))); };
		for (NInt32 x = 0; x < first; ++x) plain(x);
		// A copy the stores cannot reach: bytes stored may alias anything.
		const FingerDivider divider = divider_;
		for (NInt32 x = first; x <= last; ++x) store(x, static_cast<NInt64>(divider(static_cast<NUInt32>(sums[x]))));
		for (NInt32 x = last < first ? first : last + 1; x < width; ++x) plain(x);
	}

private:
	NInt32 w_;
	// Matches no real row count, so the first row builds the divider.
	NInt32 rows_ = 0;
	FingerDivider divider_;
};

// The clipped window mean of source into destination (which may be the
// source).
template <typename TSum>
NResult ClippedMeanOf(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination, NInt32 w) noexcept
{
	WindowDivision divide(w);
	return FingerWindowSums<TSum>(width, height, w,
		[&](NInt32 r, TSum *row) { FingerWidenRow(source[r], row, width); },
		[&](NInt32 y, const TSum *sums, NInt32 rows)
		{
			NByte *out = destination[y];
			divide.Row(sums, rows, width, [out](NInt32 x, NInt64 mean) { out[x] = static_cast<NByte>(mean); });
		});
}

NResult ClippedMean(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination, NInt32 w) noexcept
{
	N_CHECK_NULL(source);
	N_CHECK_NULL(destination);
	if (w <= narrowWindow) return ClippedMeanOf<NInt32>(width, height, source, destination, w);
	return ClippedMeanOf<NInt64>(width, height, source, destination, w);
}

}

NResult FingerMean3x3(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination) noexcept
{
	return ClippedMean(width, height, source, destination, 1);
}

NResult FingerMean3x3InPlace(NInt32 width, NInt32 height, FingerImage image) noexcept
{
	return ClippedMean(width, height, image, image, 1);
}

NResult FingerBoxMean(NInt32 width, NInt32 height, FingerImage image, NInt32 w) noexcept
{
	return ClippedMean(width, height, image, image, w);
}

// Inside, the centre weighs 72, each side 7 and each diagonal 5, together 120. With at least two
// rows and columns, a border pixel counts the centre 4 times and each neighbour in the image once:
// 4 + 5 = 9 on a side, 4 + 3 = 7 in a corner.
NResult FingerSmooth3x3Weighted(NInt32 width, NInt32 height, const FingerImage source, FingerImage destination) noexcept
{
	N_CHECK_NULL(source);
	N_CHECK_NULL(destination);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			const bool interior = x > 0 && y > 0 && x < width - 1 && y < height - 1;
			if (interior)
			{
				const NInt32 diagonal = source[y - 1][x - 1] + source[y - 1][x + 1] + source[y + 1][x - 1] + source[y + 1][x + 1];
				const NInt32 side = source[y - 1][x] + source[y + 1][x] + source[y][x - 1] + source[y][x + 1];
				destination[y][x] = static_cast<NByte>((5 * diagonal + 7 * side + 72 * source[y][x]) / 120);
				continue;
			}
			NInt32 sum = 4 * source[y][x];
			for (NInt32 dy = -1; dy <= 1; ++dy)
			{
				for (NInt32 dx = -1; dx <= 1; ++dx)
				{
					const NInt32 u = x + dx, v = y + dy;
					if ((dx || dy) && u >= 0 && v >= 0 && u < width && v < height) sum += source[v][u];
				}
			}
			const bool corner = (x == 0 || x == width - 1) && (y == 0 || y == height - 1);
			destination[y][x] = static_cast<NByte>(sum / (corner ? 7 : 9));
		}
	}
	return N_OK;
}

NResult FingerDeviation3x3(NInt32 width, NInt32 height, const FingerImage source, const FingerImage mean,
	FingerImage destination) noexcept
{
	N_CHECK_NULL(source);
	N_CHECK_NULL(mean);
	N_CHECK_NULL(destination);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
			{
				destination[y][x] = 0;
				continue;
			}
			NInt32 squares = 0;
			for (NInt32 v = y - 1; v <= y + 1; ++v)
			{
				for (NInt32 u = x - 1; u <= x + 1; ++u) squares += source[v][u] * source[v][u];
			}
			// Mean of the squares minus square of the mean: eight pixels of 0 and one of 90 give
			// 8100 / 9 - 10 * 10 = 800, whose root is 28. The result can fall below 0 only when
			// mean is not the source's own truncated mean.
			const NInt32 m = squares / 9 - mean[y][x] * mean[y][x];
			destination[y][x] = static_cast<NByte>(m < 0 ? 0 : FingerISqrt(m));
		}
	}
	return N_OK;
}

NResult FingerWienerFilter(NInt32 width, NInt32 height, const FingerImage source, FingerImage meanScratch,
	FingerImage deviationScratch, FingerImage destination) noexcept
{
	N_CHECK_NULL(source);
	N_CHECK_NULL(meanScratch);
	N_CHECK_NULL(deviationScratch);
	N_CHECK_NULL(destination);
	if (width < 2 || height < 2)
	{
		N_CHECK(FingerCopyImage(width, height, destination, source));
		return 0;
	}
	// Both statistics are complete before destination is written, and the last loop reads only the
	// source pixel it replaces; that is what lets destination be the source.
	N_CHECK(FingerMean3x3(width, height, source, meanScratch));
	N_CHECK(FingerDeviation3x3(width, height, source, meanScratch, deviationScratch));
	NInt64 total = 0;
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x) total += deviationScratch[y][x];
	}
	// Border deviations are 0 and left out of the sum. Both sides are at least 2 here, so the
	// divisor is never 0.
	const NInt32 noise = static_cast<NInt32>(total / (static_cast<NInt64>(height - 1) * (width - 1)));
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			const NInt32 a = deviationScratch[y][x] > noise ? deviationScratch[y][x] : noise;
			const NInt32 mean = meanScratch[y][x];
			// The gain is (a - noise) / a: with mean 100, pixel 200, deviation 40 and noise 10 the
			// result is 100 + 100 * 30 / 40 = 175. Where the deviation does not exceed the noise,
			// as on the border, the pixel becomes its mean. When a is 0 the numerator is 0 too,
			// and the 1 only avoids dividing by zero.
			NInt32 value = mean + (source[y][x] - mean) * (a - noise) / (a == 0 ? 1 : a);
			destination[y][x] = static_cast<NByte>(value < 0 ? 0 : value > 255 ? 255 : value);
		}
	}
	return noise;
}

namespace
{

template <typename TSum>
void AbsoluteDifferences(const NByte *__restrict a, const NByte *__restrict b, TSum *__restrict out, NInt32 width) noexcept
{
	for (NInt32 x = 0; x < width; ++x) out[x] = a[x] > b[x] ? a[x] - b[x] : b[x] - a[x];
}

template <typename TSum>
NResult NormalizeLocalRangeOf(NInt32 width, NInt32 height, const FingerImage input, FingerImage smoothed,
	NInt32 w) noexcept
{
	WindowDivision divide(w);
	// Results replace smoothed[y] while windows of later rows still cover row y, so correctness
	// relies on a row being loaded before it is stored and not being loaded again afterwards.
	return FingerWindowSums<TSum>(width, height, w,
		[&](NInt32 r, TSum *row) { AbsoluteDifferences(smoothed[r], input[r], row, width); },
		[&](NInt32 y, const TSum *sums, NInt32 rows)
		{
			// The rows once: the stores of bytes may alias the row tables.
			NByte *const normalized = smoothed[y];
			const NByte *const in = input[y];
			divide.Row(sums, rows, width, [normalized, in](NInt32 x, NInt64 mean)
			{
				const NInt32 g = static_cast<NInt32>(mean);
				const NInt32 s = normalized[x];
				const NInt32 low = s - g < 0 ? 0 : s - g;
				const NInt32 high = s + g > 255 ? 255 : s + g;
				const NInt32 v = in[x];
				NInt32 out;
				// The bounds meet only when the mean difference g is 0, and the pixel then passes
				// unchanged instead of dividing by 0. With s = 100, g = 20 and v = 90 the bounds
				// are 80 and 120, and the output is 10 * 255 / 40 = 63.
				if (low == high) out = v;
				else if (v <= low) out = 0;
				else if (v >= high) out = 255;
				else out = (v - low) * 255 / (high - low);
				normalized[x] = static_cast<NByte>(out);
			});
		});
}

}

NResult FingerNormalizeLocalRange(NInt32 width, NInt32 height, const FingerImage input, FingerImage smoothed,
	NInt32 w) noexcept
{
	N_CHECK_NULL(input);
	N_CHECK_NULL(smoothed);
	// Differences of bytes sum within 32 bits as the bytes themselves do.
	if (w <= narrowWindow) return NormalizeLocalRangeOf<NInt32>(width, height, input, smoothed, w);
	return NormalizeLocalRangeOf<NInt64>(width, height, input, smoothed, w);
}

}
