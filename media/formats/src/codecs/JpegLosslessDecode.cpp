/*
 * Reads lossless Huffman-coded JPEG (frame type C3) into one 16-bit plane per component, and turns
 * the result into 8-bit pixel rows. LosslessDecoder walks the marker segments through a
 * SegmentReader, gathering tables, frame data and colour hints in any order in which they come
 * before a scan. For each scan it starts an EntropyReader at the current position, decodes
 * differences and adds them to predictions from samples already decoded, then moves the
 * SegmentReader to the marker that follows. Errors leave through Fail, inside RunCodec at the
 * public entry points. JpegLosslessGetRows8 needs an image from a full decode, since a header-only
 * one has no planes.
 */
#include "JpegLossless.h"

#include "CodecFailure.h"
#include "JpegLosslessCoding.h"

#include <string.h>

using namespace NMediaCodecs;

namespace
{

// Each table then has 1 << 9 = 512 lookup entries.
constexpr NUInt kLookAhead = 9;

// A Huffman table as defined by a DHT segment, ready for decoding: codes of
// up to kLookAhead bits by one lookup, longer ones by their length.
struct HuffmanDecoder
{
	// Stays false until a DHT segment fills the table; ReadScan refuses a table that is not
	// defined.
	bool defined = false;
	// Indexed by the next 9 bits. A length of 0 means that no code of up to 9 bits starts this
	// way, so the slow path must decide.
	NUInt8 lookLength[1u << kLookAhead] = {};
	NUInt8 lookValue[1u << kLookAhead] = {};
	// Largest code of each length, or -1 where the length has no codes, which no code can be
	// below.
	NInt32 maxCode[18] = {};
	// Added to a code of that length, gives its index in values.
	NInt32 valueOffset[17] = {};
	NUInt8 values[256] = {};
};

// Bounds-checked big-endian reading of the marker segments. It keeps a pointer to the caller's
// buffer, which must outlive it.
class SegmentReader
{
public:
	SegmentReader(const NByte *p, NSizeType size) : p_(p), size_(size) {}

	NSizeType Position() const { return position_; }
	// Does no check of its own. Callers pass the end of a segment that SegmentLength accepted or a
	// position from NextMarker, neither beyond size_; past it Remaining would wrap around.
	void Seek(NSizeType position) { position_ = position; }
	NSizeType Remaining() const { return size_ - position_; }
	const NByte *Data() const { return p_; }
	NSizeType Size() const { return size_; }

	NUInt Byte()
	{
		if (position_ >= size_) Fail(N_E_FILE_FORMAT, "Unexpected end of JPEG data");
		return p_[position_++];
	}
	NUInt Word()
	{
		// Read in a statement of its own, because the order in which the operands of | are
		// evaluated is not fixed.
		const NUInt high = Byte();
		return high << 8 | Byte();
	}
	// The next marker: fill bytes FF are skipped, anything else before a
	// marker is refused.
	NUInt Marker()
	{
		if (Byte() != 0xFF) Fail(N_E_FILE_FORMAT, "Marker expected");
		NUInt marker;
		while ((marker = Byte()) == 0xFF) {}
		return marker;
	}
	// A segment's length field; the segment must lie within the data.
	NSizeType SegmentLength()
	{
		const NUInt length = Word();
		// The field counts its own two bytes, so 16 means 14 bytes of content. Testing for less
		// than 2 first keeps the subtraction from wrapping.
		if (length < 2 || length - 2 > Remaining()) Fail(N_E_FILE_FORMAT, "Bad marker segment length");
		return length - 2;
	}

private:
	const NByte *p_;
	NSizeType size_;
	NSizeType position_ = 0;
};

struct FrameComponent
{
	NUInt id = 0;
	bool decoded = false;
};

// Entropy-coded data: stuffed bytes undone, stopping at any marker.  Bits
// past the data read as 0; consuming them is a failure.
class EntropyReader
{
public:
	EntropyReader(const NByte *p, NSizeType size, NSizeType position) : p_(p), size_(size), position_(position) {}

	NSizeType Position() const { return position_; }

