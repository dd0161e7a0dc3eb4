#include "fingerprint/Skeleton.h"
#include "fingerprint/Orientation.h"
#include "fingerprint/DoubleLanes.h"

#include <NCheck.h>
#include <NMemory.h>

#include <string.h>

namespace Biometrics
{

const NInt32 fingerRingX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const NInt32 fingerRingY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

FingerPath::~FingerPath()
{
	NFree(xs);
	NFree(ys);
}

NResult FingerPath::Add(NInt32 x, NInt32 y) noexcept
{
	if (count == capacity)
	{
		const NInt32 grown = capacity < 32 ? 32 : capacity * 2;
		N_CHECK(NReAllocRowRaw(reinterpret_cast<void **>(&xs), static_cast<NSizeType>(grown), sizeof(NInt32)));
		N_CHECK(NReAllocRowRaw(reinterpret_cast<void **>(&ys), static_cast<NSizeType>(grown), sizeof(NInt32)));
		capacity = grown;
	}
	xs[count] = x;
	ys[count] = y;
	++count;
	return N_OK;
}

void FingerPath::Paint(FingerImage image, NByte value) const noexcept
{
	for (NInt32 i = 0; i < count; ++i) image[ys[i]][xs[i]] = value;
}

namespace
{

struct DeletionTable
{
	bool deletable[256] = {};
	// Per first ring index: whether the ring bits (from neighbour 0) of a
	// ridge pixel make it deletable; ring 0 stands for a background pixel
	// and never is.
	NByte turned[8][256] = {};
	// The same as bits, for lanes that look up 16 entries at a time: per
	// low four bits of the ring, the bits of the high four from 0 to 7
	// (lower) and from 8 to 15 (upper).
	alignas(16) NByte lower[8][16] = {};
	alignas(16) NByte upper[8][16] = {};
	DeletionTable() noexcept
	{
		static const NByte codes[] = {7, 14, 15, 28, 30, 31, 56, 60, 62, 63, 67, 88, 97, 99, 112, 120, 124, 126, 131,
			135, 143, 159, 191, 193, 195, 208, 216, 224, 225, 227, 240, 248, 252, 254};
		for (NByte code : codes) deletable[code] = true;
		for (NInt32 first = 0; first < 8; ++first)
		{
			for (NInt32 ring = 0; ring < 256; ++ring)
			{
				turned[first][ring] = deletable[((ring >> first) | (ring << (8 - first))) & 0xFF] ? 1 : 0;
				NByte(&half)[16] = ring >> 7 ? upper[first] : lower[first];
				half[ring & 15] = static_cast<NByte>(half[ring & 15] | turned[first][ring] << (ring >> 4 & 7));
			}
		}
	}
};

const DeletionTable &Deletions() noexcept
{
	static const DeletionTable table;
	return table;
}

// The ring codes of a row's ridge pixels, 0 for its background pixels: no
// branch per pixel, so that the compiler runs it on whole vectors.
void RingCodes(const NByte *__restrict up, const NByte *__restrict row, const NByte *__restrict down,
	NByte *__restrict rings, NInt32 width) noexcept
{
	for (NInt32 x = 1; x < width - 1; ++x)
	{
		const NByte ridge = static_cast<NByte>((up[x] == 0) | (up[x + 1] == 0) << 1 | (row[x + 1] == 0) << 2
			| (down[x + 1] == 0) << 3 | (down[x] == 0) << 4 | (down[x - 1] == 0) << 5 | (row[x - 1] == 0) << 6
			| (up[x - 1] == 0) << 7);
		rings[x] = static_cast<NByte>(ridge & (row[x] == 0 ? 0xFF : 0));
	}
}

// The deletable columns from x on (rings[x] the ring code of column x, to
// column width - 2) appended to found from count on; returns the new count.
inline NInt32 DeletableColumns(const NByte *deletable, const NByte *rings, NInt32 x, NInt32 width, NInt32 *found,
	NInt32 count) noexcept
{
	for (; x < width - 1; ++x)
	{
		found[count] = x;
		count += deletable[rings[x]];
	}
	return count;
}

#if FINGER_HAS_AVX2_LANES

// The ring codes of a row and its deletable columns, these 32 at a time:
// two 16-entry lookups give the byte of bits for the ring's low four bits,
// a third the bit for its high four.
FINGER_AVX2_ENTRY NInt32 DeletableColumnsAvx2(NInt32 first, const NByte *up, const NByte *row, const NByte *down,
	NByte *rings, NInt32 width, NInt32 *found) noexcept
{
	RingCodes(up, row, down, rings, width);
	const DeletionTable &table = Deletions();
	const __m256i lower = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table.lower[first])));
	const __m256i upper = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table.upper[first])));
	const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
		32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
	const __m256i nibble = _mm256_set1_epi8(15);
	NInt32 count = 0, x = 1;
	for (; x + 32 <= width - 1; x += 32)
	{
		const __m256i ring = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rings + x));
		const __m256i low = _mm256_and_si256(ring, nibble);
		const __m256i high = _mm256_and_si256(_mm256_srli_epi16(ring, 4), nibble);
		const __m256i bits = _mm256_blendv_epi8(_mm256_shuffle_epi8(lower, low), _mm256_shuffle_epi8(upper, low),
			_mm256_cmpgt_epi8(high, _mm256_set1_epi8(7)));
		const __m256i bit = _mm256_shuffle_epi8(bitOf, high);
		NUInt32 set = static_cast<NUInt32>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit)));
		for (; set != 0; set &= set - 1) found[count++] = x + __builtin_ctz(set);
	}
	return DeletableColumns(table.turned[first], rings, x, width, found, count);
}

