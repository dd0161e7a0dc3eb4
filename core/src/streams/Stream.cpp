// The abstract stream: argument and capability checks in front of the
// operations of the stream's kind.

#include <NScoped.hpp>
#include <NErrors.h>
#include <NTypeDefinition.h>

#include "streams/SharedNullObjects.h"
#include "streams/StreamKind.h"

namespace {

NStreamType streamTypeRecord;

NResult NotImplemented() noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

// Fills every slot of the abstract type, so an operation without an implementation of its own
// reports an error instead of calling through an empty pointer.
void SetStreamSlots(NStreamType &record) noexcept
{
	record.pFlush = [](HNStream) noexcept { return NotImplemented(); };
	record.pGetLength = [](HNStream, NLong *) noexcept { return NotImplemented(); };
	record.pSetLength = [](HNStream, NLong) noexcept { return NotImplemented(); };
	record.pGetPosition = [](HNStream, NLong *) noexcept { return NotImplemented(); };
	record.pSetPosition = [](HNStream, NLong) noexcept { return NotImplemented(); };
	record.pSeek = [](HNStream, NLong, NSeekOrigin) noexcept { return NotImplemented(); };
	record.pReadByte = [](HNStream, NInt *) noexcept { return NotImplemented(); };
	record.pRead = [](HNStream, void *, NSizeType, NSizeType *) noexcept { return NotImplemented(); };
	record.pWriteByte = [](HNStream, NByte) noexcept { return NotImplemented(); };
	record.pWrite = [](HNStream, const void *, NSizeType) noexcept { return NotImplemented(); };
}

NResult NotSupported(const char *what) noexcept
{
	return NSetError(N_E_NOT_SUPPORTED, what);
}

// The three capability checks read flags stored in the instance, not in the type, so two streams
// of one kind can differ in what they allow.
NResult CheckCanSeek(HNStream hStream) noexcept
{
	return StreamOf(hStream)->canSeek ? N_OK : NotSupported("The specified stream does not support seeking");
}

NResult CheckCanRead(HNStream hStream) noexcept
{
	return StreamOf(hStream)->canRead ? N_OK : NotSupported("The specified stream does not support reading");
}

NResult CheckCanWrite(HNStream hStream) noexcept
{
	return StreamOf(hStream)->canWrite ? N_OK : NotSupported("The specified stream does not support writing");
}

// Zero passes: it is a valid length and a valid position.
NResult CheckNotNegative(NLong value) noexcept
{
	return value < 0 ? NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than zero", "value") : N_OK;
}

// N_UINT_MAX itself is still accepted; only larger counts are refused, before the kind's read or
// write sees them.
NResult CheckCount(NSizeType count) noexcept
{
	return count > N_UINT_MAX ? NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "count is greater than N_UINT_MAX", "count") : N_OK;
}

// A failing operation has recorded its error; the call site adds its frame.
NResult Pass(NResult result) noexcept
{
	// Every result that is not a failure is reduced to N_OK, so a slot cannot hand a success value
	// of its own to the caller.
	return N_FAILED(result) ? NPassError(result) : N_OK;
}

}

NBool NSeekOriginIsValid(NSeekOrigin value) noexcept
{
	// The unsigned cast covers both ends with one comparison: 0, 1 and 2 pass, while -1 turns into
	// a huge number and fails.
	return static_cast<NUInt>(value) < 3;
}

NBool NFileAccessIsValid(NFileAccess value) noexcept
{
	// Compared value by value, so zero or a stray bit is refused.
	return value == nfaRead || value == nfaWrite || value == nfaReadWrite;
}

NResult NStreamCheckOrigin(NSeekOrigin origin) noexcept
{
	return NSeekOriginIsValid(origin) ? N_OK
		: NSetError(N_E_INVALID_ENUM_ARGUMENT, "origin is an invalid enum value", "origin");
}

