// Bounded BMP decoding: every size and count read from the data is checked
// in 64 bits against the bytes present before anything is allocated or read.

#include "bmp/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace NBmp
{
namespace
{

// Puts the value together byte by byte, so the data needs no alignment and the host's byte order
// does not matter: 34 12 reads as 0x1234. Callers check first that the bytes are present.
uint16_t U16(const uint8_t *p) noexcept
{
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t *p) noexcept
{
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
		(static_cast<uint32_t>(p[3]) << 24);
}

int32_t I32(const uint8_t *p) noexcept
{
	return static_cast<int32_t>(U32(p));
}

// Returns false so that a check can store its message and leave in one return statement.
bool Fail(std::string &error, const char *message)
{
	error = message;
	return false;
}

// KindOfSize asks this after it has taken 40, 56, 108 and everything from 124 up, so those sizes
// do not reach it.
bool IsOs2Size(uint32_t size) noexcept
{
	switch (size)
	{
	case 16: case 20: case 24: case 28: case 32: case 36: case 42: case 44: case 46: case 48: case 52: case 60:
	case 64:
		return true;
	default:
		return size >= 65 && size <= 123 && size != 108;
	}
}

// The size alone decides the kind: 108 is V4, while 107 and 109 fall to Os2. However large a size
// from 124 up is, it counts as V5; the caller then compares it with the bytes present.
bool KindOfSize(uint32_t size, HeaderKind &kind) noexcept
{
	if (size == 12) kind = HeaderKind::Core;
	else if (size == 40 || size == 56) kind = HeaderKind::Info;
	else if (size == 108) kind = HeaderKind::V4;
	else if (size >= 124) kind = HeaderKind::V5;
	else if (IsOs2Size(size)) kind = HeaderKind::Os2;
	else return false;
	return true;
}

bool IsInformationHeader(HeaderKind kind) noexcept
{
	return kind == HeaderKind::Info || kind == HeaderKind::V4 || kind == HeaderKind::V5;
}

bool IsRle(Compression compression) noexcept
{
	return compression == Compression::Rle8 || compression == Compression::Rle4 || compression == Compression::Rle24;
}

// Which stored compression goes with which bits per pixel for each header.
// OS/2 headers may also hold uncompressed 24-bit rows, which their writers
// produce and the row decoder handles like any other.
bool CheckCompression(Header &header, uint32_t stored, std::string &error)
{
	static const char *const combination = "Invalid BMP bits per pixel and compression combination";
	const uint32_t bits = header.bitsPerPixel;
	const bool information = IsInformationHeader(header.kind) || header.kind == HeaderKind::GdiBitmap;
	const bool os2 = header.kind == HeaderKind::Os2;
	// The same stored number means different things in different headers. With 24 bits, 4 is RLE24
	// for Os2 but JPEG for an information header; 3 is Huffman 1D for one-bit Os2 but masks for an
	// information header.
	switch (stored)
	{
	case 0:
		// With 16 and 32 bits refused on the next line, a Legacy file is left with 1, 4 or 8 bits,
		// which GreyRamp relies on.
		if (bits == 24 && header.kind == HeaderKind::Legacy) return Fail(error, combination);
		if ((bits == 16 || bits == 32) && !information) return Fail(error, combination);
		header.compression = Compression::None;
		return true;
	case 1:
		if (bits != 8) return Fail(error, combination);
		header.compression = Compression::Rle8;
		return true;
	case 2:
		if (bits != 4) return Fail(error, combination);
		header.compression = Compression::Rle4;
		return true;
	case 3:
		if (os2 && bits == 1) return Fail(error, "Huffman 1D compressed BMP data is not supported");
		if (!IsInformationHeader(header.kind) || (bits != 16 && bits != 32)) return Fail(error, combination);
		header.compression = Compression::BitFields;
		return true;
	case 4:
		if (os2 && bits == 24)
		{
			header.compression = Compression::Rle24;
			return true;
		}
		if (IsInformationHeader(header.kind)) return Fail(error, "Embedded JPEG data is not supported");
		return Fail(error, combination);
	case 5:
		if (IsInformationHeader(header.kind)) return Fail(error, "Embedded PNG data is not supported");
		return Fail(error, combination);
	default:
		return Fail(error, "Invalid BMP compression value");
	}
}

// Uncompressed 16-bit pixels split 5-6-5 in a BITMAP record and 5-5-5 behind a header; the last
// branch serves both 24 and 32 bits. DecodeRows reads 24-bit pixels without masks, but
// DecodePixels still takes the sample size from them. The alpha mask of 0 makes plain 32-bit
// pixels decode to three channels, dropping their fourth byte.
void DefaultMasks(Header &header) noexcept
{
	if (header.bitsPerPixel == 16 && header.kind == HeaderKind::GdiBitmap)
	{
		header.masks[0] = 0xF800;
		header.masks[1] = 0x07E0;
		header.masks[2] = 0x001F;
	}
	else if (header.bitsPerPixel == 16)
	{
		header.masks[0] = 0x7C00;
		header.masks[1] = 0x03E0;
		header.masks[2] = 0x001F;
	}
	else
	{
		header.masks[0] = 0x00FF0000;
		header.masks[1] = 0x0000FF00;
		header.masks[2] = 0x000000FF;
	}
	header.masks[3] = 0;
}

// Each mask one run of set bits within the pixel, no two sharing a bit.
bool CheckMasks(const Header &header, std::string &error)
{
	uint32_t seen = 0;
	for (uint32_t mask : header.masks)
	{
		if (header.bitsPerPixel == 16 && mask > 0xFFFF) return Fail(error, "BMP masks use more than two bytes");
		if (seen & mask) return Fail(error, "BMP masks overlap");
		seen |= mask;
		// Shifted down to bit 0, a single run is one less than a power of two, so it shares no bit
		// with its successor. 0x7C00 becomes 0x1F, and 0x1F & 0x20 is 0; a mask of 5 gives 5 & 6 =
		// 4 and is refused. A full 32-bit mask wraps to 0 and passes.
		const uint32_t run = mask ? mask >> std::countr_zero(mask) : 0;
		if (run & (run + 1)) return Fail(error, "BMP mask is not continious");
	}
	// One or two colours may lack a mask, but an alpha mask alone is not enough.
	if (!header.masks[0] && !header.masks[1] && !header.masks[2]) return Fail(error, "Bit fields without masks");
	return true;
}

bool CheckBitsPerPixel(uint32_t bits, std::string &error)
{
	switch (bits)
	{
	case 1: case 4: case 8: case 16: case 24: case 32:
		return true;
	default:
		return Fail(error, "Invalid BMP bits per pixel and compression combination");
	}
}

// Rows of a bitmap that states its own row size hold at least its pixels.
bool CheckStatedRowSize(const Header &header, std::string &error)
{
	// Compared in bits, so nothing is lost to rounding: ten one-bit pixels do not fit a row of 1
	// byte (8 < 10) but fit one of 2. DecodeRows depends on this to stay inside a row.
	if (header.rowBytes * 8 < static_cast<uint64_t>(header.width) * header.bitsPerPixel)
		return Fail(error, "BMP stride is less that row size");
	return true;
}

// A Windows 1.x/2.x file carries no colours; its indices read as a grey
// ramp from black to white, which is what its monochrome bitmaps show.
void GreyRamp(Header &header)
{
	// At least two entries, so the division below has a divisor of 1 or more. With 4 bits the step
	// is 17: index 3 becomes 3 * 255 / 15 = 51.
	const uint32_t entries = 1u << header.bitsPerPixel;
	header.palette.resize(static_cast<size_t>(entries) * 3);
	for (uint32_t i = 0; i < entries; ++i)
		std::fill_n(header.palette.begin() + i * 3, 3, static_cast<uint8_t>(i * 255 / (entries - 1)));
}

// The whole header is ten bytes and the pixels follow at once. Width and height are 16-bit fields,
// so they stay below maxDimension without a check.
bool DecodeLegacy(const uint8_t *data, size_t size, Header &header, size_t &pixelStart, std::string &error)
{
	if (size < 10) return Fail(error, "The BMP header is truncated");
	header.kind = HeaderKind::Legacy;
	header.width = U16(data + 2);
	header.height = U16(data + 4);
	header.rowBytes = U16(data + 6);
	if (data[8] != 1) return Fail(error, "BMP number of planes is not one");
	header.bitsPerPixel = data[9];
	if (!CheckBitsPerPixel(header.bitsPerPixel, error) || !CheckCompression(header, 0, error)) return false;
	if (!CheckStatedRowSize(header, error)) return false;
	GreyRamp(header);
	pixelStart = 10;
	return true;
}

// The type, width, height, bytes per row, planes and bits of a BITMAP record.
bool DecodeGdiBitmap(const uint8_t *data, size_t size, Header &header, size_t &pixelStart, std::string &error)
{
	if (size < 20) return Fail(error, "The BITMAP record is truncated");
	header.kind = HeaderKind::GdiBitmap;
	header.headerSize = 24;
	header.bottomUp = false;
	if (I32(data) != 0) return Fail(error, "Invalid BITMAP.bmType value");
	// The sign checks come before the same fields are read as unsigned, where a negative number
	// would turn into a huge one.
	if (I32(data + 4) < 0) return Fail(error, "BITMAP.bmWidth value is less than zero");
	if (I32(data + 8) < 0) return Fail(error, "BITMAP.bmHeight value is less than zero");
	if (I32(data + 12) < 0) return Fail(error, "BITMAP.bmWidthBytes value is less than zero");
	if (I32(data + 12) % 2) return Fail(error, "BITMAP.bmWidthBytes value is not divisible by two");
	header.width = U32(data + 4);
	header.height = U32(data + 8);
	header.rowBytes = U32(data + 12);
	if (header.width > maxDimension || header.height > maxDimension) return Fail(error, "Image is too large");
	if (U16(data + 16) != 1) return Fail(error, "BMP number of planes is not one");
	header.bitsPerPixel = U16(data + 18);
	if (!CheckBitsPerPixel(header.bitsPerPixel, error) || !CheckCompression(header, 0, error)) return false;
	if (!CheckStatedRowSize(header, error)) return false;
	if (header.bitsPerPixel >= 16) DefaultMasks(header);
	// The record carries no colours, so header.palette stays empty here although the pixels decode
	// as indices.
	if (header.bitsPerPixel <= 8) header.storedPaletteEntries = 1u << header.bitsPerPixel;
	pixelStart = 20;
	return true;
}

// An information header of any version at data, with its masks and palette.
bool DecodeInformation(const uint8_t *data, size_t size, size_t at, Header &header, size_t &pixelStart,
	std::string &error)
{
	// at is 0 for a DIB and 14 behind a file header, and must not exceed size or the subtraction
	// wraps. It then moves past the header, the masks and the palette in turn, and ends up as
	// pixelStart.
	if (size - at < 4) return Fail(error, "The BMP header is truncated");
	const uint32_t headerSize = U32(data + at);
	if (!KindOfSize(headerSize, header.kind)) return Fail(error, "Invalid BMP header size");
	// Every read through h below relies on this check together with the header size: fields that
	// shorter headers lack are read only after headerSize is compared.
	if (headerSize > size - at) return Fail(error, "The BMP header is truncated");
	header.headerSize = headerSize;
	const uint8_t *h = data + at;
	at += headerSize;
	if (header.kind == HeaderKind::Core)
	{
		const auto width = static_cast<int16_t>(U16(h + 4));
		const auto height = static_cast<int16_t>(U16(h + 6));
		if (width < 0) return Fail(error, "BMP width is less than zero");
		header.width = static_cast<uint32_t>(width);
		// A negative height means the rows are stored top first; its absolute value is the real
		// height.
		header.bottomUp = height >= 0;
		header.height = static_cast<uint32_t>(height >= 0 ? height : -height);
		if (U16(h + 8) != 1) return Fail(error, "BMP number of planes is not one");
		header.bitsPerPixel = U16(h + 10);
	}
	else
	{
		if (header.kind == HeaderKind::Os2)
		{
			// These sizes are unsigned, so such a bitmap keeps the default bottomUp, and a value
			// with its top bit set is refused by the maxDimension test below.
			header.width = U32(h + 4);
			header.height = U32(h + 8);
		}
		else
		{
			const int32_t width = I32(h + 4);
			const int32_t height = I32(h + 8);
			if (width < 0) return Fail(error, "BMP width is less than zero");
			// This value has no positive counterpart in 32 bits, so negating it below would
			// overflow.
			if (height == INT32_MIN) return Fail(error, "BMP height is out of range");
			header.width = static_cast<uint32_t>(width);
			header.bottomUp = height >= 0;
			header.height = static_cast<uint32_t>(height >= 0 ? height : -height);
		}
		if (U16(h + 12) != 1) return Fail(error, "BMP number of planes is not one");
		header.bitsPerPixel = U16(h + 14);
	}
	if (!CheckBitsPerPixel(header.bitsPerPixel, error)) return false;
	if (header.width > maxDimension || header.height > maxDimension) return Fail(error, "Image is too large");
	// Rounds the row up to whole 32-bit words. Five pixels of 24 bits are 120 bits: (120 + 31) /
	// 32 is 4 words, so 16 bytes.
	header.rowBytes = (static_cast<uint64_t>(header.bitsPerPixel) * header.width + 31) / 32 * 4;
	// A header shorter than 20 bytes has no compression field and counts as uncompressed.
	if (!CheckCompression(header, headerSize >= 20 ? U32(h + 16) : 0, error)) return false;
	if (headerSize >= 32)
	{
		const int32_t x = I32(h + 24);
		const int32_t y = I32(h + 28);
		// Os2 resolutions are taken as unsigned; in the other headers they are signed and a
		// negative one becomes 0.
		header.xPixelsPerMetre = header.kind == HeaderKind::Os2 ? U32(h + 24) : x > 0 ? static_cast<uint32_t>(x) : 0;
		header.yPixelsPerMetre = header.kind == HeaderKind::Os2 ? U32(h + 28) : y > 0 ? static_cast<uint32_t>(y) : 0;
	}
	const uint32_t maxEntries = header.bitsPerPixel < 16 ? 1u << header.bitsPerPixel : 256;
	uint32_t coloursUsed = headerSize >= 36 ? U32(h + 32) : 0;
	// Zero stands for a full palette at indexed depths, 16 entries for 4 bits. For deeper pixels
	// it means no entries at all.
	if (coloursUsed == 0 && header.bitsPerPixel < 16) coloursUsed = maxEntries;
	if (coloursUsed > maxEntries)
	{
		return Fail(error, header.bitsPerPixel < 16 ? "BMP colors used is greater than maximal palette length"
													: "BMP colors used is greater than 256");
	}
	if (header.bitsPerPixel >= 16) DefaultMasks(header);
	if (header.compression == Compression::BitFields)
	{
		// The 40-byte header keeps its three masks after itself.
		const uint8_t *masks = h + 40;
		if (header.kind == HeaderKind::Info && headerSize == 40)
		{
			if (size - at < 12) return Fail(error, "Bit fields past the end of the data");
			masks = data + at;
			// The palette, and pixels placed without an offset, begin 12 bytes later because of
			// these masks.
			at += 12;
		}
		header.masks[0] = U32(masks);
		header.masks[1] = U32(masks + 4);
		header.masks[2] = U32(masks + 8);
		// Headers of 56 bytes and more hold an alpha mask right after the three colour masks; the
		// 40-byte form has none, so its pixels decode without alpha.
		header.masks[3] = headerSize >= 56 ? U32(h + 52) : 0;
		if (!CheckMasks(header, error)) return false;
	}
	// A palette may come with any depth; only indexed pixels use it.
	const uint32_t entrySize = header.kind == HeaderKind::Core ? 3 : 4;
	uint64_t available = size - at;
	// A pixel offset behind at also bounds the palette, so that pixel bytes are not read as
	// colours. With at = 54 and an offset of 70, 16 bytes remain, which is four entries of 4 bytes
	// even if 256 are declared.
	if (header.pixelOffset > at && header.pixelOffset <= size) available = header.pixelOffset - at;
	// Some writers store fewer entries than they declare; the gap reads black.
	const uint64_t present = std::min<uint64_t>(coloursUsed, available / entrySize);
	// Keeps the declared count, which can be larger than the number of entries found.
	header.storedPaletteEntries = coloursUsed;
	if (header.bitsPerPixel <= 8)
	{
		if (present == 0) return Fail(error, "The palette is missing");
		// Sized for each value an index of this depth can take, not for coloursUsed, so no decoded
		// index points past the palette.
		header.palette.assign(static_cast<size_t>(maxEntries) * 3, 0);
		for (uint64_t i = 0; i < present; ++i)
		{
			const uint8_t *entry = data + at + i * entrySize;
			header.palette[i * 3] = entry[2];
			header.palette[i * 3 + 1] = entry[1];
			header.palette[i * 3 + 2] = entry[0];
		}
	}
	// Steps over the stored entries for deep pixels too, where they are not kept.
	at += present * entrySize;
	pixelStart = at;
	return true;
}

// Pixel data: rows of whole 32-bit words, or an RLE stream.
struct Span
{
	// Not owned: it points into the caller's block, which has to stay alive while decoding.
	const uint8_t *data;
	size_t size;
};

// Does no bounds checks of its own: DecodePixels has made sure that the rows fit the span and has
// sized picture.pixels.
void DecodeRows(const Header &header, Span span, Picture &picture)
{
	const uint64_t rowBytes = header.rowBytes;
	const uint32_t bits = header.bitsPerPixel;
	const uint32_t channels = picture.channels;
	for (uint32_t y = 0; y < header.height; ++y)
	{
		// Output is top row first, so a bottom-up image is read from its end: with height 3,
		// output row 0 comes from stored row 2.
		const uint32_t storedRow = header.bottomUp ? header.height - 1 - y : y;
		const uint8_t *row = span.data + storedRow * rowBytes;
		const size_t pixelBytes = static_cast<size_t>(channels) * picture.sampleBytes;
		uint8_t *out = picture.pixels.data() + static_cast<size_t>(y) * header.width * pixelBytes;
		for (uint32_t x = 0; x < header.width; ++x, out += pixelBytes)
		{
			if (bits <= 8)
			{
				const uint64_t bit = static_cast<uint64_t>(x) * bits;
				// The first pixel sits in the high bits. With 4 bits, x = 0 gives a shift of 4 and
				// x = 1 a shift of 0.
				const uint32_t shift = 8 - bits - static_cast<uint32_t>(bit % 8);
				out[0] = static_cast<uint8_t>((row[bit / 8] >> shift) & ((1u << bits) - 1));
			}
			else if (bits == 24)
			{
				const uint8_t *p = row + static_cast<size_t>(x) * 3;
				out[0] = p[2];
				out[1] = p[1];
				out[2] = p[0];
			}
			else
			{
				const uint32_t value = bits == 16 ? U16(row + static_cast<size_t>(x) * 2)
												  : U32(row + static_cast<size_t>(x) * 4);
				// The masks are in red, green, blue, alpha order, so the mask number is also the
				// output channel.
				for (uint32_t c = 0; c < channels; ++c)
				{
					// A colour without a mask reads 0.
					const uint32_t mask = header.masks[c];
					const uint32_t shift = mask ? static_cast<uint32_t>(std::countr_zero(mask)) : 0;
					const uint64_t maximum = mask >> shift;
					const uint64_t sample = (value & mask) >> shift;
					if (picture.sampleBytes == 1)
					{
						// Stretches the sample to the full 0 to 255 range, rounding to nearest: in
						// a five-bit field 31 gives 255 and 16 gives (4080 + 15) / 31 = 132. The
						// mask test also keeps a missing mask from dividing by zero.
						out[c] = mask ? static_cast<uint8_t>((sample * 255 + maximum / 2) / maximum) : 0;
						continue;
					}
					const auto wide = mask ? static_cast<uint16_t>((sample * 65535 + maximum / 2) / maximum) : uint16_t{0};
					// Copied bytewise because the pixels live in a byte vector and out is not a
					// uint16_t pointer.
					std::memcpy(out + static_cast<size_t>(c) * 2, &wide, 2);
				}
			}
		}
	}
}

// RLE8, RLE4 and RLE24.  A row holds as many positions as its padded size;
// pixels past the width are dropped but still advance, and a run that
// passes the row's last position goes on in the next row.  A delta that
// leaves the image and data that ends early both end the decoding with what
// was written; pixels no code reaches stay 0.
class RleDecoder
{
public:
	RleDecoder(const Header &header, Span span, Picture &picture) noexcept
		: header_(header), span_(span), picture_(picture),
		  positions_(header.rowBytes * 8 / header.bitsPerPixel),
		  bytesPerPixel_(header.compression == Compression::Rle24 ? 3u : 1u)
	{
	}

	// Each turn reads a byte pair: a non-zero first byte is a run length, while a zero makes the
	// second byte an escape code or a literal count from 3 up. Decoding stops when the rows are
	// used up or fewer than two bytes remain.
	void Run()
	{
		bool lineOperation = true;
		while (line_ < header_.height && Has(2))
		{
			const uint32_t count = span_.data[at_];
			const uint32_t code = span_.data[at_ + 1];
			if (count)
			{
				at_ += 2;
				lineOperation = false;
				RepeatRun(count);
				continue;
			}
			if (code == 0)
			{
				at_ += 2;
				// A run that fills a row exactly has already moved to the next one, so the
				// end-of-line code that follows must not skip another. x_ is then 0 and
				// lineOperation false, and the code is swallowed; two end-of-line codes in a row
				// still leave an empty line.
				if (lineOperation || x_ != 0) NextLine();
				lineOperation = true;
			}
			else if (code == 1)
			{
				return;
			}
			else if (code == 2)
			{
				if (!Has(4)) return;
				const uint32_t dx = span_.data[at_ + 2];
				const uint32_t dy = span_.data[at_ + 3];
				at_ += 4;
				x_ += dx;
				// A step past the row's last position drops to the start of the next row before dy
				// is added.
				if (x_ >= positions_) NextLine();
				// Capped at the height, which ends the loop in Run.
				line_ = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(line_) + dy, header_.height));
				lineOperation = true;
			}
			else
			{
				at_ += 2;
				lineOperation = false;
				if (!Literal(code)) return;
			}
		}
	}

private:
	// Relies on at_ not passing the end, or the subtraction would wrap; each advance follows a Has
	// check or is cut to the bytes left.
	bool Has(size_t bytes) const noexcept
	{
		return span_.size - at_ >= bytes;
	}

	void NextLine() noexcept
	{
		x_ = 0;
		++line_;
	}

	// Where the pixel at the position goes; NULL past the width.
	uint8_t *Target() noexcept
	{
		// The caller must have checked that line_ is below the height, since the row calculation
		// depends on it. x_ may lie in the padding, where there is no pixel to write.
		if (x_ >= header_.width) return nullptr;
		const uint32_t y = header_.bottomUp ? header_.height - 1 - line_ : line_;
		return picture_.pixels.data() + (static_cast<size_t>(y) * header_.width + x_) * bytesPerPixel_;
	}

	// Moves on for dropped pixels as well, which keeps later codes in step with the stored rows.
	void Advance() noexcept
	{
		if (++x_ == positions_) NextLine();
	}

	void PutIndex(uint8_t index) noexcept
	{
		if (uint8_t *out = Target()) out[0] = index;
		Advance();
	}

	// RLE24 stores B, G, R.
	void PutColour(const uint8_t *bgr) noexcept
	{
		if (uint8_t *out = Target())
		{
			out[0] = bgr[2];
			out[1] = bgr[1];
			out[2] = bgr[0];
		}
		Advance();
	}

	void RepeatRun(uint32_t count)
	{
		if (header_.compression == Compression::Rle24)
		{
			// The colour is B, G, R from the byte after the count on.
			if (!Has(2)) return;
			// Run has already stepped over two bytes, the count and blue, so green and red are the
			// two still to be consumed.
			const uint8_t *bgr = span_.data + at_ - 1;
			at_ += 2;
			for (uint32_t i = 0; i < count && line_ < header_.height; ++i) PutColour(bgr);
			return;
		}
		const uint8_t value = span_.data[at_ - 1];
		const bool four = header_.compression == Compression::Rle4;
		// The row is checked at every pixel because a run can cross into the next row, and past
		// the last one.
		for (uint32_t i = 0; i < count && line_ < header_.height; ++i)
		{
			// An RLE4 run alternates between the two halves of its byte, high half first: count 5
			// with 0x3A gives 3, 10, 3, 10, 3.
			PutIndex(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
		}
	}

	bool Literal(uint32_t count)
	{
		const bool four = header_.compression == Compression::Rle4;
		// RLE4 packs two pixels per byte, rounded up: 5 pixels take 3 bytes.
		const size_t bytes = four ? (count + 1) / 2 : static_cast<size_t>(count) * bytesPerPixel_;
		const size_t present = std::min(bytes, span_.size - at_);
		const uint8_t *data = span_.data + at_;
		for (uint32_t i = 0; i < count && line_ < header_.height; ++i)
		{
			const size_t byte = four ? i / 2 : static_cast<size_t>(i) * bytesPerPixel_;
			// Data that ends inside a literal keeps the pixels already written; false makes Run
			// stop.
			if (byte + bytesPerPixel_ > present) return false;
			if (four)
				PutIndex((i & 1) ? data[byte] & 0x0F : data[byte] >> 4);
			else if (bytesPerPixel_ == 1)
				PutIndex(data[byte]);
			else
				PutColour(data + byte);
		}
		// Literals are padded to an even length, so 3 bytes advance by 4. The limit covers a final
		// pad byte that is not there.
		at_ += std::min(bytes + (bytes & 1), span_.size - at_);
		return true;
	}

	const Header &header_;
	Span span_;
	Picture &picture_;
	uint64_t positions_;
	uint32_t bytesPerPixel_;
	size_t at_ = 0;
	// Counts positions, not pixels, and is below positions_ whenever a new code is read.
	uint64_t x_ = 0;
	uint32_t line_ = 0;
};

} // namespace