#endif

// The ring codes of a row into rings and its deletable columns into found,
// on the widest lanes allowed.
inline NInt32 DeletableRow(bool avx2, NInt32 first, const NByte *up, const NByte *row, const NByte *down,
	NByte *rings, NInt32 width, NInt32 *found) noexcept
{
#if FINGER_HAS_AVX2_LANES
	if (avx2) return DeletableColumnsAvx2(first, up, row, down, rings, width, found);
#endif
	(void)avx2;
	RingCodes(up, row, down, rings, width);
	return DeletableColumns(Deletions().turned[first], rings, 1, width, found, 0);
}

// One sub-iteration: the pattern code reads the ring from index first on.
// A row is skipped while its flag is set: visiting sets it, and a deletion
// clears the flags of its row and of the rows above and below in both
// sub-iterations (otherDone), whose neighbourhoods it changed.  (Clearing
// only the row's own flag would leave a ridge more than two pixels thick
// half thinned: its inner rows, visited once without a deletion, would
// never be visited again.)  columns has room for 3 * width values; its
// last third holds a copy of one row and the ring codes of another.
void ThinOnce(NInt32 width, NInt32 height, FingerImage image, NInt32 first, NByte *rowDone, NByte *otherDone,
	NInt32 *columns, bool *pDeleted) noexcept
{
	const bool avx2 = FingerAvx2Lanes();
	*pDeleted = false;
	// Decisions read the image as it was: deletions of a row are applied
	// once the next row has been decided, and the row above is kept.
	NByte *above = reinterpret_cast<NByte *>(columns + 2 * width);
	NByte *rings = above + width;
	NInt32 pending = 0, pendingRow = -1;
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		if (rowDone[y])
		{
			if (pendingRow >= 0)
			{
				for (NInt32 k = 0; k < pending; ++k) image[pendingRow][columns[k]] = 255;
				pending = 0;
				pendingRow = -1;
			}
			continue;
		}
		rowDone[y] = 1;
		const NByte *up = pendingRow == y - 1 ? above : image[y - 1];
		const NByte *row = image[y], *down = image[y + 1];
		// The ring codes of the whole row first, then the deletable columns
		// without a branch per pixel.
		NInt32 *found = columns + pending;
		const NInt32 count = DeletableRow(avx2, first, up, row, down, rings, width, found);
		if (pendingRow >= 0)
		{
			for (NInt32 k = 0; k < pending; ++k) image[pendingRow][columns[k]] = 255;
		}
		// The row's own deletions wait; keep it as it was for the next row.
		memcpy(above, image[y], static_cast<size_t>(width));
		memmove(columns, found, static_cast<size_t>(count) * sizeof(NInt32));
		pending = count;
		pendingRow = count ? y : -1;
		if (count)
		{
			for (NInt32 v = y - 1; v <= y + 1; ++v) rowDone[v] = otherDone[v] = 0;
			*pDeleted = true;
		}
	}
	if (pendingRow >= 0)
	{
		for (NInt32 k = 0; k < pending; ++k) image[pendingRow][columns[k]] = 255;
	}
}

}

bool FingerThinningDeletable(NInt32 code) noexcept
{
	return code >= 0 && code < 256 && Deletions().deletable[code];
}

