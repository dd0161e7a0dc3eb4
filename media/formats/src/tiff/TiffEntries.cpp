/*
 * Turns the bytes of IFD entries into typed values on top of the library's binary reader; faults
 * leave through Check and Fail. An entry reader takes the header, follows the value offset when
 * the values need more than four bytes, and then goes back to valueField + 4, so entries can be
 * read in sequence wherever their values lie. Cursor keeps the stream length from its
 * construction, and SeekTo and Remaining measure against it.
 */
#include "tiff/TiffEntries.h"

#include "codecs/CodecFailure.h"

#include <NByteOrder.h>

#include <cstring>

using NMediaCodecs::Check;
using NMediaCodecs::Fail;

namespace NTiff
{

// The table is indexed by field type, so type 3 gives 2 bytes and type 5 gives 8. Type 0 and types
// past 12 give 0, which TiffReadField takes as a sign to skip the entry.
NUInt32 ElementSize(NUInt32 fieldType) noexcept
{
	static const NUInt32 sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
	return fieldType < sizeof(sizes) / sizeof(sizes[0]) ? sizes[fieldType] : 0;
}

Cursor::Cursor(HNBinaryReader hReader, NInt64 start) : hReader_(hReader), start_(start)
{
	HNStream hStream = nullptr;
	NByteOrder byteOrder = nboLittleEndian;
	Check(NBinaryReaderGetStream(hReader, &hStream));
	Check(NStreamGetLength(hStream, &length_));
	Check(NBinaryReaderGetByteOrder(hReader, &byteOrder));
	needsSwap_ = NByteOrderNeedsSwap(byteOrder) != NFalse;
}

NUInt16 Cursor::ReadUInt16()
{
	NUInt16 value = 0;
	Check(NBinaryReaderReadUInt16(hReader_, &value));
	return value;
}

NUInt32 Cursor::ReadUInt32()
{
	NUInt32 value = 0;
	Check(NBinaryReaderReadUInt32(hReader_, &value));
	return value;
}

void Cursor::Read(void *pBuffer, NSizeType count)
{
	if (count) Check(NBinaryReaderRead(hReader_, pBuffer, count));
}

NInt64 Cursor::Position()
{
	NInt64 position = 0;
	Check(NBinaryReaderGetPosition(hReader_, &position));
	return position;
}

void Cursor::SetPosition(NInt64 position)
{
	Check(NBinaryReaderSetPosition(hReader_, position));
}

void Cursor::SeekTo(NUInt32 offset, NUInt64 size)
{
	const NInt64 position = start_ + static_cast<NInt64>(offset);
	// The size is compared with the bytes left, not added to the position, so a huge size cannot
	// wrap. Size 0 accepts a position right at the end.
	if (position > length_ || size > static_cast<NUInt64>(length_ - position)) Fail(N_E_END_OF_STREAM);
	SetPosition(position);
}

NUInt64 Cursor::Remaining()
{
	const NInt64 position = Position();
	return position < length_ ? static_cast<NUInt64>(length_ - position) : 0;
}

EntryHeader TiffReadEntryHeader(Cursor &cursor)
{
	EntryHeader entry{};
	entry.type = cursor.ReadUInt16();
	entry.count = cursor.ReadUInt32();
	entry.valueField = cursor.Position();
	return entry;
}

void TiffSeekToValue(Cursor &cursor, NUInt64 size)
{
	// Two SHORTs take 4 bytes and sit in the field itself; three take 6, so the field is read as
	// an offset.
	if (size <= 4) return;
	cursor.SeekTo(cursor.ReadUInt32(), size);
}

namespace
{

void SkipEntry(Cursor &cursor, const EntryHeader &entry)
{
	cursor.SetPosition(entry.valueField + 4);
}

bool IsIntegerType(NUInt32 type)
{
	return type == ftByte || type == ftShort || type == ftLong;
}

// The values of an entry as stored (file byte order), count x size bytes.
std::vector<NByte> ReadRawValues(Cursor &cursor, const EntryHeader &entry, NUInt32 elementSize)
{
	const NUInt64 size = static_cast<NUInt64>(entry.count) * elementSize;
	// The seek comes before the allocation: for values behind an offset it fails when the stream
	// is too short, so a false count cannot ask for gigabytes.
	TiffSeekToValue(cursor, size);
	std::vector<NByte> bytes(static_cast<size_t>(size));
	cursor.Read(bytes.data(), bytes.size());
	SkipEntry(cursor, entry);
	return bytes;
}

void SwapElements(NByte *p, NSizeType size, NUInt32 elementSize)
{
	for (NSizeType i = 0; i + elementSize <= size; i += elementSize)
		for (NUInt32 a = 0, b = elementSize - 1; a < b; a++, b--) std::swap(p[i + a], p[i + b]);
}

} // namespace

NUInt32 TiffReadValue(Cursor &cursor)
{
	const EntryHeader entry = TiffReadEntryHeader(cursor);
	if (!IsIntegerType(entry.type) || entry.count != 1) Fail(N_E_FILE_FORMAT);
	NUInt32 value = 0;
	if (entry.type == ftByte)
	{
		NByte byte = 0;
		cursor.Read(&byte, 1);
		value = byte;
	}
	else if (entry.type == ftShort) value = cursor.ReadUInt16();
	else value = cursor.ReadUInt32();
	// A BYTE or SHORT fills only part of the field, so the cursor has to be moved over the rest.
	SkipEntry(cursor, entry);
	return value;
}

Rational TiffReadRational(Cursor &cursor)
{
	const EntryHeader entry = TiffReadEntryHeader(cursor);
	if (entry.type != ftRational || entry.count != 1) Fail(N_E_FILE_FORMAT);
	TiffSeekToValue(cursor, 8);
	Rational value;
	value.numerator = cursor.ReadUInt32();
	value.denominator = cursor.ReadUInt32();
	SkipEntry(cursor, entry);
	return value;
}

std::vector<NUInt32> TiffReadIntegerArray(Cursor &cursor, NUInt32 expectedCount)
{
	const EntryHeader entry = TiffReadEntryHeader(cursor);
	if (!IsIntegerType(entry.type) || (expectedCount != 0 && entry.count != expectedCount)) Fail(N_E_FILE_FORMAT);
	const NUInt32 size = ElementSize(entry.type);
	const std::vector<NByte> raw = ReadRawValues(cursor, entry, size);
	std::vector<NUInt32> values(entry.count);
	// Needing a swap on a little-endian host, or none on a big-endian one, means that the file is
	// big-endian. Bytes 01 02 then give 0x0102, and in a little-endian file 0x0201.
	const bool bigEndian = cursor.NeedsSwap() == (NByteOrderGetNative() == nboLittleEndian);
	for (NUInt32 i = 0; i < entry.count; i++)
	{
		const NByte *p = raw.data() + static_cast<size_t>(i) * size;
		NUInt32 value = 0;
		for (NUInt32 k = 0; k < size; k++) value = (value << 8) | p[bigEndian ? k : size - 1 - k];
		values[i] = value;
	}
	return values;
}

Text TiffReadAscii(Cursor &cursor)
{
	const EntryHeader entry = TiffReadEntryHeader(cursor);
	if (entry.type != ftAscii) Fail(N_E_FILE_FORMAT);
	const std::vector<NByte> raw = ReadRawValues(cursor, entry, 1);
	Text text;
	text.value.assign(raw.begin(), raw.end());
	// Only the last terminator is dropped: bytes 'ab', 0, 'cd' keep the inner zero and count as
	// two strings, one for the zero and one for the missing end.
	if (!text.value.empty() && text.value.back() == '\0') text.value.pop_back();
	for (const NByte b : raw) text.strings += b == 0 ? 1 : 0;
	// The appended terminator counts as well.
	if (!raw.empty() && raw.back() != 0) text.strings++;
	return text;
}

void TiffReadField(Cursor &cursor, Field *pField)
{
	const EntryHeader entry = TiffReadEntryHeader(cursor);
	const NUInt32 size = ElementSize(entry.type);
	if (!pField || size == 0)
	{
		if (pField) *pField = Field{entry.type, 0, {}, true};
		SkipEntry(cursor, entry);
		return;
	}
	Field field{entry.type, entry.count, ReadRawValues(cursor, entry, size), true};
	if (entry.type == ftAscii)
	{
		if (!field.values.empty() && field.values.back() != 0) field.values.push_back(0);
		// For text the count becomes the number of zero-ended strings, not the number of bytes.
		field.count = 0;
		for (const NByte b : field.values) field.count += b == 0 ? 1 : 0;
	}
	else if (cursor.NeedsSwap() && size > 1)
	{
		// Rationals swap as two 32-bit halves.
		const NUInt32 unit = entry.type == ftRational || entry.type == ftSRational ? 4 : size;
		SwapElements(field.values.data(), field.values.size(), unit);
	}
	*pField = std::move(field);
}

}
