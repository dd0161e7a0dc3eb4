#ifndef JPEG2K_INFO_H_INCLUDED
#define JPEG2K_INFO_H_INCLUDED

// The JPEG 2000 info: the JP2 header fields a read fills and a write
// writes, and the two write options.  Its arrays are core blocks the info
// owns.  The pixel-format mapping is the one place both directions learn
// which code-stream component feeds which image channel.

#include <NJpeg2KFormat.h>
#include <NPixelFormat.h>

#include "formats/ImageFileTypes.h"

#include <vector>

namespace Jpeg2K
{

constexpr NInt32 direct = 0;
constexpr NInt32 throughPalette = 1;

// One image channel's source: a component, directly or through a palette
// column; also one entry of the component mapping box.
struct Channel
{
	NUInt16 component;
	NInt32 mappingType;
	NUInt8 paletteColumn;
};

struct ChannelDefinition
{
	NUInt16 channel;
	NInt32 type; // 0 colour, 1 opacity, 2 premultiplied opacity, 65535 unspecified
	NUInt16 association;
};

constexpr NInt32 colourChannel = 0;
constexpr NInt32 opacityChannel = 1;
constexpr NInt32 premultipliedChannel = 2;
constexpr NUInt32 unspecified = 65535;

constexpr NUInt32 srgb = 16;
constexpr NUInt32 greyscale = 17;
constexpr NUInt32 sycc = 18;

using ChannelMap = std::vector<Channel>;

// A bit-depth byte: precision - 1 in bits 0-6, signedness in bit 7.
inline NUInt32 Precision(NUInt8 depth) noexcept
{
	return (depth & 0x7Fu) + 1;
}

inline bool IsSigned(NUInt8 depth) noexcept
{
	return (depth & 0x80u) != 0;
}

}

struct Jpeg2KInfoInstance
{
	NImageInfoInstance base;
	NUInt32 brand;
	NUInt32 minorVersion;
	NUInt32 compatibilityCount;
	NUInt32 *arCompatibility;
	NUInt32 width, height;
	NUInt16 componentCount;
	NUInt8 bitsPerComponent; // 255: per component, in arComponentBits
	NUInt8 compressionType;
	NUInt8 colourspaceUnknown;
	NUInt8 intellectualProperty;
	NUInt8 *arComponentBits; // componentCount entries, or NULL
	NUInt8 colourMethod;
	NUInt32 enumeratedColourspace;
	NUInt16 paletteEntryCount;
	NUInt8 paletteColumnCount;
	NUInt8 *arPaletteColumnBits;
	NInt32 **arPaletteColumns; // per column, paletteEntryCount values
	NInt32 componentMappingCount;
	Jpeg2K::Channel *arComponentMapping;
	NInt32 channelDefinitionCount;
	Jpeg2K::ChannelDefinition *arChannelDefinitions;
	NFloat horzResolution, vertResolution;
	NInt32 profile;
	NFloat ratio;
};

inline Jpeg2KInfoInstance &Jpeg2KInfoOf(HNImageInfo hInfo) noexcept
{
	return *reinterpret_cast<Jpeg2KInfoInstance *>(hInfo);
}

// The info's arrays, replaced whole: the old block is freed, the new one
// (count entries, cleared) allocated; count 0 leaves NULL.
NResult Jpeg2KInfoSetCompatibility(Jpeg2KInfoInstance &info, NUInt32 count) noexcept;
NResult Jpeg2KInfoSetComponentBits(Jpeg2KInfoInstance &info, NUInt32 count) noexcept;
NResult Jpeg2KInfoSetPalette(Jpeg2KInfoInstance &info, NUInt16 entryCount, NUInt8 columnCount) noexcept;
NResult Jpeg2KInfoSetComponentMapping(Jpeg2KInfoInstance &info, NInt32 count) noexcept;
NResult Jpeg2KInfoSetChannelDefinitions(Jpeg2KInfoInstance &info, NInt32 count) noexcept;

// Fills the header fields that describe a code stream of pixelFormat (not
// the size or resolution).
NResult Jpeg2KInfoSetFromPixelFormat(HNImageInfo hInfo, NPixelFormat pixelFormat) noexcept;

// The pixel format a decoded image of the info's header has (or an image is
// encoded in, by the info's profile), the channel map and, for an indexed
// format, the component holding the indices (else -1).  Flags bit 0 allows
// an unknown colour space.
NResult Jpeg2KInfoGetPixelFormat(HNImageInfo hInfo, NUInt32 flags, NPixelFormat *pPixelFormat,
	Jpeg2K::ChannelMap *pChannelMap, NInt *pPaletteComponent) noexcept;

// Checks the info and the image (either may be NULL) against each other;
// the outputs given receive what Jpeg2KInfoGetPixelFormat gives.  On
// failure the channel map is left empty.
NResult Jpeg2KInfoValidate(HNImageInfo hInfo, HNImage hImage, NUInt32 flags, NPixelFormat *pPixelFormat,
	Jpeg2K::ChannelMap *pChannelMap, NInt *pPaletteComponent) noexcept;

// The depth byte of a channel map entry: its palette column's, else the
// component's.
NUInt8 Jpeg2KChannelDepth(const Jpeg2KInfoInstance &info, const Jpeg2K::Channel &channel) noexcept;
NUInt8 Jpeg2KComponentDepth(const Jpeg2KInfoInstance &info, NUInt16 component) noexcept;

#endif
