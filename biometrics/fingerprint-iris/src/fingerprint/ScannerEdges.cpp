#include "fingerprint/Enhance.h"

#include <NCheck.h>
#include <NMemory.h>

#include <algorithm>
#include <functional>

namespace Biometrics
{

namespace
{

// Work arrays of the repair, freed on every path.
struct EdgeWork
{
	NInt32 *left = nullptr;
	NInt32 *right = nullptr;
	NByte *values = nullptr;
	~EdgeWork()
	{
		NFree(left);
		NFree(right);
		NFree(values);
	}
};

// The edge column of each row from its outer end while the pixels stay at
// least minWhite: the first place of the largest positive drop toward the
// inside.  Rows are taken from the top until one has no positive drop;
// returns how many have an edge.
NInt32 FindEdges(NInt32 height, const FingerImage image, NInt32 start, NInt32 step, NInt32 stop, NByte minWhite,
	NInt32 *edges) noexcept
{
	NInt32 rows = 0;
	for (; rows < height; ++rows)
	{
		const NByte *row = image[rows];
		NInt32 best = 0, column = -1;
		for (NInt32 v = start; row[v] >= minWhite && v != stop; v += step)
		{
			const NInt32 drop = row[v] - row[v + step];
			if (drop > best)
			{
				best = drop;
				column = v;
			}
		}
		if (best <= 0) break;
		edges[rows] = column;
	}
	return rows;
}

// Each edge pixel takes the value at the percentile position of its
// neighbouring rows' inner pixels, sorted brightest first.
void RepairEdges(FingerImage image, const NInt32 *edges, NInt32 rows, NInt32 inward, NInt32 window, NInt32 percent,
	NByte *values) noexcept
{
	for (NInt32 r = 0; r < rows; ++r)
	{
		const NInt32 first = r - window < 0 ? 0 : r - window;
		const NInt32 last = r + window > rows - 1 ? rows - 1 : r + window;
		NInt32 count = 0;
		for (NInt32 a = first; a <= last; ++a) values[count++] = image[a][edges[a] + inward];
		std::sort(values, values + count, std::greater<NByte>());
		image[r][edges[r]] = values[(percent * (count - 1) + 50) / 100];
	}
}

// Fills the margin beyond the edges outward, one column step k at a time,
// each pixel the mean of the previous step's pixels in the neighbouring rows;
// ends at the first step that writes nothing.  outward is -1 on the left and
// +1 on the right, limit the last column.
void ExtendEdges(FingerImage image, const NInt32 *edges, NInt32 rows, NInt32 outward, NInt32 limit,
	NInt32 smoothWindow) noexcept
{
	// Room left beyond the edge: the column steps the row can still take.
	auto room = [&](NInt32 a) { return outward < 0 ? edges[a] : limit - edges[a]; };
	for (NInt32 k = 0;; ++k)
	{
		bool written = false;
		for (NInt32 r = 0; r < rows; ++r)
		{
			if (room(r) <= k) continue;
			const NInt32 first = r - smoothWindow < 0 ? 0 : r - smoothWindow;
			const NInt32 last = r + smoothWindow > rows - 1 ? rows - 1 : r + smoothWindow;
			NInt32 sum = 0, count = 0;
			for (NInt32 a = first; a <= last; ++a)
			{
				if (room(a) < k) continue;
				sum += image[a][edges[a] + outward * k];
				++count;
			}
			image[r][edges[r] + outward * (k + 1)] = static_cast<NByte>(sum / count);
			written = true;
		}
		if (!written) break;
	}
}

}

NResult FingerFixScannerEdges(NInt32 width, NInt32 height, FingerImage image, NByte minWhite, NInt32 window,
	NInt32 percent, NInt32 smoothWindow) noexcept
{
	N_CHECK_NULL(image);
	if (width < 2 || height <= 0) return N_OK;
	if (window < 0) window = 0;
	if (window > height) window = height;
	if (smoothWindow < 0) smoothWindow = 0;
	percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
	const NInt32 n = width - 1;
	EdgeWork work;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(height), sizeof(NInt32), reinterpret_cast<void **>(&work.left)));
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(height), sizeof(NInt32), reinterpret_cast<void **>(&work.right)));
	N_CHECK(NAllocRowRaw(2 * static_cast<NSizeType>(window) + 1, 1, reinterpret_cast<void **>(&work.values)));
	const NInt32 leftRows = FindEdges(height, image, 0, 1, n, minWhite, work.left);
	const NInt32 rightRows = FindEdges(height, image, n, -1, 0, minWhite, work.right);
	RepairEdges(image, work.left, leftRows, 1, window, percent, work.values);
	RepairEdges(image, work.right, rightRows, -1, window, percent, work.values);
	ExtendEdges(image, work.left, leftRows, -1, n, smoothWindow);
	ExtendEdges(image, work.right, rightRows, 1, n, smoothWindow);
	return N_OK;
}

}
