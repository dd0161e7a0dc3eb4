// The image cutter on hand-made byte streams, and the whole pipeline on
// clips ffmpeg makes, compared with ffmpeg's own MxPEG reading.

#include <NMxpeg.h>

#include <KitScratchFolder.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace MxpegCases
{

using namespace Mxm;

namespace
{

// A minimal marker sequence: SOI, an APP segment holding payload, SOS with
// entropy bytes, EOI.
std::string Image(const std::string &segmentPayload, const std::string &entropy)
{
	std::string image = "\xFF\xD8";
	const size_t length = segmentPayload.size() + 2;
	image += "\xFF\xE1";
	image += static_cast<char>(length >> 8);
	image += static_cast<char>(length & 0xFF);
	image += segmentPayload;
	image += std::string("\xFF\xDA\x00\x02", 4);
	image += entropy;
	image += "\xFF\xD9";
	return image;
}

std::vector<std::string> Cut(const std::string &bytes, size_t step)
{
	ImageCutter cutter;
	std::vector<std::string> images;
	std::string image;
	for (size_t at = 0; at < bytes.size(); at += step)
	{
		const std::string piece = bytes.substr(at, step);
		cutter.Add(reinterpret_cast<const uint8_t *>(piece.data()), piece.size());
		while (cutter.Next(&image)) images.push_back(image);
	}
	return images;
}

std::string ReadFile(const std::string &name)
{
	std::ifstream in(name, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RunTool(const std::string &command)
{
	ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Every frame the pipeline makes of the bytes, fed in blocks of step; the
// last refusal's reason, if any, to *pRefusal.
std::vector<Frame> Decode(const std::string &bytes, size_t step, std::string *pRefusal = nullptr)
{
	auto framework = ComponentFramework::Create();
	auto source = framework->CreateComponent("IStreamSourceMemory");
	auto writer = framework->CreateComponent("IMemoryWriter");
	auto dumper = framework->CreateComponent("IMxPEGRawFrameDumper");
	auto decoder = framework->CreateComponent("IMxPEGScanDecoder");
	auto parser = framework->CreateComponent("IMxPEGParser");
	auto *pSource = dynamic_cast<IStreamSourceMemory *>(source.get());
	auto *pWriter = dynamic_cast<IMemoryWriter *>(writer.get());
	auto *pParser = dynamic_cast<IMxPEGParser *>(parser.get());
	dynamic_cast<IMxPEGRawFrameDumper *>(dumper.get())->SetReceiver(pWriter);
	dynamic_cast<IMxPEGScanDecoder *>(decoder.get())->SetTileReceiver(dynamic_cast<IMxPEGRawFrameDumper *>(dumper.get()));
	pParser->SetStreamSource(pSource);
	pParser->SetUndecodedFrameReceiver(dynamic_cast<IMxPEGScanDecoder *>(decoder.get()));
	for (size_t at = 0; at < bytes.size(); at += step)
		pSource->ReceiveStreamBytes(reinterpret_cast<const uint8_t *>(bytes.data()) + at, std::min(step, bytes.size() - at));
	pSource->ReceiveStreamBytes(nullptr, 0);
	std::vector<Frame> frames;
	for (int pass = 0; pass < 100000; ++pass)
	{
		pParser->ProcessStreamSection(2048);
		std::string refusal;
		if (pWriter->TakeRefusal(&refusal) && pRefusal) *pRefusal = refusal;
		Frame frame;
		if (pWriter->GetFrame(&frame) != 0) continue;
		if (!frame.pPixels) break;
		frames.push_back(frame);
	}
	return frames;
}

}

TEST(MxpegCutterTest, WholeImagesComeOutOfNoiseAndPieces)
{
	const std::string a = Image(std::string("\xFF\xD9\xFF\xD8 inside a segment", 22), std::string("\x12\xFF\x00\x34\xFF\xD3\x56", 7));
	const std::string b = Image("b", "\x01\x02");
	const struct
	{
		std::string bytes;
		std::vector<std::string> images;
	} cases[] = {
		{"HTTP/1.0 200 OK\r\n\r\n" + a + "--boundary\r\n\r\n" + b + "\xFF", {a, b}},
		{a.substr(0, a.size() - 1) + b, {b}},                  // cut short by a new image
		{std::string("\xFF\xD8\xFF\xE1\x00\x01", 6) + b, {b}}, // a length below 2
		{std::string("\xFF\xD8\x12", 3) + b, {b}},             // no marker where one must be
		{a + a, {a, a}},
	};
	for (const auto &row : cases)
		for (size_t step : {size_t(1), size_t(3), size_t(1000)})
			EXPECT_EQ(Cut(row.bytes, step), row.images) << "step " << step;
}

TEST(MxpegCutterTest, ImagesOver16MiBAreDropped)
{
	const std::string big = Image("x", std::string(ImageCutter::maxImageSize, '\x11'));
	const std::string small = Image("y", "\x22");
	EXPECT_EQ(Cut(big + small, 1 << 20), std::vector<std::string>{small});
}

// Streams of 4:2:0 key pictures as a camera serves them (multipart) and
// bare, each decoded as ffmpeg's MxPEG reader decodes it.
TEST(MxpegDecodeTest, PicturesMatchFfmpegsMxpegReading)
{
	KitTest::ScratchFolder scratch;
	for (const char *format : {"mpjpeg", "mjpeg"})
	{
		SCOPED_TRACE(format);
		const std::string clip = scratch.Path() + "/clip." + format, rgb = scratch.Path() + "/frames.rgb";
		RunTool(std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=5 -frames:v 6 -pix_fmt yuvj420p -f ") +
			format + " " + clip);
		RunTool("ffmpeg -v error -y -f mxg -i " + clip +
			" -fps_mode passthrough -sws_flags bilinear+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 " + rgb);
		const std::string expected = ReadFile(rgb);
		const size_t frameSize = 96 * 64 * 3;
		ASSERT_GE(expected.size(), 5 * frameSize);
		std::vector<Frame> frames = Decode(ReadFile(clip), 777);
		ASSERT_EQ(frames.size(), 6u);
		for (size_t i = 0; i < frames.size(); ++i)
		{
			EXPECT_EQ(frames[i].width, 96);
			EXPECT_EQ(frames[i].height, 64);
			EXPECT_EQ(frames[i].stride, 96 * 3);
			ASSERT_EQ(frames[i].size, frameSize);
			if ((i + 1) * frameSize <= expected.size())
			{
				EXPECT_EQ(std::string(reinterpret_cast<const char *>(frames[i].pPixels), frameSize),
					expected.substr(i * frameSize, frameSize))
					<< "frame " << i;
			}
		}
		for (Frame &frame : frames) MxmFreeFrame(frame.pPixels);
	}
}

// A camera that changes its picture size: the pictures of each size keep
// their full range, as ffmpeg decodes each part alone (its MxPEG reader
// leaves out a part's last picture).
TEST(MxpegDecodeTest, PicturesKeepTheirColoursAcrossSizeChanges)
{
	KitTest::ScratchFolder scratch;
	struct Part
	{
		int width, height;
		std::string expected;
	} parts[] = {{96, 64, {}}, {64, 48, {}}, {96, 64, {}}};
	const size_t perPart = 4;
	std::string stream;
	for (size_t i = 0; i < std::size(parts); ++i)
	{
		Part &part = parts[i];
		const std::string size = std::to_string(part.width) + "x" + std::to_string(part.height);
		const std::string clip = scratch.Path() + "/part" + std::to_string(i) + ".mjpeg",
						  rgb = scratch.Path() + "/part" + std::to_string(i) + ".rgb";
		RunTool("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=5 -frames:v " +
			std::to_string(perPart) + " -pix_fmt yuvj420p -f mjpeg " + clip);
		RunTool("ffmpeg -v error -y -f mxg -i " + clip +
			" -fps_mode passthrough -sws_flags bilinear+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 " + rgb);
		stream += ReadFile(clip);
		part.expected = ReadFile(rgb);
		ASSERT_GE(part.expected.size(), (perPart - 1) * size_t(part.width) * part.height * 3);
	}
	std::vector<Frame> frames = Decode(stream, 777);
	ASSERT_EQ(frames.size(), perPart * std::size(parts));
	for (size_t i = 0; i < frames.size(); ++i)
	{
		const Part &part = parts[i / perPart];
		ASSERT_EQ(frames[i].width, part.width) << "frame " << i;
		ASSERT_EQ(frames[i].height, part.height) << "frame " << i;
		const size_t frameSize = size_t(part.width) * part.height * 3, at = i % perPart * frameSize;
		if (at + frameSize <= part.expected.size())
		{
			EXPECT_EQ(std::string(reinterpret_cast<const char *>(frames[i].pPixels), frameSize),
				part.expected.substr(at, frameSize))
				<< "frame " << i;
		}
	}
	for (Frame &frame : frames) MxmFreeFrame(frame.pPixels);
}

TEST(MxpegDecodeTest, UnknownComponentsAndBrokenImagesAreRefusedOrSkipped)
{
	auto framework = ComponentFramework::Create();
	EXPECT_EQ(framework->CreateComponent("IMxPEGAudioDecoder"), nullptr);
	const std::string broken = Image("z", "\x01\x02\x03");
	EXPECT_TRUE(Decode(broken + broken, 5).empty());
}

// A real picture whose frame header is rewritten to claim other sizes, and
// a delta frame's "MXM" comment marking blocks its scan cannot hold: each
// declares more pixels than its bytes can code or than a camera sends, and
// is refused before it is decoded; the picture as made still decodes.
TEST(MxpegDecodeTest, PicturesDeclaringMoreThanTheyHoldAreRefused)
{
	KitTest::ScratchFolder scratch;
	const std::string small = scratch.Path() + "/small.jpg";
	RunTool("ffmpeg -v error -y -f lavfi -i color=gray:size=16x16 -frames:v 1 -pix_fmt yuvj420p -f mjpeg " + small);
	const std::string picture = ReadFile(small);
	const size_t frameHeader = picture.find("\xFF\xC0");
	ASSERT_NE(frameHeader, std::string::npos);
	const auto sized = [&](int width, int height) {
		std::string copy = picture;
		const char size[] = {char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF)};
		copy.replace(frameHeader + 5, 4, size, 4);
		return copy;
	};
	// A 2048x2048 delta frame whose comment "MXM" marks the given blocks
	// of its 128 x 128.
	const auto delta = [&](size_t marked) {
		std::string mask = std::string("MXM\0\x80\x00\x80\x00\0\0\0\0", 12) + std::string(marked / 8, '\xFF') +
			std::string(128 * 128 / 8 - marked / 8, '\0');
		const size_t length = mask.size() + 2;
		return sized(2048, 2048).insert(2, std::string("\xFF\xFE") + char(length >> 8) + char(length & 0xFF) + mask);
	};
	const std::string bytes = std::to_string(picture.size()), deltaBytes = std::to_string(delta(128 * 128).size());
	const struct
	{
		std::string image;
		size_t frames;
		std::string refusal;
	} cases[] = {
		{picture, 1, ""},
		{sized(8192, 8192), 0, "The picture's 8192 x 8192 pixels are more than a camera sends"},
		{sized(4097, 4096), 0, "The picture's 4097 x 4096 pixels are more than a camera sends"},
		{sized(2048, 2048), 0, "The picture's 2048 x 2048 pixels cannot be coded in " + bytes + " bytes"},
		{delta(128 * 128), 0, "The picture's 2048 x 2048 pixels cannot be coded in " + deltaBytes + " bytes"},
		// Eight marked blocks fit; the decoder has no picture for them.
		{delta(8), 0, ""},
	};
	for (const auto &row : cases)
	{
		std::string refusal;
		std::vector<Frame> frames = Decode(row.image, 100, &refusal);
		EXPECT_EQ(frames.size(), row.frames) << row.refusal;
		EXPECT_EQ(refusal, row.refusal);
		for (Frame &frame : frames) MxmFreeFrame(frame.pPixels);
	}
}

} // namespace MxpegCases
