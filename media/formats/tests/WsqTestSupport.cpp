/*
 * Makes grey test pictures, runs them through the WSQ encoder and decoder, and gives tests the
 * means to measure and take apart the results. A picture from RidgeImage or SampleImage goes
 * through Encode to a byte vector, which Decode turns back into pixels and coefficients for Psnr
 * to compare, or which Segments lists by marker. StreamBuilder works the other way and writes
 * streams by hand in the layout that Segments reads. The functions share no state, and several
 * record a test failure themselves, so they belong inside a running test.
 */
#include "WsqTestSupport.h"

#include <KitPython.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace WsqTest
{

GrayImage RidgeImage(int width, int height)
{
	GrayImage image;
	image.width = width;
	image.height = height;
	image.pixels.resize(static_cast<size_t>(width) * height);
	// A fixed seed makes every call with the same size return the same pixels.
	uint32_t noise = 12345;
	const double cx = width * 0.45, cy = height * 0.55;
	for (int y = 0; y < height; y++)
	{
		for (int x = 0; x < width; x++)
		{
			// Ridges round a core point, stretched so that they curve.
			const double dx = (x - cx) * 1.15, dy = (y - cy) * 0.9;
			const double r = std::sqrt(dx * dx + dy * dy) + 6 * std::sin(x * 0.02) * std::cos(y * 0.017);
			// Unsigned arithmetic wraps at 32 bits, which gives the generator its modulus.
			noise = noise * 1664525u + 1013904223u;
			// The top four noise bits give 0 to 15, shifted to -8 to 7, so values run from 128 -
			// 92 - 8 = 28 to 128 + 92 + 7 = 227.
			const double value = 128 + 92 * std::sin(2 * M_PI * r / 9.0) + static_cast<int>(noise >> 28) - 8;
			image.pixels[static_cast<size_t>(y) * width + x] =
				static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
		}
	}
	return image;
}

GrayImage SampleImage(const std::string &name)
{
	GrayImage image;
	// mkstemp writes the chosen name over the X characters, so this has to be a writable array.
	char path[] = "/tmp/wsq-sample-XXXXXX";
	const int fd = mkstemp(path);
	EXPECT_GE(fd, 0);
	if (fd < 0) return image;
	// Only the name is needed from here on: the script opens the file again by its path.
	close(fd);
	const std::string script = "from PIL import Image\n"
		"im = Image.open('/usr/share/doc/opencv-doc/examples/data/" + name + "').convert('L')\n"
		"open('" + std::string(path) + "', 'wb').write(im.tobytes())\n"
		"print(im.size[0], im.size[1])\n";
	const KitTest::PythonOutput output = KitTest::RunPython(script);
	EXPECT_TRUE(output.succeeded) << name;
	// The script prints width and height on its first line, while the pixels travel through the
	// temporary file.
	if (output.succeeded && !output.lines.empty() && sscanf(output.lines[0].c_str(), "%d %d", &image.width, &image.height) == 2)
	{
		std::ifstream file(path, std::ios::binary);
		image.pixels.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
		// Mode L holds one byte per pixel without row padding, so the file must hold exactly width
		// * height bytes.
		EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
	}
	unlink(path);
	return image;
}

std::vector<uint8_t> Encode(const GrayImage &image, double bitRate, HNistCom hComment)
{
	Wsq::ByteSink sink;
	Wsq::EncodeSettings settings;
	settings.bitRate = bitRate;
	settings.hComment = hComment;
	const NResult result = Wsq::EncodeGray(image.pixels.data(), image.width, image.height,
		static_cast<NSizeType>(image.width), settings, sink);
	EXPECT_EQ(result, N_OK);
	// A failed encode is recorded above and gives an empty stream, so the calling test goes on.
	if (N_FAILED(result)) return {};
	return std::vector<uint8_t>(sink.Data(), sink.Data() + sink.Size());
}

// Each step runs only when the one before succeeded, so result keeps the first failure. A failure
// is returned and not reported as a test failure, which lets tests expect one.
Decoded Decode(const std::vector<uint8_t> &stream, NUInt64 maxPixels)
{
	Decoded decoded;
	Wsq::Tables tables;
	decoded.result = Wsq::InitTables(tables);
	Wsq::ByteSource source(stream.data(), stream.size());
	if (N_SUCCEEDED(decoded.result)) decoded.result = Wsq::ReadHeaders(source, tables, false);
	Wsq::DecodedImage image;
	if (N_SUCCEEDED(decoded.result)) decoded.result = Wsq::DecodeImage(source, tables, maxPixels, image);
	// Flags and comment count are taken after a failure too, so a test can see what was read
	// before the error. Both must be copied before DisposeTables.
	decoded.flags = tables.flags;
	if (tables.flags & Wsq::tableFlagNistCom) NistComGetCount(tables.hNistCom, &decoded.nistComCount);
	if (N_SUCCEEDED(decoded.result))
	{
		decoded.width = tables.frame.width;
		decoded.height = tables.frame.height;
		const size_t count = static_cast<size_t>(decoded.width) * decoded.height;
		decoded.pixels.assign(image.pPixels, image.pPixels + count);
		decoded.coefficients.assign(image.pCoefficients, image.pCoefficients + count);
	}
	Wsq::DisposeTables(tables);
	return decoded;
}

// Peak signal-to-noise ratio in decibels for 8-bit samples. If every sample differs by 1, the mean
// square is 1 and the result is 10 * log10(65025), about 48.1.
double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
	EXPECT_EQ(a.size(), b.size());
	if (a.size() != b.size() || a.empty()) return 0;
	double squares = 0;
	for (size_t i = 0; i < a.size(); i++)
	{
		const double d = static_cast<double>(a[i]) - b[i];
		squares += d * d;
	}
	// Equal inputs would otherwise divide by zero below.
	if (squares == 0) return INFINITY;
	return 10 * std::log10(255.0 * 255.0 / (squares / a.size()));
}

