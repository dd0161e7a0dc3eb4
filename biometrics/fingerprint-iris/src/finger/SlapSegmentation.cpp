/*
 * Takes an image handle through pixel access, reduction and binarising to one rectangle per
 * finger. A single finger is boxed directly; for more, each slant is scored and the winner's
 * centres and borders cut one strip per finger. The strip functions then hand their results on
 * through the segment itself, so the extent must be found before the rectangle and the size flag.
 * Geometry stays in reduced pixels until the last loop scales it back.
 */
#include <NCheck.h>

#include "finger/SlapContrast.h"
#include "finger/SlapImage.h"
#include "finger/SlapSegment.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Finds the fingers of a slap on an 8 times smaller binary image: dark
// pixels are projected along slanted lines, the slant whose projection
// separates the fingers best gives their tilt, the valleys between the
// peaks give the borders, and each finger's strip is searched for its
// extent.

namespace Biometrics
{

namespace
{

constexpr NInt32 slapScale = 8;

NInt32 Round(double value)
{
	return static_cast<NInt32>(std::round(value));
}

// Each reduced pixel is the darkest of its 8 x 8 block.
SlapReduced ReduceByMinimum(const SlapPixels &source)
{
	SlapReduced reduced;
	// The division drops an incomplete last block: a width of 645 gives 80 columns, and source
	// columns 640 to 644 are not read.
	reduced.width = source.Width() / slapScale;
	reduced.height = source.Height() / slapScale;
	reduced.pixels.assign(static_cast<std::size_t>(reduced.width) * reduced.height, 255);
	for (NInt32 y = 0; y < reduced.height * slapScale; ++y)
	{
		const NByte *row = source.Row(y);
		NByte *out = &reduced.pixels[static_cast<std::size_t>(y / slapScale) * reduced.width];
		for (NInt32 x = 0; x < reduced.width * slapScale; ++x)
		{
			NByte &pixel = out[x / slapScale];
			pixel = std::min(pixel, row[x]);
		}
	}
	return reduced;
}

// Stretch, binarise, keep background pixels that have at least four
// background neighbours, and blank dark columns at the sides.
void Binarize(SlapReduced &reduced)
{
	const NInt32 w = reduced.width, h = reduced.height;
	const std::size_t n = reduced.pixels.size();
	SlapHistogram histogram;
	SlapHistogramOf(reduced.pixels.data(), n, histogram);
	NInt32 lo, hi;
	SlapStretchLevels(histogram, static_cast<NUInt64>(n) * 5 / 100, static_cast<NUInt64>(n) * 95 / 100, &lo, &hi);
	// An image of one value, say 200, gives lo 200 and hi 199; stretching would then divide by a
	// negative range, so it is left as it is.
	if (lo < hi) SlapStretch(reduced.pixels.data(), n, lo, hi);
	SlapHistogramOf(reduced.pixels.data(), n, histogram);
	// Values at or above the threshold become background, so a threshold of 0 would leave no
	// finger pixels. Otsu does return 0 for an image of only 0 and 255, where the first of equal
	// splits wins.
	const NInt32 threshold = std::max(SlapOtsuThreshold(histogram), 1);
	std::vector<NByte> binary(n);
	SlapBinarize(reduced.pixels.data(), binary.data(), n, threshold);

	// The outermost rows and columns lack a full neighbourhood; the loop skips them and they stay
	// finger pixels.
	std::fill(reduced.pixels.begin(), reduced.pixels.end(), 0);
	for (NInt32 y = 1; y + 1 < h; ++y)
	{
		for (NInt32 x = 1; x + 1 < w; ++x)
		{
			const auto at = [&](NInt32 u, NInt32 v) { return static_cast<NInt32>(binary[static_cast<std::size_t>(v) * w + u]); };
			const NInt32 neighbours = at(x - 1, y - 1) + at(x, y - 1) + at(x + 1, y - 1) + at(x - 1, y) + at(x + 1, y) +
				at(x - 1, y + 1) + at(x, y + 1) + at(x + 1, y + 1);
			// Background is 255, so three such neighbours sum to 765 and four to 1020, the first
			// sum above 1019.
			reduced.pixels[static_cast<std::size_t>(y) * w + x] = at(x, y) == 255 && neighbours > 1019 ? 255 : 0;
		}
	}

	const auto blankIfDark = [&](NInt32 x) {
		NInt32 background = 0;
		for (NInt32 y = 0; y < h; ++y) background += reduced.At(x, y) != 0;
		// Five background pixels are enough to end the walk from that side, so dark columns
		// further in, which may be fingers, are not blanked.
		if (background >= 5) return false;
		for (NInt32 y = 0; y < h; ++y) reduced.pixels[static_cast<std::size_t>(y) * w + x] = 255;
		return true;
	};
	for (NInt32 x = 0; x < w / 6 && blankIfDark(x); ++x) {}
	for (NInt32 x = w - 1; x > w - w / 6 && blankIfDark(x); --x) {}
}

struct LinePoint
{
	NInt32 x;
	NInt32 y;
};

// The line from (0, 0) to (shift, h - 1), both ends included, from the top.
std::vector<LinePoint> Rasterize(NInt32 shift, NInt32 h)
{
	std::vector<LinePoint> points;
	const NInt32 dx = std::abs(shift), dy = h - 1, sx = shift < 0 ? -1 : 1;
	// Integer line stepping: error decides whether x, y or both advance. Shift 2 with h 5 gives
	// (0,0), (0,1), (1,2), (1,3), (2,4). A shift larger than h - 1 puts several points on one row.
	NInt32 x = 0, y = 0, error = dx - dy;
	for (;;)
	{
		points.push_back({x, y});
		if (x == shift && y == dy) break;
		const NInt32 twice = 2 * error;
		if (twice > -dy)
		{
			error -= dy;
			x += sx;
		}
		if (twice < dx)
		{
			error += dx;
			++y;
		}
	}
	return points;
}

// Per row, the prefix counts of finger (0) and background pixels.
struct RowCounts
{
	NInt32 width;
	// Must stay declared before background, whose initialiser takes its size from this vector.
	std::vector<NInt32> finger;
	std::vector<NInt32> background;

