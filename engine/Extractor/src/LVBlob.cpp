/*
 * Writes and reads bounds-checked binary blobs that open with a frame of three letters, a version
 * byte, a 16-bit header size and a 32-bit total size. Both classes advance a position through a
 * caller's buffer; the writer reports overrun as an engine error, the reader as a bad blob. A save
 * checks its arguments, writes, then calls LVFinishSave; a load checks the frame before it reads
 * the payload.
 */
#include <LVBlob.hpp>
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

void LVThrowBadBlob()
{
	throw new IO::NFileFormatException();
}

void LVThrowEngineError()
{
	throw new NException();
}

void LVBlobWriter::WriteFrame(const LVTypeTag &tag, NUInt16 headerSize, NUInt32 totalSize)
{
	WriteBytes(tag.letters, 3);
	WriteUInt8(tag.version);
	WriteUInt16(headerSize);
	WriteUInt32(totalSize);
}

void LVBlobWriter::WriteBytes(const void *pData, NSizeType count)
{
	// Save checked the buffer against the total first, so running out here
	// means the class wrote more than its GetSize said.
	if (count > size_ - position_) LVThrowEngineError();
	if (count) std::memcpy(p_ + position_, pData, count);
	position_ += count;
}

// Moves past bytes without writing them, so they keep what the buffer held.
void LVBlobWriter::Skip(NSizeType count)
{
	if (count > size_ - position_) LVThrowEngineError();
	position_ += count;
}

void LVBlobWriter::WriteFloat(float value)
{
	NUInt32 bits;
	std::memcpy(&bits, &value, sizeof bits);
	WriteUInt32(bits);
}

void LVBlobWriter::WriteDouble(double value)
{
	NUInt64 bits;
	std::memcpy(&bits, &value, sizeof bits);
	WriteLittle(bits);
}

LVBlobFrame LVBlobReader::ReadFrame()
{
	LVBlobFrame frame;
	ReadBytes(frame.tag.letters, 3);
	frame.tag.version = ReadUInt8();
	frame.headerSize = ReadUInt16();
	frame.totalSize = ReadUInt32();
	return frame;
}

const NByte *LVBlobReader::Take(NSizeType count)
{
	// Comparing with the remaining bytes, rather than adding count to the position, cannot wrap
	// for a huge count.
	if (count > size_ - position_) LVThrowBadBlob();
	const NByte *p = p_ + position_;
	position_ += count;
	return p;
}

void LVBlobReader::ReadBytes(void *pData, NSizeType count)
{
	const NByte *p = Take(count);
	if (count) std::memcpy(pData, p, count);
}

NByte LVBlobReader::ReadUInt8()
{
	return *Take(1);
}

float LVBlobReader::ReadFloat()
{
	const NUInt32 bits = ReadUInt32();
	float value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

double LVBlobReader::ReadDouble()
{
	const NUInt64 bits = ReadLittle<NUInt64>();
	double value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

void LVCheckSaveArguments(const void *pBuffer, NSizeType bufferSize, const NUInt32 *pSize, NUInt32 totalSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	if (bufferSize < totalSize) ThrowArgumentException(u"bufferSize");
}

// The size is reported only when the bytes written match the announced total exactly; a shortfall
// throws.
void LVFinishSave(const LVBlobWriter &writer, NUInt32 totalSize, NUInt32 *pSize)
{
	if (writer.GetPosition() != totalSize) LVThrowEngineError();
	*pSize = totalSize;
}

// Foreign letters are a normal result, returned with pFrame untouched, so a caller can try another
// type; other mismatches throw. pSize is only checked for null here.
LVFrameMatch LVCheckLoadFrame(const LVTypeTag &tag, const void *pBuffer, NSizeType bufferSize, const NUInt32 *pSize,
	NSizeType minimumSize, LVBlobFrame *pFrame)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	if (bufferSize < minimumSize || bufferSize < 4) LVThrowEngineError();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if (p[0] != static_cast<NByte>(tag.letters[0]) || p[1] != static_cast<NByte>(tag.letters[1]) ||
		p[2] != static_cast<NByte>(tag.letters[2]))
		return LVFrameMatch::OtherLetters;
	// Only the high four bits of the version must agree; the low four may differ, so 0x10 and 0x13
	// match.
	if ((p[3] >> 4) != (tag.version >> 4)) LVThrowBadBlob();

	LVBlobReader reader(pBuffer, bufferSize);
	const LVBlobFrame frame = reader.ReadFrame();
	// Ensures frame size <= header size <= total size <= buffer size, which callers can rely on
	// afterwards.
	if (frame.headerSize < LVBlobFrameSize || frame.totalSize < frame.headerSize || frame.totalSize > bufferSize)
		LVThrowBadBlob();
	*pFrame = frame;
	return LVFrameMatch::Own;
}

// For callers that accept a single type: other letters become a bad blob too.
LVBlobFrame LVReadOwnFrame(const LVTypeTag &tag, const void *pBuffer, NSizeType bufferSize, const NUInt32 *pSize,
	NSizeType minimumSize)
{
	LVBlobFrame frame;
	if (LVCheckLoadFrame(tag, pBuffer, bufferSize, pSize, minimumSize, &frame) != LVFrameMatch::Own) LVThrowBadBlob();
	return frame;
}

}
