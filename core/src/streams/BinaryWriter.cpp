/*
 * Writes fixed-size values and raw blocks to a stream, the counterpart of the binary reader.
 * Numbers wider than a byte go through WriteValue, which puts a copy into the writer's byte order;
 * single bytes and blocks go to the stream unchanged. Each of these paths checks the handle
 * itself, so the public functions only choose the path and convert the argument. No type or length
 * marks are added, so a reader must ask for the same types in the same sequence and with the same
 * byte order.
 */
#include "streams/BinaryIOCommon.h"
#include "streams/SharedNullObjects.h"

namespace {

NType binaryWriterTypeRecord;

// The writing counterpart of the reader's side: BinaryIOCreate refuses a stream for which
// GetCapability answers false, using the message given here.
struct BinaryWriterSide
{
	static constexpr const char *handleName = "hWriter";
	static constexpr const char *outName = "phWriter";
	static constexpr const char *incapableMessage = "The specified stream does not support writing";
	static HNType TypeOf() noexcept { return NBinaryWriterTypeOf(); }
	static NResult GetCapability(HNStream hStream, NBool *pValue) noexcept { return NStreamGetCanWrite(hStream, pValue); }
};

NResult CheckWriter(HNBinaryWriter hWriter) noexcept
{
	return CheckBinaryIO<BinaryWriterSide>(hWriter);
}

// Single bytes bypass InByteOrder, as there is nothing to reorder in one byte.
NResult WriteByteValue(HNBinaryWriter hWriter, NByte value) noexcept
{
	N_CHECK(CheckWriter(hWriter));
	N_CHECK(NStreamWriteByte(BinaryIOOf(hWriter)->hStream, value));
	return N_OK;
}

// The buffer and count are handed to the stream as they are, without a test of pBuffer here.
NResult WriteRaw(HNBinaryWriter hWriter, const void *pBuffer, NSizeType count) noexcept
{
	N_CHECK(CheckWriter(hWriter));
	N_CHECK(NStreamWrite(BinaryIOOf(hWriter)->hStream, pBuffer, count));
	return N_OK;
}

// T is deduced from the argument, and sizeof(T) is the number of bytes written. Each public
// function's parameter type therefore defines the stored format: an NUInt16 takes two bytes, an
// NUInt32 four.
template <typename T>
NResult WriteValue(HNBinaryWriter hWriter, T value) noexcept
{
	N_CHECK(CheckWriter(hWriter));
	NBinaryIOInstance *writer = BinaryIOOf(hWriter);
	// On a little-endian machine with big-endian order, 0x01020304 is turned round in this copy so
	// that the stream receives 01 02 03 04. The caller's value is not touched.
	const T stored = InByteOrder(value, writer->byteOrder);
	N_CHECK(NStreamWrite(writer->hStream, &stored, sizeof(stored)));
	return N_OK;
}

}

