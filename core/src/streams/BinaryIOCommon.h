/*
 * Creation tests the stream's capability and the byte order before an instance exists, then
 * records the stream, its ownership and the order. Later calls first go through CheckBinaryIO,
 * which tests the handle against the side's type, and then act on the stored stream. The position
 * lives in that stream alone, so moving it elsewhere also moves the reader or writer. InByteOrder
 * serves both directions, because reversing the bytes twice restores the value.
 */
#ifndef N_BINARY_IO_COMMON_H_INCLUDED
#define N_BINARY_IO_COMMON_H_INCLUDED

// What the binary reader and writer share: their fields, creation, disposal
// and the pass-through of position and seeking to their stream.  A side
// (BinaryReaderSide, BinaryWriterSide) names the handle, the type and the
// capability the stream must have.

#include <NBinaryIO.h>
#include <NTypeDefinition.h>

#include "streams/StreamKind.h"

#include <string.h>

struct NBinaryIOInstance
{
	// Has to stay the first field, since BinaryIOOf casts the object handle straight to this
	// record.
	NObject object;
	HNStream hStream;
	NBool ownsStream;
	NByteOrder byteOrder;
};

inline NBinaryIOInstance *BinaryIOOf(HNObject hObject) noexcept
{
	return reinterpret_cast<NBinaryIOInstance *>(hObject);
}

void NBinaryIODispose(HNObject hObject) noexcept;

inline void SetBinaryIOSlots(NType &type) noexcept
{
	type.pDispose = NBinaryIODispose;
}

template <typename Side>
NResult CheckBinaryIO(HNObject hObject) noexcept
{
	return NCheckInstance(hObject, Side::TypeOf(), Side::handleName);
}

template <typename Side>
NResult BinaryIOCreate(HNStream hStream, NBool ownsStream, NByteOrder byteOrder, HNObject *phObject) noexcept
{
	NClearOutHandle(phObject);
	N_CHECK_NULL(hStream);
	// Tested by hand rather than with N_CHECK_NULL so that the error carries the side's own
	// parameter name, phReader or phWriter.
	if (!phObject) return NSetErrorArgNull(Side::outName);
	*phObject = nullptr;
	NBool capable = NFalse;
	N_CHECK(Side::GetCapability(hStream, &capable));
	if (!capable) return NSetError(N_E_ARGUMENT, Side::incapableMessage);
	if (!NByteOrderIsValid(byteOrder))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "byteOrder is an invalid enum value", "byteOrder");
	NHalfMadeObject object;
	N_CHECK(NObjectCreate(Side::TypeOf(), object.Out()));
	NBinaryIOInstance *io = object.As<NBinaryIOInstance>();
	// Ownership is taken only after every argument has been accepted. The ownsStream flag is set
	// after NObjectOwn has succeeded, because NBinaryIODispose releases the stream on the strength
	// of that flag.
	if (ownsStream) N_CHECK(NObjectOwn(object.Get(), hStream));
	io->hStream = hStream;
	io->ownsStream = ownsStream;
	io->byteOrder = byteOrder;
	object.Release(phObject);
	return N_OK;
}

template <typename Side>
NResult BinaryIOGetStream(HNObject hObject, HNStream *phValue) noexcept
{
	N_CHECK(CheckBinaryIO<Side>(hObject));
	N_CHECK_NULL(phValue);
	*phValue = BinaryIOOf(hObject)->hStream;
	return N_OK;
}

template <typename Side>
NResult BinaryIOGetByteOrder(HNObject hObject, NByteOrder *pValue) noexcept
{
	N_CHECK(CheckBinaryIO<Side>(hObject));
	N_CHECK_NULL(pValue);
	*pValue = BinaryIOOf(hObject)->byteOrder;
	return N_OK;
}

template <typename Side>
NResult BinaryIOGetPosition(HNObject hObject, NLong *pValue) noexcept
{
	N_CHECK(CheckBinaryIO<Side>(hObject));
	N_CHECK(NStreamGetPosition(BinaryIOOf(hObject)->hStream, pValue));
	return N_OK;
}

template <typename Side>
NResult BinaryIOSetPosition(HNObject hObject, NLong value) noexcept
{
	N_CHECK(CheckBinaryIO<Side>(hObject));
	N_CHECK(NStreamSetPosition(BinaryIOOf(hObject)->hStream, value));
	return N_OK;
}

template <typename Side>
NResult BinaryIOSeek(HNObject hObject, NLong offset, NSeekOrigin origin) noexcept
{
	N_CHECK(CheckBinaryIO<Side>(hObject));
	N_CHECK(NStreamSeek(BinaryIOOf(hObject)->hStream, offset, origin));
	return N_OK;
}

// Reverses the value's bytes when the byte order asks for it.
template <typename T>
T InByteOrder(T value, NByteOrder byteOrder) noexcept
{
	// With a swap, 0x1234 becomes 0x3412; in a four-byte value bytes 0 and 3 change places, then 1
	// and 2.
	if (!NByteOrderNeedsSwap(byteOrder)) return value;
	unsigned char bytes[sizeof(T)];
	// Copying through a byte array lets floating-point values be reversed without reading them
	// through a pointer of another type.
	memcpy(bytes, &value, sizeof(T));
	for (size_t i = 0; i < sizeof(T) / 2; i++)
	{
		const unsigned char b = bytes[i];
		bytes[i] = bytes[sizeof(T) - 1 - i];
		bytes[sizeof(T) - 1 - i] = b;
	}
	memcpy(&value, bytes, sizeof(T));
	return value;
}

#endif