namespace
{

NInt32 Length(bool straight, NInt32 steps, NInt32 dx, NInt32 dy) noexcept
{
	return straight ? dx * dx + dy * dy : steps;
}

NInt32 Limit(bool straight, NInt32 value) noexcept
{
	return straight ? value * value : value;
}

bool OnBorder(NInt32 width, NInt32 height, NInt32 x, NInt32 y) noexcept
{
	return x <= 0 || y <= 0 || x >= width - 1 || y >= height - 1;
}

// Calls visit(x, y) for each pixel of the line from (x0, y0) toward
// (x1, y1), the end excluded.
template <typename TVisit>
bool WalkLine(NInt32 x0, NInt32 y0, NInt32 x1, NInt32 y1, TVisit visit) noexcept
{
	const NInt32 dx = x1 - x0, dy = y1 - y0;
	const bool alongX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
	const NInt32 major = alongX ? dx : dy, minor = alongX ? dy : dx;
	const NInt32 length = major < 0 ? -major : major, step = major < 0 ? -1 : 1;
	if (length == 0) return true;
	const NInt32 slope = 100 * minor / length;
	NInt32 along = 0, across = 0, accumulator = 0;
	for (NInt32 k = 0; k < length; ++k)
	{
		if (!visit(alongX ? x0 + along : x0 + across, alongX ? y0 + across : y0 + along)) return false;
		along += step;
		accumulator += slope;
		if (accumulator >= 50)
		{
			++across;
			accumulator -= 100;
		}
		else if (accumulator <= -50)
		{
			--across;
			accumulator += 100;
		}
	}
	return true;
}

}

NResult FingerSkeletonize(NInt32 width, NInt32 height, FingerImage image, NInt32 maxIterations) noexcept
{
	N_CHECK_NULL(image);
	if (maxIterations <= 0 || width < 3 || height < 3) return N_OK;
	// Per sub-iteration row flags, and room for two rows of deletions and a
	// copy of one row.
	NByte *flags = nullptr;
	N_CHECK(NCAllocRowRaw(2 * static_cast<NSizeType>(height), 1, reinterpret_cast<void **>(&flags)));
	NInt32 *columns = nullptr;
	const NResult allocated = NAllocRowRaw(3 * static_cast<NSizeType>(width), sizeof(NInt32), reinterpret_cast<void **>(&columns));
	if (allocated < 0)
	{
		NFree(flags);
		return NPassError(allocated);
	}
	for (NInt32 pass = 0; pass < maxIterations; ++pass)
	{
		bool first = false, second = false;
		ThinOnce(width, height, image, 0, flags, flags + height, columns, &first);
		ThinOnce(width, height, image, 4, flags + height, flags, columns, &second);
		if (!first && !second) break;
	}
	NFree(columns);
	NFree(flags);
	return N_OK;
}

NInt32 FingerCrossingNumberOf(NInt32 width, NInt32 height, const FingerImage image, NInt32 x, NInt32 y,
	NByte *ring) noexcept
{
	NByte values[9];
	if (x > 0 && y > 0 && x < width - 1 && y < height - 1)
	{
		for (NInt32 i = 0; i < 8; ++i) values[i] = image[y + fingerRingY[i]][x + fingerRingX[i]] == 0 ? 0 : 255;
	}
	else
	{
		for (NInt32 i = 0; i < 8; ++i)
			values[i] = FingerIsBlack(width, height, image, x + fingerRingX[i], y + fingerRingY[i]) ? 0 : 255;
	}
	values[8] = values[0];
	NInt32 count = 0;
	for (NInt32 i = 0; i < 8; ++i)
	{
		if (values[i] != 0 && values[i + 1] == 0) ++count;
	}
	if (ring) memcpy(ring, values, sizeof values);
	return count;
}

NResult FingerTraceStep(NInt32 width, NInt32 height, FingerImage image, NInt32 *pX, NInt32 *pY,
	FingerPath &path) noexcept
{
	static const NInt32 order[8] = {0, 2, 4, 6, 1, 3, 5, 7};
	image[*pY][*pX] = 255;
	N_CHECK(path.Add(*pX, *pY));
	for (NInt32 k : order)
	{
		const NInt32 x = *pX + fingerRingX[k], y = *pY + fingerRingY[k];
		if (FingerIsBlack(width, height, image, x, y))
		{
			*pX = x;
			*pY = y;
			break;
		}
	}
	return N_OK;
}

