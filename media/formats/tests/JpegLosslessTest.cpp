#include "CodecTestSupport.h"

#include <codecs/JpegLossless.h>

#include <KitTest.h>
#include <NMemoryStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace JpegLosslessCases
{

using namespace CodecTest;

namespace
{

// Sample planes with smooth areas, edges and noise, at any precision.
struct Planes
{
	NInt32 width, height, components, precision;
	std::vector<NUInt16> samples[4];
	std::vector<NByte> bytes[4]; // the 8-bit form the encoder takes up to 8 bits

	Planes(NInt32 w, NInt32 h, NInt32 c, NInt32 p, unsigned seed) : width(w), height(h), components(c), precision(p)
	{
		std::mt19937 random(seed);
		const NUInt maximum = (1u << p) - 1;
		for (NInt32 i = 0; i < c; i++)
		{
			for (NInt32 y = 0; y < h; y++)
				for (NInt32 x = 0; x < w; x++)
				{
					double v = (0.5 + 0.4 * std::sin(x * 0.21 + i) * std::cos(y * 0.13)) * maximum;
					if ((x / 5 + y / 3) % 4 == 0) v = maximum - v;
					v += static_cast<double>(random() % 9) - 4.0;
					if (x == w - 1 && y % 2) v = maximum; // extremes
					if (x == 0 && y % 3 == 0) v = 0;
					samples[i].push_back(static_cast<NUInt16>(std::min<double>(std::max(v, 0.0), maximum)));
				}
			bytes[i].assign(samples[i].begin(), samples[i].end());
		}
	}

	JpegLosslessParams Params() const
	{
		JpegLosslessParams params;
		params.width = width;
		params.height = height;
		params.components = components;
		params.precision = precision;
		params.depth = precision * components;
		params.xDensity = params.yDensity = 300;
		for (NInt32 i = 0; i < components; i++)
		{
			params.componentWidth[i] = width;
			params.componentHeight[i] = height;
			params.planes[i] = precision <= 8 ? static_cast<const void *>(bytes[i].data()) : samples[i].data();
		}
		return params;
	}
};

Bytes Write(const JpegLosslessParams &params, NResult expected = N_OK)
{
	HNMemoryStream hStream = nullptr;
	EXPECT_EQ(NMemoryStreamCreate(&hStream), N_OK);
	EXPECT_EQ(JpegLosslessWriteFile(params, hStream), expected);
	NLong length = 0;
	EXPECT_EQ(NStreamGetLength(hStream, &length), N_OK);
	Bytes bytes(static_cast<size_t>(length));
	if (length > 0)
	{
		EXPECT_EQ(NMemoryStreamCopyTo(hStream, bytes.data()), N_OK);
	}
	NObjectFree(hStream);
	return bytes;
}

// Where a marker's segment starts (its FF), npos when there is none.
size_t FindMarker(const Bytes &file, NByte marker, size_t from = 0)
{
	for (size_t i = from; i + 1 < file.size(); i++)
		if (file[i] == 0xFF && file[i + 1] == marker) return i;
	return std::string::npos;
}

std::string SegmentText(const Bytes &file, NByte marker)
{
	const size_t at = FindMarker(file, marker);
	if (at == std::string::npos) return {};
	const size_t length = static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
	return std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
		file.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
}

}

// Encode, decode, compare: every predictor and point transform, grey and
// colour, 8 to 16 bits, one scan per component or one for all, restart
// intervals of all sizes, both table classes.
TEST(JpegLossless, RoundTripsBitExactly)
{
	struct Form
	{
		NInt32 components, precision;
		NInt32 interleave;
		NUInt16 restartInterval;
		NUInt8 tableClass;
	};
	const Form forms[] = {
		{1, 8, 0, 0, 1}, {3, 8, 0, 0, 1}, {3, 8, 1, 0, 0}, {1, 12, 0, 0, 0}, {3, 16, 1, 0, 1}, {1, 2, 0, 0, 1},
		{1, 8, 0, 1, 1}, {1, 8, 0, 37, 0}, {3, 8, 1, 37 * 2, 1}, {3, 16, 0, 50, 1}, {1, 8, 0, 9, 0},
	};
	const Planes planes8[2] = {Planes(37, 23, 1, 8, 1), Planes(37, 23, 3, 8, 2)};
	for (const Form &form : forms)
		for (NUInt8 predictor = 1; predictor <= 7; predictor++)
			for (NUInt8 pointTransform : {0, 1, 3})
			{
				if (pointTransform >= form.precision) continue;
				SCOPED_TRACE(::testing::Message() << "components " << form.components << " precision " << form.precision
					<< " interleave " << form.interleave << " restart " << form.restartInterval << " predictor "
					<< int(predictor) << " point transform " << int(pointTransform));
				const Planes planes = form.precision == 8 ? planes8[form.components == 3]
					: Planes(37, 23, form.components, form.precision, predictor);
				JpegLosslessParams params = planes.Params();
				params.interleave = form.interleave;
				params.restartInterval = form.restartInterval;
				params.tableClass = form.tableClass;
				for (int i = 0; i < 4; i++)
				{
					params.predictor[i] = predictor;
					params.pointTransform[i] = pointTransform;
				}
				const Bytes file = Write(params);
				JpegLosslessImage image;
				ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_OK);
				ASSERT_EQ(image.width, 37u);
				ASSERT_EQ(image.height, 23u);
				ASSERT_EQ(image.components, form.components);
				ASSERT_EQ(image.precision, form.precision);
				for (NInt32 c = 0; c < form.components; c++)
				{
					std::vector<NUInt16> expected = planes.samples[c];
					for (NUInt16 &sample : expected) sample = static_cast<NUInt16>(sample >> pointTransform << pointTransform);
					ASSERT_TRUE(image.planes[c] == expected) << "component " << c;
				}
			}
}

