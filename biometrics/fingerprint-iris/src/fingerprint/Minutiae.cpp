/*
 * Finds minutiae on a ridge skeleton, measures them and prunes the doubtful ones, with a
 * sub-record as the store. Detection walks the skeleton, traces ridges for a direction, appends
 * what it accepts and then fills quality, curvature and G from the other images. The removal
 * functions share one template and differ only in their rule for pairs. The split functions
 * exchange minutiae between two sub-records by type, then prune and shorten both. Throughout, the
 * minutia list and the neighbour list are resized together, so that they keep the same count.
 */
#include "fingerprint/Minutiae.h"
#include "fingerprint/Orientation.h"
#include "fingerprint/Skeleton.h"

#include "subrecord/SubRecordInternal.h"

#include <NCheck.h>
#include <NMemory.h>

#include <initializer_list>

namespace Biometrics
{

namespace
{

// Adds the minutia together with a cleared neighbour entry, so that both lists grow by one.
NResult Append(NFSubRecordData &subRecord, const NFMinutia &minutia) noexcept
{
	NFMinutiaNeighbors empty;
	ClearEntry(empty);
	N_CHECK(NListAdd(&subRecord.minutiae, sizeof(NFMinutia), &minutia));
	return NListAdd(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), &empty);
}

// Keeps the minutiae not flagged, in order; the neighbour list follows.
NResult Keep(NFSubRecordData &subRecord, const bool *removed) noexcept
{
	NFMinutia *minutiae = MinutiaeOf(subRecord);
	NInt32 kept = 0;
	for (NInt32 i = 0; i < subRecord.minutiae.count; ++i)
	{
		// Compacting in place works because kept does not exceed i, so no unread minutia is
		// overwritten.
		if (!removed[i]) minutiae[kept++] = minutiae[i];
	}
	N_CHECK(NListSetCount(&subRecord.minutiae, sizeof(NFMinutia), kept));
	return NListSetCount(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), kept);
}

// Keeps the first maxCount minutiae in list order; a negative maxCount empties both lists.
NResult Truncate(NFSubRecordData &subRecord, NInt32 maxCount) noexcept
{
	if (subRecord.minutiae.count <= maxCount) return N_OK;
	N_CHECK(NListSetCount(&subRecord.minutiae, sizeof(NFMinutia), maxCount < 0 ? 0 : maxCount));
	return NListSetCount(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), maxCount < 0 ? 0 : maxCount);
}

NInt64 Distance2(const NFMinutia &a, const NFMinutia &b) noexcept
{
	// Widened because the square of a 16-bit coordinate difference can exceed 32 bits.
	const NInt64 dx = static_cast<NInt64>(a.X) - b.X, dy = static_cast<NInt64>(a.Y) - b.Y;
	return dx * dx + dy * dy;
}

