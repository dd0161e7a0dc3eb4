/*
 * Scores two iris records by counting equal bits at many relative rotations. Loading a probe fills
 * IrisMatchData with turned copies of its two blocks; each later comparison loads a gallery record
 * into the same object, so a load must succeed first and one object cannot serve two comparisons
 * at once. CoarseSearch picks a shift on the small blocks, and if its score passes the threshold
 * FineSearch refines that shift on the large ones. Both turn counts into scores with Excess, which
 * rewards only agreement above a floor, and the result ends up in the object's details.
 */
#include "iris/IrisMatching.h"

#include "iris/IrisWork.h"

#include "details/MatchingDetailsData.h"
#include "features/NERecordData.h"

#include <NScoped.hpp>

#include <bit>
#include <new>
#include <cstring>
#include <limits>

namespace Biometrics
{

namespace
{

// Both blocks have 16 columns per row: one byte each in the small block, four bytes each in the
// large one. One bit of rotation in the small block therefore equals four bits in the large block.
constexpr NInt32 largeRows = 32, largeRowBytes = 64, largeBytes = largeRows * largeRowBytes;
constexpr NInt32 smallRows = 16, smallRowBytes = 16, smallBytes = smallRows * smallRowBytes;
constexpr NInt32 columnCount = 12;
// Columns 2 to 5 never take part.
constexpr NInt32 columns[columnCount] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1};
// Two-byte words of a small row: 0 and 3 to 7 cover bytes 0, 1 and 6 to 15, the same columns as
// the table above.
constexpr NInt32 coarseWords[6] = {0, 3, 4, 5, 6, 7};
constexpr NUInt32 matchingForm = 0x4000000, borrowed = 0x8000000;
// A quarter of the minimum leaves room to add gains to a blocked total without wrapping, while it
// stays far below every reachable total.
constexpr NInt64 blocked = std::numeric_limits<NInt64>::min() / 4;

NInt32 Agree8(NByte a, NByte b) noexcept
{
	return 8 - std::popcount(static_cast<NByte>(a ^ b));
}

NInt32 Agree32(const NByte *a, const NByte *b) noexcept
{
	NUInt32 x, y;
	memcpy(&x, a, 4);
	memcpy(&y, b, 4);
	return 32 - std::popcount(x ^ y);
}

// Every row of n bytes turned left (bits towards the first byte) or right
// by s bits, 0 < s < 8.
void TurnRows(const NByte *source, NByte *destination, NInt32 rows, NInt32 n, NInt32 s, bool left) noexcept
{
	for (NInt32 row = 0; row < rows; ++row)
	{
		// Rows are rings: the last byte borrows from the first and vice versa. Turning 81 00 (hex)
		// left by 1 gives 02 01. Source and destination must be different buffers, because each
		// output byte also needs an unturned neighbour.
		const NByte *in = source + static_cast<NSizeType>(row) * n;
		NByte *out = destination + static_cast<NSizeType>(row) * n;
		for (NInt32 j = 0; j < n; ++j)
		{
			if (left)
				out[j] = static_cast<NByte>((in[j] << s) | (in[(j + 1) % n] >> (8 - s)));
			else
				out[j] = static_cast<NByte>((in[j] >> s) | (in[(j + n - 1) % n] << (8 - s)));
		}
	}
}

// Copies built outward from the middle buffer, each from its neighbour.
void BuildShifts(const NByte *block, NByte *buffers, NInt32 half, NInt32 bytes, NInt32 rows, NInt32 n,
	NInt32 step) noexcept
{
	// Buffer half + j ends up turned right by j * step bits and buffer half - j left by as much,
	// so the index alone tells the rotation.
	memcpy(buffers + static_cast<NSizeType>(half) * bytes, block, static_cast<NSizeType>(bytes));
	for (NInt32 j = 1; j <= half; ++j)
	{
		TurnRows(buffers + static_cast<NSizeType>(half + j - 1) * bytes, buffers + static_cast<NSizeType>(half + j) * bytes,
			rows, n, step, false);
		TurnRows(buffers + static_cast<NSizeType>(half - j + 1) * bytes, buffers + static_cast<NSizeType>(half - j) * bytes,
			rows, n, step, true);
	}
}

// The predecessor of a state on a path that moves by at most one state per
// column: its own total, then a strictly larger lower, then a strictly
// larger upper neighbour.
template <NInt32 states>
NInt32 Predecessor(const NInt64 (&totals)[states], NInt32 s) noexcept
{
	NInt32 best = s;
	if (s > 0 && totals[s - 1] > totals[best]) best = s - 1;
	if (s + 1 < states && totals[s + 1] > totals[best]) best = s + 1;
	return best;
}

NInt64 Excess(NInt32 count, NInt32 floor, bool inclusive) noexcept
{
	// Squaring favours a few columns that agree strongly over many that agree slightly: 12 above
	// the floor gives 144, twice 6 above it only 72.
	if (count < floor || (!inclusive && count == floor)) return 0;
	const NInt64 d = count - floor;
	return d * d;
}

} // namespace