HNType NBinaryWriterTypeOf(void) noexcept
{
	return NTypeDefine<NBinaryIOInstance>(binaryWriterTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NBinaryWriter", .pSetSlots = SetBinaryIOSlots});
}

NResult NBinaryWriterCreate(HNStream hStream, NBool ownsStream, NByteOrder byteOrder, HNBinaryWriter *phWriter) noexcept
{
	return BinaryIOCreate<BinaryWriterSide>(hStream, ownsStream, byteOrder, phWriter);
}

// Hands out the shared object kept under NStreamsSharedNull::binaryWriter instead of creating a
// writer.
NResult NBinaryWriterGetNull(HNBinaryWriter *phValue) noexcept
{
	N_CHECK_NULL(phValue);
	N_CHECK(NStreamsGetSharedNull(NStreamsSharedNull::binaryWriter, phValue));
	return N_OK;
}

NResult NBinaryWriterGetStream(HNBinaryWriter hWriter, HNStream *phValue) noexcept
{
	return BinaryIOGetStream<BinaryWriterSide>(hWriter, phValue);
}

NResult NBinaryWriterGetByteOrder(HNBinaryWriter hWriter, NByteOrder *pValue) noexcept
{
	return BinaryIOGetByteOrder<BinaryWriterSide>(hWriter, pValue);
}

NResult NBinaryWriterGetPosition(HNBinaryWriter hWriter, NLong *pValue) noexcept
{
	return BinaryIOGetPosition<BinaryWriterSide>(hWriter, pValue);
}

// Moves the underlying stream itself, so whatever else uses that stream continues from the new
// position as well.
NResult NBinaryWriterSetPosition(HNBinaryWriter hWriter, NLong value) noexcept
{
	return BinaryIOSetPosition<BinaryWriterSide>(hWriter, value);
}

NResult NBinaryWriterSeek(HNBinaryWriter hWriter, NLong offset, NSeekOrigin origin) noexcept
{
	return BinaryIOSeek<BinaryWriterSide>(hWriter, offset, origin);
}

// The writer has no buffer of its own; what gets flushed is whatever the stream holds back.
NResult NBinaryWriterFlush(HNBinaryWriter hWriter) noexcept
{
	N_CHECK(CheckWriter(hWriter));
	N_CHECK(NStreamFlush(BinaryIOOf(hWriter)->hStream));
	return N_OK;
}

NResult NBinaryWriterWriteByte(HNBinaryWriter hWriter, NByte value) noexcept
{
	return WriteByteValue(hWriter, value);
}

// The cast keeps the bit pattern: -1 is written as 255, and NBinaryReaderReadSByte turns it back
// into -1.
NResult NBinaryWriterWriteSByte(HNBinaryWriter hWriter, NSByte value) noexcept
{
	return WriteByteValue(hWriter, static_cast<NByte>(value));
}

// Any true value is normalised to the byte 1, so an NBool of 5 is not stored as 5.
NResult NBinaryWriterWriteBoolean(HNBinaryWriter hWriter, NBool value) noexcept
{
	return WriteByteValue(hWriter, value ? 1 : 0);
}

NResult NBinaryWriterWriteCharA(HNBinaryWriter hWriter, NAChar value) noexcept
{
	return WriteByteValue(hWriter, static_cast<NByte>(value));
}

NResult NBinaryWriterWriteUInt16(HNBinaryWriter hWriter, NUInt16 value) noexcept
{
	return WriteValue(hWriter, value);
}

NResult NBinaryWriterWriteInt16(HNBinaryWriter hWriter, NInt16 value) noexcept
{
	return WriteValue(hWriter, value);
}

NResult NBinaryWriterWriteUInt32(HNBinaryWriter hWriter, NUInt32 value) noexcept
{
	return WriteValue(hWriter, value);
}

NResult NBinaryWriterWriteInt32(HNBinaryWriter hWriter, NInt32 value) noexcept
{
	return WriteValue(hWriter, value);
}

NResult NBinaryWriterWriteUInt64(HNBinaryWriter hWriter, NUInt64 value) noexcept
{
	return WriteValue(hWriter, value);
}

NResult NBinaryWriterWriteInt64(HNBinaryWriter hWriter, NInt64 value) noexcept
{
	return WriteValue(hWriter, value);
}

// Floating-point values take the same path as integers: their bytes are reordered, with no numeric
// conversion.
NResult NBinaryWriterWriteSingle(HNBinaryWriter hWriter, NSingle value) noexcept
{
	return WriteValue(hWriter, value);
}

NResult NBinaryWriterWriteDouble(HNBinaryWriter hWriter, NDouble value) noexcept
{
	return WriteValue(hWriter, value);
}

NResult NBinaryWriterWrite(HNBinaryWriter hWriter, const void *pBuffer, NSizeType count) noexcept
{
	return WriteRaw(hWriter, pBuffer, count);
}

NResult NBinaryWriterWriteBytes(HNBinaryWriter hWriter, const void *pBuffer, NSizeType count) noexcept
{
	return WriteRaw(hWriter, pBuffer, count);
}