// The kit's own file: SOI, JFIF 1.02, the NIST_COM record, SOF3 with
// components from 0, a class-1 table and a scan per component; it reads back
// as RGB.
TEST(JpegLossless, KitFileLayout)
{
	const Planes planes(640, 480, 1, 8, 3);
	JpegLosslessParams params = planes.Params();
	params.xDensity = params.yDensity = JpegLosslessDensity(500.0);
	const Bytes grey = Write(params);
	ASSERT_GE(grey.size(), 24u);
	EXPECT_EQ(Bytes(grey.begin(), grey.begin() + 20),
		(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 1, 0x01, 0xF4, 0x01, 0xF4, 0, 0}));
	EXPECT_EQ(SegmentText(grey, 0xFE), "NIST_COM 9\nPIX_WIDTH 640\nPIX_HEIGHT 480\nPIX_DEPTH 8\nPPI 500\nLOSSY 0\n"
		"COLORSPACE GRAY\nCOMPRESSION JPEGL\nJPEGL_PREDICT 4");
	EXPECT_EQ(SegmentText(grey, 0xC3), std::string("\x08\x01\xE0\x02\x80\x01\x00\x11\x00", 9));

	const Planes colour(5, 4, 3, 8, 4);
	params = colour.Params();
	params.xDensity = params.yDensity = JpegLosslessDensity(0.0);
	const Bytes rgb = Write(params);
	EXPECT_EQ(Bytes(rgb.begin() + 13, rgb.begin() + 18), (Bytes{0, 0, 0, 0, 0})); // units 0, densities 0
	EXPECT_EQ(SegmentText(rgb, 0xFE), "NIST_COM 11\nPIX_WIDTH 5\nPIX_HEIGHT 4\nPIX_DEPTH 24\nPPI -1\nLOSSY 0\n"
		"NUM_COMPONENTS 3\nHV_FACTORS 1,1:1,1:1,1\nINTERLEAVE 0\nCOMPRESSION JPEGL\nJPEGL_PREDICT 4");
	size_t at = 0;
	for (NByte i = 0; i < 3; i++)
	{
		at = FindMarker(rgb, 0xC4, at + 1);
		ASSERT_NE(at, std::string::npos);
		EXPECT_EQ(rgb[at + 4], i); // a DC (class 0) table per component
		at = FindMarker(rgb, 0xDA, at);
		ASSERT_NE(at, std::string::npos);
		EXPECT_EQ(Bytes(rgb.begin() + static_cast<std::ptrdiff_t>(at + 2), rgb.begin() + static_cast<std::ptrdiff_t>(at + 10)),
			(Bytes{0, 8, 1, i, static_cast<NByte>(i << 4), 4, 0, 0}));
	}
	EXPECT_EQ(Bytes(rgb.end() - 2, rgb.end()), (Bytes{0xFF, 0xD9}));

	JpegLosslessImage image;
	ASSERT_EQ(JpegLosslessDecode(rgb.data(), rgb.size(), false, image), N_OK);
	EXPECT_EQ(image.colourSpace, JPEG_CS_RGB);
	Bytes rows(5 * 4 * 3);
	ASSERT_EQ(JpegLosslessGetRows8(image, JPEG_CS_RGB, rows.data(), 15), N_OK);
	for (NSizeType i = 0; i < 20; i++)
		for (int c = 0; c < 3; c++) ASSERT_EQ(rows[i * 3 + c], colour.bytes[c][i]);
}