	// Each row has width + 1 entries and its entry 0 stays 0, so Count needs no special case at
	// column 0. For pixels 0, 0, 255, 0 the finger entries are 0, 1, 2, 2, 3, and columns 1 to 3
	// hold 3 - 1 = 2.
	explicit RowCounts(const SlapReduced &reduced)
		: width(reduced.width), finger(static_cast<std::size_t>(reduced.width + 1) * reduced.height),
		  background(finger.size())
	{
		for (NInt32 y = 0; y < reduced.height; ++y)
		{
			for (NInt32 x = 0; x < width; ++x)
			{
				const bool isFinger = reduced.At(x, y) == 0;
				finger[Index(x + 1, y)] = finger[Index(x, y)] + isFinger;
				background[Index(x + 1, y)] = background[Index(x, y)] + !isFinger;
			}
		}
	}
	std::size_t Index(NInt32 x, NInt32 y) const { return static_cast<std::size_t>(y) * (width + 1) + x; }
	// Columns x0 to x1 of row y, clipped to the image.
	NInt32 Count(const std::vector<NInt32> &counts, NInt32 y, NInt32 x0, NInt32 x1) const
	{
		x0 = std::max(x0, 0);
		x1 = std::min(x1, width - 1);
		return x0 > x1 ? 0 : counts[Index(x1 + 1, y)] - counts[Index(x0, y)];
	}
};

// Sums one kind of pixel in a band of 2c + 1 columns along each parallel line. Index i is the line
// whose top lies at column i - max(shift, 0), so w + |shift| indexes reach each line that touches
// the image. With w 80 and shift 10, index 0 runs from column -10 to 0 and index 89 starts at
// column 79.
std::vector<NInt64> Project(const RowCounts &counts, const std::vector<NInt32> &which, NInt32 c,
	const std::vector<LinePoint> &line, NInt32 shift, NInt32 length)
{
	std::vector<NInt64> projection(static_cast<std::size_t>(length));
	for (NInt32 i = 0; i < length; ++i)
	{
		const NInt32 n = i - std::max(shift, 0);
		NInt64 sum = 0;
		for (const LinePoint &point : line) sum += counts.Count(which, point.y, n + point.x - c, n + point.x + c);
		projection[i] = sum;
	}
	return projection;
}

// The index of the largest value among first, first + step, ... up to last
// (inclusive, indexes outside the projection skipped); the first of equals
// wins; -1 when none is examined.
NInt32 ArgMax(const std::vector<NInt64> &values, NInt32 first, NInt32 last, NInt32 step)
{
	NInt32 best = -1;
	const NInt32 size = static_cast<NInt32>(values.size());
	for (NInt32 i = first; step > 0 ? i <= last : i >= last; i += step)
	{
		if (i < 0 || i >= size) continue;
		if (best < 0 || values[i] > values[best]) best = i;
	}
	return best;
}

// Centres and borders are projection indexes, not image columns; borders has one entry more, and
// entries k and k + 1 enclose centre k.
struct SlantChoice
{
	// Without finger pixels each peak is index 0 with value 0 and each gap costs 1, so two fingers
	// score -1, which does not beat this start.
	NInt64 score = -1;
	NInt32 shift = 0;
	std::vector<NInt32> centres;
	std::vector<NInt32> borders;
};

// Scores one slant as the finger pixels under its peaks plus the background pixels in the valleys
// between them, and replaces best if it wins.
void TryShift(const RowCounts &counts, NInt32 w, NInt32 h, NInt32 fingerCount, NInt32 shift, SlantChoice &best)
{
	const std::vector<LinePoint> line = Rasterize(shift, h);
	const NInt32 length = w + std::abs(shift);
	std::vector<NInt64> F = Project(counts, counts.finger, 10, line, shift, length);
	const std::vector<NInt64> G = Project(counts, counts.background, 4, line, shift, length);

	NInt64 score = 0;
	std::vector<NInt32> p;
	for (NInt32 k = 0; k < fingerCount; ++k)
	{
		const NInt32 peak = ArgMax(F, 0, length - 1, 1);
		p.push_back(peak);
		score += F[peak];
		// Clears the found finger from F so that the next round finds another. If nothing is left,
		// ArgMax returns index 0 again, which is why peaks can coincide.
		for (NInt32 i = std::max(peak - 26, 0); i <= std::min(peak + 25, length - 1); ++i) F[i] = 0;
	}
	std::sort(p.begin(), p.end());
	const NInt32 a = fingerCount;
	std::vector<NInt32> g(a + 1);
	for (NInt32 k = 0; k + 1 < a; ++k)
	{
		// The valley must keep clear of both peaks. Peaks less than 13 apart leave no room; the
		// border then falls on the left peak and costs a point.
		const NInt32 border = p[k] + 6 <= p[k + 1] - 7 ? ArgMax(G, p[k] + 6, p[k + 1] - 7, 1) : -1;
		g[k + 1] = border < 0 ? p[k] : border;
		score += border < 0 ? -1 : G[border];
	}
	// Mirrors the first inner border about the first centre: centre 40 and border 60 give 20. The
	// search then runs outward from 20 to 14, and the mirrored place serves when it lies beyond
	// that range.
	NInt32 m = 2 * p[0] - g[1];
	if (m >= p[0] - 26)
	{
		const NInt32 outer = ArgMax(G, m, p[0] - 26, -1);
		g[0] = outer < 0 ? m : outer;
	}
	else
		g[0] = m;
	g[0] = std::max(g[0], 0);
	m = 2 * p[a - 1] - g[a - 1];
	// The same on the right: centre 200 and border 170 give m = 230, and indexes 226 to 234 are
	// searched. A closer inner border leaves the range empty and m itself is used.
	const NInt32 outer = ArgMax(G, p[a - 1] + 26, m + 4, 1);
	g[a] = std::clamp(outer < 0 ? m : outer, 0, length - 1);
	// The strict test keeps the earlier shift on a tie, which is the smaller one since the caller
	// counts upward.
	if (score > best.score)
	{
		best.score = score;
		best.shift = shift;
		best.centres = std::move(p);
		best.borders = std::move(g);
	}
}

struct BorderLine
{
	NFSegmentPoint top;
	NFSegmentPoint bottom;
};

// Turns a projection index back into image points: the first and last points of its line that lie
// inside the image. A slanted border may enter or leave through a side, so the ends of two borders
// can lie on different rows.
BorderLine BorderOf(NInt32 index, NInt32 shift, NInt32 w, const std::vector<LinePoint> &line)
{
	const NInt32 n = index - std::max(shift, 0);
	BorderLine border{{0, 0}, {0, 0}};
	bool found = false;
	for (const LinePoint &point : line)
	{
		const NInt32 x = point.x + n;
		if (x < 0 || x >= w) continue;
		if (!found) border.top = {x, point.y};
		border.bottom = {x, point.y};
		found = true;
	}
	return border;
}

// Builds a rectangle from two parallel borders whose ends may be cut at different heights. Each
// corner slides outward along its own border until the two top corners, and likewise the two
// bottom ones, are level along the finger's axis. For a positive angle the top left moves by D1 *
// c and the top right by D2 * s. The insets dl and dr are horizontal.
SlapSegment StripBetween(const BorderLine &L, const BorderLine &R, NInt32 dl, NInt32 dr, double angle)
{
	SlapSegment strip{};
	strip.angle = angle;
	const double c = std::cos(std::abs(angle)), s = std::sin(std::abs(angle));
	if (angle == 0)
	{
		strip.topLeft = {L.top.X + dl, L.top.Y};
		strip.topRight = {R.top.X + dr, R.top.Y};
		strip.bottomLeft = {L.bottom.X + dl, L.bottom.Y};
		strip.bottomRight = {R.bottom.X + dr, R.bottom.Y};
		strip.width = strip.topRight.X - strip.topLeft.X;
		strip.height = strip.bottomLeft.Y - strip.topLeft.Y;
		strip.centre = {strip.topLeft.X + strip.width / 2, strip.topLeft.Y + strip.height / 2};
		return strip;
	}
	const double D2 = R.top.X - L.top.X, D3 = R.bottom.X - L.bottom.X;
	if (angle > 0)
	{
		const double D1 = L.top.Y - R.top.Y, D4 = L.bottom.Y - R.bottom.Y;
		strip.topLeft = {L.top.X + dl - Round(D1 * c * s), L.top.Y - Round(D1 * c * c)};
		strip.topRight = {R.top.X + dr - Round(D2 * s * s), R.top.Y - Round(D2 * s * c)};
		strip.bottomLeft = {L.bottom.X + dl + Round(D3 * s * s), L.bottom.Y + Round(D3 * s * c)};
		strip.bottomRight = {R.bottom.X + dr + Round(D4 * c * s), R.bottom.Y + Round(D4 * c * c)};
	}
	else
	{
		const double E1 = R.top.Y - L.top.Y, E2 = R.bottom.Y - L.bottom.Y;
		strip.topLeft = {L.top.X + dl + Round(D2 * s * s), L.top.Y - Round(D2 * s * c)};
		strip.topRight = {R.top.X + dr + Round(E1 * c * s), R.top.Y - Round(E1 * c * c)};
		strip.bottomLeft = {L.bottom.X + dl - Round(E2 * c * s), L.bottom.Y + Round(E2 * c * c)};
		strip.bottomRight = {R.bottom.X + dr - Round(D3 * s * s), R.bottom.Y + Round(D3 * s * c)};
	}
	const double a = std::hypot(strip.topRight.X - strip.topLeft.X, strip.topRight.Y - strip.topLeft.Y);
	const double b = std::hypot(strip.bottomLeft.X - strip.topLeft.X, strip.bottomLeft.Y - strip.topLeft.Y);
	strip.width = Round(a);
	strip.height = Round(b);
	// The centre lies half a diagonal from a top corner, at t from the axis: sides of 30 and 40
	// give u = 25. Adding the tilt turns that offset into image directions, measured from the top
	// left or, for a negative angle, from the top right.
	const double t = std::atan2(a / 2, b / 2), u = std::hypot(a / 2, b / 2);
	const NInt32 dx = Round(u * std::sin(t + std::abs(angle))), dy = Round(u * std::cos(t + std::abs(angle)));
	strip.centre = angle > 0 ? NFSegmentPoint{strip.topLeft.X + dx, strip.topLeft.Y + dy}
							 : NFSegmentPoint{strip.topRight.X - dx, strip.topRight.Y + dy};
	return strip;
}

// The bounds top, bottom, left and right are not scaled; they remain reduced pixels within the
// strip.
void ScaleBack(SlapSegment &segment)
{
	for (NFSegmentPoint *point : {&segment.topLeft, &segment.topRight, &segment.bottomLeft, &segment.bottomRight,
			 &segment.centre})
	{
		point->X *= slapScale;
		point->Y *= slapScale;
	}
	segment.width *= slapScale;
	segment.height *= slapScale;
}

// One finger: its box in the whole reduced image, upright.
SlapSegment SingleFinger(const SlapReduced &reduced)
{
	SlapSegment segment{};
	const NInt32 w = reduced.width, h = reduced.height;
	segment.topLeft = {0, 0};
	segment.topRight = {w - 1, 0};
	segment.bottomLeft = {0, h - 1};
	segment.bottomRight = {w - 1, h - 1};
	segment.centre = {w / 2, h / 2};
	segment.width = w;
	segment.height = h;
	// The strip is cut from centre, width, height and angle, so these must first describe the
	// whole image. As the angle is 0, the bounds found can be used below as image coordinates.
	StripFindExtent(reduced, segment, 1);
	StripSizeFlag(segment);
	segment.width = segment.right - segment.left;
	segment.height = segment.bottom - segment.top;
	segment.centre = {segment.left + segment.width / 2, segment.top + segment.height / 2};
	segment.topLeft = {segment.left, segment.top};
	segment.topRight = {segment.right, segment.top};
	segment.bottomLeft = {segment.left, segment.bottom};
	segment.bottomRight = {segment.right, segment.bottom};
	return segment;
}

} // namespace

NResult SlapSegmentFingers(HNImage hImage, NInt32 fingerCount, NInt32 minShift, NInt32 maxShift,
	std::vector<SlapSegment> &segments)
{
	segments.clear();
	if (fingerCount < 1 || fingerCount > 5)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "fingerCount is out of range", "fingerCount");
	SlapPixels source;
	N_CHECK(source.Open(hImage));
	if (source.Width() < 64 || source.Height() < 64)
		return NSetError(N_E_ARGUMENT, "Input image too small", "hSrcImage");
	SlapReduced reduced = ReduceByMinimum(source);
	Binarize(reduced);
	const NInt32 w = reduced.width, h = reduced.height;

