/*
 * Reads fixed-size values and raw blocks from a stream, turning multi-byte values from the
 * reader's byte order into the machine's. Numbers wider than a byte and blocks go through
 * ReadExactly, which reports a short read as the end of the stream. Converted single bytes go
 * through NBinaryReaderReadByte, which reports a negative value from the stream the same way. The
 * reader holds no bytes back, so reads made directly on the stream interleave with these in call
 * order.
 */
#include "streams/BinaryIOCommon.h"
#include "streams/SharedNullObjects.h"

namespace {

NType binaryReaderTypeRecord;

// Supplies the shared BinaryIO templates with what is particular to reading; the strings end up in
// error reports, so they must match the parameter names of the public functions.
struct BinaryReaderSide
{
	static constexpr const char *handleName = "hReader";
	static constexpr const char *outName = "phReader";
	static constexpr const char *incapableMessage = "The specified stream does not support reading";
	static HNType TypeOf() noexcept { return NBinaryReaderTypeOf(); }
	static NResult GetCapability(HNStream hStream, NBool *pValue) noexcept { return NStreamGetCanRead(hStream, pValue); }
};

NResult CheckReader(HNBinaryReader hReader) noexcept
{
	return CheckBinaryIO<BinaryReaderSide>(hReader);
}

NResult EndOfStream() noexcept
{
	return NSetError(N_E_END_OF_STREAM);
}

// The handle is checked here, so callers such as ReadValue may use BinaryIOOf after a successful
// return without a check of their own.
NResult ReadExactly(HNBinaryReader hReader, void *pBuffer, NSizeType count) noexcept
{
	N_CHECK(CheckReader(hReader));
	NSizeType countRead = 0;
	N_CHECK(NStreamRead(BinaryIOOf(hReader)->hStream, pBuffer, count, &countRead));
	// If 4 bytes are asked for and 2 are left, countRead is 2 and the call fails. The stream is
	// not moved back, and the 2 bytes may already be in pBuffer.
	if (countRead < count) return EndOfStream();
	return N_OK;
}

// The raw bytes land in *pValue and are reordered in place. For example, a 16-bit value stored as
// 01 02 in big-endian order loads as 0x0201 on a little-endian machine and is swapped to 0x0102.
// After a failed read *pValue should not be used.
template <typename T>
NResult ReadValue(HNBinaryReader hReader, T *pValue) noexcept
{
	N_CHECK(ReadExactly(hReader, pValue, sizeof(T)));
	*pValue = InByteOrder(*pValue, BinaryIOOf(hReader)->byteOrder);
	return N_OK;
}

// The one-byte reads that convert the byte test their out-pointer before the
// handle.
template <typename T, typename TConvert>
NResult ReadByteAs(HNBinaryReader hReader, T *pValue, TConvert convert) noexcept
{
	N_CHECK_NULL(pValue);
	// A local takes the byte first, so *pValue keeps its old content when the read fails.
	NByte value;
	N_CHECK(NBinaryReaderReadByte(hReader, &value));
	*pValue = convert(value);
	return N_OK;
}

}

