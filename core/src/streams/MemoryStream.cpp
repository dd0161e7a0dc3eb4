// The stream over a block of memory: the stream's own growable block, a
// caller's block of fixed size, or an embedded block whose owner is asked
// before the length grows.

#include <NMemory.h>
#include <NMemoryStream.h>
#include <NTypeDefinition.h>

#include "streams/Buffer.h"
#include "streams/StreamKind.h"

#include <string.h>

namespace {

struct NMemoryStreamInstance
{
	// Stays first, since InstanceOf casts the stream handle straight to this struct.
	NStream stream;
	void *pParam;
	// When set, both callbacks below are present and get called; otherwise they are not used.
	NBool embedded;
	NMemoryStreamCanLengthGrowToProc pCanLengthGrowTo;
	NMemoryStreamLengthChangedProc pLengthChanged;
	NBuffer buffer;
	// Decides whether Dispose frees the block and whether NMemoryStreamDetachBuffer may give it
	// away.
	NBool ownsBuffer;
	NBool publiclyVisible;
	// Bytes of content, as opposed to the capacity of the block, which can be larger.
	NLong length;
	// May lie beyond length after a seek or a shortened length. Reads then find nothing and writes
	// are refused.
	NLong position;
};

NStreamType memoryStreamTypeRecord;

NMemoryStreamInstance *InstanceOf(HNStream hStream) noexcept
{
	return reinterpret_cast<NMemoryStreamInstance *>(hStream);
}

// A stream that is not embedded needs no permission. For an embedded one the owner's callback gets
// the wanted length before anything has changed, so a refusal leaves the stream as it was.
NResult AskToGrow(NMemoryStreamInstance *ms, NLong newLength) noexcept
{
	if (ms->embedded && !ms->pCanLengthGrowTo(newLength, ms->pParam))
		return NSetError(N_E_NOT_SUPPORTED, "Can not grow embedded memory stream beyond its length");
	return N_OK;
}

void TellLengthChanged(NMemoryStreamInstance *ms) noexcept
{
	if (ms->embedded) ms->pLengthChanged(ms->pParam);
}

// Makes room for writing up to end, which lies beyond the length.
NResult ExtendForWrite(NMemoryStreamInstance *ms, NLong end) noexcept
{
	N_CHECK(AskToGrow(ms, end));
	N_CHECK(NBufferEnsureCapacity(&ms->buffer, end));
	// Set before the owner is told, so a callback that asks for the length gets the new one.
	ms->length = end;
	TellLengthChanged(ms);
	return N_OK;
}

NResult GetLength(HNStream hStream, NLong *pValue) noexcept
{
	*pValue = InstanceOf(hStream)->length;
	return N_OK;
}

NResult GetPosition(HNStream hStream, NLong *pValue) noexcept
{
	*pValue = InstanceOf(hStream)->position;
	return N_OK;
}

NResult SetPosition(HNStream hStream, NLong value) noexcept
{
	InstanceOf(hStream)->position = value;
	return N_OK;
}

NResult Seek(HNStream hStream, NLong offset, NSeekOrigin origin) noexcept
{
	N_CHECK(NStreamCheckOrigin(origin));
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	const NLong target = NStreamSeekTarget(ms->position, ms->length, offset, origin);
	// Only the lower side is bounded; a target past the length is accepted and shows its effect at
	// the next read or write.
	if (target < 0) return NSetError(N_E_ARGUMENT, "Can not set stream position before the start of the stream");
	ms->position = target;
	return N_OK;
}

NResult SetLength(HNStream hStream, NLong value) noexcept
{
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	// Shrinking needs no permission, though an embedded stream's owner is still told about it
	// below.
	if (value > ms->length) N_CHECK(AskToGrow(ms, value));
	// Room comes first, because the zero fill below writes up to value and takes the block's
	// pointer afresh.
	N_CHECK(NBufferReserveExactly(&ms->buffer, value));
	// Bytes a longer length exposes read as zero, never as what the block
	// held before (stale content or fresh heap memory).
	if (value > ms->length) memset(ms->buffer.pointer + ms->length, 0, static_cast<NSizeType>(value - ms->length));
	// The position is left alone, so after shrinking from 100 to 40 a position of 60 lies beyond
	// the end until it is moved.
	ms->length = value;
	TellLengthChanged(ms);
	return N_OK;
}

// The comparison comes before the subtraction: a position beyond the length would give a negative
// difference, and the cast would make it a huge count.
NSizeType Available(const NMemoryStreamInstance *ms) noexcept
{
	return ms->position < ms->length ? static_cast<NSizeType>(ms->length - ms->position) : 0;
}

NResult ReadByte(HNStream hStream, NInt *pValue) noexcept
{
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	*pValue = Available(ms) == 0 ? -1 : ms->buffer.pointer[ms->position++];
	return N_OK;
}

NResult Read(HNStream hStream, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept
{
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	const NSizeType available = Available(ms);
	const NSizeType n = count < available ? count : available;
	// An empty stream can have a null block, for example after NMemoryStreamDetachBuffer, and
	// memcpy does not allow null even for 0 bytes.
	if (n != 0) memcpy(pBuffer, ms->buffer.pointer + ms->position, n);
	ms->position += static_cast<NLong>(n);
	*pCountRead = n;
	return N_OK;
}

NResult WriteByte(HNStream hStream, NByte value) noexcept
{
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	// A gap between length and position is not filled, so writing there fails. Writing exactly at
	// the length appends.
	if (ms->position > ms->length) return NSetError(N_E_IO, "Can not write byte beyond the end of the memory stream");
	if (ms->position == ms->length) N_CHECK(ExtendForWrite(ms, ms->length + 1));
	ms->buffer.pointer[ms->position++] = value;
	return N_OK;
}

NResult Write(HNStream hStream, const void *pBuffer, NSizeType count) noexcept
{
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	if (ms->position > ms->length) return NSetError(N_E_IO, "Can not write beyond the end of the memory stream");
	// Only the part past the length needs new room: length 10, position 8 and a count of 5 give
	// end 13, which overwrites 2 bytes and adds 3.
	const NLong end = ms->position + static_cast<NLong>(count);
	if (end > ms->length) N_CHECK(ExtendForWrite(ms, end));
	// The pointer is read after ExtendForWrite, which may have changed the block.
	if (count != 0) memcpy(ms->buffer.pointer + ms->position, pBuffer, count);
	ms->position = end;
	return N_OK;
}

void Dispose(HNObject hObject) noexcept
{
	NMemoryStreamInstance *ms = InstanceOf(hObject);
	// A caller's block that was not handed over stays with the caller.
	if (ms->ownsBuffer) NBufferDispose(&ms->buffer);
}

void SetMemoryStreamSlots(NStreamType &record) noexcept
{
	record.type.pDispose = Dispose;
	// Writes land in the block directly, so there is nothing to flush.
	record.pFlush = [](HNStream) noexcept { return N_OK; };
	record.pGetLength = GetLength;
	record.pSetLength = SetLength;
	record.pGetPosition = GetPosition;
	record.pSetPosition = SetPosition;
	record.pSeek = Seek;
	record.pReadByte = ReadByte;
	record.pRead = Read;
	record.pWriteByte = WriteByte;
	record.pWrite = Write;
}

// Shared by the growable and the embedded streams. The stream starts with length 0; the capacity
// is room, not content.
NResult CreateOwnBlock(NUInt32 capacity, NUInt32 maxCapacity, NInt32 growth, NHalfMadeObject &stream) noexcept
{
	N_CHECK(NStreamKindCreate(NMemoryStreamTypeOf(), NTrue, NTrue, NTrue, stream));
	NMemoryStreamInstance *ms = stream.As<NMemoryStreamInstance>();
	ms->ownsBuffer = NTrue;
	ms->publiclyVisible = NTrue;
	N_CHECK(NBufferInit(&ms->buffer, capacity, maxCapacity, growth));
	return N_OK;
}

NUInt32 AtLeastMinimum(NUInt32 value) noexcept
{
	return value < N_BUFFER_MIN_CAPACITY ? N_BUFFER_MIN_CAPACITY : value;
}

}

HNType NMemoryStreamTypeOf(void) noexcept
{
	return NTypeDefine<NMemoryStreamInstance, NStream, NStreamType>(memoryStreamTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NStreamTypeOf, .szName = u"NMemoryStream", .pSetSlots = SetMemoryStreamSlots});
}