	// Looks at the next 16 bits without using them up. Fill leaves 49 to 56 bits held, so the left
	// shift is 8 to 15; it pushes out bits already consumed, which still sit above the held ones.
	NUInt Peek16()
	{
		Fill();
		return static_cast<NUInt>((accumulator_ << (64 - count_)) >> 48) & 0xFFFF;
	}
	void Consume(NUInt bits)
	{
		// Only count_ - padding_ bits are real. With 56 held and 48 of them padding, 8 may be
		// consumed and a ninth fails. Peeking past the end is allowed, as a short last code needs
		// it.
		if (bits + padding_ > count_) Fail(N_E_FILE_FORMAT, "Entropy-coded data ends too early");
		count_ -= bits;
	}
	NUInt Read(NUInt bits)
	{
		// Nothing is filled or consumed for a zero-width read.
		if (bits == 0) return 0;
		const NUInt value = Peek16() >> (16 - bits);
		Consume(bits);
		return value;
	}

	// At the end of a restart interval: the rest of the byte is dropped and
	// the restart marker number expected must follow.
	void Restart(NUInt expected)
	{
		// Fill never passes a marker, so all bits held belong to the interval that ended. The
		// padding count must go too, or it would be held against the next interval's bits.
		count_ = 0;
		padding_ = 0;
		accumulator_ = 0;
		if (position_ + 1 >= size_ || p_[position_] != 0xFF) Fail(N_E_FILE_FORMAT, "Restart marker missing");
		NSizeType at = position_ + 1;
		while (at < size_ && p_[at] == 0xFF) at++;
		// Any number of FF fill bytes may stand before the marker code.
		if (at >= size_ || p_[at] != 0xD0 + expected) Fail(N_E_FILE_FORMAT, "Restart marker missing");
		position_ = at + 1;
	}

	// Where the next marker after the scan's data starts.
	NSizeType NextMarker() const
	{
		// Skips what the scan left unread, along with stuffed FF 00 pairs and restart markers. The
		// result points at the FF, as SegmentReader::Marker expects. Without a marker it ends near
		// the end of the data, where the next read fails.
		NSizeType at = position_;
		while (at + 1 < size_ && !(p_[at] == 0xFF && p_[at + 1] != 0x00 && (p_[at + 1] < 0xD0 || p_[at + 1] > 0xD7)))
			at++;
		return at;
	}

private:
	// Tops up to at least 49 bits, enough for any 16-bit peek. The loop adds a byte only at 48
	// bits or fewer, so the count stops at 56 and the 64-bit accumulator never overflows. At a
	// marker position_ stays put, so later calls go on padding with zeros.
	void Fill()
	{
		while (count_ <= 48)
		{
			NUInt b = 0;
			if (position_ < size_ && p_[position_] != 0xFF) b = p_[position_++];
			else if (position_ + 1 < size_ && p_[position_] == 0xFF && p_[position_ + 1] == 0x00)
			{
				b = 0xFF;
				position_ += 2;
			}
			else padding_ += 8; // a marker or the end: zeros from here
			accumulator_ = accumulator_ << 8 | b;
			count_ += 8;
		}
	}

	const NByte *p_;
	NSizeType size_;
	NSizeType position_;
	NUInt64 accumulator_ = 0;
	NUInt count_ = 0;   // bits held, the padding included
	NUInt padding_ = 0; // of them, zeros past the data
};

// Holds the state of one pass over one stream: Run is called once, and the tables and restart
// interval in force carry over from scan to scan.
class LosslessDecoder
{
public:
	LosslessDecoder(const NByte *p, NSizeType size, JpegLosslessImage &image) : in_(p, size), image_(image) {}