// The removal shared by both rules: crowding, the pair rule, edges.
template <typename TPair>
NResult RemoveBad(NInt32 width, NInt32 height, const FingerImage orientations, HNFSubRecord hSubRecord,
	NInt32 distance, NInt32 count, NInt32 edge, NInt32 maxX, NInt32 maxY, TPair pairRemoved) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	N_CHECK_NULL(orientations);
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	N_CHECK(UpdateSubRecord(subRecord));
	const NInt32 n = subRecord.minutiae.count;
	if (n == 0) return N_OK;
	const NFMinutia *minutiae = MinutiaeOf(subRecord);
	bool *removed = nullptr;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(n), sizeof(bool), reinterpret_cast<void **>(&removed)));
	const NInt64 d2 = static_cast<NInt64>(distance) * distance;
	for (NInt32 i = 0; i < n; ++i)
	{
		NInt32 close = 0;
		for (NInt32 j = 0; j < n; ++j)
		{
			if (j != i && Distance2(minutiae[i], minutiae[j]) < d2) ++close;
		}
		// Flags are set from all minutiae, flagged ones included, so the outcome does not depend
		// on list order. With count 2, a minutia goes once three others lie nearer than distance.
		removed[i] = close > count;
	}
	for (NInt32 q = 0; q < n; ++q)
	{
		if (removed[q]) continue;
		for (NInt32 r = 0; r < n; ++r)
		{
			// The inner loop goes on after q itself is flagged, so every remaining partner of q
			// goes with it: if q matches r1 and r2, all three are removed even when r1 and r2 do
			// not match each other.
			if (r == q || removed[r] || !pairRemoved(minutiae[q], minutiae[r])) continue;
			removed[r] = removed[q] = true;
		}
	}
	for (NInt32 i = 0; i < n; ++i)
	{
		if (removed[i]) continue;
		const NInt32 x = minutiae[i].X, y = minutiae[i].Y;
		// This test must come before the window scan below, which reads orientations without
		// checks of its own. The sums are 64-bit so that a large edge cannot overflow them; maxX
		// and maxY themselves are still allowed.
		if (static_cast<NInt64>(y) + edge >= height || y - edge < 0 || x - edge < 0 || static_cast<NInt64>(x) + edge >= width
			|| x > maxX || y > maxY)
		{
			removed[i] = true;
			continue;
		}
		for (NInt32 v = y - edge; v <= y + edge && !removed[i]; ++v)
		{
			for (NInt32 u = x - edge; u <= x + edge; ++u)
			{
				// One bad pixel in the square of side 2 * edge + 1 is enough to drop the minutia.
				if (orientations[v][u] & fingerBadFlag)
				{
					removed[i] = true;
					break;
				}
			}
		}
	}
	// The result is held back so that the flags are freed on failure too.
	const NResult result = Keep(subRecord, removed);
	NFree(removed);
	return result;
}

// Copies the minutiae of one sub-record, so that both lists can be rebuilt.
NResult CopyMinutiae(NFSubRecordData &subRecord, NFMinutia **pCopy, NInt32 *pCount) noexcept
{
	*pCount = subRecord.minutiae.count;
	// With no minutiae the caller's pointer is left as it was, so it should start as null.
	// Otherwise the caller owns the copy and releases it with NFree.
	if (*pCount == 0) return N_OK;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(*pCount), sizeof(NFMinutia), reinterpret_cast<void **>(pCopy)));
	for (NInt32 i = 0; i < *pCount; ++i) (*pCopy)[i] = MinutiaeOf(subRecord)[i];
	return N_OK;
}

// A sub-record made of first's minutiae of the type, then second's of
// other types, each with an empty neighbour list.
NResult Refill(NFSubRecordData &subRecord, const NFMinutia *first, NInt32 firstCount, const NFMinutia *second,
	NInt32 secondCount, NInt32 type) noexcept
{
	// Both lists are emptied first, so first and second must be copies and not the sub-record's
	// own array.
	N_CHECK(NListSetCount(&subRecord.minutiae, sizeof(NFMinutia), 0));
	N_CHECK(NListSetCount(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), 0));
	for (NInt32 i = 0; i < firstCount; ++i)
	{
		if (first[i].Type == type) N_CHECK(Append(subRecord, first[i]));
	}
	for (NInt32 i = 0; i < secondCount; ++i)
	{
		if (second[i].Type != type) N_CHECK(Append(subRecord, second[i]));
	}
	return N_OK;
}

}

// Gives the direction midway between the two branches that lie closest together, or -1 when the
// heuristics refuse the shape.
NInt32 FingerCombineBranches(NInt32 d0, NInt32 d1, NInt32 d2, bool useBranchHeuristics) noexcept
{
	const NInt32 a = FingerDirectionDifference(d2, d1), b = FingerDirectionDifference(d1, d0),
				 c = FingerDirectionDifference(d2, d0);
	const NInt32 low = a < b ? (a < c ? a : c) : (b < c ? b : c), high = a > b ? (a > c ? a : c) : (b > c ? b : c);
	// The heuristics want three distinct directions, with at least one pair a quarter turn (64 of
	// 256 steps) or more apart.
	if (useBranchHeuristics && !(low > 0 && high >= 64)) return -1;
	NInt32 u, v;
	// On equal differences the pair d2 and d1 wins over d1 and d0, and d2 and d0 is taken only
	// when strictly closest.
	if (c < (a < b ? a : b))
	{
		u = d2;
		v = d0;
	}
	else if (b < a)
	{
		u = d1;
		v = d0;
	}
	else
	{
		u = d2;
		v = d1;
	}
	const NInt32 gap = u > v ? u - v : v - u;
	if (gap <= 128) return (u + v) / 2;
	// Across the zero direction the plain mean would point the opposite way. For 250 and 10 the
	// gap is 240, so the result is (250 + 8) % 256 = 2 instead of 130.
	return ((u > v ? u : v) + (256 - gap) / 2) % 256;
}