// State of one matcher, reused across probes. The three handles are released by IrisMatchDataFree.
// The capacities count buffers and only grow, so after a load with a smaller r just the front part
// of the arrays is in use. loaded is true only after a complete probe load.
struct IrisMatchData
{
	HNERecord hProbe = nullptr;
	HNERecord hGallery = nullptr;
	HNObject hDetails = nullptr;
	NInt32 r = 0;
	IrisArray<NByte> large; // 4r + 3 buffers
	IrisArray<NByte> small; // 2r + 1 buffers
	NInt32 largeCapacity = 0, smallCapacity = 0;
	bool loaded = false;
};

namespace
{

struct CoarseResult
{
	NInt64 score = 0;
	NInt32 shift = 0;
	NInt32 path[columnCount] = {}; // -1, 0, +1
};

// States -1, 0, +1 as indexes 0, 1, 2: a- (gallery row k - 1), a0, a+.
void CoarseCounts(const NByte *probe, const NByte *gallery, NInt32 column, NInt32 counts[3]) noexcept
{
	// A probe row without a gallery partner counts 4, half of its 8 bits, so that shifted states
	// are neither favoured nor punished. Each count covers 16 rows, at most 128 bits.
	counts[0] = counts[1] = counts[2] = 0;
	for (NInt32 k = 0; k < smallRows; ++k)
	{
		const NByte p = probe[k * smallRowBytes + column];
		counts[0] += k == 0 ? 4 : Agree8(p, gallery[(k - 1) * smallRowBytes + column]);
		counts[1] += Agree8(p, gallery[k * smallRowBytes + column]);
		counts[2] += k == smallRows - 1 ? 4 : Agree8(p, gallery[(k + 1) * smallRowBytes + column]);
	}
}

// The path of states over the columns; returns the final total.
NInt64 CoarsePath(const NInt32 (&counts)[columnCount][3], NInt32 path[columnCount]) noexcept
{
	// Best path by dynamic programming, where from[c][s] remembers the state in the column before
	// c. Ties are settled differently from Predecessor: with three equal totals the middle state
	// comes from state 0, and at the end state 2 wins. Another tie order can pick another path and
	// so another score.
	NInt64 totals[3] = {0, 0, 0};
	NInt32 from[columnCount][3] = {};
	for (NInt32 c = 0; c < columnCount; ++c)
	{
		const NInt64 m = totals[0], z = totals[1], p = totals[2];
		NInt32 previous[3];
		previous[0] = m < z ? 1 : 0;
		if (m < z) previous[1] = z <= p ? 2 : 1;
		else previous[1] = p <= m ? 0 : 2;
		previous[2] = z <= p ? 2 : 1;
		NInt64 next[3];
		for (NInt32 s = 0; s < 3; ++s)
		{
			from[c][s] = previous[s];
			next[s] = totals[previous[s]] + counts[c][s];
		}
		for (NInt32 s = 0; s < 3; ++s) totals[s] = next[s];
	}
	NInt32 state;
	if (totals[1] < totals[0]) state = totals[2] < totals[0] ? 0 : 2;
	else state = totals[1] <= totals[2] ? 2 : 1;
	const NInt64 total = totals[state];
	for (NInt32 c = columnCount - 1; c >= 0; --c)
	{
		path[c] = state - 1;
		state = from[c][state];
	}
	return total;
}

CoarseResult CoarseSearch(const IrisMatchData &data, const NByte *gallery, bool useVShifts) noexcept
{
	CoarseResult result;
	NInt64 bestTotal = 0;
	// The outermost buffers 0 and 2r are left out because FineSearch needs two large buffers on
	// either side of the match: i = 0 would start at index -1, and i = 2r would end at 4r + 3, one
	// past the last. With r = 0 the loop does not run and the score stays 0.
	for (NInt32 i = 1; i <= 2 * data.r - 1; ++i)
	{
		const NByte *probe = data.small.Get() + static_cast<NSizeType>(i) * smallBytes;
		if (!useVShifts)
		{
			NInt64 score = 0;
			for (NInt32 w : coarseWords)
			{
				NInt32 count = 0;
				for (NInt32 row = 2; row <= 12; ++row)
					for (NInt32 b = 0; b < 2; ++b)
					{
						const NInt32 at = row * smallRowBytes + 2 * w + b;
						count += Agree8(probe[at], gallery[at]);
					}
				// Eleven rows of two bytes make 176 bits, so 88 is the half that unrelated bits
				// reach on average.
				score += Excess(count, 88, false);
			}
			if (score > result.score)
			{
				result.score = score;
				result.shift = i;
			}
			continue;
		}
		NInt32 counts[columnCount][3];
		for (NInt32 c = 0; c < columnCount; ++c) CoarseCounts(probe, gallery, columns[c], counts[c]);
		NInt32 path[columnCount];
		const NInt64 total = CoarsePath(counts, path);
		// The shift is chosen by the plain sum of agreeing bits, while the score kept for it is
		// the sum of squared excesses over 64, half of a column's 128 bits. On equal totals the
		// earlier shift stays.
		if (total <= bestTotal) continue;
		bestTotal = total;
		result.shift = i;
		result.score = 0;
		for (NInt32 c = 0; c < columnCount; ++c)
		{
			result.path[c] = path[c];
			result.score += Excess(counts[c][path[c] + 1], 64, true);
		}
	}
	return result;
}

// Agreement of one column's words over the 32 rows, gallery row = probe
// row + d; rows outside count 8 each.
NInt32 FineCount(const NByte *probe, const NByte *gallery, NInt32 column, NInt32 d) noexcept
{
	NInt32 count = 0;
	for (NInt32 k = 0; k < largeRows; ++k)
	{
		const NInt32 g = k + d;
		if (g < 0 || g >= largeRows)
		{
			count += 8;
			continue;
		}
		count += Agree32(probe + k * largeRowBytes + 4 * column, gallery + g * largeRowBytes + 4 * column);
	}
	return count;
}

// A path over the columns through states that may change by one per column,
// maximising the sum of gains; the final state goes to *pState.
template <NInt32 states, typename TGain>
NInt64 BestPath(TGain gain, NInt32 chosen[columnCount], NInt32 first, NInt64 *pFinal) noexcept
{
	NInt64 totals[states] = {};
	NInt32 from[columnCount][states] = {};
	for (NInt32 c = 0; c < columnCount; ++c)
	{
		NInt64 next[states];
		for (NInt32 s = 0; s < states; ++s)
		{
			// from is filled for blocked states too, but a path through one keeps a hugely
			// negative total and loses to any path that avoids them.
			from[c][s] = Predecessor<states>(totals, s);
			const NInt64 g = gain(c, s);
			next[s] = g == blocked ? blocked : totals[from[c][s]] + g;
		}
		for (NInt32 s = 0; s < states; ++s) totals[s] = next[s];
	}
	// Both callers pass the middle state as first; it wins ties because the others must be
	// strictly larger.
	NInt32 state = first;
	if (totals[first] < totals[0]) state = 0;
	for (NInt32 s = 1; s < states; ++s)
		if (totals[s] > totals[state]) state = s;
	*pFinal = totals[state];
	for (NInt32 c = columnCount - 1; c >= 0; --c)
	{
		chosen[c] = state;
		state = from[c][state];
	}
	return *pFinal;
}

NInt64 FineSearch(const IrisMatchData &data, const NByte *gallery, const CoarseResult &coarse,
	const IrisMatchParams &params) noexcept
{
	NInt32 offsets[columnCount];
	for (NInt32 c = 0; c < columnCount; ++c) offsets[c] = params.UseVShifts ? coarse.path[c] : 0;
	// Large buffers lie 2 bits apart, so small shift i corresponds to large buffer 2r + 1 + 2(i -
	// r) = 2i + 1. That is candidate k = 2, and the five candidates span -4 to +4 bits around it.
	const NByte *candidates[5];
	for (NInt32 k = 0; k < 5; ++k)
		candidates[k] = data.large.Get() + static_cast<NSizeType>(2 * coarse.shift - 1 + k) * largeBytes;

	NInt32 counts[columnCount][5];
	for (NInt32 c = 0; c < columnCount; ++c)
		for (NInt32 k = 0; k < 5; ++k) counts[c][k] = FineCount(candidates[k], gallery, columns[c], offsets[c]);
	NInt32 chosen[columnCount];
	NInt64 final = 0;
	// The path maximises raw agreement; only afterwards are the counts of the chosen shifts scored
	// against 512, half of a column's 1024 bits.
	BestPath<5>([&](NInt32 c, NInt32 k) noexcept { return static_cast<NInt64>(counts[c][k]); }, chosen, 2, &final);
	NInt64 horizontal = 0;
	for (NInt32 c = 0; c < columnCount; ++c) horizontal += Excess(counts[c][chosen[c]], 512, false);
	if (horizontal < params.ThresholdAfterHShifts) return horizontal;

	// Vertical refinement within one row of each column's offset.
	NInt64 gains[columnCount][5];
	// Rotation per column is now fixed and only the row offset varies. Coarse offsets differ by at
	// most one between neighbouring columns, so following them exactly is an allowed path, and the
	// result is never below horizontal.
	for (NInt32 c = 0; c < columnCount; ++c)
		for (NInt32 s = 0; s < 5; ++s)
		{
			const NInt32 d = s - 2;
			gains[c][s] = d < offsets[c] - 1 || d > offsets[c] + 1
				? blocked
				: Excess(FineCount(candidates[chosen[c]], gallery, columns[c], d), 512, false);
		}
	NInt32 vertical[columnCount];
	NInt64 best = 0;
	BestPath<5>([&](NInt32 c, NInt32 s) noexcept { return gains[c][s]; }, vertical, 2, &best);
	return best;
}

NResult EnsureBuffers(IrisMatchData &data, NInt32 r) noexcept
{
	// For r = 10 this is 43 large and 21 small buffers, matching the halves 2r + 1 and r that the
	// probe load passes to BuildShifts.
	const NInt32 largeCount = 4 * r + 3, smallCount = 2 * r + 1;
	if (largeCount > data.largeCapacity)
	{
		N_CHECK(data.large.Alloc(static_cast<NSizeType>(largeCount) * largeBytes));
		data.largeCapacity = largeCount;
	}
	if (smallCount > data.smallCapacity)
	{
		N_CHECK(data.small.Alloc(static_cast<NSizeType>(smallCount) * smallBytes));
		data.smallCapacity = smallCount;
	}
	data.r = r;
	return N_OK;
}

} // namespace