TEST(JpegLossless, Densities)
{
	EXPECT_EQ(JpegLosslessDensity(299.5), 300);
	EXPECT_EQ(JpegLosslessDensity(299.49), 299);
	EXPECT_EQ(JpegLosslessDensity(0.4), -1);
	EXPECT_EQ(JpegLosslessDensity(65535.4), 65535);
	EXPECT_EQ(JpegLosslessDensity(65535.5), -1);
	EXPECT_EQ(JpegLosslessDensity(std::nan("")), -1);
}

// A uniform image at the middle value: one 1-bit code, for category 0, so
// every sample costs a bit and the data ends with 1-padding.  A single black
// pixel: one difference of -128, category 8.
TEST(JpegLossless, SmallestTables)
{
	Planes uniform(3, 3, 1, 8, 5);
	uniform.bytes[0].assign(9, 128);
	Bytes file = Write(uniform.Params());
	size_t at = FindMarker(file, 0xC4);
	ASSERT_NE(at, std::string::npos);
	EXPECT_EQ(file[at + 3], 20); // 19 + one code
	EXPECT_EQ(file[at + 5], 1);  // one code of length 1
	EXPECT_EQ(file[at + 21], 0); // for category 0
	at = FindMarker(file, 0xDA);
	EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 10), file.end()),
		(Bytes{0x00, 0x7F, 0xFF, 0xD9})); // nine 0 bits, then seven 1 bits

	Planes black(1, 1, 1, 8, 6);
	black.bytes[0] = {0};
	file = Write(black.Params());
	at = FindMarker(file, 0xC4);
	// Category 8 and the reserved code point share length 1.
	EXPECT_EQ(file[at + 5], 1);
	EXPECT_EQ(file[at + 21], 8);
	JpegLosslessImage image;
	ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_OK);
	EXPECT_EQ(image.planes[0], std::vector<NUInt16>{0});
}

// The bit packer never leaves an FF without a stuffed 00 in scan data.
TEST(JpegLossless, StuffsEveryFF)
{
	Planes noise(64, 64, 1, 8, 7);
	std::mt19937 random(7);
	for (NByte &b : noise.bytes[0]) b = static_cast<NByte>(random());
	const Bytes file = Write(noise.Params());
	const size_t start = FindMarker(file, 0xDA) + 10;
	for (size_t i = start; i + 2 < file.size(); i++)
	{
		if (file[i] == 0xFF)
		{
			ASSERT_EQ(file[i + 1], 0x00) << i;
		}
	}
}

TEST(JpegLossless, UnsupportedComponentCountLeavesTheStart)
{
	const Planes four(4, 4, 3, 8, 8);
	JpegLosslessParams params = four.Params();
	params.components = 4;
	params.planes[3] = params.planes[0];
	const Bytes file = Write(params, N_E_NOT_SUPPORTED);
	EXPECT_EQ(file.size(), 20u); // SOI and APP0
}