// Traces the three branches in turn and combines their directions. The skeleton is changed while
// tracing and repaired before returning. A branch that is too short yields -1 with N_OK, not an
// error.
NResult FingerBifurcationDirection(NInt32 width, NInt32 height, FingerImage skeleton, NInt32 x, NInt32 y,
	NInt32 lineTraceLength, NInt32 branchMinLength, NBool traceCorrectLength, NBool useOldDirCompute,
	NBool useBranchHeuristics, NInt32 *pResult) noexcept
{
	const bool straight = traceCorrectLength != 0, coarse = useOldDirCompute != 0;
	// In straight mode lengths are squared distances from the start, which avoids a root;
	// otherwise they are step counts. Limit and minimum are squared to match.
	const NInt64 limit = straight ? static_cast<NInt64>(lineTraceLength) * lineTraceLength : lineTraceLength;
	const NInt64 minimum = straight ? static_cast<NInt64>(branchMinLength) * branchMinLength : branchMinLength;
	// The budget of steps is shared by all three branches and bounds the tracing even when a ridge
	// curls and its straight distance stops growing.
	NInt64 budget = 3 * limit;
	// One path serves all three branches, so that a single Paint at the end covers everything
	// traced.
	FingerPath path;
	NInt32 directions[3];
	*pResult = -1;
	NResult result = N_OK;
	bool complete = true;
	for (NInt32 branch = 0; branch < 3 && result >= 0; ++branch)
	{
		NInt32 px = x, py = y, steps = 0;
		// The side neighbours hidden after a straight first step, so that
		// the branch does not turn back into its neighbour branch.
		NInt32 hiddenX[2], hiddenY[2];
		// The pixels' former values, needed because a hidden neighbour may be ridge or background.
		NByte hidden[2];
		NInt32 hiddenCount = 0;
		auto length = [&]() -> NInt64
		{ return straight ? static_cast<NInt64>(px - x) * (px - x) + static_cast<NInt64>(py - y) * (py - y) : steps; };
		while (budget > 0)
		{
			const NInt32 fromX = px, fromY = py;
			result = FingerTraceStep(width, height, skeleton, &px, &py, path);
			if (result < 0) break;
			++steps;
			--budget;
			if (steps == 1)
			{
				const bool vertical = px == fromX && py != fromY, horizontal = py == fromY && px != fromX;
				if (vertical || horizontal)
				{
					for (NInt32 side = -1; side <= 1; side += 2)
					{
						// These are neighbours of the start point, not of the new position: a
						// first step from (10, 10) to (10, 9) hides (9, 10) and (11, 10).
						const NInt32 hx = vertical ? x + side : x, hy = vertical ? y : y + side;
						if (hx < 0 || hy < 0 || hx >= width || hy >= height) continue;
						hiddenX[hiddenCount] = hx;
						hiddenY[hiddenCount] = hy;
						hidden[hiddenCount++] = skeleton[hy][hx];
						skeleton[hy][hx] = 255;
					}
				}
			}
			// Hiding matters for the second step only. The pixels return after it, or at once when
			// the trace could not move, so that they are back before the crossing test below and
			// for the next branch.
			if (steps == 2 || (fromX == px && fromY == py))
			{
				for (NInt32 k = 0; k < hiddenCount; ++k) skeleton[hiddenY[k]][hiddenX[k]] = hidden[k];
				hiddenCount = 0;
			}
			// No movement means the ridge has run out.
			if (fromX == px && fromY == py) break;
			if (length() >= limit || px <= 0 || py <= 0 || px >= width - 1 || py >= height - 1) break;
			// Past the second step, a point whose crossing number is not 1 ends the branch there.
			if (steps > 2 && FingerCrossingNumber(width, height, skeleton, px, py, nullptr) != 1) break;
		}
		// Covers exits that skip the restore above, such as a limit reached on the first step, a
		// spent budget or a failed trace. It does nothing when the pixels are already back.
		for (NInt32 k = 0; k < hiddenCount; ++k) skeleton[hiddenY[k]][hiddenX[k]] = hidden[k];
		if (length() < minimum)
		{
			complete = false;
			break;
		}
		// The direction is that of the straight line from the bifurcation to where the trace
		// stopped, not of the last step.
		directions[branch] = FingerVectorDirection(px - x, py - y, coarse);
	}
	// Painting comes before the error check, so the traced pixels are ridge (0) again on failure
	// as well. The detection scan goes on over the same skeleton and relies on this.
	path.Paint(skeleton, 0);
	N_CHECK(result);
	if (complete) *pResult = FingerCombineBranches(directions[0], directions[1], directions[2], useBranchHeuristics != 0);
	return N_OK;
}