NResult NMemoryStreamCreateEx(NUInt32 capacity, NUInt32 maxCapacity, NInt32 growth, HNMemoryStream *phStream) noexcept
{
	NClearOutHandle(phStream);
	// Compares the values as the caller gave them. Both are raised to N_BUFFER_MIN_CAPACITY
	// afterwards, which keeps their order, so even 0 and 0 give a usable stream.
	if (capacity > maxCapacity) return NSetError(N_E_ARGUMENT, "capacity is greater than maxCapacity");
	N_CHECK_NULL(phStream);
	NHalfMadeObject stream;
	N_CHECK(CreateOwnBlock(AtLeastMinimum(capacity), AtLeastMinimum(maxCapacity), growth, stream));
	stream.Release(phStream);
	return N_OK;
}

// The capacity of 0 is raised to the minimum by NMemoryStreamCreateEx.
NResult NMemoryStreamCreate(HNMemoryStream *phStream) noexcept
{
	return NMemoryStreamCreateEx(0, N_UINT32_MAX, -1, phStream);
}

NResult NMemoryStreamCreateWithCapacity(NUInt32 capacity, HNMemoryStream *phStream) noexcept
{
	return NMemoryStreamCreateEx(capacity, N_UINT32_MAX, -1, phStream);
}

NResult NMemoryStreamCreateWithMaxCapacity(NUInt32 capacity, NUInt32 maxCapacity, HNMemoryStream *phStream) noexcept
{
	return NMemoryStreamCreateEx(capacity, maxCapacity, -1, phStream);
}

