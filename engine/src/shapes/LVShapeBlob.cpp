// The stored forms of a shape.  Version 2.0 ("SSH "):
//   0 tag "SSH" and version byte 0x20, 4 header size u16 = 14,
//   6 total u32 = 38 + 16 N, 10 point count N u32, 14 sixteen reserved zero
//   bytes, 30 heading f64, 38 the points, x then y, f64 each.
// The older untagged form, read only:
//   0 total u32 = 32 + 16 N, 4 N u32, 8 sixteen unread bytes, 24 heading f64,
//   32 the points.
// Every size is checked in 64 bits against the bytes present before a point
// is read.

#include <NExceptions.hpp>
#include <cstring>

#include "blob/LittleEndian.h"
#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

using namespace LittleEndian;
using IO::NEndOfStreamException;
using IO::NFileFormatException;
using IO::NFileNotFoundException;

namespace
{

constexpr NSizeType pointBytes = 16;
constexpr NSizeType minimumBlobBytes = 8;
constexpr NSizeType reservedOffset = 14;
constexpr NSizeType headingOffset = 30;
constexpr NSizeType legacyHeadingOffset = 24;

NSizeType BlobSize(NSizeType fixedSize, NSizeType pointCount) noexcept
{
	return fixedSize + pointBytes * pointCount;
}

}

NUInt32 LVShape::StoredSize() const
{
	const NSizeType total = BlobSize(BlobFixedSize, points_.size());
	// The total field is 32 bits wide.
	if (total > N_UINT32_MAX) throw new NOverflowException();
	return static_cast<NUInt32>(total);
}

void LVShape::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = StoredSize();
}

void LVShape::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	const NUInt32 total = StoredSize();
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	if (bufferSize < total) ThrowArgumentException(u"bufferSize");
	const LVTypeTag &tag = GetTypeTag();
	auto *pBytes = static_cast<NByte *>(pBuffer);
	memcpy(pBytes, tag.letters, sizeof(tag.letters));
	pBytes[3] = tag.version;
	WriteUInt16(pBytes + 4, HeaderSize);
	WriteUInt32(pBytes + 6, total);
	WriteUInt32(pBytes + 10, static_cast<NUInt32>(points_.size()));
	memset(pBytes + reservedOffset, 0, headingOffset - reservedOffset);
	WriteDouble(pBytes + headingOffset, heading_);
	NByte *pPoint = pBytes + BlobFixedSize;
	for (const NPointD &point : points_)
	{
		WriteDouble(pPoint, point.X);
		WriteDouble(pPoint + 8, point.Y);
		pPoint += pointBytes;
	}
	*pSize = total;
}

void LVShape::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	Reset();
	try
	{
		if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
		if (!pSize) ThrowArgumentNullException(u"pSize");
		if (bufferSize < minimumBlobBytes) throw new NException();
		const auto *pBytes = static_cast<const NByte *>(pBuffer);
		if (memcmp(pBytes, Tag.letters, sizeof(Tag.letters)) == 0)
		{
			if ((pBytes[3] >> 4) != (Tag.version >> 4)) throw new NFileFormatException();
			ReadV2(pBytes, bufferSize, pSize);
		}
		else
			ReadLegacy(pBytes, bufferSize, pSize);
	}
	catch (...)
	{
		Reset();
		throw;
	}
}

void LVShape::ReadV2(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize)
{
	if (bufferSize < HeaderSize) ThrowArgumentException(u"bufferSize");
	const NUInt16 headerSize = ReadUInt16(pBytes + 4);
	if (headerSize < HeaderSize) throw new NFileFormatException();
	if (bufferSize < headerSize) throw new NEndOfStreamException();
	const NUInt32 total = ReadUInt32(pBytes + 6);
	const NUInt32 count = ReadUInt32(pBytes + 10);
	if (total != BlobSize(BlobFixedSize, count)) throw new NFileFormatException();
	if (bufferSize < total) throw new NEndOfStreamException();
	const NDouble heading = ReadDouble(pBytes + headingOffset);
	ReadPoints(pBytes + BlobFixedSize, count);
	heading_ = heading;
	*pSize = total;
}

void LVShape::ReadLegacy(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize)
{
	const NUInt32 total = ReadUInt32(pBytes);
	const NUInt32 count = ReadUInt32(pBytes + 4);
	if (bufferSize < total) ThrowArgumentException(u"bufferSize");
	// Readers of stored models have always seen a bad total in this form as
	// "file not found"; the code stays what they test for.
	if (total != BlobSize(LegacyFixedSize, count)) throw new NFileNotFoundException();
	const NDouble heading = ReadDouble(pBytes + legacyHeadingOffset);
	ReadPoints(pBytes + LegacyFixedSize, count);
	heading_ = heading;
	*pSize = total;
}

void LVShape::ReadPoints(const NByte *pBytes, NUInt32 count)
{
	points_.resize(count);
	for (NPointD &point : points_)
	{
		point = {ReadDouble(pBytes), ReadDouble(pBytes + 8)};
		pBytes += pointBytes;
	}
}

}