NInt32 FingerMinutiaQuality(NInt32 width, NInt32 height, const FingerImage coherences, NInt32 x, NInt32 y,
	NInt32 window) noexcept
{
	NInt64 sum = 0, n = 0;
	// The window is clipped to the image, and n counts only the pixels actually read.
	for (NInt32 v = y - window < 0 ? 0 : y - window; v <= y + window && v < height; ++v)
	{
		for (NInt32 u = x - window < 0 ? 0 : x - window; u <= x + window && u < width; ++u, ++n) sum += coherences[v][u];
	}
	// Scales the mean coherence from 0..255 to a rounded percentage: a mean of 128 gives 25855 /
	// 510 = 50.
	const NInt64 quality = n == 0 ? 0 : (200 * sum + 255 * n) / (510 * n);
	// A measured quality is at least 1, which keeps it apart from the 0 that detection stores when
	// there are no coherences.
	return quality == 0 ? 1 : static_cast<NInt32>(quality);
}

// Averages how far the orientations around the point differ from the one at the point itself, so a
// straight ridge flow gives about 0.
NInt32 FingerMinutiaCurvature(NInt32 width, NInt32 height, const FingerImage orientations, NInt32 x, NInt32 y,
	NInt32 window) noexcept
{
	// The mask strips the flag bits; pixels flagged bad still take part in the mean.
	const NInt32 centre = orientations[y][x] & fingerOrientationMask;
	NInt64 sum = 0, n = 0;
	for (NInt32 v = y - window < 0 ? 0 : y - window; v <= y + window && v < height; ++v)
	{
		for (NInt32 u = x - window < 0 ? 0 : x - window; u <= x + window && u < width; ++u, ++n)
			sum += FingerOrientationDifference(orientations[v][u] & fingerOrientationMask, centre);
	}
	// A mean difference of 64 maps to 255 and one of 16 to 63, with the fraction dropped.
	return n == 0 ? 0 : static_cast<NInt32>(sum * 255 / (64 * n));
}

