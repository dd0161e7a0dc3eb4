#ifndef STREAM_REST_H_INCLUDED
#define STREAM_REST_H_INCLUDED

// The readers that decode from memory take the rest of their stream in one
// block.  Image readers work on seekable streams only, so the stream tells
// how much is left, and no length field in a file decides the allocation.

#include <NStreams.h>

#include <memory>

struct StreamRest
{
	NLong start = 0;  // the stream position the rest begins at
	NUInt64 left = 0; // what the stream says it holds from there
	std::unique_ptr<NByte[]> bytes;
	NSizeType size = 0; // bytes read, at most left
};

// Fills start and left only; the caller refuses a rest too large for it.
NResult MeasureStreamRest(HNStream hStream, StreamRest &rest) noexcept;
// Reads the measured rest into one uninitialised block (at least one byte,
// so bytes is never NULL), looping over short reads until the stream ends.
NResult ReadStreamRest(HNStream hStream, StreamRest &rest) noexcept;
// Puts the stream just past the first used bytes of the rest (at most what
// was read), where the next read of the stream begins.
NResult LeaveStreamAfter(HNStream hStream, const StreamRest &rest, NUInt64 used) noexcept;

#endif
