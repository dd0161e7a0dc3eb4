#ifndef JPEG2K_CODE_STREAM_H_INCLUDED
#define JPEG2K_CODE_STREAM_H_INCLUDED

// The code stream's own description of the work it asks for, read from its
// markers before the codec sees a byte: a few bytes can declare thousands
// of components, tiles, quality layers and precincts, and the codec sets up
// every one of them before it reads any data.

#include "jpeg2000/Jpeg2KInfo.h"

#include <vector>

namespace Jpeg2K
{

// Components a code stream may have: the supported pixel formats take at
// most four channels, a palette or extra channels a few more.
constexpr NUInt32 maxCodeStreamComponents = 16;
// Tiles x components: the codec keeps a coding record for each.
constexpr NUInt64 maxTileComponents = NUInt64{1} << 14;
// Beyond freeTileComponents, the stream must hold the bytes a complete
// stream spends on them: a tile-part header (SOT and SOD) a tile and a
// packet a tile-component at least.  The codec sets up every tile and
// component, data or not.
constexpr NUInt64 freeTileComponents = 1024;
constexpr NUInt64 tilePartBytes = 14;
// Tiles x components x layers x precincts (of every resolution level): the
// packets the codec sets up and walks, whatever the data holds.  Beyond
// freePackets each needs a byte of the stream, as every packet of a
// complete stream takes one at least; never more than maxPackets.
constexpr NUInt64 freePackets = NUInt64{1} << 16;
constexpr NUInt64 maxPackets = NUInt64{1} << 22;

// Checks the SIZ segment against the JP2 header (-29 "JPEG 2000 code stream
// info does not match JP2 header", or the component-count message) and the
// coding styles of the main and tile-part headers (COD, COC) against the
// budgets above (-29).  A main header the codec could not read either is -1
// "Could not decode JPEG 2000 code stream".
NResult CheckCodeStreamWork(const std::vector<NByte> &codeStream, const Jpeg2KInfoInstance &info) noexcept;

}

#endif