// Uses the caller's block in place without copying, so it has to outlive the stream unless
// ownsBuffer hands it over.
NResult NMemoryStreamCreateFromBufferEx(void *pBuffer, NUInt32 bufferSize, NBool canWrite, NBool ownsBuffer,
	NBool publiclyVisible, HNMemoryStream *phStream) noexcept
{
	NClearOutHandle(phStream);
	// An empty block may be null; one with a size may not.
	if (bufferSize != 0) N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(phStream);
	NHalfMadeObject stream;
	N_CHECK(NStreamKindCreate(NMemoryStreamTypeOf(), NTrue, canWrite, NTrue, stream));
	NMemoryStreamInstance *ms = stream.As<NMemoryStreamInstance>();
	ms->buffer = {N_UINT32_MAX, 0, bufferSize, 0, static_cast<NByte *>(pBuffer)};
	ms->ownsBuffer = ownsBuffer;
	ms->publiclyVisible = publiclyVisible;
	// The whole block counts as content from the start, so it can be read at once and writes
	// overwrite it.
	ms->length = bufferSize;
	stream.Release(phStream);
	return N_OK;
}

NResult NMemoryStreamCreateReadOnlyFromBuffer(const void *pBuffer, NUInt32 bufferSize, HNMemoryStream *phStream) noexcept
{
	// The stream cannot write, so the caller's block is never changed.
	return NMemoryStreamCreateFromBufferEx(const_cast<void *>(pBuffer), bufferSize, NFalse, NFalse, NFalse, phStream);
}

NResult NMemoryStreamCreateFromBuffer(void *pBuffer, NUInt32 bufferSize, HNMemoryStream *phStream) noexcept
{
	return NMemoryStreamCreateFromBufferEx(pBuffer, bufferSize, NTrue, NFalse, NFalse, phStream);
}