// Streams assembled by hand from the standard, with no help from the
// encoder.
TEST(JpegLossless, DecodesHandMadeStandardStreams)
{
	// 2 x 2 grey, predictor 1, a class-0 table {category 1: "0", category 5:
	// "1"}; samples 100 101 / 99 100.  Differences -28 (1 00011), 1 (0 1),
	// -1 (0 0), 1 (0 1), then 1-padding.
	const Bytes head = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x15, 0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01,
		0x05, 0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x02, 0x01, 0x01, 0x11, 0x00};
	const Bytes scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};
	Bytes file = head;
	file.insert(file.end(), scan.begin(), scan.end());
	for (const NByte b : {0x8D, 0x1F, 0xFF, 0xD9}) file.push_back(b);
	JpegLosslessImage image;
	ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_OK);
	EXPECT_EQ(image.planes[0], (std::vector<NUInt16>{100, 101, 99, 100}));
	EXPECT_EQ(image.colourSpace, JPEG_CS_GRAYSCALE);
	EXPECT_EQ(image.densityUnit, 0);
	EXPECT_EQ(image.xDensity, 1);
	// A single component's sampling factors change nothing.
	const size_t samplingAt = head.size() - 2;
	ASSERT_EQ(file[samplingAt], 0x11);
	file[samplingAt] = 0x22;
	ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_OK);
	EXPECT_EQ(image.planes[0], (std::vector<NUInt16>{100, 101, 99, 100}));

	// The same with a restart marker after every two samples (one row): the
	// second row starts again from 128 and its second sample takes the left
	// neighbour.  Row 1: -28 (1 00011), 1 (0 1) -> 1000 1101, 1-padded 0x8D.
	// Row 2: -29 (1 00010), 1 (0 1) -> 1000 1001 0x89.
	file = {0xFF, 0xD8, 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x02};
	file.insert(file.end(), head.begin() + 2, head.end());
	file.insert(file.end(), scan.begin(), scan.end());
	for (const NByte b : {0x8D, 0xFF, 0xD0, 0x89, 0xFF, 0xD9}) file.push_back(b);
	ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_OK);
	EXPECT_EQ(image.planes[0], (std::vector<NUInt16>{100, 101, 99, 100}));

	// A wrong restart number fails.
	file[file.size() - 4] = 0xD3;
	EXPECT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_E_FILE_FORMAT);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FILE_FORMAT, "Restart marker missing", nullptr));
}

// Three components: JFIF 1.02 is RGB, another JFIF version YCbCr; without
// markers identifiers 1, 2, 3 mean YCbCr, 'R', 'G', 'B' RGB and others RGB.
TEST(JpegLossless, ColourSpaceOfThreeComponents)
{
	const Planes colour(4, 2, 3, 8, 9);
	struct Case
	{
		bool jfif;
		NByte jfifMinor;
		NUInt8 firstId;
		NInt32 colourSpace;
	};
	for (const Case c : {Case{true, 2, 0, JPEG_CS_RGB}, Case{true, 1, 0, JPEG_CS_YCBCR}, Case{false, 0, 1, JPEG_CS_YCBCR},
			 Case{false, 0, 'R', JPEG_CS_RGB}, Case{false, 0, 0, JPEG_CS_RGB}})
	{
		JpegLosslessParams params = colour.Params();
		params.writeJfif = c.jfif ? NTrue : NFalse;
		params.firstComponentId = c.firstId;
		Bytes file = Write(params);
		if (c.jfif) file[12] = c.jfifMinor;
		if (c.firstId == 'R')
		{
			// 'R', 'S', 'T' as written; make them 'R', 'G', 'B'.
			const size_t sof = FindMarker(file, 0xC3);
			file[sof + 13] = 'G';
			file[sof + 16] = 'B';
			for (size_t at = FindMarker(file, 0xDA); at != std::string::npos; at = FindMarker(file, 0xDA, at + 1))
				if (file[at + 5] != 'R') file[at + 5] = file[at + 5] == 'S' ? 'G' : 'B';
		}
		JpegLosslessImage image;
		ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), true, image), N_OK);
		EXPECT_EQ(image.colourSpace, c.colourSpace) << c.jfif << " " << int(c.firstId);
		EXPECT_TRUE(image.planes[0].empty());
	}
}