	// Handles segments until the end marker, or until the first scan when only the header is
	// wanted.
	void Run(bool headerOnly)
	{
		if (in_.Marker() != 0xD8) Fail(N_E_FILE_FORMAT, "Not a JPEG stream");
		for (;;)
		{
			const NUInt marker = in_.Marker();
			if (marker == 0xD9) break;
			if (marker == 0xDA)
			{
				// The scan header refers to component identifiers and a precision that only the
				// frame header gives.
				if (!haveFrame_) Fail(N_E_FILE_FORMAT, "Scan before the frame header");
				if (headerOnly) break;
				// ReadScan reads its own length field and leaves the reader at the next marker, so
				// the common segment handling below must not run.
				ReadScan();
				continue;
			}
			if (marker >= 0xD0 && marker <= 0xD7) continue; // stray restart marker
			if (marker == 0x01) continue;                   // TEM, no segment
			const NSizeType length = in_.SegmentLength();
			// Taken before the content is read. The Seek to it below skips segments of no interest
			// and whatever a handler left unread.
			const NSizeType end = in_.Position() + length;
			// Must come before the test for the other frame types, whose range includes C3.
			if (marker == 0xC3) ReadFrame(length);
			else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
				Fail(N_E_NOT_SUPPORTED, "Not a lossless JPEG stream");
			else if (marker == 0xC4) ReadHuffmanTables(end);
			else if (marker == 0xDD) ReadRestartInterval(length);
			else if (marker == 0xE0) ReadJfif(length);
			else if (marker == 0xEE) ReadAdobe(length);
			in_.Seek(end);
		}
		if (!haveFrame_) Fail(N_E_FILE_FORMAT, "No frame header");
		if (!headerOnly && !sawScan_) Fail(N_E_FILE_FORMAT, "No scan");
		// After a full decode this is just past the end marker; for a header-only one, just past
		// the marker code of the first scan.
		image_.consumed = in_.Position();
		// Done last, because the choice depends on the frame and on application segments that may
		// come before or after it.
		SetColourSpace();
	}

private:
	void ReadFrame(NSizeType length)
	{
		if (haveFrame_) Fail(N_E_FILE_FORMAT, "Second frame header");
		if (length < 6) Fail(N_E_FILE_FORMAT, "Bad frame header");
		image_.precision = static_cast<NInt32>(in_.Byte());
		image_.height = in_.Word();
		image_.width = in_.Word();
		image_.components = static_cast<NInt32>(in_.Byte());
		if (image_.precision < 2 || image_.precision > 16) Fail(N_E_FILE_FORMAT, "Bad sample precision");
		if (image_.height == 0) Fail(N_E_NOT_SUPPORTED, "Image height given by a DNL marker is not supported");
		if (image_.width == 0) Fail(N_E_FILE_FORMAT, "Bad image width");
		if (image_.components < 1 || image_.components > 4) Fail(N_E_NOT_SUPPORTED, "Bad component count");
		// Six fixed bytes and three for each component: 15 for three components.
		if (length != 6 + 3 * static_cast<NSizeType>(image_.components)) Fail(N_E_FILE_FORMAT, "Bad frame header");
		for (NInt32 i = 0; i < image_.components; i++)
		{
			components_[i].id = in_.Byte();
			// A single component's sampling factors change nothing.
			if (in_.Byte() != 0x11 && image_.components > 1)
				Fail(N_E_NOT_SUPPORTED, "Subsampled components are not supported");
			// The quantization table selector, which has no use in lossless coding.
			in_.Byte();
			// ReadScan finds components by identifier, so each must be unique.
			for (NInt32 j = 0; j < i; j++)
				if (components_[j].id == components_[i].id) Fail(N_E_FILE_FORMAT, "Duplicate component identifier");
		}
		haveFrame_ = true;
	}

