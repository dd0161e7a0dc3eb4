/*
 * Finds cores, double cores and deltas in a fingerprint's orientation field.
 * FingerSingularCandidates first marks grid blocks around which the orientation turns by a net
 * number of half turns. The detection functions then group touching candidates, drop groups of
 * mixed kind, and place one point per group at the pixel of greatest orientation curvature. The
 * candidates' grid must match the block size of the chosen detector, 16 pixels or 8 for the light
 * one.
 */
#include "fingerprint/SingularPoints.h"
#include "fingerprint/Orientation.h"

#include <NCheck.h>
#include <NMemory.h>

namespace Biometrics
{

namespace
{

// A step between two directions brought into -128..128.
NInt32 Step(NInt32 from, NInt32 to) noexcept
{
	// Going from 250 to 5 gives -245, which wraps to 11.
	NInt32 step = to - from;
	if (step > 128) step -= 256;
	if (step < -128) step += 256;
	return step;
}

struct ClusterWork
{
	NBool *used = nullptr;
	FingerPoint *points = nullptr;
	NInt32 *members = nullptr;
	~ClusterWork()
	{
		NFree(used);
		NFree(points);
		NFree(members);
	}
};

NResult DetectSingularPoints(NInt32 block, NInt32 refine, NInt32 width, NInt32 height, const FingerImage orientations,
	const NList *pCandidates, HNFRecord hRecord, NInt32 curvatureWindow, NInt32 directionRadius, NInt32 maxX,
	NInt32 maxY) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	N_CHECK_NULL(orientations);
	N_CHECK_NULL(pCandidates);
	// Old points are cleared before the count is tested, so an empty candidate list leaves the
	// record without singular points.
	N_CHECK(NFRecordClearCores(hRecord));
	N_CHECK(NFRecordClearDeltas(hRecord));
	N_CHECK(NFRecordClearDoubleCores(hRecord));
	const NInt32 count = pCandidates->count;
	if (count <= 0) return N_OK;
	const FingerCandidate *candidates = static_cast<const FingerCandidate *>(pCandidates->items);
	ClusterWork work;
	// The flags are read before they are set, so this array has to start zeroed, unlike the other
	// two.
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(count), sizeof(NBool), reinterpret_cast<void **>(&work.used)));
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(count), sizeof(FingerPoint), reinterpret_cast<void **>(&work.points)));
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(count), sizeof(NInt32), reinterpret_cast<void **>(&work.members)));
	NInt32 remaining = count;
	while (remaining > 0)
	{
		NInt32 size = 0;
		// Passes repeat until one adds nothing, because a late member can bring an earlier
		// candidate within reach. The first unused candidate seeds the group, so each round of the
		// outer loop lowers remaining. Distance 2 is exclusive: diagonal blocks join (1 + 1 < 4),
		// blocks two columns apart do not.
		for (bool joined = true; joined;)
		{
			joined = false;
			for (NInt32 i = 0; i < count; ++i)
			{
				if (work.used[i]) continue;
				if (size != 0 && !FingerNearPoint(size, work.points, candidates[i].column, candidates[i].row, 2)) continue;
				work.used[i] = NTrue;
				work.points[size] = {candidates[i].column, candidates[i].row};
				work.members[size++] = i;
				--remaining;
				joined = true;
			}
		}
		// Kind 0 marks an index that fits no point type, and one such member discards its whole
		// group.
		const NInt32 kind = candidates[work.members[0]].kind;
		bool same = kind != 0;
		for (NInt32 k = 1; k < size; ++k) same = same && candidates[work.members[k]].kind == kind;
		if (!same) continue;

		// Starting at -1 lets a curvature of 0 qualify; on equal values the pixel met first stays.
		NInt32 best = -1, bestX = 0, bestY = 0;
		auto consider = [&](NInt32 x, NInt32 y)
		{
			if (x < 0 || y < 0 || x >= width || y >= height) return;
			const NInt32 value = FingerOrientationCurvature(width, height, x, y, curvatureWindow, orientations);
			if (value > best)
			{
				best = value;
				bestX = x;
				bestY = y;
			}
		};
		for (NInt32 k = 0; k < size; ++k)
		{
			const FingerCandidate &member = candidates[work.members[k]];
			for (NInt32 y = block * member.row; y < block * member.row + block; ++y)
			{
				for (NInt32 x = block * member.column; x < block * member.column + block; ++x) consider(x, y);
			}
		}
		// The centre is frozen here because consider moves bestX and bestY while the surrounding
		// square is searched.
		const NInt32 centreX = bestX, centreY = bestY;
		for (NInt32 y = centreY - refine; y <= centreY + refine; ++y)
		{
			for (NInt32 x = centreX - refine; x <= centreX + refine; ++x) consider(x, y);
		}
		if (best < 0 || bestX > maxX || bestY > maxY) continue;
		const NUInt16 px = static_cast<NUInt16>(bestX), py = static_cast<NUInt16>(bestY);
		if (kind == 1)
		{
			const NFCore core{px, py, FingerCoreDirection(width, height, orientations, bestX, bestY, directionRadius)};
			N_CHECK(NFRecordAddCore(hRecord, &core));
		}
		else if (kind == 2)
		{
			const NFDoubleCore doubleCore{px, py};
			N_CHECK(NFRecordAddDoubleCore(hRecord, &doubleCore));
		}
		else
		{
			const NFDelta delta{px, py, -1, -1, -1};
			N_CHECK(NFRecordAddDelta(hRecord, &delta));
		}
	}
	return N_OK;
}

}

