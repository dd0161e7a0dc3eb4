/*
 * Writes nested JP2 boxes whose content length must be known in advance, because BeginBox puts the
 * length out before the content. Each Write function charges its bytes to the innermost box before
 * writing them, and EndBox checks that the promised length was filled exactly.
 */
#include "jpeg2000/Jp2Boxes.h"

#include "MediaCheck.h"

namespace Jp2
{

namespace
{

// Takes count bytes from the innermost box before they are written; a box
// too short for them fails with failure.
NResult Take(BoxWriter &boxes, NUInt64 count, NResult failure) noexcept
{
	void *pItem = nullptr;
	if (boxes.stack.count == 0) return N_OK;
	N_CHECK(NDequePeekLast(&boxes.stack, sizeof(OpenBox), &pItem));
	OpenBox &box = *static_cast<OpenBox *>(pItem);
	if (box.remaining < count) return NSetError(failure);
	box.remaining -= static_cast<NUInt32>(count);
	return N_OK;
}

} // namespace

NResult BeginBox(BoxWriter &boxes, NUInt32 type, NUInt32 contentLength) noexcept
{
	// Adding the 8 header bytes must not wrap: 0xFFFFFFF7 gives 0xFFFFFFFF, the largest length,
	// while 0xFFFFFFF8 would give 0.
	if (contentLength >= 0xFFFFFFF8u) return NSetError(N_E_OVERFLOW);
	const NUInt32 length = contentLength + 8;
	if (boxes.stack.count > 0)
	{
		void *pItem = nullptr;
		N_CHECK(NDequePeekLast(&boxes.stack, sizeof(OpenBox), &pItem));
		OpenBox &outer = *static_cast<OpenBox *>(pItem);
		// The parent pays for header and content together, so 14 content bytes cost it 22. The
		// test precedes any output, so a refused box writes nothing.
		if (outer.remaining < length)
			return NSetError(N_E_ARGUMENT, "JP2 box length is greater than outter box content length");
		outer.remaining -= length;
	}
	N_CHECK(NBinaryWriterWriteUInt32(boxes.hWriter, length));
	N_CHECK(NBinaryWriterWriteUInt32(boxes.hWriter, type));
	const OpenBox box{length, type, contentLength};
	return NPassError(NDequeAddLast(&boxes.stack, sizeof(OpenBox), &box));
}

NResult WriteBytes(BoxWriter &boxes, const void *pBuffer, NSizeType count) noexcept
{
	// Overrunning the box gives N_E_FAILED here, but N_E_ARGUMENT in the fixed-size writers below.
	N_CHECK(Take(boxes, count, N_E_FAILED));
	return NPassError(NBinaryWriterWrite(boxes.hWriter, pBuffer, count));
}

NResult WriteU8(BoxWriter &boxes, NByte value) noexcept
{
	N_CHECK(Take(boxes, 1, N_E_ARGUMENT));
	return NPassError(NBinaryWriterWriteByte(boxes.hWriter, value));
}

NResult WriteS8(BoxWriter &boxes, NSByte value) noexcept
{
	N_CHECK(Take(boxes, 1, N_E_ARGUMENT));
	return NPassError(NBinaryWriterWriteSByte(boxes.hWriter, value));
}

NResult WriteU16(BoxWriter &boxes, NUInt16 value) noexcept
{
	N_CHECK(Take(boxes, 2, N_E_ARGUMENT));
	return NPassError(NBinaryWriterWriteUInt16(boxes.hWriter, value));
}

NResult WriteU32(BoxWriter &boxes, NUInt32 value) noexcept
{
	N_CHECK(Take(boxes, 4, N_E_ARGUMENT));
	return NPassError(NBinaryWriterWriteUInt32(boxes.hWriter, value));
}

NResult EndBox(BoxWriter &boxes) noexcept
{
	OpenBox box{};
	N_CHECK(NDequeRemoveLast(&boxes.stack, sizeof(OpenBox), &box));
	// Bytes still owed mean that the length already written is larger than the actual content.
	if (box.remaining != 0) return NSetError(N_E_FAILED, "JP2 box of unexpected size");
	return N_OK;
}

}