bool DecodeHeader(const uint8_t *data, size_t size, Layout layout, Header &header, size_t &pixelStart,
	std::string &error)
{
	// Clears whatever an earlier call left. After a failure the header may be partly filled.
	header = Header{};
	if (layout == Layout::GdiBitmap) return DecodeGdiBitmap(data, size, header, pixelStart, error);
	if (layout == Layout::Dib) return DecodeInformation(data, size, 0, header, pixelStart, error);
	if (size < 2) return Fail(error, "The BMP header is truncated");
	if (data[0] == 0 && data[1] == 0) return DecodeLegacy(data, size, header, pixelStart, error);
	if (data[0] != 'B' || data[1] != 'M') return Fail(error, "Invalid BMP file magic");
	if (size < 14) return Fail(error, "The BMP header is truncated");
	header.fileSize = U32(data + 2);
	// Must be set before DecodeInformation runs, which uses it to bound the palette.
	header.pixelOffset = U32(data + 10);
	if (!DecodeInformation(data, size, 14, header, pixelStart, error)) return false;
	if (header.pixelOffset != 0)
	{
		if (header.pixelOffset > size) return Fail(error, "Pixel data offset past the end of the data");
		// A given offset replaces the end of the palette as the start of the pixels, so a gap
		// between the two is allowed.
		pixelStart = header.pixelOffset;
	}
	return true;
}