	if (fingerCount == 1)
		segments.push_back(SingleFinger(reduced));
	else
	{
		const RowCounts counts(reduced);
		SlantChoice best;
		// A shift is the drift in reduced columns from the top row to the bottom one; -10 to 10
		// tries five slants. An empty range tries none and also ends with no segments.
		for (NInt32 shift = minShift; shift <= maxShift; shift += 5) TryShift(counts, w, h, fingerCount, shift, best);
		// No shift beats the start: there are no finger pixels at all.
		if (best.centres.empty()) return N_OK;
		// Shift 5 with h 80 is 5 / 79, about 3.6 degrees. Shift 0 gives exactly 0, which the tests
		// for an upright strip rely on.
		const double angle = std::atan2(best.shift, h - 1);
		const std::vector<LinePoint> line = Rasterize(best.shift, h);
		std::vector<BorderLine> borders;
		for (const NInt32 g : best.borders) borders.push_back(BorderOf(g, best.shift, w, line));
		for (NInt32 k = 0; k < fingerCount; ++k)
		{
			// Limits the strip to 24 columns on either side of the centre: centre 100 with borders
			// 60 and 115 gives dl 16 and dr 0, so columns 76 to 115.
			const NInt32 dl = std::max(0, best.centres[k] - best.borders[k] - 24);
			const NInt32 dr = std::min(0, best.centres[k] - best.borders[k + 1] + 24);
			SlapSegment segment = StripBetween(borders[k], borders[k + 1], dl, dr, angle);
			StripFindExtent(reduced, segment, fingerCount);
			StripToRectangle(segment);
			StripSizeFlag(segment);
			segments.push_back(segment);
		}
	}
	for (SlapSegment &segment : segments) ScaleBack(segment);
	return N_OK;
}

}
