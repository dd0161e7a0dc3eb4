/*
 * Makes test media with the ffmpeg and ffprobe command lines, decodes it a second time as a
 * reference, and drives readers over it so that tests can compare the two. A typical path runs
 * from Clip to OpenFile, then ReadWhole with one of the reading orders, and ends in AsShorts
 * against FfmpegSamples or in Difference against ReferenceFrames. The reading orders are built on
 * ReadPicture and ReadSound, which report the end of a stream by a missing picture or by no
 * buffers. Made files live in one scratch folder per process, whose empty dev subfolder replaces
 * the device folder before a fixture creates its framework.
 */
#include "MediaSourceTestSupport.h"
#include "DirectShowFramework.h"
#include "MediaFoundationFramework.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NMediaBackend.h>
#include <NPlatformUser32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <thread>
#include <unistd.h>

namespace MediaSourceTest
{

namespace
{

// Ties the folder's life to a static object: made at first use, deleted with everything in it when
// the process ends.
struct Scratch
{
	std::filesystem::path path;
	Scratch()
	{
		// The process id keeps test processes that run at the same time out of each other's files.
		path = std::filesystem::temp_directory_path() / ("media-sources-" + std::to_string(getpid()));
		std::filesystem::create_directories(path / "dev");
	}
	~Scratch()
	{
		// The overload with an error code does not throw on a file system error, which would end
		// the process if it left a destructor.
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

}

const std::filesystem::path &ScratchDirectory()
{
	static Scratch scratch;
	return scratch.path;
}

std::string Clip(const std::string &name, const std::string &arguments)
{
	std::filesystem::path file = ScratchDirectory() / name;
	// A clip is looked up by name alone, so two tests that share a name share the first one's file
	// even if their arguments differ. Give each set of arguments its own name.
	if (!std::filesystem::exists(file))
	{
		std::string command = "ffmpeg -v error -nostdin -y " + arguments + " '" + file.string() + "' >/dev/null 2>&1";
		if (std::system(command.c_str()) != 0) return {};
	}
	return file.string();
}

std::string ProbeDuration(const std::string &file)
{
	std::string command = "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file + "'";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) return {};
	// One line of up to 127 characters is taken. No output gives an empty text, and the line end
	// is cut off below so that the text can be compared directly.
	char buffer[128] = {};
	std::string text = fgets(buffer, sizeof buffer, pipe) ? buffer : "";
	pclose(pipe);
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
	return text;
}

// Frames are cut from the raw stream purely by size, so frameBytes must be width * height * 3 of
// the clip: 160 x 120 gives 57600. A short rest at the end is dropped, and a pipe that can't be
// opened gives no frames; callers check the count.
std::vector<std::vector<unsigned char>> ReferenceFrames(const std::string &clip, size_t frameBytes)
{
	std::string command = "ffmpeg -v error -nostdin -i '" + clip + "' -sws_flags bicubic -f rawvideo -pix_fmt rgb24 -";
	FILE *pipe = popen(command.c_str(), "r");
	std::vector<std::vector<unsigned char>> frames;
	if (!pipe) return frames;
	std::vector<unsigned char> frame(frameBytes);
	while (fread(frame.data(), 1, frameBytes, pipe) == frameBytes) frames.push_back(frame);
	pclose(pipe);
	return frames;
}

int Difference(HNImage image, const std::vector<unsigned char> &reference, unsigned width, unsigned height)
{
	void *pixels = nullptr;
	NSizeType stride = 0;
	// Bytes differ by at most 255, so 256 fails any tolerance a test can sensibly set.
	if (NImageGetPixels(image, &pixels) < 0 || NImageGetStride(image, &stride) < 0) return 256;
	int largest = 0;
	for (unsigned y = 0; y < height; ++y)
	{
		// The picture's rows lie stride bytes apart, while the reference has no padding: at width
		// 160 its row 1 begins at byte 480.
		const auto *row = static_cast<const unsigned char *>(pixels) + y * stride;
		for (unsigned i = 0; i < width * 3; ++i) largest = std::max(largest, std::abs(row[i] - reference[y * width * 3 + i]));
	}
	return largest;
}

std::string CallSite()
{
	std::string text;
	// Walks from the outermost error record inwards and stops at the first one that has a call
	// stack; empty when none has.
	for (HNError error = NErrorGetLast(); error && text.empty(); error = NErrorInnerError(error))
		text = KitTest::ErrorCallStack(error);
	return text;
}

void ExpectJpegPicture(const std::vector<unsigned char> &picture, unsigned width, unsigned height)
{
	jpeg_decompress_struct d{};
	jpeg_error_mgr error{};
	d.err = jpeg_std_error(&error);
	jpeg_create_decompress(&d);
	jpeg_mem_src(&d, picture.data(), picture.size());
	if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK)
	{
		ADD_FAILURE() << "not a JPEG picture";
		jpeg_destroy_decompress(&d);
		return;
	}
	// The output size and component count read below are set by this call, so it must come first.
	jpeg_start_decompress(&d);
	EXPECT_EQ(d.output_width, width);
	EXPECT_EQ(d.output_height, height);
	std::vector<unsigned char> row(d.output_width * d.output_components);
	// Every row is decoded, though none is looked at: damage further down shows up only as a
	// warning then, and jpeg_finish_decompress expects all rows to have been read.
	while (d.output_scanline < d.output_height)
	{
		JSAMPROW rows[1] = {row.data()};
		jpeg_read_scanlines(&d, rows, 1);
	}
	EXPECT_EQ(error.num_warnings, 0);
	jpeg_finish_decompress(&d);
	jpeg_destroy_decompress(&d);
}

// Reads until the stream ends, or until at least limit samples came.
Sound ReadSound(IMediaReader &reader, NInt limit)
{
	Sound sound;
	NInt samples = 0;
	for (;;)
	{
		HNSoundBuffer hBuffer = nullptr;
		NLong start = -1, duration = -1;
		// EXPECT rather than ASSERT, since a function that returns a value can't use ASSERT. A
		// failed read that leaves the buffer null still ends the loop below.
		EXPECT_EQ(reader.ReadSound(&hBuffer, &start, &duration), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		if (!hBuffer) break;
		KitTest::OwnedHandle buffer(hBuffer);
		void *data = nullptr;
		NInt length = 0;
		NSizeType size = 0;
		EXPECT_EQ(NSoundBufferGetSoundFormat(buffer, &sound.format), N_OK);
		EXPECT_EQ(NSoundBufferGetSampleRate(buffer, &sound.rate), N_OK);
		EXPECT_EQ(NSoundBufferGetLength(buffer, &length), N_OK);
		EXPECT_EQ(NSoundFormatGetSize(sound.format, length, &size), N_OK);
		EXPECT_EQ(NSoundBufferGetSamples(buffer, &data), N_OK);
		const NByte *bytes = static_cast<const NByte *>(data);
		sound.bytes.insert(sound.bytes.end(), bytes, bytes + size);
		sound.starts.push_back(start);
		sound.durations.push_back(duration);
		++sound.buffers;
		samples += length;
		// The limit is checked after a whole buffer was added, so more samples than asked may
		// come: a limit of 1 takes one buffer that has samples. Zero means no limit.
		if (limit && samples >= limit) break;
	}
	return sound;
}

// 16-bit samples as libswresample makes them of what the reader gave.
std::vector<int16_t> AsShorts(const Sound &sound)
{
	std::vector<int16_t> shorts;
	NSoundFormat floats = 0, ints = 0;
	NSoundFormatMake(NSoundFormatGetSoundType(sound.format), NSoundFormatGetSoundType(sound.format), ncfFloatingPoint,
		32, &floats);
	NSoundFormatMake(NSoundFormatGetSoundType(sound.format), NSoundFormatGetSoundType(sound.format), ncfSigned, 16,
		&ints);
	// Samples that are 16-bit already are copied unchanged. A format that is neither of the two
	// gives an empty result, which a comparison with real sound then fails.
	if (sound.format == ints)
	{
		shorts.resize(sound.bytes.size() / 2);
		if (!shorts.empty()) std::memcpy(shorts.data(), sound.bytes.data(), shorts.size() * 2);
	}
	else if (sound.format == floats)
	{
		for (size_t i = 0; i + 4 <= sound.bytes.size(); i += 4)
		{
			float value;
			std::memcpy(&value, &sound.bytes[i], 4);
			// Rounds to the nearest whole number and clamps: 0.5 gives 16384, -1.0 gives -32768,
			// and 1.0 would give 32768, one too many, so it becomes 32767.
			long scaled = std::lrintf(value * 32768.0f);
			shorts.push_back(static_cast<int16_t>(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled));
		}
	}
	return shorts;
}

// ffmpeg's own decode of a file's first sound stream as 16-bit samples.
std::vector<int16_t> FfmpegSamples(const std::string &file)
{
	const std::string raw = file + ".s16";
	const std::string command =
		"ffmpeg -v error -nostdin -y -i '" + file + "' -map 0:a:0 -f s16le -acodec pcm_s16le '" + raw + "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	std::vector<int16_t> samples;
	FILE *in = std::fopen(raw.c_str(), "rb");
	if (!in) return samples;
	int16_t block[4096];
	size_t count;
	while ((count = std::fread(block, 2, 4096, in)) > 0) samples.insert(samples.end(), block, block + count);
	std::fclose(in);
	return samples;
}

// The next picture of a reader; false at the end of its stream.
bool ReadPicture(IMediaReader &reader, size_t &pictures, NLong *pEnd)
{
	HNImage hImage = nullptr;
	NLong start = -1, duration = -1;
	EXPECT_EQ(reader.ReadImage(&hImage, &start, &duration), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	// Written at the end of the stream too, where it is no real time; use it only when the result
	// is true.
	if (pEnd) *pEnd = start + duration;
	if (!hImage) return false;
	NObjectFree(hImage);
	++pictures;
	return true;
}

// One thread reads a picture, then a sound buffer, in turn until both
// streams end.
void ReadInTurn(IMediaReader &reader, size_t &pictures, Sound &sound)
{
	bool videoEnded = false, audioEnded = false;
	while (!videoEnded || !audioEnded)
	{
		if (!videoEnded) videoEnded = !ReadPicture(reader, pictures);
		if (audioEnded) continue;
		Sound some = ReadSound(reader, 1);
		audioEnded = some.buffers == 0;
		// The empty result that marks the end carries format 0, which must not replace the real
		// one. Only format and bytes are passed on, as AsShorts needs no more; rate, times and
		// buffer count stay unset.
		if (!audioEnded) sound.format = some.format;
		sound.bytes.insert(sound.bytes.end(), some.bytes.begin(), some.bytes.end());
	}
}

// One thread takes whichever stream is behind: a picture, the sound up to
// its end, the next picture ...
void ReadInTimeOrder(IMediaReader &reader, size_t &pictures, Sound &sound)
{
	bool videoEnded = false, audioEnded = false;
	NLong videoEnd = 0, audioEnd = 0;
	while (!videoEnded || !audioEnded)
	{
		// On a tie the picture goes first, so reading starts with one. If it ends at 400000 and
		// sound buffers last 213333 each, two buffers follow (213333, then 426666) before the next
		// picture. Once one stream has ended, the other is read without comparing times.
		if (!videoEnded && (audioEnded || videoEnd <= audioEnd))
		{
			videoEnded = !ReadPicture(reader, pictures, &videoEnd);
			continue;
		}
		Sound some = ReadSound(reader, 1);
		audioEnded = some.buffers == 0;
		if (audioEnded) continue;
		sound.format = some.format;
		sound.bytes.insert(sound.bytes.end(), some.bytes.begin(), some.bytes.end());
		audioEnd = some.starts[0] + some.durations[0];
	}
}

// A thread each for pictures and sound.
void ReadOnTwoThreads(IMediaReader &reader, size_t &pictures, Sound &sound)
{
	// Until the join, pictures belongs to this thread and sound to the caller, so neither needs a
	// lock.
	std::thread video([&] {
		while (ReadPicture(reader, pictures))
		{
		}
	});
	sound = ReadSound(reader);
	video.join();
}

void ReadPicturesFirst(IMediaReader &reader, size_t &pictures, Sound &sound)
{
	// The sound stays untaken all this while, so this order suits only files whose sound fits in
	// what the reader queues; a longer one ends in the failure ExpectStarved checks.
	while (ReadPicture(reader, pictures))
	{
	}
	sound = ReadSound(reader);
}

void ReadSoundFirst(IMediaReader &reader, size_t &pictures, Sound &sound)
{
	sound = ReadSound(reader);
	while (ReadPicture(reader, pictures))
	{
	}
}

void ExpectStarved(IMediaReader &reader, NResult result)
{
	EXPECT_EQ(result, -92);
	// The message comes from the calling thread's last error, so call this on the thread whose
	// read failed.
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()),
		"A stream starved while another stream's queued samples went untaken: read the file's streams in time "
		"order or on separate threads.");
	NBool running = NTrue;
	EXPECT_EQ(reader.IsRunning(&running), N_OK);
	EXPECT_FALSE(running);
}

void ReadWhole(IMediaReader &reader, ReadWay read, size_t &pictures, Sound &sound)
{
	ASSERT_EQ(reader.Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	read(reader, pictures, sound);
	// Starts as true, so that a call that leaves it untouched can't pass for a stopped reader.
	NBool running = NTrue;
	EXPECT_EQ(reader.IsRunning(&running), N_OK);
	EXPECT_FALSE(running);
}

std::unique_ptr<IMediaReader> OpenFile(IMediaFramework &framework, const std::string &file, NMediaTypes types,
	NUInt32 flags)
{
	IMediaSource *source = nullptr;
	EXPECT_EQ(framework.CreateSourceFromFileA(file.c_str(), 0, &source), N_OK);
	// The source is deleted on return, while the reader lives on with the caller.
	std::unique_ptr<IMediaSource> owned(source);
	IMediaReader *reader = nullptr;
	EXPECT_EQ(framework.CreateReader(source, types, flags, &reader), N_OK)
		<< KitTest::ErrorMessage(NErrorGetLast()) << CallSite();
	return std::unique_ptr<IMediaReader>(reader);
}

void QuietDevices()
{
	std::string dev = (ScratchDirectory() / "dev").string();
	NMediaBackendSetDeviceDirectoryForTesting(dev.c_str());
	NUser32SetDeviceDirectoryForTesting(dev.c_str());
}

void MediaFoundationFixture::SetUp()
{
	QuietDevices();
	IMediaFramework *framework = nullptr;
	ASSERT_EQ(MediaFoundationFramework::Create(nullptr, &framework), N_OK);
	ASSERT_NE(framework, nullptr);
	framework_.reset(framework);
}

void MediaFoundationFixture::TearDown()
{
	// The framework goes before the simulated devices, so it never outlives the devices it may
	// have listed.
	framework_.reset();
	NMediaBackendRemoveSimulatedDevices();
}

std::vector<std::unique_ptr<IMediaSource>> MediaFoundationFixture::Devices(NMediaType mediaType)
{
	IMediaSource **sources = nullptr;
	NInt count = -1;
	EXPECT_EQ(framework_->GetDevices(mediaType, 0, &sources, &count), N_OK);
	std::vector<std::unique_ptr<IMediaSource>> result;
	// Each source passes to its own pointer; NFree then releases only the array that held them.
	for (NInt i = 0; i < count; ++i) result.emplace_back(sources[i]);
	NFree(sources);
	return result;
}

IMediaFramework *DirectShowFixture::framework = nullptr;

void DirectShowFixture::SetUpTestSuite()
{
	QuietDevices();
	ASSERT_EQ(DirectShowFrameworkCreate(&framework), N_OK);
}

void DirectShowFixture::TearDownTestSuite()
{
	delete framework;
	// Cleared because the pointer is static and shared by every suite on this fixture; the next
	// one creates its own.
	framework = nullptr;
}

void DirectShowFixture::TearDown()
{
	NMediaBackendRemoveSimulatedDevices();
}

std::unique_ptr<IMediaReader> DirectShowFixture::Open(const std::string &file, NMediaTypes types, NUInt32 flags)
{
	return OpenFile(*framework, file, types, flags);
}

std::unique_ptr<IMediaSource> DirectShowFixture::OnlyDevice(NMediaType mediaType)
{
	IMediaSource **sources = nullptr;
	NInt count = 0;
	EXPECT_EQ(framework->GetDevices(mediaType, 0, &sources, &count), N_OK);
	EXPECT_EQ(count, 1);
	std::unique_ptr<IMediaSource> only(count == 1 ? sources[0] : nullptr);
	// With any count but one, nothing is returned and all the sources are deleted here: of three,
	// the loop takes the second and third, and the line after it the first.
	for (NInt i = 1; i < count; ++i) delete sources[i];
	if (count > 1) delete sources[0];
	NFree(sources);
	return only;
}

}