NLong NStreamSeekTarget(NLong position, NLong length, NLong offset, NSeekOrigin origin) noexcept
{
	// Wrapping arithmetic: an offset far outside the stream must not be
	// undefined behaviour; what it lands on is refused or allowed as any other.
	const NLong base = origin == nsoBegin ? 0 : origin == nsoCurrent ? position : length;
	// With length 100, offset 10 from nsoEnd gives 90, and offset 120 gives -20, which the calling
	// kind has to judge. With position 40, offset -15 from nsoCurrent gives 25.
	const NUInt64 target = origin == nsoEnd ? static_cast<NUInt64>(base) - static_cast<NUInt64>(offset)
		: static_cast<NUInt64>(base) + static_cast<NUInt64>(offset);
	return static_cast<NLong>(target);
}

// The new object stays in the caller's holder throughout. If setting the capabilities fails, the
// handle has not been released to anyone, and the creating function returns before its Release
// call.
NResult NStreamKindCreate(HNType hType, NBool canRead, NBool canWrite, NBool canSeek, NHalfMadeObject &stream) noexcept
{
	N_CHECK(NObjectCreate(hType, stream.Out()));
	N_CHECK(NStreamSetCapabilities(stream.Get(), canRead, canWrite, canSeek));
	return N_OK;
}

HNType NStreamTypeOf(void) noexcept
{
	// The abstract type sits directly under NObject and serves as the base that stream kinds name
	// in pBaseTypeOf, as the null stream does.
	return NTypeDefine<NStream>(streamTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NStream", .isAbstract = NTrue, .pSetSlots = SetStreamSlots});
}

NResult NStreamSetCapabilities(HNStream hStream, NBool canRead, NBool canWrite, NBool canSeek) noexcept
{
	// The type check must come before StreamOf, which is a bare cast and would read any object as
	// a stream.
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	NStream *stream = StreamOf(hStream);
	stream->canRead = canRead;
	stream->canWrite = canWrite;
	stream->canSeek = canSeek;
	return N_OK;
}

// One body for the three capability getters: the pointer to member selects which flag is read. The
// capability flags are readable on every stream, so no capability check applies here.
static NResult GetFlag(HNStream hStream, NBool NStream::*flag, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = StreamOf(hStream)->*flag;
	return N_OK;
}

NResult NStreamGetCanRead(HNStream hStream, NBool *pValue) noexcept
{
	return GetFlag(hStream, &NStream::canRead, pValue);
}

NResult NStreamGetCanWrite(HNStream hStream, NBool *pValue) noexcept
{
	return GetFlag(hStream, &NStream::canWrite, pValue);
}

NResult NStreamGetCanSeek(HNStream hStream, NBool *pValue) noexcept
{
	return GetFlag(hStream, &NStream::canSeek, pValue);
}

NResult NStreamFlush(HNStream hStream) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	// The slot comes from the record of the object's actual type, which is how the call reaches
	// the concrete kind. Flushing needs no capability.
	return Pass(StreamTypeRecordOf(hStream)->pFlush(hStream));
}

// Length counts as a seeking operation: a stream without canSeek fails here before its slot is
// called, and *pValue is left unwritten.
NResult NStreamGetLength(HNStream hStream, NLong *pValue) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK_NULL(pValue);
	N_CHECK(CheckCanSeek(hStream));
	return Pass(StreamTypeRecordOf(hStream)->pGetLength(hStream, pValue));
}

// Changing the length needs both seeking and writing. The capabilities are tested before the
// value, so a negative length on a read-only stream reports the missing capability.
NResult NStreamSetLength(HNStream hStream, NLong value) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK(CheckCanSeek(hStream));
	N_CHECK(CheckCanWrite(hStream));
	N_CHECK(CheckNotNegative(value));
	return Pass(StreamTypeRecordOf(hStream)->pSetLength(hStream, value));
}

