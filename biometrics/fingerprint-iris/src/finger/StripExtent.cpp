/*
 * Copies a finger's tilted rectangle into an upright strip and measures the finger there. Each
 * search depends on the one before: the tip row and its column steer the search for the bottom,
 * and both rows limit the search for the sides. The bounds are strip coordinates; StripToRectangle
 * turns them into image corners and StripSizeFlag judges them, so both need StripFindExtent to
 * have run.
 */
#include "finger/SlapSegment.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Where a finger lies inside its strip of the reduced slap: the fingertip
// row from three column bands, the lower end of the first finger segment,
// the side edges; then its rectangle and whether that has a usable size.

namespace Biometrics
{

namespace
{

constexpr NByte fingerPixel = 0;
// Marks strip pixels that fall beyond the image. IsNotFinger counts them but IsBackground does
// not, so they can end a finger without passing for real background.
constexpr NByte outsidePixel = 128;
constexpr NByte backgroundPixel = 255;

NInt32 Round(double value)
{
	return static_cast<NInt32>(std::round(value));
}

class Strip
{
public:
	Strip(NInt32 width, NInt32 height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height)
	{
	}
	NInt32 Width() const { return width_; }
	NInt32 Height() const { return height_; }
	NByte &At(NInt32 x, NInt32 y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
	NByte At(NInt32 x, NInt32 y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
	// Pixels of row y in columns x0 to x1 - 1 (clipped) that satisfy test.
	template <typename TTest>
	NInt32 Count(NInt32 y, NInt32 x0, NInt32 x1, TTest test) const
	{
		NInt32 count = 0;
		for (NInt32 x = std::max(x0, 0); x < std::min(x1, width_); ++x) count += test(At(x, y));
		return count;
	}

private:
	NInt32 width_;
	NInt32 height_;
	std::vector<NByte> pixels_;
};

bool IsFinger(NByte value)
{
	return value == fingerPixel;
}

bool IsNotFinger(NByte value)
{
	return value != fingerPixel;
}

bool IsBackground(NByte value)
{
	return value == backgroundPixel;
}

// Samples the nearest reduced pixel for each strip position, turning about the segment's centre;
// strip rows advance along (sin angle, cos angle). Coordinates are tested before they index the
// image, as a tilted strip may reach past its edges.
Strip CutStrip(const SlapReduced &reduced, const SlapSegment &segment)
{
	Strip strip(segment.width, segment.height);
	const double c = std::cos(segment.angle), s = std::sin(segment.angle);
	for (NInt32 j = 0; j < strip.Height(); ++j)
	{
		for (NInt32 i = 0; i < strip.Width(); ++i)
		{
			const double u = i - strip.Width() / 2.0, v = j - strip.Height() / 2.0;
			const double x = std::round(segment.centre.X + u * c + v * s);
			const double y = std::round(segment.centre.Y - u * s + v * c);
			const bool inside = x >= 0 && y >= 0 && x < reduced.width && y < reduced.height;
			strip.At(i, j) = inside ? reduced.At(static_cast<NInt32>(x), static_cast<NInt32>(y)) : outsidePixel;
		}
	}
	return strip;
}

struct TipSearch
{
	NInt32 top;
	NInt32 column;
};

// Scores every row as the fingertip, in three bands of ten columns, and
// takes the first row that comes near the best score.
TipSearch FindTip(const Strip &strip)
{
	const NInt32 W = strip.Width(), H = strip.Height();
	// The row loops below end at H - 27, so a strip this short has no row to examine.
	if (H <= 26) return {0, W / 2};
	const NInt32 quarter = W / 4, half = W / 2;
	const NInt32 centres[3] = {quarter, half, quarter + half};
	const NInt32 columns[3] = {quarter, half, 3 * quarter};
	std::vector<NInt32> scores[3];
	for (int b = 0; b < 3; ++b)
	{
		// The profile the band is scored with: left half, middle, right half.
		std::vector<NInt64> profile(H + 1);
		for (NInt32 y = 0; y < H; ++y)
		{
			const NInt32 count = b == 0 ? strip.Count(y, 0, half, IsNotFinger)
				: b == 1 ? strip.Count(y, quarter + 1, half + quarter, IsNotFinger)
						 : strip.Count(y, half, W, IsNotFinger);
			profile[y + 1] = profile[y] + count;
		}
		// Bands stay inside the strip however narrow it is.
		const NInt32 x0 = std::max(centres[b] - std::min(quarter, 5), 0), x1 = std::min(x0 + 10, W);
		std::vector<NInt64> fingers(H + 1), above(H + 1);
		for (NInt32 y = 0; y < H; ++y)
		{
			const NInt32 finger = strip.Count(y, x0, x1, IsFinger);
			fingers[y + 1] = fingers[y] + finger;
			// Adds 1 for each pixel that is not finger and takes off 2 for each that is: a band of
			// ten with three finger pixels adds 7 - 6 = 1.
			above[y + 1] = above[y] + (x1 - x0 - finger) - 2 * finger;
		}
		std::vector<NInt32> &score = scores[b];
		score.assign(H, 0);
		for (NInt32 j = 0; j < H; ++j)
		{
			// A tip has finger below it and little above. With W 48, row 40 scores finger pixels
			// in rows 40 to 63, other pixels in rows 35 to 39, and the weighted sum of rows 23 to
			// 34.
			const NInt64 below = j < H - half ? fingers[std::min(j + half, H)] - fingers[j] : 0;
			const NInt64 back = profile[j] - profile[std::max(j - 5, 0)];
			const NInt64 aboveSum = j >= quarter + 5 ? above[j - 5] - above[std::max(j - quarter - 5, 0)] : 0;
			// Rows near the top have too little above them for all three terms, so the terms they
			// do use are scaled up. Rows after H - quarter - 6 keep 0.
			if (j <= 4)
				score[j] = static_cast<NInt32>(2 * below);
			else if (j <= quarter + 4)
				score[j] = Round(1.333333 * static_cast<double>(below + back));
			else if (j <= H - quarter - 6)
				score[j] = static_cast<NInt32>(back + below + aboveSum);
		}
	}
	NInt32 best = INT_MIN, column = half;
	for (NInt32 j = 0; j <= H - 27; ++j)
	{
		for (int b = 0; b < 3; ++b)
		{
			if (scores[b][j] > best)
			{
				best = scores[b][j];
				column = columns[b];
			}
		}
	}
	// Accepts the topmost row within a sixteenth of the best score: for 320 that is 300. The row
	// may come from another band, while column stays that of the best one.
	const NInt32 threshold = best - best / 16;
	for (NInt32 j = 0; j <= H - 27; ++j)
	{
		if (scores[0][j] >= threshold || scores[1][j] >= threshold || scores[2][j] >= threshold) return {j, column};
	}
	return {0, column};
}

// The finger pixels grown by their 4-neighbours `times` times; outside
// pixels stay outside.
void GrowFinger(Strip &strip, int times)
{
	const NInt32 W = strip.Width(), H = strip.Height();
	for (int t = 0; t < times; ++t)
	{
		// Marks go to a separate map so that a pixel added in this pass does not spread further
		// within it; each pass grows the finger by exactly one step.
		std::vector<bool> grown(static_cast<std::size_t>(W) * H);
		for (NInt32 y = 0; y < H; ++y)
		{
			for (NInt32 x = 0; x < W; ++x)
			{
				grown[static_cast<std::size_t>(y) * W + x] = IsFinger(strip.At(x, y)) ||
					(x > 0 && IsFinger(strip.At(x - 1, y))) || (x + 1 < W && IsFinger(strip.At(x + 1, y))) ||
					(y > 0 && IsFinger(strip.At(x, y - 1))) || (y + 1 < H && IsFinger(strip.At(x, y + 1)));
			}
		}
		for (NInt32 y = 0; y < H; ++y)
		{
			for (NInt32 x = 0; x < W; ++x)
			{
				NByte &pixel = strip.At(x, y);
				if (pixel != outsidePixel) pixel = grown[static_cast<std::size_t>(y) * W + x] ? fingerPixel : backgroundPixel;
			}
		}
	}
}

// Moves the tip up to the first row above it that is mostly background.
NInt32 RefineTip(const Strip &strip, NInt32 top, NInt32 column, NInt32 fingerCount)
{
	const NInt32 e = strip.Width() / 4, r = fingerCount == 1 ? 10 : 15;
	const NInt32 first = std::max(0, top - r);
	// With W 48 the window is 24 columns and enough is 19, so the climb stops at the first row
	// with 20 or more background pixels. Otherwise the row with the most wins, the one nearest the
	// tip among equals, and top is kept if no row has any.
	const NInt32 enough = Round(2 * e * 0.8);
	NInt32 best = 0, refined = top;
	for (NInt32 y = top - 1; y >= first + 1; --y)
	{
		const NInt32 count = strip.Count(y, column - e, column + e, IsBackground);
		if (count <= best) continue;
		best = count;
		refined = y;
		if (count > enough) break;
	}
	return refined;
}

NInt32 FindBottom(const Strip &strip, NInt32 top, NInt32 column, NInt32 fingerCount)
{
	const NInt32 W = strip.Width(), H = strip.Height();
	// top is not negative, so a short strip simply runs to its last row.
	if (H < 75) return std::min(top + H, H - 1);
	const NInt32 e = Round(0.2 * W);
	// With W 50 the window is 20 columns: a row ends the search with more than 7 non-finger pixels
	// in the middle band, or more than 14 in a side band.
	const NInt32 limit = Round(2 * e * (column == W / 2 ? 0.35 : 0.7));
	// A row must beat this count to be taken at all: 14 of 20 for a single finger, 5 of 20
	// otherwise. If none does, the bottom is the end of the search range.
	NInt32 best = Round(2 * e * (fingerCount == 1 ? static_cast<double>(0.7f) : 0.25));
	const NInt32 end = H < top + 75 ? H - 1 : top + 75;
	NInt32 bottom = end;
	for (NInt32 y = top + 30; y < end; ++y)
	{
		const NInt32 count = strip.Count(y, column - e, column + e, IsNotFinger);
		if (count <= best) continue;
		bottom = y;
		best = count;
		if (count > limit) break;
	}
	return std::min(bottom, H - 1);
}

// Walks from the column toward one side until a column is mostly not finger.
NInt32 FindSide(const Strip &strip, NInt32 top, NInt32 bottom, NInt32 column, NInt32 step, NInt32 last, NInt32 start)
{
	const NInt32 length = bottom - top;
	// For a length of 60 a column needs more than 15 non-finger pixels to become the side, and
	// more than 30 ends the walk. Without such a column the result is start, the strip's own edge.
	NInt32 best = Round(0.25 * length);
	const NInt32 stop = Round(0.5 * length);
	NInt32 side = start;
	for (NInt32 x = column; step < 0 ? x >= last : x <= last; x += step)
	{
		NInt32 count = 0;
		for (NInt32 y = std::max(top, 0); y < bottom; ++y) count += IsNotFinger(strip.At(x, y));
		if (count <= best) continue;
		side = x;
		best = count;
		if (count > stop) break;
	}
	return side;
}

} // namespace

void StripFindExtent(const SlapReduced &reduced, SlapSegment &segment, NInt32 fingerCount)
{
	// An empty strip has no pixel to read. Zero bounds make StripSizeFlag report the segment as
	// too short.
	if (segment.width < 1 || segment.height < 1)
	{
		segment.top = segment.bottom = segment.left = segment.right = 0;
		return;
	}
	Strip strip = CutStrip(reduced, segment);
	const NInt32 W = strip.Width(), H = strip.Height();
	const TipSearch tip = FindTip(strip);
	// Comes after FindTip, which scores the strip as it was cut; growing closes small gaps that
	// the edge searches below could take for the finger's end.
	GrowFinger(strip, fingerCount == 1 ? 2 : 1);
	const NInt32 top = RefineTip(strip, tip.top, tip.column, fingerCount);
	NInt32 bottom = FindBottom(strip, top, tip.column, fingerCount);
	const NInt32 column = std::clamp(tip.column, 0, W - 1);
	const NInt32 left = FindSide(strip, top, bottom, column, -1, 1, 0);
	const NInt32 right = FindSide(strip, top, bottom, column, 1, W - 2, W - 1);
	const NInt32 width = right - left;
	// Keeps a length between one and a half and two widths, else uses two widths, cut off at the
	// last row. For width 30, lengths 45 to 60 stay, while 40 or 70 becomes 60.
	if (bottom - top < width * 3 / 2 || bottom - top > 2 * width) bottom = std::min(top + 2 * width, H - 1);
	segment.top = top;
	segment.bottom = bottom;
	segment.left = left;
	segment.right = right;
}

void StripToRectangle(SlapSegment &segment)
{
	const NInt32 fw = segment.right - segment.left, fh = segment.bottom - segment.top;
	const double angle = segment.angle, turn = std::abs(angle);
	NFSegmentPoint &centre = segment.centre;
	if (angle == 0)
		centre = {segment.topLeft.X + segment.left + fw / 2, segment.topLeft.Y + segment.top + fh / 2};
	else
	{
		// m and e are the finger centre's distances along and across the axis from the strip's top
		// left corner or, for a negative angle, its top right one. They are turned into image
		// offsets by the tilt.
		const double m = fh / 2 + segment.top;
		const double e = angle > 0 ? fw / 2 + segment.left : segment.width + fw / 2 - segment.right;
		const double C = std::atan2(e, m), o = std::sqrt(m * m + e * e);
		const NInt32 dx = Round(o * std::sin(C + turn)), dy = Round(o * std::cos(C + turn));
		centre = angle > 0 ? NFSegmentPoint{segment.topLeft.X + dx, segment.topLeft.Y + dy}
						   : NFSegmentPoint{segment.topRight.X - dx, segment.topRight.Y + dy};
	}
	// The centre had to come first, since it is measured from the strip's old width and corners.
	// The 4 adds two pixels on each side.
	segment.width = fw + 4;
	segment.height = fh + 4;
	const NInt32 hw = segment.width / 2, hh = segment.height / 2;
	if (angle == 0)
	{
		segment.topLeft = {centre.X - hw, centre.Y - hh};
		segment.topRight = {centre.X + hw, centre.Y - hh};
		segment.bottomLeft = {centre.X - hw, centre.Y + hh};
		segment.bottomRight = {centre.X + hw, centre.Y + hh};
		return;
	}
	const double u = std::sqrt(static_cast<double>(hw) * hw + static_cast<double>(hh) * hh);
	const double V = std::atan2(hh, hw);
	// Stepping by one shared offset keeps opposite sides parallel after rounding. For a negative
	// angle rise is negative, which places the top left corner above the top right one.
	const NInt32 across = Round(segment.width * std::cos(angle)), rise = Round(segment.width * std::sin(angle));
	if (angle > 0)
	{
		const NInt32 dx = Round(u * std::cos(V - angle)), dy = Round(u * std::sin(V - angle));
		segment.topLeft = {centre.X - dx, centre.Y - dy};
		segment.bottomRight = {centre.X + dx, centre.Y + dy};
		segment.topRight = {segment.topLeft.X + across, segment.topLeft.Y - rise};
		segment.bottomLeft = {segment.bottomRight.X - across, segment.bottomRight.Y + rise};
	}
	else
	{
		const NInt32 dx = Round(u * std::cos(V + angle)), dy = Round(u * std::sin(V + angle));
		segment.topRight = {centre.X + dx, centre.Y - dy};
		segment.bottomLeft = {centre.X - dx, centre.Y + dy};
		segment.topLeft = {segment.topRight.X - across, segment.topRight.Y + rise};
		segment.bottomRight = {segment.bottomLeft.X + across, segment.bottomLeft.Y - rise};
	}
}

// Judges the bounds without the added margin, in reduced pixels: 12 across is 96 in the source and
// 16 along is 128. When both are too small the later test wins and the flag says short.
void StripSizeFlag(SlapSegment &segment)
{
	segment.sizeFlag = slapSizeUsable;
	if (segment.right - segment.left < 12) segment.sizeFlag = slapSizeNarrow;
	if (segment.bottom - segment.top < 16) segment.sizeFlag = slapSizeShort;
}

}