TEST(JpegLossless, YCbCrRowsAreConvertedToRgb)
{
	JpegLosslessImage image;
	image.width = 4;
	image.height = 1;
	image.components = 3;
	image.precision = 8;
	image.colourSpace = JPEG_CS_YCBCR;
	image.planes[0] = {128, 76, 150, 29};
	image.planes[1] = {128, 85, 44, 255};
	image.planes[2] = {128, 255, 21, 107};
	Bytes rows(12);
	ASSERT_EQ(JpegLosslessGetRows8(image, JPEG_CS_RGB, rows.data(), 12), N_OK);
	for (int i = 0; i < 4; i++)
	{
		const double y = image.planes[0][i], cb = image.planes[1][i] - 128.0, cr = image.planes[2][i] - 128.0;
		const double expected[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(rows[i * 3 + c], std::min(255.0, std::max(0.0, std::round(expected[c]))), 1.0) << i << c;
	}
	EXPECT_EQ(JpegLosslessGetRows8(image, JPEG_CS_GRAYSCALE, rows.data(), 12), N_E_NOT_SUPPORTED);
}

TEST(JpegLossless, FrameMarkerRoutesStreams)
{
	const Planes grey(8, 8, 1, 8, 10);
	const Bytes lossless = Write(grey.Params());
	NUInt8 marker = 0;
	ASSERT_EQ(JpegFindFrameMarker(lossless.data(), lossless.size(), &marker), N_OK);
	EXPECT_EQ(marker, 0xC3);

	ScratchFolder folder;
	ASSERT_TRUE(RunTool("convert " + SampleImage("box.png") + " -quality 90 " + folder.Path("lossy.jpg")));
	const Bytes lossy = ReadFileBytes(folder.Path("lossy.jpg"));
	ASSERT_EQ(JpegFindFrameMarker(lossy.data(), lossy.size(), &marker), N_OK);
	EXPECT_EQ(marker, 0xC0);
	JpegLosslessImage image;
	EXPECT_EQ(JpegLosslessDecode(lossy.data(), lossy.size(), false, image), N_E_NOT_SUPPORTED);
}

// Every prefix of a file and scattered corruptions fail cleanly or decode;
// nothing is read or written outside the buffers.
TEST(JpegLossless, HostileStreams)
{
	const Planes colour(19, 11, 3, 12, 11);
	JpegLosslessParams params = colour.Params();
	params.restartInterval = 19;
	params.interleave = 1;
	const Bytes file = Write(params);
	JpegLosslessImage image;
	for (size_t length = 0; length < file.size(); length++)
	{
		const NResult result = JpegLosslessDecode(file.data(), length, false, image);
		ASSERT_TRUE(result == N_E_FILE_FORMAT) << length << " " << result;
	}
	std::mt19937 random(23);
	for (int round = 0; round < 2000; round++)
	{
		Bytes bad = file;
		for (int k = 0; k < 1 + round % 4; k++) bad[random() % bad.size()] = static_cast<NByte>(random());
		const NResult result = JpegLosslessDecode(bad.data(), bad.size(), false, image);
		ASSERT_TRUE(result == N_OK || result == N_E_FILE_FORMAT || result == N_E_NOT_SUPPORTED) << result;
	}
	// A frame far larger than its data is refused before anything is made.
	Bytes huge = file;
	const size_t sof = FindMarker(huge, 0xC3);
	huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = 0xFF;
	EXPECT_EQ(JpegLosslessDecode(huge.data(), huge.size(), false, image), N_E_FILE_FORMAT);
}

// Streams from two independent lossless encoders decode to their input:
// pvrg-jpeg with every predictor and point transforms, grey and a scan per
// colour component; gdcm's 16-bit grey and interleaved, Adobe-marked RGB.
// pvrg-jpeg departs from ISO/IEC 10918-1 where a line has no line above (it
// predicts the first line from the middle value and does not start over at
// restart markers), so its pictures get a first line at the middle value,
// which both readings predict alike, and restart intervals are checked with
// hand-made streams.
TEST(JpegLossless, DecodesWhatOtherEncodersWrite)
{
	ScratchFolder folder;
	const NUInt32 width = 67, height = 45;
	ASSERT_TRUE(RunTool("convert " + SampleImage("baboon.jpg") + " -resize 67x45! -separate -depth 8 gray:" +
		folder.Path("plane%d.raw")));
	Bytes planes[3];
	for (int c = 0; c < 3; c++)
	{
		planes[c] = ReadFileBytes(folder.Path("plane" + std::to_string(c) + ".raw"));
		ASSERT_EQ(planes[c].size(), width * height);
		std::fill(planes[c].begin(), planes[c].begin() + width, 128);
		WriteFileBytes(folder.Path("plane" + std::to_string(c) + ".raw"), planes[c]);
	}
	for (const int components : {1, 3})
		for (int predictor = 1; predictor <= 7; predictor++)
			for (const int pointTransform : {0, 2})
			{
				SCOPED_TRACE(::testing::Message() << components << " components, predictor " << predictor
					<< ", point transform " << pointTransform);
				std::string command = "pvrg-jpeg -iw 67 -ih 45 -k " + std::to_string(predictor) + " -t " +
					std::to_string(pointTransform) + " -s " + folder.Path("pvrg.jpg");
				// Its interleaved scans are unreliable (it fails on categories
				// that only some components use): a scan per component.
				if (components == 3) command += " -n";
				for (int c = 0; c < components; c++)
					command += " -ci " + std::to_string(c + 1) + " " + folder.Path("plane" + std::to_string(c) + ".raw");
				ASSERT_TRUE(RunTool(command));
				const Bytes file = ReadFileBytes(folder.Path("pvrg.jpg"));
				JpegLosslessImage image;
				ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_OK);
				ASSERT_EQ(image.components, components);
				for (int c = 0; c < components; c++)
				{
					std::vector<NUInt16> expected(planes[c].begin(), planes[c].end());
					for (NUInt16 &sample : expected) sample = static_cast<NUInt16>(sample >> pointTransform << pointTransform);
					size_t first = 0;
					while (first < expected.size() && image.planes[c][first] == expected[first]) first++;
					ASSERT_TRUE(image.planes[c] == expected) << "component " << c << " first difference at " << first;
				}
			}

	// gdcm: 16-bit grey, and RGB with an Adobe marker (transform 0).
	ASSERT_TRUE(RunTool("convert " + SampleImage("box.png") + " -resize 67x45! -depth 16 " + folder.Path("grey.pgm")));
	ASSERT_TRUE(RunTool("convert " + SampleImage("baboon.jpg") + " -resize 67x45! -depth 8 " + folder.Path("colour.ppm")));
	struct GdcmCase
	{
		const char *name;
		NInt32 components, precision, colourSpace;
	};
	for (const GdcmCase c : {GdcmCase{"grey.pgm", 1, 16, JPEG_CS_GRAYSCALE}, GdcmCase{"colour.ppm", 3, 8, JPEG_CS_RGB}})
	{
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(RunTool("gdcmimg " + folder.Path(c.name) + " " + folder.Path("plain.dcm")));
		ASSERT_TRUE(RunTool("gdcmconv --jpeg " + folder.Path("plain.dcm") + " " + folder.Path("lossless.dcm")));
		ASSERT_TRUE(RunTool("gdcmraw -i " + folder.Path("lossless.dcm") + " -o " + folder.Path("stream.jpg")));
		const Bytes file = ReadFileBytes(folder.Path("stream.jpg"));
		NUInt8 marker = 0;
		ASSERT_EQ(JpegFindFrameMarker(file.data(), file.size(), &marker), N_OK);
		ASSERT_EQ(marker, 0xC3);
		JpegLosslessImage image;
		ASSERT_EQ(JpegLosslessDecode(file.data(), file.size(), false, image), N_OK);
		ASSERT_EQ(image.components, c.components);
		ASSERT_EQ(image.precision, c.precision);
		EXPECT_EQ(image.colourSpace, c.colourSpace);
		// The netpbm body: the last width x height x samples values, big-endian.
		const Bytes pnm = ReadFileBytes(folder.Path(c.name));
		const size_t sampleBytes = c.precision > 8 ? 2 : 1;
		const size_t body = static_cast<size_t>(width) * height * c.components * sampleBytes;
		ASSERT_GT(pnm.size(), body);
		for (size_t i = 0; i < static_cast<size_t>(width) * height; i++)
			for (int k = 0; k < c.components; k++)
			{
				const size_t at = pnm.size() - body + (i * c.components + k) * sampleBytes;
				const NUInt16 expected = sampleBytes == 2 ? static_cast<NUInt16>(pnm[at] << 8 | pnm[at + 1]) : pnm[at];
				ASSERT_EQ(image.planes[k][i], expected) << i << " " << k;
			}
	}
}

} // namespace JpegLosslessCases