	// One segment may hold several tables, one after another. Codes are assigned in the canonical
	// way: counting up within a length, then doubled for the next length.
	void ReadHuffmanTables(NSizeType end)
	{
		while (in_.Position() < end)
		{
			const NUInt tableByte = in_.Byte();
			const NUInt tableClass = tableByte >> 4, number = tableByte & 0x0F;
			if (tableClass > 1 || number > 3) Fail(N_E_FILE_FORMAT, "Bad Huffman table number");
			NUInt counts[17] = {};
			NUInt total = 0;
			for (NUInt l = 1; l <= 16; l++) total += counts[l] = in_.Byte();
			if (total > 256 || total > end - in_.Position()) Fail(N_E_FILE_FORMAT, "Bad Huffman table");
			HuffmanDecoder &table = tables_[tableClass][number];
			// A stream may redefine a table; entries of the old one must not survive in the
			// lookup.
			table = HuffmanDecoder();
			for (NUInt i = 0; i < total; i++) table.values[i] = static_cast<NUInt8>(in_.Byte());
			NInt32 code = 0;
			NUInt k = 0;
			for (NUInt l = 1; l <= 16; l++)
			{
				// Example: one 2-bit code and two 3-bit codes. The 2-bit code is 0; length 3 then
				// starts at code 2 with k = 1, so the offset is -1 and codes 2 and 3 map to
				// values[1] and values[2].
				table.valueOffset[l] = static_cast<NInt32>(k) - code;
				for (NUInt i = 0; i < counts[l]; i++, k++, code++)
				{
					// More codes than the length has room for. This also keeps the lookup index
					// below 512.
					if (code >= (1 << l)) Fail(N_E_FILE_FORMAT, "Bad Huffman table");
					if (l <= kLookAhead)
					{
						// A short code owns every 9-bit pattern that starts with it: the 3-bit
						// code 2 has shift 6 and fills entries 128 to 191.
						const NUInt shift = kLookAhead - l;
						for (NUInt j = 0; j < (1u << shift); j++)
						{
							table.lookLength[(code << shift) + j] = static_cast<NUInt8>(l);
							table.lookValue[(code << shift) + j] = table.values[k];
						}
					}
				}
				table.maxCode[l] = counts[l] ? code - 1 : -1;
				code <<= 1;
			}
			table.maxCode[17] = 0x7FFFFFFF;
			table.defined = true;
		}
	}

	// Applies to the scans that follow, as DecodeScan takes the value when it starts.
	void ReadRestartInterval(NSizeType length)
	{
		if (length != 2) Fail(N_E_FILE_FORMAT, "Bad restart interval segment");
		restartInterval_ = in_.Word();
	}

	void ReadJfif(NSizeType length)
	{
		const NByte *p = in_.Data() + in_.Position();
		// The comparison covers the terminating zero of the name. Other APP0 segments are ignored,
		// and the 14 bytes required cover all the fields read below.
		if (length < 14 || memcmp(p, "JFIF", 5) != 0) return;
		sawJfif_ = true;
		// Major and minor version in one number: 1.02 becomes 0x0102, the value SetColourSpace
		// tests for.
		jfifVersion_ = static_cast<NUInt>(p[5] << 8 | p[6]);
		image_.densityUnit = p[7];
		image_.xDensity = static_cast<NUInt16>(p[8] << 8 | p[9]);
		image_.yDensity = static_cast<NUInt16>(p[10] << 8 | p[11]);
	}

	void ReadAdobe(NSizeType length)
	{
		const NByte *p = in_.Data() + in_.Position();
		// The transform flag is the twelfth byte, hence the least length.
		if (length < 12 || memcmp(p, "Adobe", 5) != 0) return;
		sawAdobe_ = true;
		adobeTransform_ = p[11];
	}

	// The colour space a stream is taken to be in, by its markers and
	// component identifiers; three lossless components in JFIF 1.02 are RGB.
	void SetColourSpace()
	{
		switch (image_.components)
		{
		case 1: image_.colourSpace = JPEG_CS_GRAYSCALE; break;
		// The JFIF marker outranks the Adobe one, which outranks the identifiers. With neither
		// marker, only identifiers 1, 2, 3 give YCbCr.
		case 3:
			if (sawJfif_) image_.colourSpace = jfifVersion_ == 0x0102 ? JPEG_CS_RGB : JPEG_CS_YCBCR;
			else if (sawAdobe_) image_.colourSpace = adobeTransform_ == 0 ? JPEG_CS_RGB : JPEG_CS_YCBCR;
			else if (components_[0].id == 1 && components_[1].id == 2 && components_[2].id == 3)
				image_.colourSpace = JPEG_CS_YCBCR;
			else if (components_[0].id == 'R' && components_[1].id == 'G' && components_[2].id == 'B')
				image_.colourSpace = JPEG_CS_RGB;
			else image_.colourSpace = JPEG_CS_RGB;
			break;
		case 4: image_.colourSpace = sawAdobe_ && adobeTransform_ != 0 ? JPEG_CS_YCCK : JPEG_CS_CMYK; break;
		default: image_.colourSpace = JPEG_CS_UNKNOWN; break;
		}
	}

