// A byte buffer in front of another stream: single-byte reads fill it, small
// writes gather in it, large transfers go straight to the inner stream.
// The buffer holds either unread bytes (readPosition below readLength) or
// pending writes (writeCount above 0), never both; the inner stream stands
// after the unread bytes or at the start of the pending writes.

#include <NScoped.hpp>
#include <NCustomStream.h>
#include <NErrors.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "streams/StreamKind.h"

#include <string.h>

namespace {

struct NBufferedStreamInstance
{
	// Stays first, since InstanceOf casts the stream handle straight to this struct.
	NStream stream;
	NByte *buffer;
	NInt32 bufferSize;
	NInt32 readLength;
	NInt32 readPosition;
	NInt32 writeCount;
	// Stored by the last steps of creation; Dispose takes null as nothing to flush.
	HNStream hInnerStream;
	NBool ownsStream;
};

using Buffered = NBufferedStreamInstance;

NStreamType bufferedStreamTypeRecord;

constexpr NSSizeType defaultBufferSize = 4096;

Buffered *InstanceOf(HNStream hStream) noexcept
{
	return reinterpret_cast<Buffered *>(hStream);
}

NResult CheckBuffered(HNStream hStream) noexcept
{
	return NCheckInstance(hStream, NBufferedStreamTypeOf(), "hStream");
}

bool HasUnread(const Buffered *bs) noexcept
{
	return bs->readPosition < bs->readLength;
}

// Forgets the buffered bytes without moving the inner stream. A caller that still needs the
// logical position uses ReadBack or seeks by itself.
void DropReadBuffer(Buffered *bs) noexcept
{
	bs->readLength = 0;
	bs->readPosition = 0;
}

// Pending bytes to the inner stream, which is then flushed.
NResult WriteOut(Buffered *bs) noexcept
{
	N_CHECK(NStreamWrite(bs->hInnerStream, bs->buffer, static_cast<NSizeType>(bs->writeCount)));
	// Cleared between the two calls: a failed write keeps the bytes pending, while a failed flush
	// does not lead to the same bytes being written twice.
	bs->writeCount = 0;
	N_CHECK(NStreamFlush(bs->hInnerStream));
	return N_OK;
}

NResult WriteOutIfPending(Buffered *bs) noexcept
{
	return bs->writeCount > 0 ? WriteOut(bs) : N_OK;
}

// Moves the inner stream back over the unread bytes to the logical position.
NResult ReadBack(Buffered *bs) noexcept
{
	// The difference is negative: with 10 bytes buffered and 4 consumed, the inner stream moves by
	// 4 - 10 = -6. With nothing unread there is no seek at all, so an inner stream that cannot
	// seek is not asked to.
	if (bs->readPosition != bs->readLength)
		N_CHECK(NStreamSeek(bs->hInnerStream, bs->readPosition - bs->readLength, nsoCurrent));
	DropReadBuffer(bs);
	return N_OK;
}

// Before writing into the buffer: unread bytes give way to writes.
NResult PrepareWrite(Buffered *bs) noexcept
{
	if (bs->writeCount > 0) return N_OK;
	if (HasUnread(bs)) return ReadBack(bs);
	DropReadBuffer(bs);
	return N_OK;
}

NResult InnerRead(Buffered *bs, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept
{
	N_CHECK(NStreamRead(bs->hInnerStream, pBuffer, count, pCountRead));
	return N_OK;
}

NResult InnerPosition(Buffered *bs, NLong *pValue) noexcept
{
	N_CHECK(NStreamGetPosition(bs->hInnerStream, pValue));
	return N_OK;
}

// Keeps the buffered bytes from index `from` on as the unread bytes and moves
// the inner stream to stand after them.
NResult KeepFrom(Buffered *bs, NInt32 from) noexcept
{
	if (from > 0) memmove(bs->buffer, bs->buffer + from, static_cast<NSizeType>(bs->readLength - from));
	bs->readLength -= from;
	bs->readPosition = 0;
	// The caller has left the inner stream at the byte that is now at index 0, so going forward by
	// readLength puts it after the unread bytes again.
	if (bs->readLength > 0) N_CHECK(NStreamSeek(bs->hInnerStream, bs->readLength, nsoCurrent));
	return N_OK;
}

NResult FlushBuffered(Buffered *bs) noexcept
{
	if (bs->writeCount > 0)
		N_CHECK(WriteOut(bs));
	else if (HasUnread(bs) && bs->stream.canSeek)
		N_CHECK(ReadBack(bs));
	DropReadBuffer(bs);
	return N_OK;
}

NResult Flush(HNStream hStream) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	return FlushBuffered(InstanceOf(hStream));
}

NResult GetLength(HNStream hStream, NLong *pValue) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	// Pending writes can reach past the inner stream's end, so they have to arrive before its
	// length is asked for.
	N_CHECK(WriteOutIfPending(bs));
	N_CHECK(NStreamGetLength(bs->hInnerStream, pValue));
	return N_OK;
}

