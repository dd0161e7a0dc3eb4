#ifndef JP2_BOXES_H_INCLUDED
#define JP2_BOXES_H_INCLUDED

// The JP2 box layer: boxes (32-bit length, 32-bit type, optional 64-bit
// length, content) read and written over a big-endian binary reader or
// writer, with the open boxes on a stack so that every read or write is
// bounded by the innermost box and every box ends exactly where its length
// says.  Outside any box reads and writes are not limited.

#include <NBinaryIO.h>
#include <NDeque.h>

namespace Jp2
{

constexpr NUInt32 BoxType(const char (&name)[5]) noexcept
{
	return static_cast<NUInt32>(static_cast<NByte>(name[0])) << 24 |
		static_cast<NUInt32>(static_cast<NByte>(name[1])) << 16 | static_cast<NUInt32>(static_cast<NByte>(name[2])) << 8 |
		static_cast<NUInt32>(static_cast<NByte>(name[3]));
}

constexpr NUInt32 signatureBox = BoxType("jP  ");
constexpr NUInt32 fileTypeBox = BoxType("ftyp");
constexpr NUInt32 headerBox = BoxType("jp2h");
constexpr NUInt32 imageHeaderBox = BoxType("ihdr");
constexpr NUInt32 bitsPerComponentBox = BoxType("bpcc");
constexpr NUInt32 colourBox = BoxType("colr");
constexpr NUInt32 paletteBox = BoxType("pclr");
constexpr NUInt32 componentMappingBox = BoxType("cmap");
constexpr NUInt32 channelDefinitionBox = BoxType("cdef");
constexpr NUInt32 resolutionBox = BoxType("res ");
constexpr NUInt32 captureResolutionBox = BoxType("resc");
constexpr NUInt32 displayResolutionBox = BoxType("resd");
constexpr NUInt32 codeStreamBox = BoxType("jp2c");
constexpr NUInt32 jp2Brand = BoxType("jp2 ");

// The 12 bytes every JP2 file starts with: the signature box.
extern const NByte signature[12];

struct OpenBox
{
	NUInt32 length; // header included
	NUInt32 type;
	NUInt32 remaining; // content not yet read or written
};

// Initialises or frees a stack of open boxes (room for 16, doubling).
NResult InitBoxStack(NDeque &stack) noexcept;
void DisposeBoxStack(NDeque &stack) noexcept;

struct BoxReader
{
	HNBinaryReader hReader; // big endian; not owning its stream
	NDeque stack;
};

NResult BeginBox(BoxReader &boxes, NUInt32 *pType) noexcept;
NResult ReadBytes(BoxReader &boxes, void *pBuffer, NSizeType count) noexcept;
NResult ReadU8(BoxReader &boxes, NByte *pValue) noexcept;
NResult ReadS8(BoxReader &boxes, NSByte *pValue) noexcept;
NResult ReadU16(BoxReader &boxes, NUInt16 *pValue) noexcept;
NResult ReadU32(BoxReader &boxes, NUInt32 *pValue) noexcept;
NResult RemainingContent(const BoxReader &boxes, NUInt32 *pValue) noexcept;
NResult EndBox(BoxReader &boxes) noexcept;
NResult SkipBox(BoxReader &boxes) noexcept;
// The bytes the stream holds past its position (the stream's length must
// be known).
NResult StreamBytesLeft(const BoxReader &boxes, NUInt64 *pValue) noexcept;

struct BoxWriter
{
	HNBinaryWriter hWriter; // big endian; not owning its stream
	NDeque stack;
};

NResult BeginBox(BoxWriter &boxes, NUInt32 type, NUInt32 contentLength) noexcept;
NResult WriteBytes(BoxWriter &boxes, const void *pBuffer, NSizeType count) noexcept;
NResult WriteU8(BoxWriter &boxes, NByte value) noexcept;
NResult WriteS8(BoxWriter &boxes, NSByte value) noexcept;
NResult WriteU16(BoxWriter &boxes, NUInt16 value) noexcept;
NResult WriteU32(BoxWriter &boxes, NUInt32 value) noexcept;
NResult EndBox(BoxWriter &boxes) noexcept;

}

#endif
