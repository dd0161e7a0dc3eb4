// One image file directory: its entries, the checks of its layout and
// samples, and the image it describes.

#include "tiff/TiffBlock.h"
#include "tiff/TiffEntries.h"
#include "tiff/TiffPixelFormat.h"

#include "codecs/CodecFailure.h"
#include "imageio/ImageIO.h"

#include <NImage.h>
#include <NMemory.h>

#include <algorithm>
#include <cstring>

using NMediaCodecs::Check;
using NMediaCodecs::Fail;

namespace NTiff
{

namespace
{

// Images beyond these are refused before anything is allocated for them:
// compressed data can promise far more pixels than the file holds.
constexpr NUInt64 kMaxPixels = NUInt64{1} << 28;
constexpr NUInt64 kMaxImageBytes = NUInt64{1} << 30;

[[noreturn]] void Malformed(const char *message = nullptr)
{
	Fail(N_E_FILE_FORMAT, message);
}

void RequireNonZero(NUInt32 value, const char *message)
{
	if (value == 0) Malformed(message);
}

// Collects the offsets of the blocks and leaves their byte counts at 0 for ReadByteCounts to fill.
// That works because ReadIfd insists on ascending tags, so 273 comes before 279 and 324 before
// 325.
std::vector<Block> ReadBlockOffsets(Cursor &cursor, const char *countMessage, const char *zeroMessage)
{
	const std::vector<NUInt32> offsets = TiffReadIntegerArray(cursor);
	if (offsets.empty()) Malformed(countMessage);
	std::vector<Block> blocks;
	blocks.reserve(offsets.size());
	for (const NUInt32 offset : offsets)
	{
		RequireNonZero(offset, zeroMessage);
		blocks.push_back({offset, 0});
	}
	return blocks;
}

void ReadByteCounts(Cursor &cursor, Ifd &ifd, const char *zeroMessage)
{
	if (ifd.blocks.empty()) Malformed();
	// The blocks are known not to be empty here, which matters since an expected count of 0 would
	// let TiffReadIntegerArray take any number of values.
	const std::vector<NUInt32> counts = TiffReadIntegerArray(cursor, static_cast<NUInt32>(ifd.blocks.size()));
	for (size_t i = 0; i < counts.size(); i++)
	{
		RequireNonZero(counts[i], zeroMessage);
		ifd.blocks[i].byteCount = counts[i];
	}
	ifd.hasByteCounts = true;
}

// Reads the entry of a known tag; false for a tag the reader does not know.
bool ReadKnownTag(Cursor &cursor, NUInt16 tag, Ifd &ifd)
{
	switch (tag)
	{
	case 254:
		ifd.subfileType = TiffReadValue(cursor);
		ifd.newSubfileTypeGiven = true;
		break;
	case 255:
	{
		const NUInt32 value = TiffReadValue(cursor);
		// Tag 255 counts its kinds from 1, so 1, 2 and 3 become 0, 1 and 2. Tag 254 wins when both
		// are there; being lower, it has been read by now.
		if (!ifd.newSubfileTypeGiven) ifd.subfileType = value >= 1 && value <= 3 ? value - 1 : value;
		break;
	}
	case 256:
		ifd.width = TiffReadValue(cursor);
		RequireNonZero(ifd.width, "Invalid image width");
		break;
	case 257:
		ifd.length = TiffReadValue(cursor);
		RequireNonZero(ifd.length, "Invalid image length");
		break;
	case 258:
	{
		const std::vector<NUInt32> bits = TiffReadIntegerArray(cursor);
		if (bits.empty()) Malformed("Invalid BitsPerSample sample count");
		// Replaces the sample list, with format 1 and extra kind -1 as defaults. Tags 277, 338 and
		// 339 check against the samples or write into them, so they rely on coming later in the
		// ascending order.
		ifd.samples.clear();
		for (const NUInt32 b : bits)
		{
			RequireNonZero(b, "Invalid BitsPerSample value");
			ifd.samples.push_back({b, 1, -1});
		}
		break;
	}
	case 259: ifd.compression = TiffReadValue(cursor); break;
	case 262: ifd.photometric = static_cast<NInt32>(TiffReadValue(cursor)); break;
	case 263: ifd.threshholding = TiffReadValue(cursor); break;
	case 264: ifd.cellWidth = TiffReadValue(cursor); break;
	case 265: ifd.cellLength = TiffReadValue(cursor); break;
	case 266: ifd.fillOrder = TiffReadValue(cursor); break;
	case 269: ifd.documentName = TiffReadAscii(cursor); break;
	case 270: ifd.imageDescription = TiffReadAscii(cursor); break;
	case 271: ifd.make = TiffReadAscii(cursor); break;
	case 272: ifd.model = TiffReadAscii(cursor); break;
	case 273:
		ifd.blocks = ReadBlockOffsets(cursor, "Invalid StripOffsets value", nullptr);
		ifd.layout = layoutStrips;
		break;
	case 274: ifd.orientation = TiffReadValue(cursor); break;
	case 277:
		if (TiffReadValue(cursor) != ifd.SampleCount()) Malformed("SamplesPerPixel value does not match SampleCount");
		break;
	case 278:
		ifd.rowsPerStrip = TiffReadValue(cursor);
		RequireNonZero(ifd.rowsPerStrip, "Invalid RowsPerStrip value");
		break;
	case 279: ReadByteCounts(cursor, ifd, "Invalid StripByteCounts value"); break;
	case 282: ifd.xResolution = TiffReadRational(cursor); break;
	case 283: ifd.yResolution = TiffReadRational(cursor); break;
	case 284: ifd.planarConfiguration = TiffReadValue(cursor); break;
	case 285: ifd.pageName = TiffReadAscii(cursor); break;
	case 286: ifd.xPosition = TiffReadRational(cursor); break;
	case 287: ifd.yPosition = TiffReadRational(cursor); break;
	case 292: ifd.t4Options = TiffReadValue(cursor); break;
	case 293: ifd.t6Options = TiffReadValue(cursor); break;
	case 296: ifd.resolutionUnit = TiffReadValue(cursor); break;
	case 297:
	{
		const std::vector<NUInt32> values = TiffReadIntegerArray(cursor, 2);
		ifd.pageNumber[0] = values[0];
		ifd.pageNumber[1] = values[1];
		break;
	}
	case 305: ifd.software = TiffReadAscii(cursor); break;
	case 306: ifd.dateTime = TiffReadAscii(cursor); break;
	case 315: ifd.artist = TiffReadAscii(cursor); break;
	case 316: ifd.hostComputer = TiffReadAscii(cursor); break;
	case 317: ifd.predictor = TiffReadValue(cursor); break;
	case 320: TiffReadField(cursor, &ifd.colorMap); break;
	case 322:
	case 323:
	{
		const NUInt32 value = TiffReadValue(cursor);
		// Multiples of 16 also make tiles start on whole bytes at any bit depth, which DecodeImage
		// relies on when it works out pDst.
		if (value == 0 || value % 16 != 0) Malformed();
		(tag == 322 ? ifd.tileWidth : ifd.tileLength) = value;
		break;
	}
	case 324:
		if (!ifd.blocks.empty()) Malformed();
		ifd.blocks = ReadBlockOffsets(cursor, nullptr, "Invalid TileOffsets value");
		ifd.layout = layoutTiles;
		break;
	case 325:
		if (ifd.layout != layoutTiles) Malformed();
		ReadByteCounts(cursor, ifd, "Invalid TileByteCounts value");
		break;
	case 338:
	{
		const std::vector<NUInt32> kinds = TiffReadIntegerArray(cursor);
		if (kinds.size() > ifd.samples.size()) Malformed("Invalid ExtraSamples value");
		// Extra samples are the last ones of a pixel: with four samples and one kind, first is 3
		// and only the fourth sample is marked.
		const size_t first = ifd.samples.size() - kinds.size();
		for (size_t i = 0; i < kinds.size(); i++) ifd.samples[first + i].extraKind = static_cast<NInt32>(kinds[i]);
		ifd.extraSampleCount = static_cast<NUInt32>(kinds.size());
		break;
	}
	case 339:
	{
		const std::vector<NUInt32> formats = TiffReadIntegerArray(cursor, ifd.SampleCount());
		for (size_t i = 0; i < formats.size(); i++) ifd.samples[i].format = static_cast<NInt32>(formats[i]);
		break;
	}
	case 340: TiffReadField(cursor, &ifd.minSampleValue); break;
	case 341: TiffReadField(cursor, &ifd.maxSampleValue); break;
	case 33432: ifd.copyright = TiffReadAscii(cursor); break;
	default: return false;
	}
	return true;
}

NUInt32 CeilDiv(NUInt32 a, NUInt32 b)
{
	// The sum is formed in 64 bits so that it cannot wrap. CeilDiv(100, 32) is 131 / 32 = 4.
	return static_cast<NUInt32>((static_cast<NUInt64>(a) + b - 1) / b);
}

// Settles whether the image is in strips or tiles and checks that the number of blocks is exactly
// what the size asks for. ForEachBlock later derives its loops from these fields and indexes
// blocks without a further check, so this must run first. The size fields of the layout not in use
// are set to 0.
void CheckLayout(Ifd &ifd)
{
	if (ifd.layout == layoutStrips && ifd.tileWidth != 0 && ifd.tileLength != 0) ifd.layout = layoutTiles;
	const NUInt64 planes = ifd.planarConfiguration == 2 ? ifd.SampleCount() : 1;
	if (ifd.layout == layoutStrips)
	{
		if (!ifd.hasByteCounts && ifd.compression != 1) Malformed();
		// 100 rows at 32 per strip make 4 strips; with three separately stored planes 12 blocks
		// are expected.
		const NUInt64 strips = ifd.rowsPerStrip > ifd.length ? 1 : CeilDiv(ifd.length, ifd.rowsPerStrip);
		if (strips * planes != ifd.blocks.size()) Malformed();
		ifd.tileWidth = ifd.tileLength = ifd.tilesAcross = ifd.tilesDown = 0;
		return;
	}
	if (!ifd.hasByteCounts && ifd.compression != 1) Malformed("TileByteCounts not defined even though compression is used.");
	if (ifd.tileWidth == 0 || ifd.tileLength == 0) Malformed("Invalid tile size");
	ifd.tilesAcross = ifd.tileWidth > ifd.width ? 1 : CeilDiv(ifd.width, ifd.tileWidth);
	ifd.tilesDown = ifd.tileLength > ifd.length ? 1 : CeilDiv(ifd.length, ifd.tileLength);
	if (static_cast<NUInt64>(ifd.tilesAcross) * ifd.tilesDown * planes != ifd.blocks.size())
		Malformed("Incorrect tile count");
	ifd.rowsPerStrip = 0;
}

void CheckSamples(const Ifd &ifd)
{
	const NUInt32 samples = ifd.SampleCount();
	const NUInt32 colours = samples - ifd.extraSampleCount;
	if (ifd.photometric >= 0 && ifd.photometric <= 2)
	{
		const NUInt32 expected = ifd.photometric == 2 ? 3 : 1;
		// A single additional sample is let through even without an ExtraSamples entry: four
		// samples with photometric 2 pass, whether one is declared extra or none is. Five pass
		// only when two are declared.
		if (colours != expected && !(samples == expected + 1 && ifd.extraSampleCount == 0))
			Malformed("Invalid SamplesPerPixel or ExtraSamplesCount for given PhotometricInterpretation");
	}
	else if (ifd.photometric == 3)
	{
		if (samples != 1) Malformed("SamplesPerPixel value is not 1 for indexed image");
		if (ifd.extraSampleCount != 0) Malformed("ExtraSamples defined for indexed image");
		if (ifd.samples[0].format != 1) Malformed("Invalid pixel format for indexer image");
		// Checked before 2^bits is formed, which larger depths would overflow.
		const NUInt32 bits = ifd.samples[0].bits;
		// 8 bits need 3 x 256 = 768 map values, and PaletteOf relies on exactly that many.
		if (bits > 16 || ifd.colorMap.count != 3u << bits) Malformed("Inconsistent number of colors in palette");
	}
	if (ifd.minSampleValue.present && ifd.maxSampleValue.present &&
		(ifd.minSampleValue.type != ifd.maxSampleValue.type || ifd.minSampleValue.count != ifd.maxSampleValue.count))
		Malformed("Min or max sample value is not defined correctly");
}

// The field type a sample-value field must have for the pixel format.
bool FieldFits(NUInt32 fieldType, NPixelFormat pixelFormat)
{
	// Integer types must match the sign and the width, except that BYTE serves every unsigned
	// depth up to 8. Depths with no field type of their own, such as 64-bit integers, fit nothing.
	const NUInt32 bits = NSampleFormatGetBitsPerChannel(pixelFormat);
	switch (NSampleFormatGetChannelFormat(pixelFormat))
	{
	case ncfUnsigned:
		return (fieldType == ftByte && bits <= 8) || (fieldType == ftShort && bits == 16) ||
			(fieldType == ftLong && bits == 32);
	case ncfSigned:
		return (fieldType == ftSByte && bits == 8) || (fieldType == ftSShort && bits == 16) ||
			(fieldType == ftSLong && bits == 32);
	default:
		return (fieldType == ftFloat && bits == 32) || (fieldType == ftDouble && bits == 64);
	}
}

// Owns one buffer handed out by the range calls and frees it on every way out. Copying is barred
// because two owners would free it twice.
struct Value
{
	void *p = nullptr;
	NSizeType size = 0;
	Value() = default;
	Value(const Value &) = delete;
	Value &operator=(const Value &) = delete;
	~Value() { NFree(p); }
};

void PrepareRange(const Ifd &ifd, NPixelFormat pixelFormat, Value &minimum, Value &maximum)
{
	// Either field can stand for both, since CheckSamples has refused a pair that differs in type
	// or count.
	const Field *pTypeField = ifd.minSampleValue.present ? &ifd.minSampleValue : &ifd.maxSampleValue;
	if (pTypeField->present)
	{
		if (pTypeField->count != ifd.SampleCount()) Malformed("Inconsistent sample count");
		if (!FieldFits(pTypeField->type, pixelFormat)) Malformed();
	}
	auto valueOf = [](const Field &field) { return field.present ? field.values.data() : nullptr; };
	Check(NPixelFormatPrepareMinValue(&minimum.p, &minimum.size, NFalse, NFalse, valueOf(ifd.minSampleValue),
		ifd.minSampleValue.present ? ifd.minSampleValue.values.size() : 0, NFalse, NFalse, pixelFormat));
	Check(NPixelFormatPrepareMaxValue(&maximum.p, &maximum.size, NFalse, NFalse, valueOf(ifd.maxSampleValue),
		ifd.maxSampleValue.present ? ifd.maxSampleValue.values.size() : 0, NFalse, NFalse, pixelFormat));
	// White is zero: the pixels stay as stored and the range says that the
	// largest value is black.
	if (ifd.photometric == 0)
	{
		std::swap(minimum.p, maximum.p);
		std::swap(minimum.size, maximum.size);
	}
}

// Brings the resolution to pixels per inch, or to a bare ratio for unit 1. A zero denominator and
// any other unit give 0. For example, 118/1 per centimetre becomes 118 x 2.54 = 299.72.
void ResolutionOf(const Ifd &ifd, NFloat &horz, NFloat &vert, bool &aspectRatioOnly)
{
	auto ratio = [](const Rational &r, double scale) {
		return r.denominator == 0 ? 0.0f : static_cast<NFloat>(r.numerator * scale / r.denominator);
	};
	horz = vert = 0;
	aspectRatioOnly = false;
	switch (ifd.resolutionUnit)
	{
	case 1:
		aspectRatioOnly = true;
		[[fallthrough]];
	case 2:
		horz = ratio(ifd.xResolution, 1.0);
		vert = ratio(ifd.yResolution, 1.0);
		break;
	case 3:
		horz = ratio(ifd.xResolution, 2.54);
		vert = ratio(ifd.yResolution, 2.54);
		break;
	default:
		break;
	}
}

// Colour map values k, n + k and 2n + k make palette entry k, at the map's
// own element size.
std::vector<NByte> PaletteOf(const Ifd &ifd, NInt paletteLength)
{
	// With n = 4, entry 1 takes the map values 1, 5 and 9. CheckSamples has required 3n values,
	// which keeps the last index in range.
	const NSizeType size = ElementSize(ifd.colorMap.type);
	const NSizeType n = static_cast<NSizeType>(paletteLength);
	std::vector<NByte> palette(n * 3 * size);
	for (NSizeType k = 0; k < n; k++)
		for (NSizeType c = 0; c < 3; c++)
			memcpy(&palette[(k * 3 + c) * size], &ifd.colorMap.values[(c * n + k) * size], size);
	return palette;
}

NUInt64 BitsPerPixelOf(const Ifd &ifd)
{
	return static_cast<NUInt64>(ifd.samples[0].bits) * ifd.SampleCount();
}

// Runs before the image and the block buffer are allocated. 16384 x 16384 is exactly 2^28 pixels
// and passes; at 4 bytes a pixel it takes exactly 2^30 bytes and still passes, while 6 bytes a
// pixel are refused.
void CheckBudget(const Ifd &ifd)
{
	const NUInt64 pixels = static_cast<NUInt64>(ifd.width) * ifd.length;
	if (pixels > kMaxPixels || RowBytesOf(BitsPerPixelOf(ifd), 1, ifd.width) * ifd.length > kMaxImageBytes)
		Fail(N_E_OVERFLOW, "TIFF image is too large");
	const bool tiles = ifd.layout == layoutTiles;
	const NUInt64 blockWidth = tiles ? ifd.tileWidth : ifd.width;
	// A block needs its own limit, as a small image may state a huge tile and the whole tile is
	// decoded. Strips are cut at the image length, because rowsPerStrip may exceed it.
	const NUInt64 blockHeight = tiles ? ifd.tileLength : std::min(ifd.rowsPerStrip, ifd.length);
	if (RowBytesOf(BitsPerPixelOf(ifd), 1, blockWidth) * blockHeight > kMaxImageBytes)
		Fail(N_E_OVERFLOW, "TIFF block is too large");
}

// Where each block lies in the image: the plane it fills (0 unless planes
// are stored separately), its top-left pixel and its visible and decoded
// size, in the order the blocks are stored.
struct BlockPlace
{
	size_t index;
	NUInt32 plane;
	NUInt64 x, y;
	NUInt32 visibleRows, visibleColumns, decodedRows;
};

// Walks the blocks plane by plane, then row by row and left to right, and calls visit with the
// place of each. CheckBlockData and DecodeImage share it, so both work from the same geometry.
// Strips are handled as a single column of blocks as wide as the image.
template <typename F>
void ForEachBlock(const Ifd &ifd, F &&visit)
{
	const bool separate = ifd.planarConfiguration == 2;
	const NUInt32 planesStored = separate ? ifd.SampleCount() : 1;
	const bool tiles = ifd.layout == layoutTiles;
	const NUInt32 blocksPerPlane = static_cast<NUInt32>(ifd.blocks.size() / planesStored);
	const NUInt32 blockRows = tiles ? ifd.tilesDown : blocksPerPlane;
	const NUInt32 blocksAcross = tiles ? ifd.tilesAcross : 1;
	const NUInt32 blockHeight = tiles ? ifd.tileLength : ifd.rowsPerStrip;
	const NUInt32 blockWidth = tiles ? ifd.tileWidth : ifd.width;
	size_t index = 0;
	for (NUInt32 plane = 0; plane < planesStored; plane++)
		for (NUInt32 row = 0; row < blockRows; row++)
		{
			const NUInt64 y = static_cast<NUInt64>(row) * blockHeight;
			for (NUInt32 column = 0; column < blocksAcross; column++, index++)
			{
				const NUInt64 x = static_cast<NUInt64>(column) * blockWidth;
				// Keeps the subtractions below from wrapping; index advances in the loop header,
				// so a block passed over still counts.
				if (y >= ifd.length || x >= ifd.width) continue;
				BlockPlace place{index, plane, x, y, 0, 0, 0};
				place.visibleRows = static_cast<NUInt32>(std::min<NUInt64>(blockHeight, ifd.length - y));
				place.visibleColumns = static_cast<NUInt32>(std::min<NUInt64>(blockWidth, ifd.width - x));
				// Tiles are stored at full size, while the last strip holds only what is left: 100
				// rows at 32 per strip leave 4 for the strip at y = 96.
				place.decodedRows = tiles ? ifd.tileLength : place.visibleRows;
				visit(place);
			}
		}
}

// What a byte of coded data can decode to at most, in bytes: PackBits
// repeats a byte 128 times in two, an LZW code of at least 9 bits stands
// for at most 4096 bytes, and CCITT codes a row in one bit at least.
NUInt64 MostDecodedBytes(NUInt32 compression, NUInt64 codedBytes, NUInt64 rowBytes)
{
	// PackBits turns 2 bytes into 128, so 64 each. In LZW 9 bytes hold 8 codes of 9 bits, at most
	// 32768 bytes. For CCITT 10 bytes are 80 bits, and with one row more the limit is 81 rows.
	// Another compression is refused here, which happens before the image exists.
	switch (compression)
	{
	case 32773: return codedBytes * 64;
	case 5: return codedBytes * 4096 * 8 / 9;
	case 3:
	case 4: return (codedBytes * 8 + 1) * rowBytes;
	default: Fail(N_E_NOT_IMPLEMENTED);
	}
}

// The blocks against the image and the bytes the stream holds, before the
// image is allocated: uncompressed blocks are there in full at their
// stated size; coded blocks hold enough data to decode to the image at the
// compression's largest ratio.  Coded blocks may be cut short by the end
// of the stream (the rows they miss stay zero), so the data is weighed for
// the whole image.
void CheckBlockData(const Cursor &cursor, const Ifd &ifd)
{
	const NUInt32 samplesPerPixel = ifd.planarConfiguration == 2 ? 1 : ifd.SampleCount();
	const bool tiles = ifd.layout == layoutTiles;
	const NUInt64 decodedRowBytes =
		RowBytesOf(ifd.samples[0].bits, samplesPerPixel, tiles ? ifd.tileWidth : ifd.width);
	NUInt64 coded = 0, decoded = 0;
	ForEachBlock(ifd, [&](const BlockPlace &place) {
		const Block &block = ifd.blocks[place.index];
		const NInt64 at = cursor.Start() + static_cast<NInt64>(block.offset);
		if (at > cursor.Length()) Fail(N_E_END_OF_STREAM);
		const NUInt64 present = static_cast<NUInt64>(cursor.Length() - at);
		const NUInt64 size = decodedRowBytes * place.decodedRows;
		if (ifd.compression == 1)
		{
			// A byte count of 0 means that the entry was absent, since ReadByteCounts refuses
			// zeros.
			if (block.byteCount != 0 && block.byteCount != size) Malformed();
			if (present < size) Fail(N_E_END_OF_STREAM);
			return;
		}
		// Counts only bytes that are really there; a stated count reaching past the end would
		// otherwise raise the limit.
		coded += std::min<NUInt64>(block.byteCount, present);
		decoded += size;
	});
	if (ifd.compression != 1 && decoded > MostDecodedBytes(ifd.compression, coded, decodedRowBytes))
		Malformed("TIFF image data is too short for the image size");
}

void DecodeImage(Cursor &cursor, const Ifd &ifd, HNImage hImage)
{
	NSizeType stride = 0;
	Check(NImageGetStride(hImage, &stride));
	void *planes[16] = {};
	const NInt planeCount = NImageGetPlanes(hImage, planes, 16);
	if (planeCount < 1) Check(planeCount);
	const bool separate = ifd.planarConfiguration == 2;

	BlockJob job{};
	job.dstStride = stride;
	job.blockWidth = ifd.layout == layoutTiles ? ifd.tileWidth : ifd.width;
	job.samplesPerPixel = separate ? 1 : ifd.SampleCount();
	job.bits = ifd.samples[0].bits;
	job.sampleFormat = ifd.samples[0].format;
	job.compression = ifd.compression;
	job.fillOrder = ifd.fillOrder;
	job.predictor = ifd.predictor;
	job.ccittOptions = ifd.compression == 3 ? ifd.t4Options : ifd.t6Options;

	// The blocks write every pixel; the padding at the row ends is cleared
	// so that no earlier heap content shows in the image's planes.
	const NSizeType rowBytes = static_cast<NSizeType>(RowBytesOf(job.bits, job.samplesPerPixel, ifd.width));
	if (stride > rowBytes)
		for (NInt plane = 0; plane < planeCount; plane++)
			for (NUInt32 y = 0; y < ifd.length; y++)
				memset(static_cast<NByte *>(planes[plane]) + y * stride + rowBytes, 0, stride - rowBytes);

	std::vector<NByte> buffer, data;
	ForEachBlock(ifd, [&](const BlockPlace &place) {
		NByte *pPlane = static_cast<NByte *>(planes[planeCount > 1 ? std::min<NInt>(place.plane, planeCount - 1) : 0]);
		job.visibleRows = place.visibleRows;
		job.visibleColumns = place.visibleColumns;
		job.decodedRows = place.decodedRows;
		// With 1-bit samples a tile at x = 16 starts 2 bytes into the row. Strips have x = 0, so
		// only y moves them.
		job.pDst = pPlane + place.y * stride + RowBytesOf(job.bits, job.samplesPerPixel, place.x);
		job.byteCount = ifd.blocks[place.index].byteCount;
		// Size 0 asks only that the offset lies within the stream, as coded data may be cut short;
		// TiffDecodeBlock limits the read to what remains.
		cursor.SeekTo(ifd.blocks[place.index].offset, 0);
		TiffDecodeBlock(cursor, job, buffer, data);
	});
}

// The order matters: the range and budget checks and the weighing of the block data come before
// NImageCreateEx, so that a file with false sizes is refused before memory is spent on its image.
// The pixels are left for DecodeImage to fill.
HNImage CreateImage(const Cursor &cursor, const Ifd &ifd, NUInt32 flags)
{
	const NPixelFormat pixelFormat = PixelFormatOf(ifd, flags);
	Value minimum, maximum;
	PrepareRange(ifd, pixelFormat, minimum, maximum);
	NFloat horz = 0, vert = 0;
	bool aspectRatioOnly = false;
	ResolutionOf(ifd, horz, vert, aspectRatioOnly);
	CheckBudget(ifd);
	CheckBlockData(cursor, ifd);
	std::vector<NByte> palette;
	NInt paletteLength = 0;
	if (ifd.photometric == 3)
	{
		paletteLength = NInt{1} << ifd.samples[0].bits;
		palette = PaletteOf(ifd, paletteLength);
	}
	NHalfMadeObject image;
	Check(NImageCreateEx(pixelFormat, minimum.p, minimum.size, maximum.p, maximum.size,
		palette.empty() ? nullptr : palette.data(), palette.size(), paletteLength, ifd.width, ifd.length, 0, 0,
		image.Out()));
	Check(NImageSetHorzResolution(image.Get(), horz));
	Check(NImageSetVertResolution(image.Get(), vert));
	Check(NImageSetResolutionIsAspectRatio(image.Get(), aspectRatioOnly ? NTrue : NFalse));
	return image.Release();
}

// Reads one IFD from the current position in three steps: the entries into the Ifd of hInfo, then
// the checks of the whole, then the image if the caller wants one. CheckLayout and CheckSamples
// wait until after the loop, as they compare fields from several entries.
void ReadIfd(TiffReaderInstance &reader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage)
{
	Cursor cursor(reader.hBinaryReader, reader.base.startPosition);
	Ifd &ifd = IfdOf(hInfo);
	const NUInt16 entryCount = cursor.ReadUInt16();
	ifd.byteOrder = reader.byteOrder;
	const bool keepUnknown = (flags & TIFF_READ_KEEP_UNKNOWN_TAGS) != 0;
	if (keepUnknown) ifd.unknownTags.reserve(entryCount);
	NInt32 previous = -1;
	for (NUInt32 i = 0; i < entryCount; i++)
	{
		const NUInt16 tag = cursor.ReadUInt16();
		// Ascending tags are required, not just expected, because ReadKnownTag depends on earlier
		// entries. previous starts at -1 so that any first tag passes.
		if (tag < previous) Malformed();
		const bool repeated = tag == previous;
		previous = tag;
		// The first entry of a tag wins; a repeat is kept as an unknown tag or skipped.
		if (!repeated && ReadKnownTag(cursor, tag, ifd)) continue;
		if (keepUnknown)
		{
			ifd.unknownTags.push_back({tag, {}});
			TiffReadField(cursor, &ifd.unknownTags.back().field);
		}
		else TiffReadField(cursor, nullptr);
	}
	const NUInt32 next = cursor.ReadUInt32();
	// Set before the checks below, so an IFD that fails them does not keep the reader from the
	// next one. A fault inside the entries leaves the -1 that ReaderRead put there.
	reader.nextIfd = next == 0 ? -1 : reader.base.startPosition + next;

	if (ifd.width == 0 || ifd.length == 0 || ifd.photometric == -1 || ifd.blocks.empty())
		Malformed("At least one of the required tags is missing");
	CheckLayout(ifd);
	CheckSamples(ifd);
	if (!phImage) return;

	// The handle goes to the caller only after all blocks are decoded; a failure before that
	// leaves *phImage null.
	NHalfMadeObject image(CreateImage(cursor, ifd, flags));
	DecodeImage(cursor, ifd, image.Get());
	*phImage = image.Release();
}

} // namespace

NResult TiffReadIfd(TiffReaderInstance &reader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage) noexcept
{
	if (phImage) *phImage = nullptr;
	// The functions above report faults by throwing, which must not leave this noexcept function,
	// so the work runs inside RunCodec and comes back as an NResult.
	return NMediaCodecs::RunCodec([&] {
		ReadIfd(reader, flags, hInfo, phImage);
		return N_OK;
	});
}

}