NResult SetLength(HNStream hStream, NLong value) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	// Either branch brings the inner stream to the logical position before its length changes;
	// bytes buffered from beyond a new end would be stale.
	if (bs->writeCount > 0)
		N_CHECK(WriteOut(bs));
	else if (HasUnread(bs))
		N_CHECK(ReadBack(bs));
	DropReadBuffer(bs);
	N_CHECK(NStreamSetLength(bs->hInnerStream, value));
	return N_OK;
}

NResult GetPosition(HNStream hStream, NLong *pValue) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	NLong innerPosition;
	// Pending writes lie ahead of the inner stream, unread bytes behind it. Inner at 110 with 4 of
	// 10 bytes consumed gives 110 + 0 + 4 - 10 = 104; inner at 100 with 5 bytes pending gives 105.
	N_CHECK(InnerPosition(bs, &innerPosition));
	*pValue = innerPosition + bs->writeCount + bs->readPosition - bs->readLength;
	return N_OK;
}

NResult SetPosition(HNStream hStream, NLong value) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	// Pending writes belong to the old position and must go out before the move. Unread bytes need
	// no seek back, because the value is absolute.
	N_CHECK(WriteOutIfPending(bs));
	DropReadBuffer(bs);
	N_CHECK(NStreamSeek(bs->hInnerStream, value, nsoBegin));
	return N_OK;
}

// Moves the inner stream first, then checks whether the target falls inside the buffered bytes,
// which saves reading them again. Example: 10 bytes buffered from position 100, 4 consumed, inner
// at 110. Seeking 3 from nsoCurrent becomes 3 + 4 - 10 = -3, the inner stream goes to 107, and
// KeepFrom with 7 keeps the last 3 bytes and moves it on to 110.
NResult Seek(HNStream hStream, NLong offset, NSeekOrigin origin) noexcept
{
	N_CHECK(NStreamCheckOrigin(origin));
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	if (bs->writeCount > 0)
		N_CHECK(WriteOut(bs));
	else if (origin == nsoCurrent)
		offset += bs->readPosition - bs->readLength;
	// Taken before the move, because the start of the buffered bytes follows from the old
	// position.
	NLong logical;
	N_CHECK(InnerPosition(bs, &logical));
	logical += bs->readPosition - bs->readLength;
	N_CHECK(NStreamSeek(bs->hInnerStream, offset, origin));
	NLong target;
	N_CHECK(InnerPosition(bs, &target));
	if (bs->readLength <= 0) return N_OK;
	if (target == logical) return KeepFrom(bs, bs->readPosition);
	// Still inside the buffered bytes: keep those from the target on.
	const NLong bufferStart = logical - bs->readPosition;
	// A target exactly at bufferStart is left to DropReadBuffer: the inner stream already stands
	// there, and the next ReadByte fills the buffer anew.
	if (target > bufferStart && target < bufferStart + bs->readLength)
		return KeepFrom(bs, static_cast<NInt32>(target - bufferStart));
	DropReadBuffer(bs);
	return N_OK;
}

NResult ReadByte(HNStream hStream, NInt *pValue) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	if (!HasUnread(bs))
	{
		N_CHECK(WriteOutIfPending(bs));
		NSizeType got;
		// Asks for a full buffer but takes what comes; a count of 0 leaves nothing unread, and the
		// caller gets -1.
		N_CHECK(InnerRead(bs, bs->buffer, static_cast<NSizeType>(bs->bufferSize), &got));
		bs->readLength = static_cast<NInt32>(got);
		bs->readPosition = 0;
	}
	*pValue = HasUnread(bs) ? bs->buffer[bs->readPosition++] : -1;
	return N_OK;
}

NResult Read(HNStream hStream, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	if (!HasUnread(bs))
	{
		N_CHECK(WriteOutIfPending(bs));
		N_CHECK(InnerRead(bs, pBuffer, count, pCountRead));
		// Consumed bytes that were kept for Seek no longer lie just before the inner position, so
		// their indexes are cleared.
		DropReadBuffer(bs);
		return N_OK;
	}
	const NSizeType unread = static_cast<NSizeType>(bs->readLength - bs->readPosition);
	NSizeType n = count < unread ? count : unread;
	memcpy(pBuffer, bs->buffer + bs->readPosition, n);
	bs->readPosition += static_cast<NInt32>(n);
	// The rest comes straight from the inner stream: 6 unread bytes and a count of 20 give 6
	// copied and up to 14 read in behind them.
	if (n < count)
	{
		NSizeType got;
		N_CHECK(InnerRead(bs, static_cast<NByte *>(pBuffer) + n, count - n, &got));
		n += got;
		DropReadBuffer(bs);
	}
	*pCountRead = n;
	return N_OK;
}