NResult FingerDetectMinutiae(NInt32 width, NInt32 height, FingerImage skeleton, const FingerImage orientations,
	const FingerImage coherences, const FingerImage gImage, HNFSubRecord hSubRecord, NInt32 lineTraceLength,
	NInt32 endMinLength, NInt32 branchMinLength, NBool traceCorrectLength, NBool useOldDirCompute,
	NBool useBranchHeuristics, NInt32 qualityWindow, NInt32 curvatureWindow) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	N_CHECK_NULL(skeleton);
	N_CHECK_NULL(orientations);
	N_CHECK(NFSubRecordClearMinutiae(hSubRecord));
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	// Two pixels on every side are left out of the scan.
	for (NInt32 y = 2; y < height - 2; ++y)
	{
		for (NInt32 x = 2; x < width - 2; ++x)
		{
			if (skeleton[y][x] != 0 || (orientations[y][x] & fingerBadFlag)) continue;
			// One crossing is a ridge end and three a bifurcation; any other number leaves the
			// direction at -1 and the point is passed over.
			const NInt32 crossings = FingerCrossingNumber(width, height, skeleton, x, y, nullptr);
			NInt32 direction = -1;
			if (crossings == 1)
			{
				N_CHECK(FingerRidgeDirection(width, height, skeleton, x, y, lineTraceLength, endMinLength,
					traceCorrectLength != 0, useOldDirCompute != 0, &direction));
			}
			else if (crossings == 3)
			{
				N_CHECK(FingerBifurcationDirection(width, height, skeleton, x, y, lineTraceLength, branchMinLength,
					traceCorrectLength, useOldDirCompute, useBranchHeuristics, &direction));
			}
			if (direction == -1) continue;
			// The trailing 0, 255 and 255 stay in place where the second pass has no image or
			// window to measure from.
			const NFMinutia minutia{static_cast<NUInt16>(x), static_cast<NUInt16>(y),
				crossings == 1 ? nfmtEnd : nfmtBifurcation, static_cast<NByte>(direction), 0, 255, 255};
			N_CHECK(Append(subRecord, minutia));
		}
	}
	// The pointer is taken only after the last Append, since a growing list may move its storage.
	NFMinutia *minutiae = MinutiaeOf(subRecord);
	for (NInt32 i = 0; i < subRecord.minutiae.count; ++i)
	{
		NFMinutia &minutia = minutiae[i];
		if (coherences)
			minutia.Quality = static_cast<NByte>(FingerMinutiaQuality(width, height, coherences, minutia.X, minutia.Y, qualityWindow));
		// A window of -1 turns the curvature off, while coherences and gImage are turned off by
		// null.
		if (curvatureWindow != -1)
			minutia.Curvature = static_cast<NByte>(FingerMinutiaCurvature(width, height, orientations, minutia.X, minutia.Y, curvatureWindow));
		if (gImage) minutia.G = gImage[minutia.Y][minutia.X];
	}
	return N_OK;
}

NResult FingerRemoveBadMinutiae(NInt32 width, NInt32 height, const FingerImage orientations,
	HNFSubRecord hSubRecord, NInt32 distance, NInt32 count, NInt32 endsDistance, NInt32 bifurcationsDistance,
	NByte dirDiff, NInt32 edgeDistance, NInt32 maxX, NInt32 maxY) noexcept
{
	const NInt64 ends2 = static_cast<NInt64>(endsDistance) * endsDistance;
	const NInt64 bifurcations2 = static_cast<NInt64>(bifurcationsDistance) * bifurcationsDistance;
	return RemoveBad(width, height, orientations, hSubRecord, distance, count, edgeDistance, maxX, maxY,
		[&](const NFMinutia &q, const NFMinutia &r)
		{
			const NInt64 d2 = Distance2(q, r);
			const bool bothBifurcations = q.Type == nfmtBifurcation && r.Type == nfmtBifurcation;
			// Measures how far the two directions are from exactly opposite: 10 and 140 differ by
			// 126 modulo 256, which gives -2, so they are 2 steps off.
			const NInt32 opposite = ((q.Direction - r.Direction) % 256 + 256) % 256 - 128;
			// Two bifurcations need only be within the bifurcations distance; a pair with any
			// other type must also be within the ends distance.
			return d2 < bifurcations2 && (bothBifurcations || d2 < ends2) && (opposite < 0 ? -opposite : opposite) < dirDiff;
		});
}

NResult FingerRemoveBadMinutiaeLight(NInt32 width, NInt32 height, const FingerImage orientations,
	HNFSubRecord hSubRecord, NInt32 distance, NInt32 count, NInt32 twoDistance, NInt32 edgeDistance, NInt32 maxX,
	NInt32 maxY) noexcept
{
	return RemoveBad(width, height, orientations, hSubRecord, distance, count, edgeDistance, maxX, maxY,
		[&](const NFMinutia &q, const NFMinutia &r)
		{
			const NInt32 dx = q.X - r.X, dy = q.Y - r.Y;
			// A square neighbourhood instead of a circle, with type and direction ignored.
			return (dx < 0 ? -dx : dx) < twoDistance && (dy < 0 ? -dy : dy) < twoDistance;
		});
}