NInt32 IrisNormalizeScore(NInt32 raw) noexcept
{
	// The quadratic crosses zero just below 42656. A raw score of 100000 gives 30.49, which
	// becomes 30; very large raw scores are capped before the conversion to integer would
	// overflow.
	if (raw < 42656) return 0;
	const double x = raw * (raw * 8.246115e-10 + 0.0004140629) - 19.16202;
	if (!(x >= 2.220446e-16)) return 0;
	const double rounded = x + 0.5;
	return rounded >= 2147483647.0 ? 2147483647 : static_cast<NInt32>(rounded);
}

NResult IrisMatchDataCreate(IrisMatchData **ppData) noexcept
{
	N_CHECK_NULL(ppData);
	*ppData = nullptr;
	void *block = nullptr;
	N_CHECK(NAlloc(sizeof(IrisMatchData), &block));
	// The members must be constructed before the first creation can fail, since the failure path
	// hands the object to IrisMatchDataFree.
	IrisMatchData *pData = new (block) IrisMatchData;
	NResult result = NERecordCreate(1, 1, matchingForm, &pData->hProbe);
	if (N_SUCCEEDED(result)) result = NERecordCreate(1, 1, matchingForm | borrowed, &pData->hGallery);
	if (N_SUCCEEDED(result)) result = NEMatchingDetailsCreate(&pData->hDetails);
	if (N_FAILED(result))
	{
		IrisMatchDataFree(pData);
		return NPassError(result);
	}
	*ppData = pData;
	return N_OK;
}

