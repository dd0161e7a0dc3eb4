#ifndef WSQ_TABLES_H_INCLUDED
#define WSQ_TABLES_H_INCLUDED

// What a WSQ stream tells its reader besides the coefficients: the table
// segments, which may come from an earlier tables-only stream, and the
// frame header.

#include <NistCom.h>

#include "wsq/WsqFilters.h"
#include "wsq/WsqHuffman.h"
#include "wsq/WsqQuantizer.h"

namespace Wsq
{

enum Marker : NUInt16
{
	markerStartOfImage = 0xFFA0,
	markerEndOfImage = 0xFFA1,
	markerStartOfFrame = 0xFFA2,
	markerStartOfBlock = 0xFFA3,
	markerTransformTable = 0xFFA4,
	markerQuantizationTable = 0xFFA5,
	markerHuffmanTable = 0xFFA6,
	markerRestartInterval = 0xFFA7,
	markerComment = 0xFFA8,
	markerFirstRestart = 0xFFB0,
	markerLastRestart = 0xFFB7
};

constexpr int huffmanTableSlots = 8;

enum TableFlags : NUInt32
{
	// Bits 0..7: the Huffman table with that id has been read.
	tableFlagQuantization = 0x200,
	tableFlagTransform = 0x400 | 0x800,
	tableFlagNistCom = 0x1000
};

struct FrameHeader
{
	NByte black;
	NByte white;
	NUInt16 height;
	NUInt16 width;
	NDouble meanShift;
	NDouble rescale;
	NByte encoder;
	NUInt16 software;
};

struct Tables
{
	NUInt32 flags;
	FilterBank filters; // synthesis filters
	QuantizationTable quantization;
	NUInt16 restartInterval;
	HuffmanTable huffman[huffmanTableSlots];
	HNistCom hNistCom; // owned; replaced by the first NIST_COM comment read
	FrameHeader frame;
};

// The value the frame header's software field carries in our streams.
constexpr NUInt16 softwareImplementation = 0x4C56;

// Empty tables with an empty NIST_COM record; DisposeTables frees them.
NResult InitTables(Tables &tables) noexcept;
void DisposeTables(Tables &tables) noexcept;

}

#endif
