// The JP2 box layer in both directions, the resolution encoding and the
// JPEG 2000 info's mapping between JP2 headers and pixel formats.

#include "Jpeg2KTestSupport.h"

#include "jpeg2000/Jp2Header.h"
#include "jpeg2000/Jpeg2KInfo.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NImageFormats.h>
#include <NMemoryStream.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Jpeg2KBoxesCases
{

using namespace Jp2Test;

namespace
{

// A box reader over a copy of bytes.
class Reader
{
public:
	// Copies the bytes first, so a temporary may be passed in. Failures are only recorded with
	// EXPECT because the ASSERT macros return from the function and cannot be used in a
	// constructor.
	explicit Reader(const Bytes &bytes) : bytes_(bytes)
	{
		EXPECT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(bytes_.data(), static_cast<NUInt32>(bytes_.size()), stream_.out()),
			N_OK);
		EXPECT_EQ(NBinaryReaderCreate(stream_.get(), NFalse, nboBigEndian, &boxes.hReader), N_OK);
		EXPECT_EQ(Jp2::InitBoxStack(boxes.stack), N_OK);
	}
	// The binary reader goes first, while the stream under it still exists; the stream member is
	// released after this body has run.
	~Reader()
	{
		NObjectFree(boxes.hReader);
		Jp2::DisposeBoxStack(boxes.stack);
	}
	Jp2::BoxReader boxes{};

private:
	// Declared before the stream so that it is destroyed after it: the stream was created over
	// this buffer.
	Bytes bytes_;
	KitTest::OwnedHandle stream_;
};

class Writer
{
public:
	Writer()
	{
		EXPECT_EQ(NMemoryStreamCreate(stream_.out()), N_OK);
		EXPECT_EQ(NBinaryWriterCreate(stream_.get(), NFalse, nboBigEndian, &boxes.hWriter), N_OK);
		EXPECT_EQ(Jp2::InitBoxStack(boxes.stack), N_OK);
	}
	// Same order as in Reader: the binary writer is freed before the stream member it writes to.
	~Writer()
	{
		NObjectFree(boxes.hWriter);
		Jp2::DisposeBoxStack(boxes.stack);
	}
	// Copies everything written so far out of the stream, so the result stays valid when the
	// writer is gone.
	Bytes Written()
	{
		NLong length = 0;
		NStreamGetLength(stream_.get(), &length);
		void *p = nullptr;
		NMemoryStreamGetBuffer(stream_.get(), &p);
		return Bytes(static_cast<NByte *>(p), static_cast<NByte *>(p) + length);
	}
	Jp2::BoxWriter boxes{};

private:
	KitTest::OwnedHandle stream_;
};

TEST(Jp2BoxWriter, NestsBoxesAndAccountsEveryByte)
{
	Writer w;
	// The content length is declared up front and must include the nested header: 8 bytes of inner
	// header plus 7 of inner content.
	ASSERT_EQ(Jp2::BeginBox(w.boxes, Jp2::BoxType("outr"), 8 + 7), N_OK);
	ASSERT_EQ(Jp2::BeginBox(w.boxes, Jp2::BoxType("innr"), 7), N_OK);
	ASSERT_EQ(Jp2::WriteU8(w.boxes, 0xAB), N_OK);
	// In two's complement -2 is the byte 0xFE expected below.
	ASSERT_EQ(Jp2::WriteS8(w.boxes, -2), N_OK);
	ASSERT_EQ(Jp2::WriteU16(w.boxes, 0x1234), N_OK);
	// Past the inner box: refused before anything is written.
	EXPECT_EQ(Jp2::WriteU32(w.boxes, 1), N_E_ARGUMENT);
	const NByte rest[3] = {1, 2, 3};
	// Four bytes are asked for with three left in the box, and the array has only three. The
	// refusal has to come before the data is touched.
	EXPECT_EQ(Jp2::WriteBytes(w.boxes, rest, 4), N_E_FAILED);
	ASSERT_EQ(Jp2::WriteBytes(w.boxes, rest, 3), N_OK);
	ASSERT_EQ(Jp2::EndBox(w.boxes), N_OK);
	ASSERT_EQ(Jp2::EndBox(w.boxes), N_OK);
	EXPECT_EQ(w.Written(), Concat({Box("outr", Box("innr", {0xAB, 0xFE, 0x12, 0x34, 1, 2, 3}))}));
}

TEST(Jp2BoxWriter, RefusesBoxesThatDoNotFit)
{
	Writer w;
	// With its 8-byte header the box would be 2^32 bytes long, one more than a 32-bit length can
	// hold.
	EXPECT_EQ(Jp2::BeginBox(w.boxes, Jp2::BoxType("huge"), 0xFFFFFFF8u), N_E_OVERFLOW);
	ASSERT_EQ(Jp2::BeginBox(w.boxes, Jp2::BoxType("outr"), 10), N_OK);
	// 3 + 8 = 11 bytes do not fit in the outer 10, whereas 2 + 8 below fills it exactly. A refused
	// box must not stay on the stack, or the EndBox calls below would no longer match.
	EXPECT_EQ(Jp2::BeginBox(w.boxes, Jp2::BoxType("innr"), 3), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "JP2 box length is greater than outter box content length", nullptr);
	ASSERT_EQ(Jp2::BeginBox(w.boxes, Jp2::BoxType("innr"), 2), N_OK);
	// The two declared bytes were never written, so closing fails, yet the box is still taken off
	// the stack. The next EndBox closes the outer box without error, because that one was charged
	// with the inner box's declared length. The third finds nothing open.
	EXPECT_EQ(Jp2::EndBox(w.boxes), N_E_FAILED);
	EXPECT_LAST_ERROR(N_E_FAILED, "JP2 box of unexpected size", nullptr);
	EXPECT_EQ(Jp2::EndBox(w.boxes), N_OK);
	EXPECT_EQ(Jp2::EndBox(w.boxes), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "NDeque is empty", nullptr);
}

TEST(Jp2BoxReader, ReadsNestedExtendedAndOpenEndedBoxes)
{
	// An extended-length box holding one plain box, then an open-ended box
	// that runs to the end of the stream.
	Bytes extended = {0, 0, 0, 1, 'x', 'l', 'b', 'x', 0, 0, 0, 0, 0, 0, 0, 16 + 10};
	const Bytes inner = Box("innr", {0xCA, 0xFE});
	// A length of 1 means that a 64-bit length follows the type. It counts the 16 header bytes
	// too, so 16 + 10 leaves exactly the 10 bytes of this inner box.
	extended.insert(extended.end(), inner.begin(), inner.end());
	// A length of 0 means that the box runs to the end of the stream, which leaves the three bytes
	// 9, 8, 7 as its content.
	const Bytes file = Concat({extended, {0, 0, 0, 0, 'o', 'p', 'e', 'n', 9, 8, 7}});
	Reader r(file);
	NUInt32 type = 0, remaining = 0;
	ASSERT_EQ(Jp2::BeginBox(r.boxes, &type), N_OK);
	EXPECT_EQ(type, Jp2::BoxType("xlbx"));
	ASSERT_EQ(Jp2::RemainingContent(r.boxes, &remaining), N_OK);
	EXPECT_EQ(remaining, 10u);
	ASSERT_EQ(Jp2::BeginBox(r.boxes, &type), N_OK);
	NUInt16 value = 0;
	ASSERT_EQ(Jp2::ReadU16(r.boxes, &value), N_OK);
	EXPECT_EQ(value, 0xCAFE);
	// The stream has more bytes here, but the inner box is used up: reads are bounded by the
	// innermost open box.
	EXPECT_EQ(Jp2::ReadU16(r.boxes, &value), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "Unexpected end of JP2 box", nullptr);
	ASSERT_EQ(Jp2::EndBox(r.boxes), N_OK);
	ASSERT_EQ(Jp2::EndBox(r.boxes), N_OK);
	ASSERT_EQ(Jp2::BeginBox(r.boxes, &type), N_OK);
	EXPECT_EQ(type, Jp2::BoxType("open"));
	ASSERT_EQ(Jp2::RemainingContent(r.boxes, &remaining), N_OK);
	EXPECT_EQ(remaining, 3u);
	// Closing with three bytes unread is an error, but it still removes the box, so the query
	// after it finds nothing open.
	EXPECT_EQ(Jp2::EndBox(r.boxes), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "JP2 box contains more content than expected", nullptr);
	EXPECT_EQ(Jp2::RemainingContent(r.boxes, &remaining), N_E_INVALID_OPERATION);
}

TEST(Jp2BoxReader, RefusesMalformedLengths)
{
	struct Case
	{
		const char *name;
		Bytes bytes;
		NResult code;
		const char *message;
	};
	// A plain header takes 8 bytes and an extended one 16, so lengths 7 and 15 are just too small.
	// Of the nested cases, the first declares 10 bytes where the outer box holds 9, and the second
	// has 4 bytes left where a header needs 8.
	const Case cases[] = {
		{"below its header", {0, 0, 0, 7, 'b', 'a', 'd', ' '}, N_E_FILE_FORMAT, "JP2 box length is less than its header"},
		{"extended below its header", {0, 0, 0, 1, 'b', 'a', 'd', ' ', 0, 0, 0, 0, 0, 0, 0, 15}, N_E_FILE_FORMAT,
			"JP2 box length is less than its header"},
		{"above 32 bits", {0, 0, 0, 1, 'b', 'i', 'g', ' ', 0, 0, 0, 1, 0, 0, 0, 0}, N_E_NOT_SUPPORTED,
			"Cannot handle JP2 box sizes higher than 2^32"},
		{"longer than its outer box", Box("outr", {0, 0, 0, 10, 'i', 'n', 'n', 'r', 0}), N_E_FILE_FORMAT,
			"JP2 box length is greater than outter box content length"},
		{"header past its outer box", Box("outr", {0, 0, 0, 8}), N_E_FILE_FORMAT, "Unexpected end of JP2 box"},
	};
	for (const Case &c : cases)
	{
		Reader r(c.bytes);
		NUInt32 type = 0;
		NResult result = Jp2::BeginBox(r.boxes, &type);
		// For the nested cases the outer box opens without error, and the inner one gives the
		// result under test. The other cases fail at the first call and must not be tried again.
		if (result >= 0 && type == Jp2::BoxType("outr")) result = Jp2::BeginBox(r.boxes, &type);
		EXPECT_EQ(result, c.code) << c.name;
		EXPECT_LAST_ERROR(c.code, c.message, nullptr) << c.name;
	}
}

TEST(Jp2BoxReader, SkipsOverABoxAndItsContent)
{
	Reader r(Concat({Box("skip", {1, 2, 3, 4, 5}), Box("next", {42})}));
	NUInt32 type = 0;
	ASSERT_EQ(Jp2::BeginBox(r.boxes, &type), N_OK);
	// Moves past all five content bytes unread, so the next BeginBox starts at the following
	// header.
	ASSERT_EQ(Jp2::SkipBox(r.boxes), N_OK);
	ASSERT_EQ(Jp2::BeginBox(r.boxes, &type), N_OK);
	EXPECT_EQ(type, Jp2::BoxType("next"));
	NByte value = 0;
	ASSERT_EQ(Jp2::ReadU8(r.boxes, &value), N_OK);
	EXPECT_EQ(value, 42);
	// Skipping also works when the content has been read to its end; it then just closes the box.
	EXPECT_EQ(Jp2::SkipBox(r.boxes), N_OK);
	EXPECT_EQ(Jp2::SkipBox(r.boxes), N_E_INVALID_OPERATION);
}

TEST(Jp2Resolution, EncodesDotsPerInchAsSixteenBitFractions)
{
	// 500 dots per inch are 500 / 0.0254 = 19685.039 dots per metre, stored as 0.19685039 times
	// 10^5. The fraction has to fit two 16-bit numbers, hence the small tolerance.
	const Jp2::Resolution r = Jp2::EncodeResolution(500);
	EXPECT_EQ(r.exponent, 5);
	EXPECT_NEAR(static_cast<double>(r.numerator) / r.denominator, 0.19685039, 1e-7);
	EXPECT_LT(r.numerator, 65535);
	EXPECT_LT(r.denominator, 65535);
	// The tolerance grows with the value, as the rounding error of the fraction does: 0.00072 at
	// 72 dpi and 0.0254 at 2540.
	for (NFloat dpi : {72.0f, 96.0f, 300.0f, 500.0f, 1000.0f, 2540.0f, 0.5f})
		EXPECT_NEAR(Jp2::DecodeResolution(Jp2::EncodeResolution(dpi)), dpi, dpi * 1e-5) << dpi;
	EXPECT_EQ(Jp2::DecodeResolution({1, 0, 3}), 0.0f);
}

// Returns void because ASSERT needs that. A failed ASSERT leaves only this function, so the caller
// goes on with an empty handle.
void NewInfo(KitTest::OwnedHandle &info)
{
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageFormatGetJpeg2K(&hFormat), N_OK);
	ASSERT_EQ(NImageFormatCreateInfo(hFormat, info.out()), N_OK);
}