void IrisMatchDataFree(IrisMatchData *pData) noexcept
{
	if (!pData) return;
	NObjectFree(pData->hProbe);
	NObjectFree(pData->hGallery);
	NObjectFree(pData->hDetails);
	pData->~IrisMatchData();
	NFree(pData);
}

HNObject IrisMatchDataDetails(const IrisMatchData *pData) noexcept
{
	// The handle still belongs to pData and must not be freed by the caller.
	return pData ? pData->hDetails : nullptr;
}

NResult IrisMatchDataLoadProbe(IrisMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	const IrisMatchParams *pParams, HNObject *phMatchingDetails) noexcept
{
	N_CHECK_NULL(pData);
	N_CHECK_NULL(pParams);
	if (phMatchingDetails) *phMatchingDetails = nullptr;
	// Cleared first, so that a load failing halfway leaves the object refusing comparisons instead
	// of mixing old and new probe data.
	pData->loaded = false;
	N_CHECK(EnsureBuffers(*pData, pParams->MaximalRotation / 2));
	N_CHECK(NERecordLoadFromMemory(pData->hProbe, pBuffer, bufferSize, 0, nullptr));
	NERecordData &probe = IrisRecordOf(pData->hProbe);
	const NESubrecord *blocks = SubrecordsOf(probe);
	// Subrecord 0 is the large block and subrecord 1 the small one. A probe with fewer than two
	// still loads; IrisMatchRecords then returns before reading the unfilled buffers.
	if (probe.subrecords.count >= 1)
		BuildShifts(blocks[0].block.pData, pData->large.Get(), 2 * pData->r + 1, largeBytes, largeRows, largeRowBytes, 2);
	if (probe.subrecords.count >= 2)
		BuildShifts(blocks[1].block.pData, pData->small.Get(), pData->r, smallBytes, smallRows, smallRowBytes, 1);
	if (phMatchingDetails) N_CHECK(NEMatchingDetailsCreate(phMatchingDetails));
	pData->loaded = true;
	return N_OK;
}