NResult FingerTraceRidge(NInt32 width, NInt32 height, FingerImage image, NInt32 x, NInt32 y, NInt32 limit,
	NInt32 minLength, NInt32 maxSteps, bool straight, bool coarse, FingerPath &path, NInt32 *pResult) noexcept
{
	const NInt32 startX = x, startY = y;
	NInt32 steps = 0;
	while (steps < maxSteps && Length(straight, steps, x - startX, y - startY) < Limit(straight, limit)
		&& !OnBorder(width, height, x, y) && FingerCrossingNumber(width, height, image, x, y, nullptr) == 1)
	{
		N_CHECK(FingerTraceStep(width, height, image, &x, &y, path));
		++steps;
	}
	if (Length(straight, steps, x - startX, y - startY) < Limit(straight, minLength)) *pResult = -1;
	else *pResult = FingerVectorDirection(x - startX, y - startY, coarse);
	return N_OK;
}

NResult FingerRidgeDirection(NInt32 width, NInt32 height, FingerImage image, NInt32 x, NInt32 y, NInt32 limit,
	NInt32 minLength, bool straight, bool coarse, NInt32 *pResult) noexcept
{
	FingerPath path;
	const NInt32 maxSteps = straight ? (limit > 46340 ? 2147483647 : limit * limit) : limit;
	const NResult result = FingerTraceRidge(width, height, image, x, y, limit, minLength, maxSteps, straight, coarse, path, pResult);
	path.Paint(image, 0);
	return result;
}

NResult FingerRasterizeLine(NInt32 x0, NInt32 y0, NInt32 x1, NInt32 y1, FingerPath &path) noexcept
{
	NResult result = N_OK;
	WalkLine(x0, y0, x1, y1,
		[&](NInt32 x, NInt32 y)
		{
			result = path.Add(x, y);
			return result >= 0;
		});
	return result;
}

bool FingerLineIsClear(NInt32 width, NInt32 height, const FingerImage image, NInt32 x0, NInt32 y0, NInt32 x1,
	NInt32 y1) noexcept
{
	if (x0 == x1 && y0 == y1) return false;
	return WalkLine(x0, y0, x1, y1,
		[&](NInt32 x, NInt32 y) { return (x == x0 && y == y0) || !FingerIsBlack(width, height, image, x, y); });
}

void FingerDrawLine(NInt32 width, NInt32 height, FingerImage image, NInt32 x0, NInt32 y0, NInt32 x1, NInt32 y1) noexcept
{
	auto draw = [&](NInt32 x, NInt32 y)
	{
		if (x >= 0 && y >= 0 && x < width && y < height) image[y][x] = 0;
		return true;
	};
	WalkLine(x0, y0, x1, y1, draw);
	draw(x1, y1);
}

NResult FingerJoinBrokenRidges(NInt32 width, NInt32 height, FingerImage skeleton, const FingerImage orientations,
	NInt32 traceLength, NInt32 minLength, NBool traceCorrectLength, NBool useOldDirCompute, NInt32 window,
	NByte dirDiff) noexcept
{
	N_CHECK_NULL(skeleton);
	N_CHECK_NULL(orientations);
	const bool straight = traceCorrectLength != 0, coarse = useOldDirCompute != 0;
	const NInt32 maxSteps = straight ? (traceLength > 46340 ? 2147483647 : traceLength * traceLength) : traceLength;
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			if (skeleton[y][x] != 0 || (orientations[y][x] & fingerBadFlag)
				|| FingerCrossingNumber(width, height, skeleton, x, y, nullptr) != 1)
				continue;
			FingerPath path;
			NInt32 t;
			N_CHECK(FingerTraceRidge(width, height, skeleton, x, y, traceLength, minLength, maxSteps, straight, coarse, path, &t));
			bool joined = t == -1;
			for (NInt32 v = y - window < 1 ? 1 : y - window; !joined && v <= (y + window > height - 2 ? height - 2 : y + window); ++v)
			{
				for (NInt32 u = x - window < 1 ? 1 : x - window; !joined && u <= (x + window > width - 2 ? width - 2 : x + window); ++u)
				{
					if (skeleton[v][u] != 0 || FingerCrossingNumber(width, height, skeleton, u, v, nullptr) != 1
						|| !FingerLineIsClear(width, height, skeleton, x, y, u, v))
						continue;
					const NInt32 b = FingerVectorDirection(u - x, v - y, coarse);
					if (FingerDirectionDifference(b, t) < dirDiff) continue;
					NInt32 t2;
					N_CHECK(FingerRidgeDirection(width, height, skeleton, u, v, traceLength, minLength, straight, coarse, &t2));
					if (t2 == -1 || FingerDirectionDifference(t2, (b + 128) % 256) < dirDiff) continue;
					N_CHECK(FingerRasterizeLine(x, y, u, v, path));
					joined = true;
				}
			}
			path.Paint(skeleton, 0);
		}
	}
	return N_OK;
}

}