NResult FingerCandidateListCreate(NList *pList) noexcept
{
	N_CHECK_NULL(pList);
	return NListInit(pList, sizeof(FingerCandidate));
}

void FingerCandidateListFree(NList *pList) noexcept
{
	if (pList) NListDispose(pList);
}

NInt32 FingerPoincareIndex(NInt32 count, const NByte *ring) noexcept
{
	if (count <= 0) return 0;
	NInt32 previous = ring[count - 1];
	NInt32 sum = 0;
	// An orientation stands for two opposite directions, c and c + 128, and the one nearer the
	// previous direction is followed. The ring 0, 32, 64, 96 gives four steps of 32, a sum of 128
	// and index 1. A closed ring ends on its starting orientation, so the sum divides evenly by
	// 128. When both directions are equally near, the turn is undecided and the index is 0.
	for (NInt32 k = 0; k < count; ++k)
	{
		NInt32 c = ring[k];
		const NInt32 a = FingerDirectionDifference(previous, c);
		const NInt32 b = FingerDirectionDifference(previous, (c + 128) % 256);
		if (a == b) return 0;
		if (b < a) c = (c + 128) % 256;
		sum += Step(previous, c);
		previous = c;
	}
	return sum / 128;
}

NResult FingerSingularCandidates(NInt32 columns, NInt32 rows, const NByte *orientations, NList *pCandidates) noexcept
{
	N_CHECK_NULL(orientations);
	N_CHECK_NULL(pCandidates);
	N_CHECK(NListSetCount(pCandidates, sizeof(FingerCandidate), 0));
	// Both rings run the same way round, which the comparison of their signs depends on. The outer
	// ring leaves out its corners.
	static const NInt32 innerX[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, innerY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
	static const NInt32 outerX[12] = {-1, 0, 1, 2, 2, 2, 1, 0, -1, -2, -2, -2};
	static const NInt32 outerY[12] = {-2, -2, -2, -1, 0, 1, 2, 2, 2, 1, 0, -1};
	// The outer ring reaches two blocks out, hence the margin of two.
	for (NInt32 j = 2; j <= rows - 3; ++j)
	{
		for (NInt32 i = 2; i <= columns - 3; ++i)
		{
			NByte inner[8], outer[12];
			bool good = true;
			for (NInt32 k = 0; k < 8; ++k)
			{
				inner[k] = orientations[(j + innerY[k]) * columns + i + innerX[k]];
				good = good && !(inner[k] & fingerBadFlag);
			}
			for (NInt32 k = 0; k < 12; ++k)
			{
				outer[k] = orientations[(j + outerY[k]) * columns + i + outerX[k]];
				good = good && !(outer[k] & fingerBadFlag);
			}
			if (!good) continue;
			const NInt32 m = FingerPoincareIndex(8, inner), g = FingerPoincareIndex(12, outer);
			// The outer ring decides the kind and the inner one must agree at least in sign: m = 1
			// with g = 2 passes, m = 0 with g = 1 does not.
			if (g == 0 || (m != g && m * g < 1)) continue;
			const FingerCandidate candidate{static_cast<NUInt16>(i), static_cast<NUInt16>(j),
				g == 1 ? 1 : g == 2 ? 2 : g == -1 ? 3 : 0};
			N_CHECK(NListAdd(pCandidates, sizeof(FingerCandidate), &candidate));
		}
	}
	return N_OK;
}

NInt32 FingerOrientationCurvature(NInt32 width, NInt32 height, NInt32 x, NInt32 y, NInt32 r,
	const FingerImage orientations) noexcept
{
	// Sums how far the window's orientations differ from the centre, so a uniform area scores low.
	// The bad-area flag is masked off and does not exclude a pixel.
	const NInt32 centre = orientations[y][x] & fingerOrientationMask;
	// A window wider than the margin the candidates leave is clipped to the
	// image.
	const NInt32 top = y - r < 0 ? 0 : y - r, bottom = y + r >= height ? height - 1 : y + r;
	const NInt32 left = x - r < 0 ? 0 : x - r, right = x + r >= width ? width - 1 : x + r;
	NInt32 sum = 0;
	for (NInt32 v = top; v <= bottom; ++v)
	{
		for (NInt32 u = left; u <= right; ++u)
			sum += FingerOrientationDifference(orientations[v][u] & fingerOrientationMask, centre);
	}
	return sum;
}

NInt32 FingerCoreDirection(NInt32 width, NInt32 height, const FingerImage orientations, NInt32 x, NInt32 y,
	NInt32 radius) noexcept
{
	NInt32 bestMean = 128, bestDirection = -1;
	const NInt64 r2 = static_cast<NInt64>(radius) * radius;
	for (NInt32 dy = -radius; dy <= radius; ++dy)
	{
		for (NInt32 dx = -radius; dx <= radius; ++dx)
		{
			const NInt64 off = static_cast<NInt64>(dx) * dx + static_cast<NInt64>(dy) * dy - r2;
			// Keeps a thin circle: for radius 15, squared distances from 211 to 239. The centre is
			// excluded, so length below is not 0. With radius 0 nothing passes and the result is
			// -1.
			if ((off < 0 ? -off : off) >= radius) continue;
			const NInt32 direction = FingerVectorDirection(dx, dy, false);
			const NInt32 t = direction % 128;
			const bool alongX = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
			const NInt32 major = alongX ? dx : dy, minor = alongX ? dy : dx;
			const NInt32 length = major < 0 ? -major : major, stepMajor = major < 0 ? 1 : -1;
			// The walk goes from the circle to the centre, one pixel along the major axis at a
			// time, with the minor shift kept in hundredths. Major 10 and minor 3 give slope -30;
			// the second step reaches -60, moves minor to 2 and leaves 40.
			const NInt32 slope = -100 * minor / length;
			NInt32 majorAt = major, minorAt = minor, accumulator = 0, sum = 0, count = 0;
			while (majorAt != 0)
			{
				const NInt32 px = x + (alongX ? majorAt : minorAt), py = y + (alongX ? minorAt : majorAt);
				if (px >= 0 && py >= 0 && px < width && py < height)
				{
					sum += FingerOrientationDifference(orientations[py][px] & fingerOrientationMask, t);
					++count;
				}
				majorAt += stepMajor;
				accumulator += slope;
				if (accumulator >= 50)
				{
					++minorAt;
					accumulator -= 100;
				}
				else if (accumulator <= -50)
				{
					--minorAt;
					accumulator += 100;
				}
			}
			// A ray wholly outside the image counts as a quarter turn off.
			const NInt32 mean = count == 0 ? 64 : sum / count;
			if (mean < bestMean)
			{
				bestMean = mean;
				bestDirection = direction;
			}
		}
	}
	return bestDirection;
}

bool FingerNearPoint(NInt32 count, const FingerPoint *points, NInt32 x, NInt32 y, NInt32 d) noexcept
{
	const NInt64 d2 = static_cast<NInt64>(d) * d;
	for (NInt32 i = 0; i < count; ++i)
	{
		// Squares are taken in 64 bits, and a point at exactly distance d is not near.
		const NInt64 dx = static_cast<NInt64>(points[i].x) - x, dy = static_cast<NInt64>(points[i].y) - y;
		if (dx * dx + dy * dy < d2) return true;
	}
	return false;
}

NResult FingerDetectSingularPoints(NInt32 width, NInt32 height, const FingerImage orientations,
	const NList *pCandidates, HNFRecord hRecord, NInt32 curvatureWindow, NInt32 directionRadius, NInt32 maxX,
	NInt32 maxY) noexcept
{
	return DetectSingularPoints(16, 16, width, height, orientations, pCandidates, hRecord, curvatureWindow,
		directionRadius, maxX, maxY);
}

NResult FingerDetectSingularPointsLight(NInt32 width, NInt32 height, const FingerImage orientations,
	const NList *pCandidates, HNFRecord hRecord, NInt32 curvatureWindow, NInt32 directionRadius, NInt32 maxX,
	NInt32 maxY) noexcept
{
	return DetectSingularPoints(8, 8, width, height, orientations, pCandidates, hRecord, curvatureWindow,
		directionRadius, maxX, maxY);
}

}