NResult IrisMatchRecords(IrisMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	const IrisMatchParams *pParams) noexcept
{
	N_CHECK_NULL(pData);
	N_CHECK_NULL(pParams);
	if (!pData->loaded) return NSetError(N_E_INVALID_OPERATION);
	N_CHECK(NMatchingDetailsBaseClear(pData->hDetails));
	N_CHECK(NERecordLoadFromMemory(pData->hGallery, pBuffer, bufferSize, 0, nullptr));
	const NERecordData &probe = IrisRecordOf(pData->hProbe), &gallery = IrisRecordOf(pData->hGallery);
	if (!pParams->MatchWithGlastor20Records)
	{
		// Only the bits above the low byte count, and only zero against nonzero is refused: 0x0105
		// with 0x0005 fails, 0x0105 with 0x0205 passes.
		const NInt32 a = probe.cbeffProductType >> 8, b = gallery.cbeffProductType >> 8;
		if (a != b && (a == 0 || b == 0))
			return NSetError(N_E_FAILED, "Cannot match with template which was generated by Glastor 2.0");
	}
	// Records that cannot be compared are not an error: the details stay as the clear above left
	// them.
	if (probe.subrecords.count != gallery.subrecords.count || gallery.subrecords.count < 2) return N_OK;

	const NESubrecord *galleryBlocks = SubrecordsOf(const_cast<NERecordData &>(gallery));
	// Below 0 the fine search would start without a coarse shift.
	const NInt64 thresholdAfterSmall = pParams->ThresholdAfterSmall < 0 ? 0 : pParams->ThresholdAfterSmall;
	const CoarseResult coarse = CoarseSearch(*pData, galleryBlocks[1].block.pData, pParams->UseVShifts != 0);
	NInt64 raw = coarse.score;
	if (coarse.score > thresholdAfterSmall) raw = FineSearch(*pData, galleryBlocks[0].block.pData, coarse, *pParams);
	const NInt32 rawScore = raw > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<NInt32>(raw);
	NMatchingDetailsBaseData &details = DetailsOf<NMatchingDetailsBaseData>(pData->hDetails);
	details.rawScore = rawScore;
	details.score = pParams->NormalizeScore ? IrisNormalizeScore(rawScore) : rawScore;
	return N_OK;
}

}
