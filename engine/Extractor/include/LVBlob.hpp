#ifndef LV_BLOB_HPP_INCLUDED
#define LV_BLOB_HPP_INCLUDED

// The frame of every tagged engine blob and bounded little-endian reading
// and writing of its fields:
//   0  3  the class's letters
//   3  1  version byte
//   4  2  header size (u16): the class's fixed header, these 10 bytes included
//   6  4  total size (u32): header and payload
//  10     class header fields, then the payload
// A reader never reads past the bytes it was given: a field that is not
// there is a file-format error.

#include <LVObject.hpp>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

constexpr NSizeType LVBlobFrameSize = 10;

struct LVBlobFrame
{
	LVTypeTag tag;
	NUInt16 headerSize;
	NUInt32 totalSize;
};

class LVBlobWriter
{
public:
	LVBlobWriter(void *pBuffer, NSizeType size) noexcept : p_(static_cast<NByte *>(pBuffer)), size_(size) {}

	void WriteFrame(const LVTypeTag &tag, NUInt16 headerSize, NUInt32 totalSize);
	void WriteBytes(const void *pData, NSizeType count);
	void WriteUInt8(NByte value) { WriteBytes(&value, 1); }
	void WriteUInt16(NUInt16 value) { WriteLittle(value); }
	void WriteUInt32(NUInt32 value) { WriteLittle(value); }
	void WriteInt32(NInt32 value) { WriteLittle(static_cast<NUInt32>(value)); }
	void WriteFloat(float value);
	void WriteDouble(double value);

	// Passes over count bytes that another object's Save wrote at
	// GetCursor(); past the end is the plain engine error.
	void Skip(NSizeType count);
	NByte *GetCursor() const noexcept { return p_ + position_; }
	NSizeType GetPosition() const noexcept { return position_; }

private:
	template <typename T>
	void WriteLittle(T value)
	{
		NByte bytes[sizeof(T)];
		for (NSizeType i = 0; i < sizeof(T); i++) bytes[i] = static_cast<NByte>(value >> (8 * i));
		WriteBytes(bytes, sizeof(T));
	}

	NByte *p_;
	NSizeType size_;
	NSizeType position_ = 0;
};

class LVBlobReader
{
public:
	LVBlobReader(const void *pBuffer, NSizeType size) noexcept : p_(static_cast<const NByte *>(pBuffer)), size_(size)
	{
	}

	LVBlobFrame ReadFrame();
	void ReadBytes(void *pData, NSizeType count);
	// The next count bytes in place, checked to be there.
	const NByte *Take(NSizeType count);
	void Skip(NSizeType count) { Take(count); }
	NByte ReadUInt8();
	NUInt16 ReadUInt16() { return ReadLittle<NUInt16>(); }
	NUInt32 ReadUInt32() { return ReadLittle<NUInt32>(); }
	NInt32 ReadInt32() { return static_cast<NInt32>(ReadLittle<NUInt32>()); }
	float ReadFloat();
	double ReadDouble();

	const NByte *GetCursor() const noexcept { return p_ + position_; }
	NSizeType GetPosition() const noexcept { return position_; }
	NSizeType GetRemaining() const noexcept { return size_ - position_; }

private:
	template <typename T>
	T ReadLittle()
	{
		const NByte *p = Take(sizeof(T));
		T value = 0;
		for (NSizeType i = 0; i < sizeof(T); i++) value = static_cast<T>(value | (static_cast<T>(p[i]) << (8 * i)));
		return value;
	}

	const NByte *p_;
	NSizeType size_;
	NSizeType position_ = 0;
};

// The first steps of every Save: pBuffer and pSize not NULL (argument-null
// error), bufferSize at least totalSize (argument error "bufferSize").
void LVCheckSaveArguments(const void *pBuffer, NSizeType bufferSize, const NUInt32 *pSize, NUInt32 totalSize);
// The last step: the bytes written must be the total (plain engine error
// otherwise); stores the total through pSize.
void LVFinishSave(const LVBlobWriter &writer, NUInt32 totalSize, NUInt32 *pSize);

enum class LVFrameMatch
{
	Own,         // the class's letters and major version
	OtherLetters // another class's letters: an older untagged layout, or a foreign blob
};

// The first steps of every Load, in this order: pBuffer and pSize not NULL;
// bufferSize at least minimumSize (plain engine error, before any byte is
// read); the letters; the major version (file-format error).  With the
// class's letters the frame is read and checked: header size at least the
// frame, total at least the header size and within bufferSize (file-format
// error).  Classes without an older layout use LVReadOwnFrame.
LVFrameMatch LVCheckLoadFrame(const LVTypeTag &tag, const void *pBuffer, NSizeType bufferSize, const NUInt32 *pSize,
	NSizeType minimumSize, LVBlobFrame *pFrame);
// The same, refusing other letters with the file-format error.
LVBlobFrame LVReadOwnFrame(const LVTypeTag &tag, const void *pBuffer, NSizeType bufferSize, const NUInt32 *pSize,
	NSizeType minimumSize);

// The file-format error of a blob that does not add up.
[[noreturn]] void LVThrowBadBlob();
// The plain engine error (code -1, no message).
[[noreturn]] void LVThrowEngineError();

}

#endif