NResult NMemoryStreamCreateEmbedded(NMemoryStreamCanLengthGrowToProc pCanLengthGrowTo,
	NMemoryStreamLengthChangedProc pLengthChanged, void *pParam, HNMemoryStream *phStream) noexcept
{
	NClearOutHandle(phStream);
	N_CHECK_NULL(phStream);
	N_CHECK_NULL(pCanLengthGrowTo);
	N_CHECK_NULL(pLengthChanged);
	NHalfMadeObject stream;
	N_CHECK(CreateOwnBlock(N_BUFFER_MIN_CAPACITY, N_UINT32_MAX, -1, stream));
	NMemoryStreamInstance *ms = stream.As<NMemoryStreamInstance>();
	// Set after the block exists, together with both callbacks, which are called without a null
	// test once this is on.
	ms->embedded = NTrue;
	ms->pCanLengthGrowTo = pCanLengthGrowTo;
	ms->pLengthChanged = pLengthChanged;
	ms->pParam = pParam;
	stream.Release(phStream);
	return N_OK;
}

NResult NMemoryStreamGetBuffer(HNMemoryStream hStream, void **ppValue) noexcept
{
	N_CHECK_TYPE(hStream, NMemoryStreamTypeOf);
	N_CHECK_NULL(ppValue);
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	// Blocks the stream made itself are visible; for a caller's block the creator decided.
	if (!ms->publiclyVisible) return NSetError(N_E_INVALID_OPERATION, "Memory stream buffer is not publicly visible");
	*ppValue = ms->buffer.pointer;
	return N_OK;
}

// Hands the block to the caller, who becomes responsible for it. The reported size is the length
// of the content, not the capacity.
NResult NMemoryStreamDetachBuffer(HNMemoryStream hStream, void **ppBuffer, NUInt32 *pBufferSize) noexcept
{
	N_CHECK_TYPE(hStream, NMemoryStreamTypeOf);
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	if (!ms->ownsBuffer) return NSetError(N_E_INVALID_OPERATION, "Memory stream does not own buffer");
	N_CHECK_NULL(ppBuffer);
	N_CHECK_NULL(pBufferSize);
	*ppBuffer = ms->buffer.pointer;
	*pBufferSize = static_cast<NUInt32>(ms->length);
	// Dropping the pointer keeps Dispose from freeing a block that now belongs to the caller. The
	// stream goes on as an empty one with capacity and position 0.
	ms->buffer.pointer = nullptr;
	ms->buffer.capacity = 0;
	ms->length = 0;
	ms->position = 0;
	return N_OK;
}

NResult NMemoryStreamGetCapacity(HNMemoryStream hStream, NUInt32 *pValue) noexcept
{
	N_CHECK_TYPE(hStream, NMemoryStreamTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = InstanceOf(hStream)->buffer.capacity;
	return N_OK;
}

// Copies the whole content whatever the position, and leaves the position alone. pBuffer must have
// room for length bytes.
NResult NMemoryStreamCopyTo(HNMemoryStream hStream, void *pBuffer) noexcept
{
	N_CHECK_TYPE(hStream, NMemoryStreamTypeOf);
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	N_CHECK(NCopy(pBuffer, ms->buffer.pointer, static_cast<NSizeType>(ms->length)));
	return N_OK;
}

// Writes the content from its start, not from the position, to wherever hDstStream stands; this
// stream's position does not move.
NResult NMemoryStreamWriteTo(HNMemoryStream hStream, HNStream hDstStream) noexcept
{
	N_CHECK_TYPE(hStream, NMemoryStreamTypeOf);
	NMemoryStreamInstance *ms = InstanceOf(hStream);
	N_CHECK(NStreamWrite(hDstStream, ms->buffer.pointer, static_cast<NSizeType>(ms->length)));
	return N_OK;
}