// Each sub-record keeps its own minutiae of the type and takes the other's remaining ones. If A
// holds end e1 and bifurcation b1, and B holds e2 and b2, exchanging on ends leaves A with e1, b2
// and B with e2, b1.
NResult FingerExchangeMinutiaeByType(HNFSubRecord hSubRecordA, HNFSubRecord hSubRecordB, NInt32 type) noexcept
{
	N_CHECK_TYPE(hSubRecordA, NFSubRecordTypeOf);
	N_CHECK_TYPE(hSubRecordB, NFSubRecordTypeOf);
	NFSubRecordData &a = SubRecordOf(hSubRecordA), &b = SubRecordOf(hSubRecordB);
	N_CHECK(UpdateSubRecord(a));
	N_CHECK(UpdateSubRecord(b));
	NFMinutia *copyA = nullptr, *copyB = nullptr;
	NInt32 countA = 0, countB = 0;
	// Both copies are made before either refill, because refilling A destroys minutiae that B
	// still needs.
	NResult result = CopyMinutiae(a, &copyA, &countA);
	if (result >= 0) result = CopyMinutiae(b, &copyB, &countB);
	if (result >= 0) result = Refill(a, copyA, countA, copyB, countB, type);
	if (result >= 0) result = Refill(b, copyB, countB, copyA, countA, type);
	// Reached on failure too; a copy that was not made is still null.
	NFree(copyA);
	NFree(copyB);
	N_CHECK(result);
	return N_OK;
}

NResult FingerSplitMinutiaeByType(NInt32 type, const NFExtractorBlocks::Params &params, HNFSubRecord hSubRecordA,
	NInt32 width, NInt32 height, const FingerImage orientations, HNFSubRecord hSubRecordB, NInt32 maxCount,
	NInt32 maxX, NInt32 maxY) noexcept
{
	N_CHECK(FingerExchangeMinutiaeByType(hSubRecordA, hSubRecordB, type));
	for (HNFSubRecord hSubRecord : {hSubRecordA, hSubRecordB})
	{
		// Pruning follows the exchange, so that the pair rule judges the minutiae that now stand
		// together.
		N_CHECK(FingerRemoveBadMinutiae(width, height, orientations, hSubRecord, params.BadMinutiaeDistance,
			params.BadMinutiaeCount, params.BadMinutiaeEndsDistance, params.BadMinutiaeBifurcationsDistance,
			params.BadMinutiaeDirDiff, params.BadMinutiaeEdgeDistance, maxX, maxY));
		// Shortening comes last, so that removed minutiae do not use up places within maxCount.
		N_CHECK(Truncate(SubRecordOf(hSubRecord), maxCount));
	}
	return N_OK;
}

NResult FingerSplitMinutiaeByTypeLight(NInt32 type, const NFExtractorBlocks::LightParams &params,
	HNFSubRecord hSubRecordA, NInt32 width, NInt32 height, const FingerImage orientations, HNFSubRecord hSubRecordB,
	NInt32 maxCount, NInt32 maxX, NInt32 maxY) noexcept
{
	N_CHECK(FingerExchangeMinutiaeByType(hSubRecordA, hSubRecordB, type));
	for (HNFSubRecord hSubRecord : {hSubRecordA, hSubRecordB})
	{
		// The same order as in FingerSplitMinutiaeByType, with the lighter pair rule that looks at
		// position alone.
		N_CHECK(FingerRemoveBadMinutiaeLight(width, height, orientations, hSubRecord, params.BadMinutiaeDistance,
			params.BadMinutiaeCount, params.BadMinutiaeTwoDistance, params.BadMinutiaeEdgeDistance, maxX, maxY));
		N_CHECK(Truncate(SubRecordOf(hSubRecord), maxCount));
	}
	return N_OK;
}

NResult FingerKeepFirstMinutiae(HNFSubRecord hSubRecord, NInt32 maxCount) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	// The minutiae kept are the first in list order, not the best by quality.
	return Truncate(SubRecordOf(hSubRecord), maxCount);
}

NResult FingerSwapMinutiaTypes(HNFSubRecord hSubRecord) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	N_CHECK(UpdateSubRecord(subRecord));
	NFMinutia *minutiae = MinutiaeOf(subRecord);
	for (NInt32 i = 0; i < subRecord.minutiae.count; ++i)
	{
		// The else matters: without it an end just turned into a bifurcation would be turned
		// straight back. Other types stay as they are.
		if (minutiae[i].Type == nfmtEnd) minutiae[i].Type = nfmtBifurcation;
		else if (minutiae[i].Type == nfmtBifurcation) minutiae[i].Type = nfmtEnd;
	}
	return N_OK;
}

}
