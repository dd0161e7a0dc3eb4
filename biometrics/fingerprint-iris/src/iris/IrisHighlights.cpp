/*
 * Replaces short bright runs in each row by a linear ramp between the pixels at their two ends.
 * Both fills threshold the image, widen the mask with IrisMaskDilate and let ForShortRuns pass
 * each qualifying run to a lambda that writes the ramp. The mask is complete before the first
 * write, so filling never changes which runs are found.
 */
#include "iris/IrisHighlights.h"

#include "fingerprint/WindowSums.h"

#include <cstring>

namespace Biometrics
{

namespace
{

NResult HighlightMask(const IrisPixels &image, NInt32 r, IrisArray<NByte> &mask) noexcept
{
	N_CHECK(mask.Alloc(image.Count(), false));
	for (NInt32 y = 0; y < image.height; ++y)
	{
		const NByte *row = image.Row(y);
		NByte *out = mask.Get() + static_cast<NSizeType>(y) * image.width;
		for (NInt32 x = 0; x < image.width; ++x) out[x] = row[x] > 220 ? 255 : 0;
	}
	return IrisMaskDilate(image.width, image.height, mask.Get(), r);
}

// Calls fill(y, L, n, x) for every masked run of each row, scanned from
// column 1 to width - 2, that closes before the row's last column and spans
// n = x - L <= longest from its left neighbour L to its first unmasked
// column x.
template <typename TFill>
void ForShortRuns(const IrisPixels &image, const NByte *mask, NInt32 longest, TFill fill) noexcept
{
	for (NInt32 y = 0; y < image.height; ++y)
	{
		const NByte *row = mask + static_cast<NSizeType>(y) * image.width;
		NByte previous = 0;
		NInt32 L = 0;
		for (NInt32 x = 1; x < image.width - 1; ++x)
		{
			// L lies one column before the run, so a limit of 15 admits at most 14 masked pixels
			// after L. A later run's L is never left of this x, so in-place ramps leave its end
			// values intact.
			if (row[x] && !previous) L = x - 1;
			else if (!row[x] && previous && x - L <= longest) fill(y, L, x - L, x);
			previous = row[x];
		}
	}
}

} // namespace

NResult IrisMaskDilate(NInt32 width, NInt32 height, NByte *mask, NInt32 r) noexcept
{
	N_CHECK_NULL(mask);
	return FingerWindowSums<NInt32>(
		width, height, r,
		[&](NInt32 y, NInt32 *row) {
			const NByte *in = mask + static_cast<NSizeType>(y) * width;
			for (NInt32 x = 0; x < width; ++x) row[x] = in[x] ? 1 : 0;
		},
		[&](NInt32 y, const NInt32 *sums, NInt32) {
			NByte *out = mask + static_cast<NSizeType>(y) * width;
			for (NInt32 x = 0; x < width; ++x) out[x] = sums[x] ? 255 : 0;
		});
}

NResult IrisFillHighlightsSegmenter(const IrisPixels &image, NByte *kept) noexcept
{
	IrisArray<NByte> mask;
	N_CHECK(HighlightMask(image, 1, mask));
	if (kept) memset(kept, 0, image.Count());
	ForShortRuns(image, mask.Get(), 15, [&](NInt32 y, NInt32 L, NInt32 n, NInt32 x) {
		NByte *row = image.Row(y);
		if (kept) memset(kept + static_cast<NSizeType>(y) * image.width + L + 1, 255, static_cast<NSizeType>(x - L - 1));
		const float vL = row[L], vR = row[x];
		for (NInt32 k = 0; k < n; ++k)
		{
			// k = 0 gives vL back and column x is not written: n = 4 between 100 and 140 yields
			// 100, 110, 120, 130.
			const float t = static_cast<float>(k) / static_cast<float>(n);
			row[L + k] = static_cast<NByte>((1 - t) * vL + t * vR + 0.5f);
		}
	});
	return N_OK;
}

NResult IrisFillHighlightsExtractor(const IrisPixels &source, const IrisPixels &destination) noexcept
{
	IrisArray<NByte> mask;
	N_CHECK(HighlightMask(source, 3, mask));
	ForShortRuns(source, mask.Get(), 31, [&](NInt32 y, NInt32 L, NInt32 n, NInt32 x) {
		// Pixels outside the runs are not written, so destination must already hold the image.
		// Adding un / 2 rounds to nearest: n = 8, vL = 100, vR = 141, k = 3 gives 927 / 8 = 115.
		const NUInt32 vL = source.At(L, y), vR = source.At(x, y), un = static_cast<NUInt32>(n);
		NByte *row = destination.Row(y);
		for (NUInt32 k = 0; k < un; ++k) row[L + static_cast<NInt32>(k)] = static_cast<NByte>(((un - k) * vL + k * vR + un / 2) / un);
	});
	return N_OK;
}

}
