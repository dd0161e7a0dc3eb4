/*
 * Votes for circles in a volume of counts indexed by radius, row and column, then turns its
 * strongest cell back into a circle. IrisCircleSearch lets each edge pixel in the hint window vote
 * for the centres its gradient points at, smooths the volume through IrisSmoothAccumulator,
 * weights it by distance to the hint and scans for the peak. The coarse form also keeps a second
 * volume that counts left against right support, and compares the strongest rivals by
 * IrisDiscMedian. Cell 0 stands for no circle during the scans, so a peak that stays there yields
 * the all -1 result.
 */
#include "iris/IrisCircleSearch.h"

#include <cmath>

namespace Biometrics
{

namespace
{

// Replaces count values at stride step by the 3-tap sums, the first and the
// last kept.
void Smooth3(NInt32 *v, NInt32 count, NSizeType step, NInt32 *line) noexcept
{
	// With fewer than 3 values there is no middle one to replace, and an empty or reversed window
	// also ends here.
	if (count < 3) return;
	// The sums need the old neighbours, so the values are copied out before the first one is
	// overwritten.
	for (NInt32 i = 0; i < count; ++i) line[i] = v[i * step];
	for (NInt32 i = 1; i < count - 1; ++i) v[i * step] = line[i - 1] + line[i] + line[i + 1];
}

// A half-open range of indexes; when first is not below end, loops over it do nothing.
struct Window
{
	NInt32 first, end;
};

// Gives hint - reach to hint + reach clipped to the axis, or the whole axis without a hint. Hint
// 10, reach 4 and length 12 give 6 to 12, the end clipped from 15. The sums are 64-bit so that a
// large reach can't overflow before the clipping.
Window WindowOf(NInt32 hint, NInt32 reach, NInt32 length, bool given) noexcept
{
	if (!given) return {0, length};
	const NInt64 first = static_cast<NInt64>(hint) - reach, end = static_cast<NInt64>(hint) + reach + 1;
	return {static_cast<NInt32>(first < 0 ? 0 : first), static_cast<NInt32>(end > length ? length : end < 0 ? 0 : end)};
}

// The prior around the hint: 1 - d^2 / t^2, not below 0.
double Weight(NInt64 dx, NInt64 dy, NInt32 tolerance) noexcept
{
	// At tolerance 10 an offset of (6, 0) weighs 1 - 36 / 100 = 0.64. The tolerance must not be 0
	// here; the search returns before it gets this far with 0.
	const double w = 1 - static_cast<double>(dx * dx + dy * dy) / (static_cast<double>(tolerance) * tolerance);
	return w < 0 ? 0 : w;
}

// Rounds to the nearest count: 7 votes at 0.64 are 4.48 and become 4.
NInt32 Weighted(NInt32 count, double weight) noexcept
{
	return static_cast<NInt32>(weight * count + 0.5);
}

} // namespace

// Returns one more than the first level at which the running count reaches n / 2, which keeps 0
// free for fewer than 2 values. With 5 values, two of them at level 10 and the rest above, the
// count reaches 2 at level 10 and the result is 11. n must be the total of the histogram.
NInt32 IrisHistogramMedian(const NInt32 *histogram, NInt32 n) noexcept
{
	const NInt32 half = n / 2;
	if (half == 0) return 0;
	NInt32 cumulative = 0;
	for (NInt32 level = 0; level < 256; ++level)
	{
		cumulative += histogram[level];
		if (cumulative >= half) return level + 1;
	}
	return 256;
}

NInt32 IrisDiscMedian(const IrisPixels &grey, NInt32 row, NInt32 column, NInt32 radius) noexcept
{
	NInt32 histogram[256] = {};
	NInt32 n = 0;
	// The square around the disc is clipped to the image, so a disc over the border uses just its
	// visible pixels. A radius of 0 leaves the square empty and the median 0.
	const NInt32 y0 = row - radius < 0 ? 0 : row - radius, y1 = row + radius > grey.height ? grey.height : row + radius;
	const NInt32 x0 = column - radius < 0 ? 0 : column - radius,
				 x1 = column + radius > grey.width ? grey.width : column + radius;
	const NInt64 r2 = static_cast<NInt64>(radius) * radius;
	for (NInt32 y = y0; y < y1; ++y)
	{
		for (NInt32 x = x0; x < x1; ++x)
		{
			const NInt64 dx = x - column, dy = y - row;
			if (dx * dx + dy * dy > r2) continue;
			++histogram[grey.At(x, y)];
			++n;
		}
	}
	return IrisHistogramMedian(histogram, n);
}

// Works in place, one axis after the other, so a cell away from the window's borders ends as the
// sum of its 3 x 3 x 3 neighbourhood. Hint and tolerance are in cells of the volume, not in
// pixels.
NResult IrisSmoothAccumulator(NInt32 *volume, NInt32 slices, NInt32 rows, NInt32 columns, NInt32 hintColumn,
	NInt32 hintRow, NInt32 tolerance) noexcept
{
	N_CHECK_NULL(volume);
	const bool hinted = tolerance != -1;
	const Window cw = WindowOf(hintColumn, tolerance, columns, hinted && hintColumn != -1);
	const Window rw = WindowOf(hintRow, tolerance, rows, hinted && hintRow != -1);
	const NSizeType m = static_cast<NSizeType>(rows) * columns;
	// One scratch line serves all three axes, so it must hold the longest of them.
	const NInt32 longest = slices > rows ? (slices > columns ? slices : columns) : (rows > columns ? rows : columns);
	IrisArray<NInt32> line;
	N_CHECK(line.Alloc(static_cast<NSizeType>(longest) + 1, false));
	for (NInt32 s = 0; s < slices; ++s)
	{
		NInt32 *slice = volume + s * m;
		for (NInt32 y = rw.first; y < rw.end; ++y)
			Smooth3(slice + static_cast<NSizeType>(y) * columns + cw.first, cw.end - cw.first, 1, line.Get());
		for (NInt32 x = cw.first; x < cw.end; ++x)
			Smooth3(slice + static_cast<NSizeType>(rw.first) * columns + x, rw.end - rw.first, columns, line.Get());
	}
	if (slices < 3) return N_OK;
	for (NInt32 y = rw.first; y < rw.end; ++y)
		for (NInt32 x = cw.first; x < cw.end; ++x)
			Smooth3(volume + static_cast<NSizeType>(y) * columns + x, slices, m, line.Get());
	return N_OK;
}

NResult IrisCircleSearch(IrisCircle *pResult, HNImage hGreyImage, HNImage hEdgeImage, const float *rawAngle,
	const float *direction, NInt32 rmin, NInt32 rmax, bool smooth, NInt32 hintColumn, NInt32 hintRow,
	NInt32 tolerance, bool refine) noexcept
{
	N_CHECK_NULL(pResult);
	N_CHECK_NULL(rawAngle);
	N_CHECK_NULL(direction);
	IrisPixels grey, edges;
	N_CHECK(IrisPixelsOf(hGreyImage, &grey));
	N_CHECK(IrisPixelsOf(hEdgeImage, &edges));
	const IrisCircle none = {-1, -1, -1};
	if (rmin > rmax || rmin < 0)
	{
		*pResult = none;
		return N_OK;
	}
	const NInt32 width = edges.width, height = edges.height;
	// Rounded up so that the last pixel of an odd size has a cell: width 5 gives 3 columns, and
	// column 4 falls into cell 2.
	const NInt32 W2 = (width + 1) / 2, H2 = (height + 1) / 2;
	const NSizeType m = static_cast<NSizeType>(W2) * H2;
	// One slice for every second radius: 10 to 15 gives 3 slices, for 10, 12 and 14.
	const NInt32 S = (rmax - rmin + 2) / 2;
	const NInt32 radii = rmax - rmin + 1;
	IrisArray<NInt32> votes, polarity, offsetX, offsetY;
	N_CHECK(votes.Alloc(m * S));
	// Only the coarse form reads the polarity.
	if (!refine) N_CHECK(polarity.Alloc(m * S));
	// Offsets are tabulated per whole degree and radius, which keeps sine and cosine out of the
	// voting loops.
	N_CHECK(offsetX.Alloc(181 * static_cast<NSizeType>(radii), false));
	N_CHECK(offsetY.Alloc(181 * static_cast<NSizeType>(radii), false));
	for (NInt32 a = 0; a <= 180; ++a)
	{
		for (NInt32 r = rmin; r <= rmax; ++r)
		{
			const NSizeType i = static_cast<NSizeType>(a) * radii + (r - rmin);
			offsetX[i] = a == 90 ? 0 : IrisRound(r * std::cos(a * M_PI / 180.0));
			offsetY[i] = a == 180 ? 0 : IrisRound(r * std::sin(a * M_PI / 180.0));
		}
	}

	const bool windowed = tolerance != -1;
	// A centre within the tolerance of the hint can have edge pixels up to rmax further out, so
	// both are added.
	const NInt64 reach = static_cast<NInt64>(rmax) + tolerance;
	const Window cw = WindowOf(hintColumn, static_cast<NInt32>(reach), width, windowed && hintColumn != -1);
	const Window rw = WindowOf(hintRow, static_cast<NInt32>(reach), height, windowed && hintRow != -1);
	for (NInt32 y = rw.first; y < rw.end; ++y)
	{
		NByte *row = edges.Row(y);
		for (NInt32 x = cw.first; x < cw.end; ++x)
		{
			if (!row[x]) continue;
			const NSizeType i = static_cast<NSizeType>(y) * width + x;
			const NInt32 d = static_cast<NInt32>(direction[i] + 0.5f);
			if (refine && d > 60 && d < 120)
			{
				row[x] = 0;
				continue;
			}
			// Starts 5 degrees below the edge's direction, wrapped into 0 to 179; the 11 steps of
			// k then end 5 degrees above it. For d = 2 they run from 177 over 179 and 0 to 7.
			const NInt32 P = (d + 175) % 180;
			// The direction covers only half a turn, so the sign of the raw angle chooses between
			// the two opposite centres. At 90 degrees and radius 10, pixel (50, 40) votes for (50,
			// 50) if the sign is positive, else for (50, 30).
			const bool upward = rawAngle[i] >= 0;
			for (NInt32 k = 0; k <= 10; ++k)
			{
				const NInt32 a = (P + k) % 180;
				for (NInt32 s = 0; s < S; ++s)
				{
					const NSizeType o = static_cast<NSizeType>(a) * radii + 2 * s;
					const NInt32 cx = upward ? x - offsetX[o] : x + offsetX[o];
					const NInt32 cy = upward ? y + offsetY[o] : y - offsetY[o];
					if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
					const NSizeType cell = s * m + static_cast<NSizeType>(cy / 2) * W2 + cx / 2;
					++votes[cell];
					if (refine) continue;
					// Centres left of the edge count up and those right of it count down, so
					// support from both sides cancels. Within 3 columns the side says too little
					// and nothing is counted.
					if (cx < x - 3) ++polarity[cell];
					else if (cx > x + 3) --polarity[cell];
				}
			}
		}
	}

	if (smooth)
	{
		// Hints and tolerance go from pixels to half-resolution cells, but -1 must stay -1 to keep
		// meaning none.
		const NInt32 hc = hintColumn == -1 ? -1 : hintColumn / 2, hr = hintRow == -1 ? -1 : hintRow / 2;
		const NInt32 t = tolerance == -1 ? -1 : tolerance / 2;
		const NInt32 slices = (rmax - rmin + 1) / 2;
		for (int pass = 0; pass < 2; ++pass)
		{
			N_CHECK(IrisSmoothAccumulator(votes.Get(), slices, H2, W2, hc, hr, t));
			if (!refine) N_CHECK(IrisSmoothAccumulator(polarity.Get(), slices, H2, W2, hc, hr, t));
		}
	}
	const NSizeType cells = m * S;
	if (!refine)
	{
		for (NSizeType i = 0; i < cells; ++i)
		{
			// Drops cells whose support is mostly from one side: with 20 votes a surplus of 10 is
			// kept and one of 11 is cleared. Both volumes are smoothed alike, so the counts stay
			// comparable.
			const NInt32 p = polarity[i] < 0 ? -polarity[i] : polarity[i];
			if (p > votes[i] / 2) votes[i] = 0;
		}
	}

	// A tolerance of 0 leaves no cell eligible, the hint's own included.
	if (tolerance == 0)
	{
		*pResult = none;
		return N_OK;
	}
	const bool weighted = tolerance > 0;
	const double firstWeight = weighted ? Weight(hintColumn, hintRow, tolerance) : 1;
	votes[0] = Weighted(votes[0], firstWeight);
	// The scan ends at (m - 1) * S: the last cells of the volume never
	// compete, nor does any cell of the first slice.
	const NSizeType scanEnd = (m - 1) * static_cast<NSizeType>(S);
	const NInt64 t2 = static_cast<NInt64>(tolerance) * tolerance;
	NSizeType peak = 0;
	if (weighted)
	{
		// Only the cells within the tolerance of the hint take part; they
		// are visited in index order, as a full scan would.
		auto span = [](NInt64 hint, NInt64 t, NInt32 cells) {
			// A slightly generous cell range; the exact distance test in the loop decides. Hint 50
			// and tolerance 10 visit cells 19 to 31, of which 20 to 30 can pass.
			const NInt64 first = (hint - t) / 2 - 1, last = (hint + t) / 2 + 1;
			return Window{static_cast<NInt32>(first < 0 ? 0 : first > cells ? cells : first),
				static_cast<NInt32>(last + 1 > cells ? cells : last + 1 < 0 ? 0 : last + 1)};
		};
		const Window rows = span(hintRow, tolerance, H2), columns = span(hintColumn, tolerance, W2);
		for (NInt32 slice = 1; slice < S; ++slice)
		{
			for (NInt32 y = rows.first; y < rows.end; ++y)
			{
				const NInt64 dy = 2 * static_cast<NInt64>(y) - hintRow;
				for (NInt32 x = columns.first; x < columns.end; ++x)
				{
					const NSizeType i = slice * m + static_cast<NSizeType>(y) * W2 + x;
					if (i >= scanEnd) break;
					const NInt64 dx = 2 * static_cast<NInt64>(x) - hintColumn;
					if (dx * dx + dy * dy > t2) continue;
					votes[i] = Weighted(votes[i], Weight(dx, dy, tolerance));
					// Only a strictly larger count moves the peak, so of equal cells the first
					// wins, which favours the smaller radius.
					if (votes[i] > votes[peak]) peak = i;
				}
			}
		}
	}
	else
	{
		for (NSizeType i = m; i < scanEnd; ++i)
			if (votes[i] > votes[peak]) peak = i;
	}
	if (peak == 0)
	{
		*pResult = none;
		return N_OK;
	}
	auto circleOf = [&](NSizeType i) {
		// Inverts the cell index of the voting loop. With rmin 10, W2 40 and m 1200, cell 2607 is
		// slice 2, row 5, column 7: radius 14 at row 10, column 14.
		const NSizeType inSlice = i % m;
		return IrisCircle{rmin + 2 * static_cast<NInt32>(i / m), 2 * static_cast<NInt32>(inSlice / W2),
			2 * static_cast<NInt32>(inSlice % W2)};
	};
	IrisCircle best = circleOf(peak);
	if (!refine)
	{
		// Saved before the peak is cleared, because the rivals are measured against it.
		const NInt32 firstVotes = votes[peak];
		for (NInt32 s = 0; s < S; ++s)
		{
			NInt32 *slice = votes.Get() + s * m;
			for (NInt32 y = 0; y < H2; ++y)
			{
				for (NInt32 x = 0; x < W2; ++x)
				{
					// Clears the outer shell of the volume, so rivals come from inside it.
					if (s == 0 || s == S - 1 || y == 0 || y == H2 - 1 || x == 0 || x == W2 - 1)
						slice[static_cast<NSizeType>(y) * W2 + x] = 0;
				}
			}
		}
		votes[peak] = 0;
		NInt32 bestMedian = IrisDiscMedian(grey, best.row, best.column, best.radius);
		for (int iteration = 0; iteration < 15; ++iteration)
		{
			votes[0] = Weighted(votes[0], firstWeight);
			NSizeType next = 0;
			for (NSizeType i = m; i < scanEnd; ++i)
				if (votes[i] > votes[next]) next = i;
			// Stops when the strongest remaining cell has no more than half the first peak's
			// votes: against 100, a rival with 51 is examined and one with 50 ends the search.
			if (next == 0 || firstVotes >= 2 * votes[next]) break;
			const IrisCircle candidate = circleOf(next);
			const NInt32 median = IrisDiscMedian(grey, candidate.row, candidate.column, candidate.radius);
			// A rival must be clearly darker to win: against a median of 80, one of 39 replaces
			// the best circle and one of 40 doesn't.
			if (2 * median < bestMedian)
			{
				best = candidate;
				bestMedian = median;
			}
			// Cleared whether it won or not, so the next round finds the next strongest cell.
			votes[next] = 0;
		}
	}
	*pResult = best;
	return N_OK;
}

}
