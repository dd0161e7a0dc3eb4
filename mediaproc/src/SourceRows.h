#ifndef N_MEDIA_PROC_SOURCE_ROWS_H_INCLUDED
#define N_MEDIA_PROC_SOURCE_ROWS_H_INCLUDED

// The source rows a window operation reads.  Over separate memory they are
// the source itself; in place, the rows are copied into a ring of
// min(height, 2w + 1) rows before the output overwrites them, so the window
// always reads original values.  Rows are loaded top to bottom; loading row
// y + w reuses the slot of row y - w - 1, which the window has left.

#include <NMemory.h>

#include <cstdint>
#include <cstring>

#include "ProcCheck.h"

namespace MediaProc
{

class SourceRows
{
public:
	SourceRows() = default;
	SourceRows(const SourceRows &) = delete;
	SourceRows &operator=(const SourceRows &) = delete;
	~SourceRows() { NFree(ring_); }

	NResult Init(NUInt32 width, NUInt32 height, const NByte *pixels, NSizeType stride, NUInt32 window,
		bool inPlace) noexcept
	{
		width_ = width;
		pixels_ = pixels;
		stride_ = stride;
		if (!inPlace || width == 0 || height == 0) return N_OK;
		const uint64_t span = 2 * static_cast<uint64_t>(window) + 1;
		ringRows_ = static_cast<NUInt32>(span < height ? span : height);
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(ringRows_) * width, 1, reinterpret_cast<void **>(&ring_)));
		return N_OK;
	}

	void Load(NUInt32 y) noexcept
	{
		if (ring_) memcpy(Slot(y), pixels_ + y * stride_, width_);
	}

	const NByte *Row(NUInt32 y) const noexcept
	{
		return ring_ ? Slot(y) : pixels_ + y * stride_;
	}

private:
	NByte *Slot(NUInt32 y) const noexcept
	{
		return ring_ + static_cast<NSizeType>(y % ringRows_) * width_;
	}

	NUInt32 width_ = 0;
	const NByte *pixels_ = nullptr;
	NSizeType stride_ = 0;
	NUInt32 ringRows_ = 0;
	NByte *ring_ = nullptr;
};

} // namespace MediaProc

#endif