NResult WriteByte(HNStream hStream, NByte value) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	N_CHECK(PrepareWrite(bs));
	// A full buffer goes out when the next byte arrives, not at the moment it fills.
	if (bs->writeCount == bs->bufferSize) N_CHECK(WriteOut(bs));
	bs->buffer[bs->writeCount++] = value;
	return N_OK;
}

// Tops up pending bytes first, so that the order of the data is kept, then buffers or passes on
// the rest. With a size of 4096 and 4000 pending, 200 bytes split into 96 that complete the buffer
// and 104 that start the next one; of 5000 bytes, 96 complete it and the other 4904 go directly to
// the inner stream.
NResult Write(HNStream hStream, const void *pBuffer, NSizeType count) noexcept
{
	N_CHECK(CheckBuffered(hStream));
	Buffered *bs = InstanceOf(hStream);
	N_CHECK(PrepareWrite(bs));
	const NByte *data = static_cast<const NByte *>(pBuffer);
	if (bs->writeCount > 0)
	{
		const NSizeType room = static_cast<NSizeType>(bs->bufferSize - bs->writeCount);
		const NSizeType fit = count < room ? count : room;
		memcpy(bs->buffer + bs->writeCount, data, fit);
		bs->writeCount += static_cast<NInt32>(fit);
		if (fit == count) return N_OK;
		N_CHECK(NStreamWrite(bs->hInnerStream, bs->buffer, static_cast<NSizeType>(bs->writeCount)));
		bs->writeCount = 0;
		data += fit;
		count -= fit;
	}
	// Nothing is pending at this point, so a direct write cannot overtake earlier bytes.
	if (count >= static_cast<NSizeType>(bs->bufferSize))
	{
		N_CHECK(NStreamWrite(bs->hInnerStream, data, count));
	}
	else
	{
		if (count != 0) memcpy(bs->buffer, data, count);
		bs->writeCount = static_cast<NInt32>(count);
	}
	return N_OK;
}

// Pending writes reach the inner stream before it goes; the caller's error
// record is left as it was.
void Dispose(HNObject hObject) noexcept
{
	Buffered *bs = InstanceOf(hObject);
	NKeptError keptError;
	if (bs->hInnerStream)
	{
		// Has to run before the buffer is freed and the inner stream is let go. Dispose returns
		// nothing, so a failure is suppressed.
		const NResult result = FlushBuffered(bs);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
	NFree(bs->buffer);
	bs->buffer = nullptr;
	if (bs->ownsStream) NObjectFreeOwned(hObject, bs->hInnerStream);
	bs->hInnerStream = nullptr;
}

void SetBufferedStreamSlots(NStreamType &record) noexcept
{
	record.type.pDispose = Dispose;
	record.pFlush = Flush;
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

}

HNType NBufferedStreamTypeOf(void) noexcept
{
	return NTypeDefine<Buffered, NStream, NStreamType>(bufferedStreamTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NStreamTypeOf, .szName = u"NBufferedStream", .pSetSlots = SetBufferedStreamSlots});
}

NResult NBufferedStreamCreate(HNStream hInnerStream, NBool ownsStream, NSSizeType bufferSize,
	HNBufferedStream *phStream) noexcept
{
	NClearOutHandle(phStream);
	N_CHECK_NULL(hInnerStream);
	// The two bounds keep the size within the NInt32 fields that index the buffer.
	if (bufferSize < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "bufferSize is less than one", "bufferSize");
	if (bufferSize > N_INT32_MAX)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "buffer size is larger than MAX_INT", "bufferSize");
	N_CHECK_NULL(phStream);
	NBool canRead, canWrite, canSeek;
	N_CHECK(NStreamGetCanRead(hInnerStream, &canRead));
	N_CHECK(NStreamGetCanWrite(hInnerStream, &canWrite));
	N_CHECK(NStreamGetCanSeek(hInnerStream, &canSeek));
	NHalfMadeObject stream;
	N_CHECK(NStreamKindCreate(NBufferedStreamTypeOf(), canRead, canWrite, canSeek, stream));
	Buffered *bs = stream.As<Buffered>();
	void *pBuffer;
	N_CHECK(NAlloc(static_cast<NSizeType>(bufferSize), &pBuffer));
	bs->buffer = static_cast<NByte *>(pBuffer);
	bs->bufferSize = static_cast<NInt32>(bufferSize);
	// Owning comes last: a failed creation leaves the caller's stream alone.
	if (ownsStream) N_CHECK(NObjectOwn(stream.Get(), hInnerStream));
	// From here on Dispose would flush to the inner stream, so the handle is stored after the last
	// step that can fail.
	bs->hInnerStream = hInnerStream;
	bs->ownsStream = ownsStream;
	stream.Release(phStream);
	return N_OK;
}

NResult NBufferedStreamCreateDefault(HNStream hInnerStream, NBool ownsStream, HNBufferedStream *phStream) noexcept
{
	return NBufferedStreamCreate(hInnerStream, ownsStream, defaultBufferSize, phStream);
}
