/*
 * Groups detections by pairwise similarity and replaces each group with one averaged detection.
 * FaceDetectionMerge links similar pairs in a parent array, sums each member into the Cluster slot
 * at its root's index with Add, and appends the result of Mean to the destination. In weighted
 * mode the similarity test also looks at roll, members count by confidence, and
 * FaceDetectionSuppress then thins the whole destination list, including whatever it held before
 * the call.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "face/FaceMerge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Biometrics;

namespace
{

// The double just below 0.67, so that 67 / 100 passes.
const double widthRatioLimit = std::nextafter(0.67, 0.0);
constexpr double pi = 3.141592653589793;

// Running sums of one group. It has to start as all zeros, since Add only accumulates and a size
// of 0 marks a slot that is no group's root.
struct Cluster
{
	NInt64 x, y, width, height, weight;
	double cosSum, sinSum, weightSum;
	NUInt32 confidence;
	NInt32 size;
};

// Follows parents up to the index that is its own parent. Each step also points i at its
// grandparent, which shortens later walks: with 5 -> 3 -> 1, a lookup of 5 leaves 5 pointing
// straight at 1.
NInt32 Root(NInt32 *pParent, NInt32 i) noexcept
{
	while (pParent[i] != i)
	{
		pParent[i] = pParent[pParent[i]];
		i = pParent[i];
	}
	return i;
}

void Add(Cluster &c, const FaceDetection &d, bool weighted) noexcept
{
	double wd = 1.0;
	if (weighted)
	{
		// Confidence 46080 maps to weight 1 and 76800 to 101, so 61440 gives 1 + 100 * 15360 /
		// 30720 = 51. The cast comes before the subtraction so that a lower unsigned score goes
		// negative and is clamped to 1 instead of wrapping.
		wd = 1.0 + 100.0 * (static_cast<double>(d.Confidence) - 46080.0) / 30720.0;
		wd = std::clamp(wd, 1.0, 101.0);
	}
	// The rectangle is summed in integers with the rounded weight. As wd is at least 1, so is wi,
	// and Mean never divides by zero for a group that has a member.
	const NInt64 wi = static_cast<NInt64>(wd + 0.5);
	c.x += wi * d.X;
	c.y += wi * d.Y;
	c.width += wi * d.Width;
	c.height += wi * d.Height;
	c.weight += wi;
	// Angles are summed as vectors because they wrap: 179 and -179 degrees average to 180 this
	// way, where a plain mean would give 0.
	const double theta = d.RollAngle * pi / 180.0;
	c.cosSum += wd * std::cos(theta);
	c.sinSum += wd * std::sin(theta);
	c.weightSum += wd;
	c.confidence = std::max(c.confidence, d.Confidence);
	++c.size;
}

FaceDetection Mean(const Cluster &c) noexcept
{
	double roll = std::round(std::atan2(c.sinSum / c.weightSum, c.cosSum / c.weightSum) * 180.0 / pi);
	if (roll > 180.0) roll -= 360.0;
	// Positions and sizes are truncated means. The two fields before the roll are set to 0, and
	// the confidence is the group's highest, not its mean.
	return {static_cast<NInt32>(c.x / c.weight), static_cast<NInt32>(c.y / c.weight),
		static_cast<NInt32>(c.width / c.weight), static_cast<NInt32>(c.height / c.weight), 0, 0,
		static_cast<NInt16>(roll), c.confidence};
}

} // namespace

NResult Biometrics::FaceDetectionListInit(NList *pList) noexcept
{
	return NListInit(pList, sizeof(FaceDetection));
}

NResult Biometrics::FaceDetectionListAdd(NList *pList, const FaceDetection &detection) noexcept
{
	return NListAdd(pList, sizeof(FaceDetection), &detection);
}

// Tests the widths first, then the corner distance. The negated comparison also rejects the NaN
// that two zero widths produce.
bool Biometrics::FaceDetectionsSimilar(const FaceDetection &a, const FaceDetection &b) noexcept
{
	const double ratio = std::min(static_cast<double>(a.Width) / b.Width, static_cast<double>(b.Width) / a.Width);
	if (!(ratio >= widthRatioLimit)) return false;
	// The allowed offset is rounded to whole pixels: a wider width of 75 gives 24.75 + 0.5, cut to
	// 25.
	const NInt64 d = static_cast<NInt64>(std::max(a.Width, b.Width) * 0.33 + 0.5);
	return std::llabs(static_cast<NInt64>(a.X) - b.X) <= d && std::llabs(static_cast<NInt64>(a.Y) - b.Y) <= d;
}

bool Biometrics::FaceDetectionsSimilarRoll(const FaceDetection &a, const FaceDetection &b) noexcept
{
	// The difference is taken the short way round the circle: 170 and -170 differ by 340, which
	// becomes 20.
	int r = std::abs(a.RollAngle - b.RollAngle);
	if (r > 180) r = 360 - r;
	return r <= 45 && FaceDetectionsSimilar(a, b);
}

NInt64 Biometrics::FaceRectIntersectionArea(const FaceDetection &a, const FaceDetection &b) noexcept
{
	// Edges are computed in 64 bits so that a corner plus a size can't overflow. The early return
	// also keeps two negative extents from multiplying into a positive area.
	const NInt64 left = std::max(a.X, b.X), top = std::max(a.Y, b.Y);
	const NInt64 right = std::min(static_cast<NInt64>(a.X) + a.Width, static_cast<NInt64>(b.X) + b.Width);
	const NInt64 bottom = std::min(static_cast<NInt64>(a.Y) + a.Height, static_cast<NInt64>(b.Y) + b.Height);
	if (right - left < 0 || bottom - top < 0) return 0;
	return (right - left) * (bottom - top);
}

// Taking the larger of the two shares means a small rectangle lying wholly inside a big one counts
// as overlapping, with a share of 1.
bool Biometrics::FaceDetectionsOverlap(const FaceDetection &a, const FaceDetection &b) noexcept
{
	const double i = static_cast<double>(FaceRectIntersectionArea(a, b));
	const double areaA = static_cast<double>(a.Width) * a.Height, areaB = static_cast<double>(b.Width) * b.Height;
	return std::max(i / areaA, i / areaB) >= 0.45;
}

NResult Biometrics::FaceDetectionMerge(const NList *pSource, NList *pDestination, NBool weighted) noexcept
{
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(pDestination);
	const NInt32 n = pSource->count;
	if (n <= 0) return weighted ? FaceDetectionSuppress(pDestination) : N_OK;
	const FaceDetection *d = FaceDetectionsOf(*pSource);
	void *pParentBlock = nullptr, *pClusterBlock = nullptr;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(n), sizeof(NInt32), &pParentBlock));
	NResult result = NCAllocRowRaw(static_cast<NSizeType>(n), sizeof(Cluster), &pClusterBlock);
	if (result < 0)
	{
		NFree(pParentBlock);
		return NPassError(result);
	}
	NInt32 *parent = static_cast<NInt32 *>(pParentBlock);
	Cluster *clusters = static_cast<Cluster *>(pClusterBlock);
	// Single linkage: a union-find forest (rooted at each cluster's smallest
	// index) in place of a member matrix, which would take n^2 integers.
	for (NInt32 i = 0; i < n; ++i) parent[i] = i;
	for (NInt32 i = 0; i < n; ++i)
	{
		for (NInt32 j = i + 1; j < n; ++j)
		{
			const bool similar = weighted ? FaceDetectionsSimilarRoll(d[i], d[j]) : FaceDetectionsSimilar(d[i], d[j]);
			if (!similar) continue;
			const NInt32 a = Root(parent, i), b = Root(parent, j);
			// The larger root goes under the smaller, so a root stays the smallest index of its
			// group; output order depends on that. If 0 resembles 2 and 1 resembles 2, all three
			// end under root 0 even when 0 and 1 are not similar.
			if (a != b) parent[std::max(a, b)] = std::min(a, b);
		}
	}
	for (NInt32 i = 0; i < n; ++i) Add(clusters[Root(parent, i)], d[i], weighted != 0);
	for (NInt32 g = 0; g < n && result >= 0; ++g)
	{
		if (clusters[g].size == 0) continue;
		// A group of one is copied as it stands, which keeps the fields Mean would zero. d[g] is
		// that member, because a root belongs to its own group.
		result = FaceDetectionListAdd(pDestination, clusters[g].size == 1 ? d[g] : Mean(clusters[g]));
	}
	// A failed append ends the loop but is reported after both blocks are released.
	NFree(pParentBlock);
	NFree(pClusterBlock);
	N_CHECK(result);
	return weighted ? FaceDetectionSuppress(pDestination) : N_OK;
}

NResult Biometrics::FaceDetectionSuppress(NList *pMerged) noexcept
{
	N_CHECK_NULL(pMerged);
	const NInt32 n = pMerged->count;
	if (n <= 1) return N_OK;
	FaceDetection *d = FaceDetectionsOf(*pMerged);
	void *pFlags = nullptr;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(n), 1, &pFlags));
	NByte *removed = static_cast<NByte *>(pFlags);
	NInt32 removedCount = 0;
	for (NInt32 i = 0; i < n; ++i)
	{
		// A removed detection no longer removes others, so order matters: with confidences 3, 2, 1
		// in list order and only neighbours overlapping, the middle one goes and the last stays.
		for (NInt32 j = i + 1; j < n && !removed[i]; ++j)
		{
			if (removed[j] || !FaceDetectionsOverlap(d[i], d[j])) continue;
			if (d[i].Confidence > d[j].Confidence) removed[j] = 1;
			else if (d[i].Confidence < d[j].Confidence) removed[i] = 1;
		}
	}
	// Survivors move down in place and keep their order; kept never passes i, so no unread entry
	// is overwritten.
	NInt32 kept = 0;
	for (NInt32 i = 0; i < n; ++i)
	{
		if (removed[i]) ++removedCount;
		else d[kept++] = d[i];
	}
	NFree(pFlags);
	return NListSetCount(pMerged, sizeof(FaceDetection), n - removedCount);
}