std::vector<Segment> Segments(const std::vector<uint8_t> &stream)
{
	std::vector<Segment> segments;
	size_t i = 0;
	// Written as i + 1 < size because size() - 1 would wrap round for an empty stream.
	while (i + 1 < stream.size())
	{
		// FF 00 is a data byte, not a marker. For FF FF the scan moves one byte only, so that the
		// second FF can still start a marker.
		if (stream[i] != 0xFF || stream[i + 1] == 0x00 || stream[i + 1] == 0xFF)
		{
			i++;
			continue;
		}
		const uint16_t marker = static_cast<uint16_t>(0xFF00 | stream[i + 1]);
		Segment segment{marker, 0, i};
		// These two markers stand alone, with no length field after them.
		if (marker == 0xFFA0 || marker == 0xFFA1)
		{
			i += 2;
		}
		else
		{
			segment.length = static_cast<uint16_t>((stream[i + 2] << 8) | stream[i + 3]);
			// The length counts its own two bytes but not the marker: a length of 6 means 4
			// payload bytes and a step of 8.
			i += 2 + segment.length;
		}
		segments.push_back(segment);
	}
	return segments;
}

StreamBuilder &StreamBuilder::Marker(uint16_t marker)
{
	return U16(marker);
}

StreamBuilder &StreamBuilder::U8(uint8_t value)
{
	bytes.push_back(value);
	return *this;
}

// High byte first, so 0xFFA0 is stored as FF A0.
StreamBuilder &StreamBuilder::U16(uint16_t value)
{
	bytes.push_back(static_cast<uint8_t>(value >> 8));
	bytes.push_back(static_cast<uint8_t>(value));
	return *this;
}

StreamBuilder &StreamBuilder::Bytes(const std::vector<uint8_t> &values)
{
	bytes.insert(bytes.end(), values.begin(), values.end());
	return *this;
}

StreamBuilder &StreamBuilder::Segment(uint16_t marker, const std::vector<uint8_t> &payload)
{
	Marker(marker);
	// The length includes its own two bytes, so a 4-byte payload writes 6. The payload may have at
	// most 65533 bytes for the sum to fit 16 bits.
	U16(static_cast<uint16_t>(payload.size() + 2));
	return Bytes(payload);
}

}
