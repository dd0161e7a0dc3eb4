/*
 * Removes small closed loops, called eyes, from a thinned ridge image in which ridges are 0 and
 * background 255. For each bifurcation its three branches are traced, which erases them, and a
 * branch that reaches another bifurcation is treated as a bridge. The bridge's far end is traced
 * in the same way, and the branch angles and lengths at both ends decide whether the bridge is
 * erased or a triangle is redrawn. Since tracing destroys pixels, they have to be painted back
 * before another trace or a skip.
 */
#include "fingerprint/Orientation.h"
#include "fingerprint/Skeleton.h"

#include <NCheck.h>

#include <initializer_list>

namespace Biometrics
{

namespace
{

// Counts the bifurcation's own pixel, so the recorded end is the real one for trace lengths up to
// 29; a longer branch reports its 30th pixel as its end.
constexpr NInt32 recordedPixels = 30;

struct EyeBranch
{
	FingerPath path; // erased pixels, the bifurcation first
	NInt32 xs[recordedPixels];
	NInt32 ys[recordedPixels];
	NInt32 recorded = 0;
	// 0 for a branch that ran out, 1 for one that reached the trace length, 2 for one that met a
	// bifurcation or an earlier branch, -1 for a busier crossing.
	NInt32 kind = 0;
	NInt32 direction = 0;
	// Needs at least one recorded pixel; TraceEyeBranches records the bifurcation before it takes
	// a step.
	NInt32 EndX() const noexcept { return xs[recorded - 1]; }
	NInt32 EndY() const noexcept { return ys[recorded - 1]; }
	void Record(NInt32 x, NInt32 y) noexcept
	{
		if (recorded == recordedPixels) return;
		xs[recorded] = x;
		ys[recorded] = y;
		++recorded;
	}
	bool Holds(NInt32 x, NInt32 y, NInt32 from) const noexcept
	{
		for (NInt32 i = from; i < recorded; ++i)
		{
			if (xs[i] == x && ys[i] == y) return true;
		}
		return false;
	}
};

struct Bifurcation
{
	NInt32 x = 0, y = 0;
	EyeBranch branches[3];
	NInt32 count = 0;
	NInt32 Angle(NInt32 i, NInt32 j) const noexcept
	{
		return FingerDirectionDifference(branches[i].direction, branches[j].direction);
	}
	// Repaints only the counted branches. A branch that could not take a step was already
	// repainted by the trace.
	void Restore(FingerImage image) const noexcept
	{
		for (NInt32 b = 0; b < count; ++b) branches[b].path.Paint(image, 0);
	}
};

struct EyeContext
{
	NInt32 width, height;
	FingerImage image;
	NInt32 traceLength;
	bool coarse;
};

// Traces the branches of the bifurcation at (x, y), erasing them.
NResult TraceEyeBranches(const EyeContext &c, NInt32 x, NInt32 y, Bifurcation &bifurcation) noexcept
{
	bifurcation.x = x;
	bifurcation.y = y;
	// Only the count is reset. Recorded pixels and paths are appended to, so each trace needs a
	// newly constructed Bifurcation.
	bifurcation.count = 0;
	for (NInt32 b = 0; b < 3; ++b)
	{
		EyeBranch &branch = bifurcation.branches[b];
		branch.Record(x, y);
		NInt32 px = x, py = y, steps = 0;
		for (;;)
		{
			const NInt32 fromX = px, fromY = py;
			N_CHECK(FingerTraceStep(c.width, c.height, c.image, &px, &py, branch.path));
			if (px == fromX && py == fromY)
			{
				branch.kind = 0;
				break;
			}
			++steps;
			branch.Record(px, py);
			bool onEarlier = false;
			// The search starts at index 2, past the bifurcation that all branches share and the
			// pixel next to it.
			for (NInt32 e = 0; e < b; ++e) onEarlier = onEarlier || bifurcation.branches[e].Holds(px, py, 2);
			const NInt32 crossings = FingerCrossingNumber(c.width, c.height, c.image, px, py, nullptr);
			// The ridge behind is already erased, so a bifurcation shows 2 crossings rather than
			// 3, and a plain ridge 1. The length is tested last, so a branch that meets a
			// bifurcation exactly at traceLength still counts as a bridge.
			if (onEarlier || crossings == 2) branch.kind = 2;
			else if (crossings == 0) branch.kind = 0;
			else if (crossings > 2) branch.kind = -1;
			else if (steps >= c.traceLength) branch.kind = 1;
			else continue;
			break;
		}
		if (steps == 0)
		{
			// No ridge left to take: the branch was never there.
			branch.path.Paint(c.image, 0);
			branch.path.count = 0;
			break;
		}
		branch.direction = FingerVectorDirection(branch.EndX() - x, branch.EndY() - y, c.coarse);
		++bifurcation.count;
	}
	// The bifurcation's own pixel, erased by every branch, comes back with
	// whatever branch is restored.
	return N_OK;
}

NInt32 ClassOf(const Bifurcation &bifurcation, NByte dir1, NByte dir2, NByte dir3, NByte dir4, NByte dir5) noexcept
{
	return FingerClassifyEye(bifurcation.Angle(0, 1), bifurcation.Angle(1, 2), bifurcation.Angle(0, 2), dir1, dir2,
		dir3, dir4, dir5);
}

// Paints indices from up to but not including to, and stops at the recorded end, so to may exceed
// the branch's length.
void PaintRecorded(FingerImage image, const EyeBranch &branch, NInt32 from, NInt32 to, NByte value) noexcept
{
	for (NInt32 i = from; i < to && i < branch.recorded; ++i) image[branch.ys[i]][branch.xs[i]] = value;
}

}

// Sorts out the largest angle m; the other two only need to lie strictly inside a range, so their
// order is irrelevant. Angles 40, 100 and 60 give m = 100, p = 40 and q = 60. Class 1 wins when
// both tests hold, and 0 means neither does.
NInt32 FingerClassifyEye(NInt32 a0, NInt32 a1, NInt32 a2, NByte dir1, NByte dir2, NByte dir3, NByte dir4,
	NByte dir5) noexcept
{
	NInt32 m = a0, p = a1, q = a2;
	if (a1 > a0)
	{
		m = a1;
		p = a0;
	}
	if (a2 > m)
	{
		p = a0;
		q = a1;
		m = a2;
	}
	auto between = [](NInt32 v, NInt32 low, NInt32 high) { return v > low && v < high; };
	if (m > dir1 && between(p, dir4, dir3) && between(q, dir4, dir3)) return 1;
	if (m > dir2 && between(p, dir5, dir2) && between(q, dir5, dir2)) return 2;
	return 0;
}

NResult FingerEliminateEyes(NInt32 width, NInt32 height, FingerImage skeleton, const FingerImage orientations,
	NInt32 traceLength, NBool useOldDirCompute, NByte dir1, NByte dir2, NByte dir3, NByte dir4, NByte dir5,
	NInt32 length1, NInt32 length2, NInt32 length3, NInt32 lengthT, NByte dirDiff) noexcept
{
	N_CHECK_NULL(skeleton);
	N_CHECK_NULL(orientations);
	const EyeContext c{width, height, skeleton, traceLength, useOldDirCompute != 0};
	// An image of 42 or fewer rows or columns is left unchanged, since no pixel lies inside the
	// margin.
	for (NInt32 y = 21; y < height - 21; ++y)
	{
		for (NInt32 x = 21; x < width - 21; ++x)
		{
			if (skeleton[y][x] != 0 || (orientations[y][x] & fingerBadFlag)
				|| FingerCrossingNumber(width, height, skeleton, x, y, nullptr) != 3)
				continue;
			Bifurcation a;
			N_CHECK(TraceEyeBranches(c, x, y, a));
			bool bridged = false;
			for (NInt32 b = 0; b < a.count; ++b) bridged = bridged || a.branches[b].kind == 2;
			if (a.count < 3 || !bridged)
			{
				a.Restore(skeleton);
				continue;
			}
			// A loop: two branches end on one pixel; the longer one goes.
			static const NInt32 pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
			NInt32 loop = -1;
			for (NInt32 k = 0; k < 3; ++k)
			{
				const EyeBranch &u = a.branches[pairs[k][0]], &v = a.branches[pairs[k][1]];
				if (u.EndX() == v.EndX() && u.EndY() == v.EndY()) loop = k;
			}
			if (loop >= 0)
			{
				const EyeBranch &u = a.branches[pairs[loop][0]], &v = a.branches[pairs[loop][1]];
				static const NInt32 tie[3] = {0, 1, 2};
				// A tie is settled by the table: for equal branches 0 and 2 the loop is 2 and
				// branch 2 goes. The chosen branch stays erased simply because it is not painted
				// back, while the other two also restore the bifurcation's pixel.
				const NInt32 erased = u.recorded > v.recorded ? pairs[loop][0] : v.recorded > u.recorded ? pairs[loop][1] : tie[loop];
				for (NInt32 b = 0; b < 3; ++b)
				{
					if (b != erased) a.branches[b].path.Paint(skeleton, 0);
				}
				continue;
			}
			// The trace from the other end must see the complete skeleton, including the bridge.
			a.Restore(skeleton);
			NInt32 shortCount = 0;
			for (NInt32 b = 0; b < 3; ++b) shortCount += a.branches[b].recorded <= length1;
			for (NInt32 b = 0; b < 3; ++b)
			{
				const EyeBranch &bridge = a.branches[b];
				if (bridge.kind != 2) continue;
				Bifurcation other;
				N_CHECK(TraceEyeBranches(c, bridge.EndX(), bridge.EndY(), other));
				other.Restore(skeleton);
				if (other.count < 3) break;
				const NInt32 m1 = (b + 1) % 3, m2 = (b + 2) % 3;
				bool done = false;
				// A triangle A, B, X: the three sides meet in one point instead.
				for (NInt32 m : {m1, m2})
				{
					if (shortCount < 2 || done) break;
					const EyeBranch &side = a.branches[m];
					for (NInt32 k = 0; k < 3 && !done; ++k)
					{
						const EyeBranch &far = other.branches[k];
						if (far.EndX() != side.EndX() || far.EndY() != side.EndY()) continue;
						bridge.path.Paint(skeleton, 255);
						side.path.Paint(skeleton, 255);
						far.path.Paint(skeleton, 255);
						// The sides are replaced by three lines from the corners' average: (30,
						// 30), (36, 30) and (33, 36) meet at (33, 32).
						const NInt32 cx = (bridge.EndX() + side.EndX() + x) / 3, cy = (bridge.EndY() + side.EndY() + y) / 3;
						FingerDrawLine(width, height, skeleton, cx, cy, bridge.EndX(), bridge.EndY());
						FingerDrawLine(width, height, skeleton, cx, cy, side.EndX(), side.EndY());
						FingerDrawLine(width, height, skeleton, cx, cy, x, y);
						done = true;
					}
				}
				if (done) break;
				// The branch of B that runs back along the bridge.
				const NInt32 middle = bridge.recorded / 2;
				// The bridge's middle pixel identifies the branch leading back to A; branch 0 is
				// assumed when none holds it. The other two, o1 and o2, are B's sides.
				NInt32 o = 0;
				for (NInt32 k = 0; k < 3; ++k)
				{
					if (other.branches[k].Holds(bridge.xs[middle], bridge.ys[middle], 0)) o = k;
				}
				const NInt32 o1 = (o + 1) % 3, o2 = (o + 2) % 3;
				const bool eyeCorners = bridge.recorded < length2 && ClassOf(a, dir1, dir2, dir3, dir4, dir5) == 2
					&& ClassOf(other, dir1, dir2, dir3, dir4, dir5) == 2;
				const bool straightBridge = bridge.recorded <= length3 && a.Angle(m1, m2) <= dirDiff && other.Angle(o1, o2) <= dirDiff;
				if (!eyeCorners && !straightBridge) continue;
				// Erasing comes before the sides are repainted, because these start at the
				// bifurcations and bring back any pixel they share with the bridge.
				if (eyeCorners) PaintRecorded(skeleton, bridge, 0, bridge.recorded, 255);
				else PaintRecorded(skeleton, bridge, 1, bridge.recorded - 1, 255);
				PaintRecorded(skeleton, a.branches[m1], 0, lengthT, 0);
				PaintRecorded(skeleton, a.branches[m2], 0, lengthT, 0);
				PaintRecorded(skeleton, other.branches[o1], 0, other.branches[o1].recorded, 0);
				PaintRecorded(skeleton, other.branches[o2], 0, other.branches[o2].recorded, 0);
				// At most one bridge is removed per visit, as the branches traced from A no longer
				// match the changed skeleton.
				break;
			}
		}
	}
	return N_OK;
}

}
