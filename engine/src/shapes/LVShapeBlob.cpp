// The stored forms of a shape.  Version 2.0 ("SSH "):
//   0 tag "SSH" and version byte 0x20, 4 header size u16 = 14,
//   6 total u32 = 38 + 16 N, 10 point count N u32, 14 sixteen reserved zero
//   bytes, 30 heading f64, 38 the points, x then y, f64 each.
// The older untagged form, read only:
//   0 total u32 = 32 + 16 N, 4 N u32, 8 sixteen unread bytes, 24 heading f64,
//   32 the points.
// Every size is checked in 64 bits against the bytes present before a point
// is read.

#include <LVBlob.hpp>
#include <NExceptions.hpp>

#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

using IO::NEndOfStreamException;
using IO::NFileFormatException;
using IO::NFileNotFoundException;

namespace
{

constexpr NSizeType pointBytes = 16;
constexpr NSizeType minimumBlobBytes = 8;
constexpr NSizeType reservedBytes = 16;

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
	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteFrame(GetTypeTag(), HeaderSize, total);
	writer.WriteUInt32(static_cast<NUInt32>(points_.size()));
	const NByte reserved[reservedBytes] = {};
	writer.WriteBytes(reserved, reservedBytes);
	writer.WriteDouble(heading_);
	for (const NPointD &point : points_)
	{
		writer.WriteDouble(point.X);
		writer.WriteDouble(point.Y);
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
		LVBlobReader reader(pBuffer, bufferSize);
		const auto &tag = *static_cast<const LVTypeTag *>(pBuffer);
		if (LVTagHasLetters(tag, "SSH"))
		{
			if ((tag.version >> 4) != (Tag.version >> 4)) throw new NFileFormatException();
			ReadV2(reader, pSize);
		}
		else
			ReadLegacy(reader, pSize);
	}
	catch (...)
	{
		Reset();
		throw;
	}
}

void LVShape::ReadV2(LVBlobReader &reader, NUInt32 *pSize)
{
	if (reader.GetRemaining() < HeaderSize) ThrowArgumentException(u"bufferSize");
	const NSizeType bufferSize = reader.GetRemaining();
	const LVBlobFrame frame = reader.ReadFrame();
	if (frame.headerSize < HeaderSize) throw new NFileFormatException();
	if (bufferSize < frame.headerSize) throw new NEndOfStreamException();
	const NUInt32 count = reader.ReadUInt32();
	if (frame.totalSize != BlobSize(BlobFixedSize, count)) throw new NFileFormatException();
	if (bufferSize < frame.totalSize) throw new NEndOfStreamException();
	reader.Skip(reservedBytes);
	const NDouble heading = reader.ReadDouble();
	ReadPoints(reader, count);
	heading_ = heading;
	*pSize = frame.totalSize;
}

void LVShape::ReadLegacy(LVBlobReader &reader, NUInt32 *pSize)
{
	const NSizeType bufferSize = reader.GetRemaining();
	const NUInt32 total = reader.ReadUInt32();
	const NUInt32 count = reader.ReadUInt32();
	if (bufferSize < total) ThrowArgumentException(u"bufferSize");
	// Readers of stored models have always seen a bad total in this form as
	// "file not found"; the code stays what they test for.
	if (total != BlobSize(LegacyFixedSize, count)) throw new NFileNotFoundException();
	reader.Skip(reservedBytes);
	const NDouble heading = reader.ReadDouble();
	ReadPoints(reader, count);
	heading_ = heading;
	*pSize = total;
}

void LVShape::ReadPoints(LVBlobReader &reader, NUInt32 count)
{
	points_.resize(count);
	for (NPointD &point : points_)
	{
		const NDouble x = reader.ReadDouble();
		point = {x, reader.ReadDouble()};
	}
}

}
