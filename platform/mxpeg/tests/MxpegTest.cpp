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

// Every frame the pipeline makes of the bytes, fed in blocks of step.
std::vector<Frame> Decode(const std::string &bytes, size_t step)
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

TEST(MxpegDecodeTest, UnknownComponentsAndBrokenImagesAreRefusedOrSkipped)
{
	auto framework = ComponentFramework::Create();
	EXPECT_EQ(framework->CreateComponent("IMxPEGAudioDecoder"), nullptr);
	const std::string broken = Image("z", "\x01\x02\x03");
	EXPECT_TRUE(Decode(broken + broken, 5).empty());
}

} // namespace MxpegCases