	// A component of the scan at hand. The table pointer refers into tables_, which does not
	// change while a scan is decoded.
	struct ScanComponent
	{
		NInt index;
		const HuffmanDecoder *table;
	};

	// Checks the scan header against the frame and the tables, makes room for the planes and
	// decodes. A stream may have one scan for all components or several scans.
	void ReadScan()
	{
		const NSizeType length = in_.SegmentLength();
		const NUInt count = in_.Byte();
		if (count < 1 || count > static_cast<NUInt>(image_.components) || length != 4 + 2 * static_cast<NSizeType>(count))
			Fail(N_E_FILE_FORMAT, "Bad scan header");
		ScanComponent scan[4];
		for (NUInt i = 0; i < count; i++)
		{
			const NUInt id = in_.Byte();
			const NUInt selectors = in_.Byte();
			NInt index = -1;
			for (NInt32 c = 0; c < image_.components; c++)
				if (components_[c].id == id) index = c;
			if (index < 0) Fail(N_E_FILE_FORMAT, "Scan names an unknown component");
			for (NUInt j = 0; j < i; j++)
				if (scan[j].index == index) Fail(N_E_FILE_FORMAT, "Bad scan header");
			const NUInt number = selectors >> 4;
			if (number > 3) Fail(N_E_FILE_FORMAT, "Bad Huffman table number");
			// A class-1 table stands in for a missing class-0 table.
			const HuffmanDecoder *table = tables_[0][number].defined ? &tables_[0][number] : &tables_[1][number];
			if (!table->defined) Fail(N_E_FILE_FORMAT, "Huffman table not defined");
			scan[i] = {index, table};
		}
		const NInt predictor = static_cast<NInt>(in_.Byte());
		in_.Byte(); // Se
		const NInt pointTransform = static_cast<NInt>(in_.Byte() & 0x0F);
		if (predictor < 1 || predictor > 7) Fail(N_E_FILE_FORMAT, "Bad predictor");
		// At least one bit must remain, or the shift for the initial prediction in DecodeScan
		// would be negative.
		if (pointTransform >= image_.precision) Fail(N_E_FILE_FORMAT, "Bad point transform");

		// Every sample takes at least one bit: a frame larger than eight times
		// the data left cannot be there.
		const NUInt64 samples = static_cast<NUInt64>(image_.width) * image_.height;
		// Refused before any plane is allocated. A 1000 x 1000 frame, for example, needs at least
		// 125000 bytes.
		if (samples > static_cast<NUInt64>(in_.Size() - in_.Position()) * 8)
			Fail(N_E_FILE_FORMAT, "Entropy-coded data ends too early");
		for (NUInt i = 0; i < count; i++)
		{
			std::vector<NUInt16> &plane = image_.planes[scan[i].index];
			// Samples of components that no scan names stay empty, which JpegLosslessGetRows8
			// reports.
			if (plane.empty()) plane.assign(static_cast<NSizeType>(samples), 0);
		}
		DecodeScan(scan, count, predictor, pointTransform);
		sawScan_ = true;
	}

	// Decodes one Huffman code, giving the number of extra bits that follow it.
	NUInt DecodeCategory(EntropyReader &bits, const HuffmanDecoder &table)
	{
		const NUInt peek = bits.Peek16();
		const NUInt look = peek >> (16 - kLookAhead);
		NUInt value;
		if (table.lookLength[look] != 0)
		{
			bits.Consume(table.lookLength[look]);
			value = table.lookValue[look];
		}
		else
		{
			// The lookup ruled out codes of up to 9 bits, so the search starts at 10. The first
			// length whose largest code is not below the bits peeked is the right one.
			NUInt l = kLookAhead + 1;
			while (l <= 16 && static_cast<NInt32>(peek >> (16 - l)) > table.maxCode[l]) l++;
			if (l > 16) Fail(N_E_FILE_FORMAT, "Bad Huffman code");
			value = table.values[table.valueOffset[l] + static_cast<NInt32>(peek >> (16 - l))];
			bits.Consume(l);
		}
		if (value > 16) Fail(N_E_FILE_FORMAT, "Bad difference category");
		return value;
	}

