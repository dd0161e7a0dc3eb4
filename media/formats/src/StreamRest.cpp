/*
 * Takes what is left of a seekable stream into memory in three calls that share one StreamRest.
 * Measuring comes first, since reading trusts its start and left; the last call seeks relative to
 * the same start.
 */
#include "StreamRest.h"

#include "MediaCheck.h"

#include <cstdint>

NResult MeasureStreamRest(HNStream hStream, StreamRest &rest) noexcept
{
	NLong length = 0;
	N_CHECK(NStreamGetPosition(hStream, &rest.start));
	N_CHECK(NStreamGetLength(hStream, &length));
	rest.left = length > rest.start ? static_cast<NUInt64>(length - rest.start) : 0;
	return N_OK;
}

NResult ReadStreamRest(HNStream hStream, StreamRest &rest) noexcept
{
	// The size must fit NSizeType, which may be narrower than the 64-bit left.
	if (rest.left >= SIZE_MAX) return NSetError(N_E_OUT_OF_MEMORY);
	try
	{
		rest.bytes = std::make_unique_for_overwrite<NByte[]>(rest.left ? static_cast<NSizeType>(rest.left) : 1);
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	rest.size = 0;
	// A stream may hand out less than asked before its end.
	while (rest.size < rest.left)
	{
		NSizeType read = 0;
		N_CHECK(NStreamRead(hStream, rest.bytes.get() + rest.size, static_cast<NSizeType>(rest.left) - rest.size, &read));
		// A zero-byte read ends the loop without an error, so size can stay below left.
		if (read == 0) break;
		rest.size += read;
	}
	return N_OK;
}

NResult LeaveStreamAfter(HNStream hStream, const StreamRest &rest, NUInt64 used) noexcept
{
	if (used > rest.size) used = rest.size;
	return NPassError(NStreamSetPosition(hStream, rest.start + static_cast<NLong>(used)));
}