NResult NStreamGetPosition(HNStream hStream, NLong *pValue) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK_NULL(pValue);
	N_CHECK(CheckCanSeek(hStream));
	return Pass(StreamTypeRecordOf(hStream)->pGetPosition(hStream, pValue));
}

NResult NStreamSetPosition(HNStream hStream, NLong value) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK(CheckCanSeek(hStream));
	// Only the lower bound is tested here; a position beyond the end is for the kind to accept or
	// refuse.
	N_CHECK(CheckNotNegative(value));
	return Pass(StreamTypeRecordOf(hStream)->pSetPosition(hStream, value));
}

NResult NStreamSeek(HNStream hStream, NLong offset, NSeekOrigin origin) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK(CheckCanSeek(hStream));
	// Offset and origin go on unchecked, since a negative offset is legitimate. NStreamCheckOrigin
	// and NStreamSeekTarget are there for the kinds to use in their slots.
	return Pass(StreamTypeRecordOf(hStream)->pSeek(hStream, offset, origin));
}

// The result is an NInt rather than an NByte so that a kind can report the end as -1, as the null
// stream does.
NResult NStreamReadByte(HNStream hStream, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK_NULL(pValue);
	N_CHECK(CheckCanRead(hStream));
	return Pass(StreamTypeRecordOf(hStream)->pReadByte(hStream, pValue));
}

NResult NStreamRead(HNStream hStream, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK_NULL(pCountRead);
	N_CHECK(CheckCanRead(hStream));
	// A null buffer is accepted for an empty read, and the slot is still called with it, so kinds
	// must not touch the buffer when count is 0.
	if (count != 0) N_CHECK_NULL(pBuffer);
	N_CHECK(CheckCount(count));
	return Pass(StreamTypeRecordOf(hStream)->pRead(hStream, pBuffer, count, pCountRead));
}

NResult NStreamWriteByte(HNStream hStream, NByte value) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK(CheckCanWrite(hStream));
	return Pass(StreamTypeRecordOf(hStream)->pWriteByte(hStream, value));
}

NResult NStreamWrite(HNStream hStream, const void *pBuffer, NSizeType count) noexcept
{
	N_CHECK_TYPE(hStream, NStreamTypeOf);
	N_CHECK(CheckCanWrite(hStream));
	// Same rule as for reading: null is fine with a count of 0, and the slot still runs.
	if (count != 0) N_CHECK_NULL(pBuffer);
	N_CHECK(CheckCount(count));
	return Pass(StreamTypeRecordOf(hStream)->pWrite(hStream, pBuffer, count));
}

// Tells how far the stream has moved since startPosition. It returns nothing, so every failure
// shows up as a size of 0.
void NStreamGetSizeSincePosition(HNStream hStream, NLong startPosition, NUInt *pSize) noexcept
{
	// Set first, so that each early return and each failure below leaves a defined size.
	if (pSize) *pSize = 0;
	if (!hStream || startPosition < 0 || !pSize) return;
	NKeptError keptError;
	NLong position = 0;
	NResult result = NStreamGetPosition(hStream, &position);
	if (N_SUCCEEDED(result))
	{
		// With startPosition 100 and a current position of 350 the size is 250; equal positions
		// give 0. A stream that has moved back before the start takes the error branch and keeps
		// the 0.
		if (position >= startPosition)
			*pSize = static_cast<NUInt>(position - startPosition);
		else
			result = NSetError(N_E_ARGUMENT);
	}
	// Both a failed position query, such as on a stream that cannot seek, and the error set just
	// above end here, because the caller gets no result to inspect.
	if (N_FAILED(result)) NErrorSuppress(result);
}

NResult NStreamGetNull(HNStream *phValue) noexcept
{
	// Needed here because NStreamsGetSharedNull writes through the pointer without testing it.
	N_CHECK_NULL(phValue);
	N_CHECK(NStreamsGetSharedNull(NStreamsSharedNull::stream, phValue));
	return N_OK;
}