	// A category of n is followed by n bits; a value whose top bit is 0 stands for a negative
	// difference. In category 3 the bits 010 are 2, less than 4, so the result is 2 - 8 + 1 = -5,
	// while 101 gives 5.
	NInt DecodeDifference(EntropyReader &bits, const HuffmanDecoder &table)
	{
		const NUInt category = DecodeCategory(bits, table);
		if (category == 0) return 0;
		// This category has no extra bits. Modulo 65536 its sign makes no difference.
		if (category == 16) return 32768;
		const NInt value = static_cast<NInt>(bits.Read(category));
		return value < (1 << (category - 1)) ? value - (1 << category) + 1 : value;
	}

	// Decodes in raster order, one sample of each scan component per pixel. Predictions use
	// samples with the point transform still off, so the shift back waits until the whole scan is
	// done.
	void DecodeScan(const ScanComponent *scan, NUInt count, NInt predictor, NInt pointTransform)
	{
		EntropyReader bits(in_.Data(), in_.Size(), in_.Position());
		const NUInt32 width = image_.width, height = image_.height;
		// The middle of the sample range: 128 for 8 bits, or 32 with a point transform of 2.
		const NInt initial = 1 << (image_.precision - pointTransform - 1);
		const NUInt mask = (1u << (image_.precision - pointTransform)) - 1;
		JpegPredictionWalk walk(restartInterval_);
		NUInt restarts = 0;
		NSizeType index = 0;
		for (NUInt32 y = 0; y < height; y++)
			for (NUInt32 x = 0; x < width; x++, index++)
			{
				bool startsInterval;
				const JpegPredictionWalk::Kind kind = walk.Next(x, y, startsInterval);
				// Must precede the first sample of the interval, since it drops the old interval's
				// leftover bits. Marker numbers run from 0 to 7 and start again.
				if (startsInterval) bits.Restart(restarts++ % 8);
				for (NUInt i = 0; i < count; i++)
				{
					NUInt16 *plane = image_.planes[scan[i].index].data();
					NInt prediction;
					switch (kind)
					{
					case JpegPredictionWalk::Initial: prediction = initial; break;
					case JpegPredictionWalk::Left: prediction = plane[index - 1]; break;
					case JpegPredictionWalk::Up: prediction = plane[index - width]; break;
					default:
						prediction = JpegPredict(predictor, plane[index - 1], plane[index - width], plane[index - width - 1]);
						break;
					}
					// The sum wraps around within the coded precision: with 8 bits, 250 + 10 gives
					// 4.
					plane[index] = static_cast<NUInt16>((prediction + DecodeDifference(bits, *scan[i].table)) & mask);
				}
			}
		// The samples were coded with the point transform taken off.
		if (pointTransform != 0)
			for (NUInt i = 0; i < count; i++)
				for (NUInt16 &sample : image_.planes[scan[i].index]) sample = static_cast<NUInt16>(sample << pointTransform);
		in_.Seek(bits.NextMarker());
	}

	SegmentReader in_;
	JpegLosslessImage &image_;
	FrameComponent components_[4];
	// Indexed by table class, then table number.
	HuffmanDecoder tables_[2][4];
	NUInt restartInterval_ = 0;
	bool haveFrame_ = false;
	bool sawScan_ = false;
	bool sawJfif_ = false;
	bool sawAdobe_ = false;
	NUInt jfifVersion_ = 0;
	NUInt adobeTransform_ = 0;
};

}

// Finds the type of the first frame header without decoding anything, so that a caller can choose
// a decoder. Reaching a scan or the end marker first is a failure, and *pMarker is then left
// untouched.
NResult JpegFindFrameMarker(const NByte *pData, NSizeType size, NUInt8 *pMarker) noexcept
{
	if (!pData && size != 0) return NSetErrorArgNull("pData");
	if (!pMarker) return NSetErrorArgNull("pMarker");
	return RunCodec([&] {
		SegmentReader in(pData, size);
		if (in.Marker() != 0xD8) Fail(N_E_FILE_FORMAT, "Not a JPEG stream");
		for (;;)
		{
			const NUInt marker = in.Marker();
			if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
			{
				*pMarker = static_cast<NUInt8>(marker);
				return N_OK;
			}
			if (marker == 0xDA || marker == 0xD9) Fail(N_E_FILE_FORMAT, "No frame header");
			if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
			const NSizeType length = in.SegmentLength();
			in.Seek(in.Position() + length);
		}
	});
}