HNType NBinaryReaderTypeOf(void) noexcept
{
	return NTypeDefine<NBinaryIOInstance>(binaryReaderTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NBinaryReader", .pSetSlots = SetBinaryIOSlots});
}

NResult NBinaryReaderCreate(HNStream hStream, NBool ownsStream, NByteOrder byteOrder, HNBinaryReader *phReader) noexcept
{
	return BinaryIOCreate<BinaryReaderSide>(hStream, ownsStream, byteOrder, phReader);
}

NResult NBinaryReaderGetNull(HNBinaryReader *phValue) noexcept
{
	N_CHECK_NULL(phValue);
	N_CHECK(NStreamsGetSharedNull(NStreamsSharedNull::binaryReader, phValue));
	return N_OK;
}

NResult NBinaryReaderGetStream(HNBinaryReader hReader, HNStream *phValue) noexcept
{
	return BinaryIOGetStream<BinaryReaderSide>(hReader, phValue);
}

NResult NBinaryReaderGetByteOrder(HNBinaryReader hReader, NByteOrder *pValue) noexcept
{
	return BinaryIOGetByteOrder<BinaryReaderSide>(hReader, pValue);
}

NResult NBinaryReaderGetPosition(HNBinaryReader hReader, NLong *pValue) noexcept
{
	return BinaryIOGetPosition<BinaryReaderSide>(hReader, pValue);
}

NResult NBinaryReaderSetPosition(HNBinaryReader hReader, NLong value) noexcept
{
	return BinaryIOSetPosition<BinaryReaderSide>(hReader, value);
}

NResult NBinaryReaderSeek(HNBinaryReader hReader, NLong offset, NSeekOrigin origin) noexcept
{
	return BinaryIOSeek<BinaryReaderSide>(hReader, offset, origin);
}

// Passes on the stream's integer as it is, so a caller who wants to see the end as a negative
// value instead of an error uses this rather than NBinaryReaderReadByte.
NResult NBinaryReaderReadRawByte(HNBinaryReader hReader, NInt *pValue) noexcept
{
	N_CHECK(CheckReader(hReader));
	N_CHECK(NStreamReadByte(BinaryIOOf(hReader)->hStream, pValue));
	return N_OK;
}

NResult NBinaryReaderReadByte(HNBinaryReader hReader, NByte *pValue) noexcept
{
	N_CHECK(CheckReader(hReader));
	N_CHECK_NULL(pValue);
	// Wider than a byte, so that the end marker below zero stays distinct from the byte 255; the
	// cast comes only after that test.
	NInt value;
	N_CHECK(NStreamReadByte(BinaryIOOf(hReader)->hStream, &value));
	if (value < 0) return EndOfStream();
	*pValue = static_cast<NByte>(value);
	return N_OK;
}

NResult NBinaryReaderReadSByte(HNBinaryReader hReader, NSByte *pValue) noexcept
{
	return ReadByteAs(hReader, pValue, [](NByte b) { return static_cast<NSByte>(b); });
}

NResult NBinaryReaderReadBoolean(HNBinaryReader hReader, NBool *pValue) noexcept
{
	// Any byte other than 0 counts as true, so a stored 2 gives NTrue.
	return ReadByteAs(hReader, pValue, [](NByte b) { return b != 0 ? NTrue : NFalse; });
}

NResult NBinaryReaderReadCharA(HNBinaryReader hReader, NAChar *pValue) noexcept
{
	return ReadByteAs(hReader, pValue, [](NByte b) { return static_cast<NAChar>(b); });
}

// Peeks by reading a byte and stepping back, which needs a stream that can seek. On one that
// cannot, nothing is consumed and the answer is -1, the same as at the end.
NResult NBinaryReaderPeekCharA(HNBinaryReader hReader, NInt *pValue) noexcept
{
	N_CHECK(CheckReader(hReader));
	N_CHECK_NULL(pValue);
	const HNStream hStream = BinaryIOOf(hReader)->hStream;
	NBool canSeek = NFalse;
	N_CHECK(NStreamGetCanSeek(hStream, &canSeek));
	NInt value = -1;
	if (canSeek)
	{
		N_CHECK(NStreamReadByte(hStream, &value));
		if (value >= 0)
		{
			// Only a byte that was really read is undone; stepping back at the end would leave the
			// position one byte too early.
			N_CHECK(NStreamSeek(hStream, -1, nsoCurrent));
			// Goes through a signed byte, so 65 stays 65 but 233 comes out as -23.
			value = static_cast<NSByte>(value);
		}
	}
	*pValue = value;
	return N_OK;
}

// The pointer type alone fixes how many bytes this and the following numeric reads consume, two
// here, so changing a parameter type changes the format that is read.
NResult NBinaryReaderReadUInt16(HNBinaryReader hReader, NUInt16 *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

NResult NBinaryReaderReadInt16(HNBinaryReader hReader, NInt16 *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

NResult NBinaryReaderReadUInt32(HNBinaryReader hReader, NUInt32 *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

NResult NBinaryReaderReadInt32(HNBinaryReader hReader, NInt32 *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

NResult NBinaryReaderReadUInt64(HNBinaryReader hReader, NUInt64 *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

NResult NBinaryReaderReadInt64(HNBinaryReader hReader, NInt64 *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

NResult NBinaryReaderReadSingle(HNBinaryReader hReader, NSingle *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

NResult NBinaryReaderReadDouble(HNBinaryReader hReader, NDouble *pValue) noexcept
{
	return ReadValue(hReader, pValue);
}

// Blocks are delivered in stream order; the reader's byte order has no effect on them.
NResult NBinaryReaderRead(HNBinaryReader hReader, void *pBuffer, NSizeType count) noexcept
{
	return ReadExactly(hReader, pBuffer, count);
}

NResult NBinaryReaderReadBytes(HNBinaryReader hReader, void *pBuffer, NSizeType count) noexcept
{
	return ReadExactly(hReader, pBuffer, count);
}

NResult NBinaryReaderReadAtMost(HNBinaryReader hReader, void *pBuffer, NSizeType count) noexcept
{
	return ReadExactly(hReader, pBuffer, count);
}
