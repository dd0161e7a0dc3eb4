/*
 * Reads nested JP2 boxes while keeping count of the content left in each open box. BeginBox reads
 * a header, charges the whole box to its parent and pushes it on the stack; the Read functions
 * then draw on the innermost box only. A box is closed by EndBox, which insists that its content
 * is used up, or by SkipBox, which jumps over what is left.
 */
#include "jpeg2000/Jp2Boxes.h"

#include "MediaCheck.h"

namespace Jp2
{

namespace
{

// The pointer refers to the stack's own storage, so use it before boxes are added or removed. An
// empty stack gives null, which callers treat as unbounded.
OpenBox *Innermost(const NDeque &stack) noexcept
{
	void *pItem = nullptr;
	return stack.count > 0 && NDequePeekLast(&stack, sizeof(OpenBox), &pItem) >= 0 ? static_cast<OpenBox *>(pItem)
		: nullptr;
}

// Takes count bytes from the innermost box before they are read.
NResult Take(BoxReader &boxes, NUInt64 count) noexcept
{
	OpenBox *pBox = Innermost(boxes.stack);
	if (!pBox) return N_OK;
	if (pBox->remaining < count) return NSetErrorFileFormat("Unexpected end of JP2 box");
	pBox->remaining -= static_cast<NUInt32>(count);
	return N_OK;
}

} // namespace

NResult StreamBytesLeft(const BoxReader &boxes, NUInt64 *pValue) noexcept
{
	HNStream hStream = nullptr;
	NLong length = 0, position = 0;
	N_CHECK(NBinaryReaderGetStream(boxes.hReader, &hStream));
	N_CHECK(NStreamGetLength(hStream, &length));
	N_CHECK(NStreamGetPosition(hStream, &position));
	*pValue = length > position ? static_cast<NUInt64>(length - position) : 0;
	return N_OK;
}

NResult BeginBox(BoxReader &boxes, NUInt32 *pType) noexcept
{
	// The header belongs to the box it opens, so it is read unbounded; the
	// whole box is then taken from the enclosing box at once.
	OpenBox *pOuter = Innermost(boxes.stack);
	if (pOuter && pOuter->remaining < 8) return NSetErrorFileFormat("Unexpected end of JP2 box");
	NUInt32 length32 = 0, type = 0;
	N_CHECK(NBinaryReaderReadUInt32(boxes.hReader, &length32));
	N_CHECK(NBinaryReaderReadUInt32(boxes.hReader, &type));
	NUInt64 header = 8, length = length32;
	// Length 1 means that a 64-bit length follows, making the header 16 bytes: a long length of 24
	// leaves 8 bytes of content.
	if (length32 == 1)
	{
		if (pOuter && pOuter->remaining < 16) return NSetErrorFileFormat("Unexpected end of JP2 box");
		N_CHECK(NBinaryReaderReadUInt64(boxes.hReader, &length));
		header = 16;
		if (length > 0xFFFFFFFFu) return NSetError(N_E_NOT_SUPPORTED, "Cannot handle JP2 box sizes higher than 2^32");
	}
	else if (length32 == 0)
	{
		if (pOuter)
			length = pOuter->remaining;
		else
		{
			NUInt64 left = 0;
			N_CHECK(StreamBytesLeft(boxes, &left));
			// The header has already been read, so it is added back: 100 bytes left in the stream
			// make a box of 108.
			length = header + left;
			if (length > 0xFFFFFFFFu) return NSetError(N_E_OVERFLOW);
		}
	}
	// Keeps length - header below from wrapping, as a stated length of 5 would against a header of
	// 8.
	if (length < header) return NSetErrorFileFormat("JP2 box length is less than its header");
	if (pOuter)
	{
		if (length > pOuter->remaining)
			return NSetErrorFileFormat("JP2 box length is greater than outter box content length");
		pOuter->remaining -= static_cast<NUInt32>(length);
	}
	const OpenBox box{static_cast<NUInt32>(length), type, static_cast<NUInt32>(length - header)};
	N_CHECK(NDequeAddLast(&boxes.stack, sizeof(OpenBox), &box));
	*pType = type;
	return N_OK;
}

NResult ReadBytes(BoxReader &boxes, void *pBuffer, NSizeType count) noexcept
{
	N_CHECK(Take(boxes, count));
	return NPassError(NBinaryReaderRead(boxes.hReader, pBuffer, count));
}

NResult ReadU8(BoxReader &boxes, NByte *pValue) noexcept
{
	N_CHECK(Take(boxes, 1));
	return NPassError(NBinaryReaderReadByte(boxes.hReader, pValue));
}

NResult ReadS8(BoxReader &boxes, NSByte *pValue) noexcept
{
	N_CHECK(Take(boxes, 1));
	return NPassError(NBinaryReaderReadSByte(boxes.hReader, pValue));
}

NResult ReadU16(BoxReader &boxes, NUInt16 *pValue) noexcept
{
	N_CHECK(Take(boxes, 2));
	return NPassError(NBinaryReaderReadUInt16(boxes.hReader, pValue));
}

NResult ReadU32(BoxReader &boxes, NUInt32 *pValue) noexcept
{
	N_CHECK(Take(boxes, 4));
	return NPassError(NBinaryReaderReadUInt32(boxes.hReader, pValue));
}

NResult RemainingContent(const BoxReader &boxes, NUInt32 *pValue) noexcept
{
	void *pItem = nullptr;
	N_CHECK(NDequePeekLast(&boxes.stack, sizeof(OpenBox), &pItem));
	*pValue = static_cast<const OpenBox *>(pItem)->remaining;
	return N_OK;
}

NResult EndBox(BoxReader &boxes) noexcept
{
	OpenBox box{};
	// The box leaves the stack even when the content check below fails.
	N_CHECK(NDequeRemoveLast(&boxes.stack, sizeof(OpenBox), &box));
	if (box.remaining != 0) return NSetErrorFileFormat("JP2 box contains more content than expected");
	return N_OK;
}

NResult SkipBox(BoxReader &boxes) noexcept
{
	OpenBox box{};
	N_CHECK(NDequeRemoveLast(&boxes.stack, sizeof(OpenBox), &box));
	// The parent was charged for the whole box in BeginBox, so only the stream has to move.
	return NPassError(NBinaryReaderSeek(boxes.hReader, static_cast<NLong>(box.remaining), nsoCurrent));
}

}