NResult JpegLosslessDecode(const NByte *pData, NSizeType size, bool headerOnly, JpegLosslessImage &image) noexcept
{
	if (!pData && size != 0) return NSetErrorArgNull("pData");
	// Clears whatever the caller's image held, since the decoder fills a plane in place if it is
	// not empty.
	image = JpegLosslessImage();
	const NResult result = RunCodec([&] {
		LosslessDecoder(pData, size, image).Run(headerOnly);
		return N_OK;
	});
	// A failed decode leaves an empty image, not half-decoded planes.
	if (N_FAILED(result)) image = JpegLosslessImage();
	return result;
}

namespace
{

NInt Clamp255(NInt value)
{
	return value < 0 ? 0 : value > 255 ? 255 : value;
}

// YCbCr to RGB as JFIF defines it, in 16-bit fixed point rounded to nearest.
void YCbCrToRgb(NInt y, NInt cb, NInt cr, NByte *rgb)
{
	constexpr NInt kHalf = 1 << 15;
	cb -= 128;
	cr -= 128;
	// The factors are scaled by 65536: 91881 is 1.402. With cr at 255 the offset is 127 and adds
	// 178 to y, so y = 100 gives 278, clamped to 255.
	rgb[0] = static_cast<NByte>(Clamp255(y + ((91881 * cr + kHalf) >> 16)));
	rgb[1] = static_cast<NByte>(Clamp255(y + ((-22554 * cb - 46802 * cr + kHalf) >> 16)));
	rgb[2] = static_cast<NByte>(Clamp255(y + ((116130 * cb + kHalf) >> 16)));
}

}

// Writes interleaved 8-bit samples, image.components bytes a pixel. JPEG_CS_UNKNOWN asks for the
// components as they are; otherwise only grey to grey and RGB or YCbCr to RGB are possible.
NResult JpegLosslessGetRows8(const JpegLosslessImage &image, NInt32 colourSpace, NByte *pDst, NSizeType stride) noexcept
{
	if (!pDst) return NSetErrorArgNull("pDst");
	const NInt32 components = image.components;
	const bool grey = colourSpace == JPEG_CS_GRAYSCALE && image.colourSpace == JPEG_CS_GRAYSCALE;
	const bool rgb = colourSpace == JPEG_CS_RGB && (image.colourSpace == JPEG_CS_RGB || image.colourSpace == JPEG_CS_YCBCR);
	if (!grey && !rgb && colourSpace != JPEG_CS_UNKNOWN) return NSetError(N_E_NOT_SUPPORTED);
	for (NInt32 c = 0; c < components; c++)
		if (image.planes[c].size() != static_cast<NSizeType>(image.width) * image.height)
			return NSetError(N_E_FILE_FORMAT, "Component without image data");
	// Keeps the top 8 bits of deeper samples: 12-bit 4095 becomes 255. Samples of less than 8 bits
	// keep their values and are not scaled up.
	const NInt shift = image.precision > 8 ? image.precision - 8 : 0;
	const bool convert = rgb && image.colourSpace == JPEG_CS_YCBCR;
	NSizeType index = 0;
	for (NUInt32 y = 0; y < image.height; y++)
	{
		NByte *row = pDst + y * stride;
		for (NUInt32 x = 0; x < image.width; x++, index++)
		{
			NByte *pixel = row + static_cast<NSizeType>(x) * components;
			for (NInt32 c = 0; c < components; c++) pixel[c] = static_cast<NByte>(image.planes[c][index] >> shift);
			// Source and destination are the same pixel; this works because the three inputs are
			// passed by value.
			if (convert) YCbCrToRgb(pixel[0], pixel[1], pixel[2], pixel);
		}
	}
	return N_OK;
}
