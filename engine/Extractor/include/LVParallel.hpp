#ifndef LV_PARALLEL_HPP_INCLUDED
#define LV_PARALLEL_HPP_INCLUDED

// Work cut into independent parts and run by whoever owns the threads: the
// engine lends its recognition workers, other callers run the parts one
// after another.  Parts write disjoint memory and every shared result is
// put together in part order, so what the work produces never depends on
// how many threads ran it.

#include <NTypes.h>

#include <functional>

namespace Tessivar::Lumivane::Internal
{

class LVParallelRunner
{
public:
	// How many parts can run at once.
	virtual NInt32 GetWorkerCount() const noexcept = 0;
	// Runs part(i) for i = 0 .. count - 1, at most GetWorkerCount() at once,
	// and returns when every part has returned; the first failure in part
	// order is then raised on the calling thread.
	virtual void Run(NInt32 count, const std::function<void(NInt32)> &part) = 0;

protected:
	~LVParallelRunner() = default;
};

// The parts on pRunner's workers, or in order here without one.
void RunParts(LVParallelRunner *pRunner, NInt32 count, const std::function<void(NInt32)> &part);

// Bands per worker when there are several: as workers take the next band
// when they come free, bands of uneven cost even out.
constexpr NInt32 BandsPerWorker = 2;

// How many bands RunBands cuts [0, length) into: BandsPerWorker per worker
// (one without several workers), at most one per minimum values, at least
// one.
NInt32 CountBands(const LVParallelRunner *pRunner, NInt32 length, NInt32 minimum) noexcept;
// Runs part(band, first, last) over the bands [first, last) of [0, length),
// in order of position; band starts are multiples of alignment, so the
// last band may be longer.
void RunBands(LVParallelRunner *pRunner, NInt32 length, NInt32 minimum, NInt32 alignment,
	const std::function<void(NInt32, NInt32, NInt32)> &part);

}

#endif