TEST(Jpeg2KInfo, StartsWithTheDefaultOptions)
{
	KitTest::OwnedHandle info;
	NewInfo(info);
	// Starts at a value the getter must overwrite, so that the 0 expected below cannot be a
	// leftover.
	NInt profile = -1;
	NFloat ratio = 0;
	ASSERT_EQ(Jpeg2KInfoGetProfile(info.get(), &profile), N_OK);
	ASSERT_EQ(Jpeg2KInfoGetRatio(info.get(), &ratio), N_OK);
	EXPECT_EQ(profile, 0);
	EXPECT_EQ(ratio, 10.0f);
	EXPECT_EQ(Jpeg2KInfoOf(info.get()).compressionType, 7);

	ASSERT_EQ(Jpeg2KInfoSetProfile(info.get(), 1000), N_OK);
	ASSERT_EQ(Jpeg2KInfoSetRatio(info.get(), 20.0f), N_OK);
	Jpeg2KInfoGetProfile(info.get(), &profile);
	Jpeg2KInfoGetRatio(info.get(), &ratio);
	// Setting 1000 succeeds, yet the profile reads back as 0; 1500 is refused as no value of the
	// enum.
	EXPECT_EQ(profile, 0);
	EXPECT_EQ(ratio, 20.0f);
	EXPECT_EQ(Jpeg2KInfoSetProfile(info.get(), 1500), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
	EXPECT_EQ(Jpeg2KInfoGetProfile(info.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	EXPECT_EQ(Jpeg2KInfoGetProfile(nullptr, &profile), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hInfo is NULL", "hInfo");
}

TEST(Jpeg2KInfo, DescribesPixelFormatsAsJp2Headers)
{
	KitTest::OwnedHandle info;
	NewInfo(info);
	ASSERT_EQ(Jpeg2KInfoSetFromPixelFormat(info.get(), npfRgb), N_OK);
	// A reference to the live instance, so each later SetFromPixelFormat call shows through it.
	const Jpeg2KInfoInstance &i = Jpeg2KInfoOf(info.get());
	EXPECT_EQ(i.brand, Jp2::jp2Brand);
	EXPECT_EQ(i.componentCount, 3);
	// Depths are stored less one, so 7 means 8 bits.
	EXPECT_EQ(i.bitsPerComponent, 7);
	EXPECT_EQ(i.colourMethod, 1);
	// In JP2, method 1 selects an enumerated colour space, and 16 is sRGB.
	EXPECT_EQ(i.enumeratedColourspace, 16u);
	EXPECT_EQ(i.channelDefinitionCount, 0);

	ASSERT_EQ(Jpeg2KInfoSetFromPixelFormat(info.get(), npfRgbA), N_OK);
	ASSERT_EQ(i.channelDefinitionCount, 6);
	// Channel, type and association of each entry. Channels 0 to 2 are colours (type 0) tied to
	// colours 1 to 3. The alpha channel 3 (type 1) gets one entry for each colour instead of a
	// single one for the whole image.
	const NUInt32 expected[6][3] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 1}, {3, 1, 2}, {3, 1, 3}};
	for (int k = 0; k < 6; k++)
	{
		EXPECT_EQ(i.arChannelDefinitions[k].channel, expected[k][0]) << k;
		EXPECT_EQ(static_cast<NUInt32>(i.arChannelDefinitions[k].type), expected[k][1]) << k;
		EXPECT_EQ(i.arChannelDefinitions[k].association, expected[k][2]) << k;
	}

	ASSERT_EQ(Jpeg2KInfoSetFromPixelFormat(info.get(), npfRgbIndexed8), N_OK);
	// The count must drop from the previous format's: an indexed image stores one component, and
	// the three colours come from palette columns.
	EXPECT_EQ(i.componentCount, 1);
	ASSERT_EQ(i.componentMappingCount, 3);
	ASSERT_EQ(i.paletteColumnCount, 3);
	for (int k = 0; k < 3; k++)
	{
		// Type 1 sends the component through the palette, and entry k picks column k.
		EXPECT_EQ(i.arComponentMapping[k].mappingType, 1);
		EXPECT_EQ(i.arComponentMapping[k].paletteColumn, k);
		EXPECT_EQ(i.arPaletteColumnBits[k], 7);
	}
	EXPECT_EQ(Jpeg2KInfoSetFromPixelFormat(info.get(), 0x00001000 | 0x300000), N_E_NOT_SUPPORTED);
}

// A header as the reader would leave it.
struct Header
{
	NUInt32 colourSpace = 0;
	// One byte per component: the depth less one, with the top bit set for signed samples. So 7 is
	// 8-bit unsigned and 0x87 is 8-bit signed.
	std::vector<NByte> componentBits{};
	std::vector<NByte> paletteBits{}; // one column each
	// Component, mapping type and palette column.
	std::vector<std::array<NUInt32, 3>> mapping{};
	// Channel, type and association.
	std::vector<std::array<NUInt32, 3>> definitions{};
	NInt profile = 0;
};

// Copies a test header into the info as if it had been read from a file. Each Jpeg2KInfoSet call
// must come before the copy after it, since it sets up the array for that many entries. Empty
// lists pass a count of 0 and copy nothing.
void Fill(HNImageInfo hInfo, const Header &h)
{
	Jpeg2KInfoInstance &i = Jpeg2KInfoOf(hInfo);
	i.enumeratedColourspace = h.colourSpace;
	i.componentCount = static_cast<NUInt16>(h.componentBits.size());
	// In JP2, 255 says that the depths are given per component, which is why the component bits
	// are filled in next.
	i.bitsPerComponent = 255;
	ASSERT_EQ(Jpeg2KInfoSetComponentBits(i, i.componentCount), N_OK);
	std::copy(h.componentBits.begin(), h.componentBits.end(), i.arComponentBits);
	ASSERT_EQ(Jpeg2KInfoSetPalette(i, 4, static_cast<NUInt8>(h.paletteBits.size())), N_OK);
	std::copy(h.paletteBits.begin(), h.paletteBits.end(), i.arPaletteColumnBits);
	ASSERT_EQ(Jpeg2KInfoSetComponentMapping(i, static_cast<NInt32>(h.mapping.size())), N_OK);
	for (size_t k = 0; k < h.mapping.size(); k++)
		i.arComponentMapping[k] = {static_cast<NUInt16>(h.mapping[k][0]), static_cast<NInt32>(h.mapping[k][1]),
			static_cast<NUInt8>(h.mapping[k][2])};
	ASSERT_EQ(Jpeg2KInfoSetChannelDefinitions(i, static_cast<NInt32>(h.definitions.size())), N_OK);
	for (size_t k = 0; k < h.definitions.size(); k++)
		i.arChannelDefinitions[k] = {static_cast<NUInt16>(h.definitions[k][0]),
			static_cast<NInt32>(h.definitions[k][1]), static_cast<NUInt16>(h.definitions[k][2])};
	i.profile = h.profile;
}

TEST(Jpeg2KInfo, MapsHeadersToPixelFormats)
{
	struct Case
	{
		const char *name;
		Header header;
		NPixelType pixelType;
		NUInt32 extra, channels, bits, bitsPerIndex, channelFormat;
		bool separated;
		NInt paletteComponent;
	};
	// Depths are widened to a whole sample size: 12 bits become 16. An 8-bit signed and an 8-bit
	// unsigned component together span -128 to 255, which needs 9 bits, so they become 16-bit
	// signed. A palette normally gives an indexed format, but under profile 2000 it gives three
	// separate 8-bit channels and no palette component. Under profile 1000, three sRGB components
	// give a single grey channel.
	const Case cases[] = {
		{"grey 8", {17, {7}}, nptGrayscale, necNone, 1, 8, 0, ncfUnsigned, false, -1},
		{"grey and alpha", {17, {7, 7}}, nptGrayscale, necAlpha, 2, 8, 0, ncfUnsigned, true, -1},
		{"sRGB 12-bit", {16, {11, 11, 11}}, nptRgb, necNone, 3, 16, 0, ncfUnsigned, true, -1},
		{"signed and unsigned", {16, {0x87, 7, 7}}, nptRgb, necNone, 3, 16, 0, ncfSigned, true, -1},
		{"palette", {16, {7}, {7, 7, 7}, {{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}}, nptRgb, necNone, 3, 8, 8, ncfUnsigned,
			false, 0},
		{"palette, profile 2000", {16, {7}, {7, 7, 7}, {{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}, {}, 2000}, nptRgb, necNone, 3,
			8, 0, ncfUnsigned, true, -1},
		{"profile 1000", {16, {7, 7, 7}, {}, {}, {}, 1000}, nptGrayscale, necNone, 1, 8, 0, ncfUnsigned, false, -1},
		{"premultiplied opacity of the whole image", {16, {7, 7, 7, 7}, {}, {},
			{{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 2, 0}}}, nptRgb, necPremultipliedAlpha, 4, 8, 0, ncfUnsigned, true, -1},
	};
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle info;
		NewInfo(info);
		Fill(info.get(), c.header);
		NPixelFormat pixelFormat = 0;
		Jpeg2K::ChannelMap map;
		// Neither -1 nor a component used here, so the call must write the result itself.
		NInt paletteComponent = 7;
		ASSERT_EQ(Jpeg2KInfoGetPixelFormat(info.get(), 0, &pixelFormat, &map, &paletteComponent), N_OK) << c.name;
		EXPECT_EQ(NPixelFormatGetPixelType(pixelFormat), c.pixelType) << c.name;
		EXPECT_EQ(NSampleFormatGetExtraChannel(pixelFormat), c.extra) << c.name;
		EXPECT_EQ(NSampleFormatGetChannelCount(pixelFormat), c.channels) << c.name;
		EXPECT_EQ(NSampleFormatGetBitsPerChannel(pixelFormat), c.bits) << c.name;
		EXPECT_EQ(NSampleFormatGetBitsPerIndex(pixelFormat), c.bitsPerIndex) << c.name;
		EXPECT_EQ(NSampleFormatGetChannelFormat(pixelFormat), c.channelFormat) << c.name;
		EXPECT_EQ(NSampleFormatIsSeparated(pixelFormat) != 0, c.separated) << c.name;
		EXPECT_EQ(paletteComponent, c.paletteComponent) << c.name;
	}
}

TEST(Jpeg2KInfo, RefusesOpacityItCannotRepresent)
{
	struct Case
	{
		const char *name;
		Header header;
		NUInt32 flags;
		const char *message;
	};
	// Every case gives the same code, so the message shows which check refused it. The definitions
	// differ in small ways: channel 4 has type 2 in the mixed case and type 1 in the next, while
	// the last case ties its opacity to colour 1 alone.
	const Case cases[] = {
		{"unknown colour space", {0, {7}}, 0, "Unknown pixel type not supported"},
		{"opacity without a colour space", {0, {7, 7}, {}, {}, {{0, 0, 1}, {1, 1, 1}}}, 1,
			"Opacity channels are not supported with unspecified color space in JP2"},
		{"mixed opacities", {16, {7, 7, 7, 7, 7}, {}, {},
			{{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 1}, {3, 1, 2}, {4, 2, 3}}}, 0,
			"Mixed use of opacity and premultiplied opacity channels not supported in JP2"},
		{"opacity per colour", {16, {7, 7, 7, 7, 7}, {}, {},
			{{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 1}, {3, 1, 2}, {4, 1, 3}}}, 0,
			"Use of different opacity channel for different colors is not supported in JP2"},
		{"opacity of some colours", {16, {7, 7, 7, 7}, {}, {}, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 1}}}, 0,
			"Opacity information is not specified for all colors in JP2"},
	};
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle info;
		NewInfo(info);
		Fill(info.get(), c.header);
		NPixelFormat pixelFormat = 0;
		EXPECT_EQ(Jpeg2KInfoGetPixelFormat(info.get(), c.flags, &pixelFormat, nullptr, nullptr), N_E_NOT_SUPPORTED) << c.name;
		EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, c.message, nullptr) << c.name;
	}
	KitTest::OwnedHandle info;
	NewInfo(info);
	// The same two components and flag as in the second case above, but without definitions: no
	// opacity is declared, so the unknown colour space is accepted and gives an undefined pixel
	// type.
	Fill(info.get(), {0, {7, 7}});
	NPixelFormat pixelFormat = 0;
	ASSERT_EQ(Jpeg2KInfoGetPixelFormat(info.get(), 1, &pixelFormat, nullptr, nullptr), N_OK);
	EXPECT_EQ(NPixelFormatGetPixelType(pixelFormat), nptUndefined);
}

} // namespace

} // namespace Jpeg2KBoxesCases