size_t StoredLength(const Header &header, size_t pixelStart, size_t size)
{
	uint64_t length = size;
	if (header.fileSize != 0 && header.fileSize >= pixelStart) length = header.fileSize;
	else if (!IsRle(header.compression)) length = pixelStart + header.rowBytes * header.height;
	// Cut to size first, so the value fits size_t whatever the file header claims.
	return static_cast<size_t>(std::min<uint64_t>(length, size));
}

bool DecodePixels(const Header &header, const uint8_t *data, size_t size, Picture &picture, std::string &error)
{
	picture.header = header;
	picture.channels = header.bitsPerPixel <= 8 ? 1 : header.masks[3] ? 4 : 3;
	picture.sampleBytes = 1;
	for (uint32_t mask : header.masks)
	{
		// Counting the set bits gives the sample's width, as each mask is a single run. One mask
		// wider than 8 bits switches all channels to 16-bit samples.
		const int width = std::popcount(mask);
		if (width > 16) return Fail(error, "More that 16 bits per mask are not supported in BMP");
		if (width > 8) picture.sampleBytes = 2;
	}
	const Span span{data, size};
	const uint64_t pixelCount = static_cast<uint64_t>(header.width) * header.height;
	const bool rle = IsRle(header.compression);
	// The added 1 gives an empty stream a small allowance too: 100 bytes allow 101 * 4096 = 413696
	// pixels.
	if (rle && pixelCount > maxRlePixelsPerByte * (span.size + 1)) return Fail(error, "Image is too large for its data");
	// The last row's padding may be missing.
	const uint64_t lastRowBytes = (static_cast<uint64_t>(header.bitsPerPixel) * header.width + 7) / 8;
	// For 3 rows of 5 pixels at 24 bits this asks for 16 * 2 + 15 = 47 bytes, not 48. Testing
	// pixelCount first keeps height - 1 from wrapping when the height is 0.
	if (!rle && pixelCount && header.rowBytes * (header.height - 1) + lastRowBytes > span.size)
		return Fail(error, "Pixel data past the end of the data");
	// The zero fill is what pixels skipped by an RLE stream keep.
	picture.pixels.assign(static_cast<size_t>(pixelCount * picture.channels * picture.sampleBytes), 0);
	// An image without width or height is valid and gives an empty pixel vector.
	if (pixelCount == 0) return true;
	if (rle)
		RleDecoder(header, span, picture).Run();
	else
		DecodeRows(header, span, picture);
	return true;
}

bool Decode(const uint8_t *data, size_t size, Layout layout, Picture &picture, std::string &error)
{
	Header header;
	size_t pixelStart = 0;
	if (!DecodeHeader(data, size, layout, header, pixelStart, error)) return false;
	// DecodeHeader leaves pixelStart at size or below, so the remaining length cannot wrap.
	return DecodePixels(header, data + pixelStart, size - pixelStart, picture, error);
}

}
