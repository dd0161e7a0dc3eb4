#ifndef FINGER_SKELETON_H_INCLUDED
#define FINGER_SKELETON_H_INCLUDED

// One-pixel skeletons of binary ridge images (ridges 0, background 255) and
// the walks along them: tracing a ridge from its end, straight lines, and
// the joining of broken ridges.  Neighbours outside the image count as
// background, so no walk or ring leaves the image.

#include "fingerprint/RowImage.h"

#include <array>

namespace Biometrics
{

// Pixels a trace erased, in order, so that it can restore them.
struct FingerPath
{
	NInt32 *xs = nullptr;
	NInt32 *ys = nullptr;
	NInt32 count = 0;
	NInt32 capacity = 0;
	FingerPath() = default;
	FingerPath(const FingerPath &) = delete;
	FingerPath &operator=(const FingerPath &) = delete;
	~FingerPath();
	NResult Add(NInt32 x, NInt32 y) noexcept;
	// Sets every pixel of the path to value.
	void Paint(FingerImage image, NByte value) const noexcept;
};

// Ring order: up, up-right, right, down-right, down, down-left, left,
// up-left.
extern const NInt32 fingerRingX[8];
extern const NInt32 fingerRingY[8];

inline bool FingerIsBlack(NInt32 width, NInt32 height, const FingerImage image, NInt32 x, NInt32 y) noexcept
{
	return x >= 0 && y >= 0 && x < width && y < height && image[y][x] == 0;
}

// Whether thinning may delete a ridge pixel whose ring pattern is code:
// bit i set when ring neighbour i (from the sub-iteration's first index) is
// ridge.
bool FingerThinningDeletable(NInt32 code) noexcept;
// Thins the ridges to one pixel in at most maxIterations passes.
NResult FingerSkeletonize(NInt32 width, NInt32 height, FingerImage image, NInt32 maxIterations) noexcept;
// Bit i set when ring neighbour i of column x is ridge; 1 <= x <= width - 2.
inline NUInt32 FingerRingBits(const NByte *up, const NByte *row, const NByte *down, NInt32 x) noexcept
{
	return static_cast<NUInt32>((up[x] == 0) | (up[x + 1] == 0) << 1 | (row[x + 1] == 0) << 2 | (down[x + 1] == 0) << 3
		| (down[x] == 0) << 4 | (down[x - 1] == 0) << 5 | (row[x - 1] == 0) << 6 | (up[x - 1] == 0) << 7);
}
// The changes from background to ridge around a ring, per ring bits.
inline constexpr auto fingerRingCrossings = []
{
	std::array<NByte, 256> counts{};
	for (NUInt32 ridge = 0; ridge < 256; ++ridge)
	{
		// A change at i: neighbour i background and neighbour i + 1 ridge.
		const NUInt32 changes = ~ridge & ((ridge >> 1) | ((ridge & 1) << 7)) & 0xFFu;
		for (NUInt32 bits = changes; bits != 0; bits &= bits - 1) ++counts[ridge];
	}
	return counts;
}();
// The crossing number with the ring values, or of a pixel on the border.
NInt32 FingerCrossingNumberOf(NInt32 width, NInt32 height, const FingerImage image, NInt32 x, NInt32 y,
	NByte *ring) noexcept;
// Changes from background to ridge around the pixel; ring (9 values, the
// first repeated) may be NULL.  Every ridge walk asks at every step, so the
// common case is inline.
inline NInt32 FingerCrossingNumber(NInt32 width, NInt32 height, const FingerImage image, NInt32 x, NInt32 y,
	NByte *ring) noexcept
{
	if (ring || x <= 0 || y <= 0 || x >= width - 1 || y >= height - 1)
		return FingerCrossingNumberOf(width, height, image, x, y, ring);
	return fingerRingCrossings[FingerRingBits(image[y - 1], image[y], image[y + 1], x)];
}
// Erases the current pixel, adds it to the path and moves to the first
// ridge neighbour (sides before corners).
NResult FingerTraceStep(NInt32 width, NInt32 height, FingerImage image, NInt32 *pX, NInt32 *pY,
	FingerPath &path) noexcept;
// Follows a ridge from its end while it stays a simple line, at most
// maxSteps and up to the length limit; the direction from the start to
// where it stopped, or -1 when shorter than minLength.  Traced pixels stay
// erased.  *pResult receives the direction.
NResult FingerTraceRidge(NInt32 width, NInt32 height, FingerImage image, NInt32 x, NInt32 y, NInt32 limit,
	NInt32 minLength, NInt32 maxSteps, bool straight, bool coarse, FingerPath &path, NInt32 *pResult) noexcept;
// The same, leaving the image as it was.
NResult FingerRidgeDirection(NInt32 width, NInt32 height, FingerImage image, NInt32 x, NInt32 y, NInt32 limit,
	NInt32 minLength, bool straight, bool coarse, NInt32 *pResult) noexcept;
NResult FingerRasterizeLine(NInt32 x0, NInt32 y0, NInt32 x1, NInt32 y1, FingerPath &path) noexcept;
bool FingerLineIsClear(NInt32 width, NInt32 height, const FingerImage image, NInt32 x0, NInt32 y0, NInt32 x1,
	NInt32 y1) noexcept;
void FingerDrawLine(NInt32 width, NInt32 height, FingerImage image, NInt32 x0, NInt32 y0, NInt32 x1, NInt32 y1) noexcept;
// The three angles between the branches of a bifurcation: class 1 or 2 of
// an eye's corner, or 0.
NInt32 FingerClassifyEye(NInt32 a0, NInt32 a1, NInt32 a2, NByte dir1, NByte dir2, NByte dir3, NByte dir4,
	NByte dir5) noexcept;
// Removes small loops and short bridges between neighbouring bifurcations.
NResult FingerEliminateEyes(NInt32 width, NInt32 height, FingerImage skeleton, const FingerImage orientations,
	NInt32 traceLength, NBool useOldDirCompute, NByte dir1, NByte dir2, NByte dir3, NByte dir4, NByte dir5,
	NInt32 length1, NInt32 length2, NInt32 length3, NInt32 lengthT, NByte dirDiff) noexcept;
NResult FingerJoinBrokenRidges(NInt32 width, NInt32 height, FingerImage skeleton, const FingerImage orientations,
	NInt32 traceLength, NInt32 minLength, NBool traceCorrectLength, NBool useOldDirCompute, NInt32 window,
	NByte dirDiff) noexcept;

}

#endif
