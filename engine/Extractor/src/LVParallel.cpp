/*
 * Splits a range into bands and runs them on a runner, or in order on the calling thread when
 * there is no runner, one part or one worker.
 */
#include <LVParallel.hpp>

#include <algorithm>

namespace Tessivar::Lumivane::Internal
{

void RunParts(LVParallelRunner *pRunner, NInt32 count, const std::function<void(NInt32)> &part)
{
	if (count <= 0) return;
	if (!pRunner || count == 1 || pRunner->GetWorkerCount() <= 1)
	{
		for (NInt32 i = 0; i < count; i++) part(i);
		return;
	}
	pRunner->Run(count, part);
}

NInt32 CountBands(const LVParallelRunner *pRunner, NInt32 length, NInt32 minimum) noexcept
{
	const NInt32 workers = pRunner ? std::max(pRunner->GetWorkerCount(), 1) : 1;
	// With several workers, length 100 and minimum 32 allow 3 bands, subject to the cap; a short
	// length still gives 1.
	return std::clamp(length / std::max(minimum, 1), 1, workers > 1 ? workers * BandsPerWorker : 1);
}

void RunBands(LVParallelRunner *pRunner, NInt32 length, NInt32 minimum, NInt32 alignment,
	const std::function<void(NInt32, NInt32, NInt32)> &part)
{
	if (length <= 0) return;
	alignment = std::max(alignment, 1);
	const NInt32 count = CountBands(pRunner, length, minimum);
	// Band i starts at i / count of the length, aligned down.
	const auto start = [&](NInt32 i) -> NInt32 {
		if (i >= count) return length;
		const NInt32 at = static_cast<NInt32>(static_cast<NInt64>(length) * i / count);
		return at / alignment * alignment;
	};
	// Length 100 in 3 bands aligned to 8 gives 0-32, 32-64 and 64-100. Aligning down can leave a
	// band empty, and such a band is skipped.
	RunParts(pRunner, count, [&](NInt32 i) {
		const NInt32 first = start(i), last = start(i + 1);
		if (first < last) part(i, first, last);
	});
}

}
