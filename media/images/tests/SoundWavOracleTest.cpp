// The WAV images read back by independent readers: sox (soxi for the header,
// "sox x.wav -t raw -" for the samples) for every format the writer accepts,
// and python3 for 64-bit integer samples, which sox takes for floating point
// whatever the header says.

#include <KitPython.h>
#include <KitTest.h>
#include <NSoundBuffer.h>

#include <cmath>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace SoundWavOracleCases
{

namespace
{

// Goes into the source buffer and is looked for in the header text again, so a rate lost on the
// way shows as a mismatch.
constexpr NInt rate = 11025;
// Also the length of the list in Levels: a larger number would pad that list with zeros, a smaller
// one would not compile.
constexpr NInt frames = 5;

// What a shell command printed and how it ended. The status stays -1 if the pipe could not be
// opened, otherwise it is what pclose returned, so 0 means the shell exited with 0.
struct Output
{
	int status = -1;
	std::string text;
};

// Runs a command built only from our own temporary path.
Output RunCommand(const std::string &command)
{
	Output output;
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) return output;
	char chunk[4096];
	size_t n;
	while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.text.append(chunk, n);
	// The output has been read to its end by now, so the command cannot be stuck on a full pipe
	// while pclose waits for it.
	output.status = pclose(pipe);
	return output;
}

// Gives each test a temporary directory of its own. Save records every path it uses, and TearDown
// unlinks those files first because rmdir removes only an empty directory. A file put there by
// other means has to be added to files_ too.
class SoundWavOracleTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/kit-wav-XXXXXX";
		// mkdtemp writes the final name over the X's, which is why the pattern is a local array
		// and dir_ is copied from it only afterwards.
		ASSERT_NE(nullptr, mkdtemp(pattern));
		dir_ = pattern;
	}
	void TearDown() override
	{
		for (const std::string &file : files_) unlink(file.c_str());
		rmdir(dir_.c_str());
	}
	// Asks for the size, lets the kit fill a buffer of that size and stores only the bytes
	// reported as written. The checks are EXPECT because the fatal ASSERT forms cannot be used in
	// a function that returns a value, so a path comes back even after a failure.
	std::string Save(HNSoundBuffer h, const std::string &name)
	{
		NSizeType size = 0;
		EXPECT_EQ(0, NSoundBufferGetWavSize(h, &size));
		std::vector<NByte> image(size);
		NSizeType written = 0;
		EXPECT_EQ(0, NSoundBufferSaveWav(h, image.data(), image.size(), 0, &written));
		const std::string path = dir_ + "/" + name + ".wav";
		FILE *file = fopen(path.c_str(), "wb");
		EXPECT_NE(nullptr, file);
		if (file)
		{
			EXPECT_EQ(written, fwrite(image.data(), 1, written, file));
			fclose(file);
		}
		files_.push_back(path);
		return path;
	}

	std::string dir_;
	std::vector<std::string> files_;
};

// Samples spread over the whole default range: the minimum, the maximum,
// the middle and two values between, per channel.
std::vector<double> Levels(NInt channels)
{
	// The second channel gets the complement, so the stereo frames are (0, 1), (1, 0), (0.5, 0.5),
	// (0.25, 0.75) and (0.8, 0.2). Swapped channels would therefore not pass unnoticed.
	const double levels[frames] = {0.0, 1.0, 0.5, 0.25, 0.8};
	std::vector<double> values;
	for (double level : levels)
		for (NInt c = 0; c < channels; c++) values.push_back(c == 0 ? level : 1.0 - level);
	return values;
}

// A buffer of the format holding the levels (converted from 64-bit floats
// with the range 0 ... 1).
void MakeBuffer(NSoundFormat format, HNSoundBuffer *phBuffer)
{
	// The source has as many channels as the target, so the conversion changes only the sample
	// type.
	const NSoundFormat source = NSampleFormatGetChannelCount(format) == 2 ? 0x622002 : 0x621001;
	const std::vector<double> values = Levels(static_cast<NInt>(NSampleFormatGetChannelCount(format)));
	// One bound per channel. A mono source has a single channel, so only the first of each pair
	// concerns it.
	const double lo[2] = {0, 0}, hi[2] = {1, 1};
	const NSizeType boundSize = NSampleFormatGetValueSize(source);
	HNSoundBuffer hSource = nullptr;
	ASSERT_EQ(0, NSoundBufferCreateFromDataEx(source, rate, lo, boundSize, hi, boundSize, frames, values.data(),
		values.size() * sizeof(double), 0, &hSource));
	const NResult result = NSoundBufferCreateFromSoundBufferInFormat(format, hSource, 0, phBuffer);
	// Released before the result is asserted, since a failed ASSERT leaves the function at once.
	NObjectFree(hSource);
	ASSERT_EQ(0, result);
}

TEST_F(SoundWavOracleTest, SoxReadsEveryFormatTheWriterAccepts)
{
	struct Case
	{
		const char *name;
		NSoundFormat format;
		// Null marks the 64-bit integer cases and sends them to the python3 branch instead of sox.
		const char *encoding; // as soxi names it
	};
	const Case cases[] = {{"mono8u", 0x301001, "Unsigned Integer PCM"}, {"stereo8u", 0x302002, "Unsigned Integer PCM"},
		{"mono16s", 0x411001, "Signed Integer PCM"}, {"stereo16s", 0x412002, "Signed Integer PCM"},
		{"mono32s", 0x511001, "Signed Integer PCM"}, {"stereo32s", 0x512002, "Signed Integer PCM"},
		{"mono64s", 0x611001, nullptr}, {"stereo64s", 0x612002, nullptr},
		{"mono32f", 0x521001, "Floating Point PCM"}, {"stereo32f", 0x522002, "Floating Point PCM"},
		{"mono64f", 0x621001, "Floating Point PCM"}, {"stereo64f", 0x622002, "Floating Point PCM"}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		HNSoundBuffer hBuffer = nullptr;
		MakeBuffer(c.format, &hBuffer);
		// A failed ASSERT inside MakeBuffer ends only that helper, so the test has to stop here
		// itself.
		ASSERT_NE(nullptr, hBuffer);
		const std::string path = Save(hBuffer, c.name);
		const NInt channels = static_cast<NInt>(NSampleFormatGetChannelCount(c.format));
		const NInt bits = static_cast<NInt>(NSampleFormatGetBitsPerChannel(c.format));

		// soxi answers one option per call, each on its own line and in this order: mono16s gives
		// 1, 11025, 16 and 5, then the name of the encoding.
		const Output header = RunCommand("for o in -c -r -b -s -e; do soxi -V1 $o '" + path + "'; done");
		ASSERT_EQ(0, header.status);
		std::string expected = std::to_string(channels) + "\n" + std::to_string(rate) + "\n" + std::to_string(bits) +
			"\n" + std::to_string(frames) + "\n";
		EXPECT_EQ(expected, header.text.substr(0, expected.size()));
		if (c.encoding)
		{
			EXPECT_EQ(std::string(c.encoding) + "\n", header.text.substr(expected.size()));
		}

		void *pSamples = nullptr;
		ASSERT_EQ(0, NSoundBufferGetSamples(hBuffer, &pSamples));
		// The bytes per sample cover all channels of a frame: stereo16s has 5 * 4 = 20 bytes, the
		// size sox must return as well.
		const size_t bytes = static_cast<size_t>(frames) * NSampleFormatGetBytesPerSample(c.format);
		const std::string ours(static_cast<const char *>(pSamples), bytes);
		if (c.encoding)
		{
			// Without format options sox keeps the encoding and width of its input, so the raw
			// bytes can be set against the buffer directly.
			const Output raw = RunCommand("sox -V1 '" + path + "' -t raw -");
			ASSERT_EQ(0, raw.status);
			ASSERT_EQ(bytes, raw.text.size());
			if (NSampleFormatGetChannelFormat(c.format) != ncfFloatingPoint)
			{
				EXPECT_EQ(ours, raw.text);
			}
			else
			{
				// sox carries samples as 32-bit integers: floats come back within 2^-31.
				for (size_t i = 0; i < static_cast<size_t>(frames * channels); i++)
				{
					double mine, theirs;
					if (bits == 32)
					{
						float a, b;
						memcpy(&a, ours.data() + 4 * i, 4);
						memcpy(&b, raw.text.data() + 4 * i, 4);
						mine = a;
						theirs = b;
					}
					else
					{
						memcpy(&mine, ours.data() + 8 * i, 8);
						memcpy(&theirs, raw.text.data() + 8 * i, 8);
					}
					// The tolerance is twice the 2^-31 step, which leaves room for rounding.
					EXPECT_NEAR(mine, theirs, std::ldexp(1.0, -30)) << i;
				}
			}
		}
		else
		{
			// 64-bit PCM: the data chunk parsed by python3.
			const std::string script = "import struct\n"
									   "b = open('" + path + "', 'rb').read()\n"
									   "assert b[:4] == b'RIFF' and b[8:12] == b'WAVE'\n"
									   "assert struct.unpack_from('<H', b, 20)[0] == 0xFFFE\n"
									   "assert struct.unpack_from('<I', b, 44)[0] == 1\n"
									   "n = struct.unpack_from('<I', b, 76)[0]\n"
									   "print(' '.join(str(v) for v in struct.unpack_from('<%dq' % (n // 8), b, 80)))\n";
			// The script uses fixed offsets: 20 is the format tag (0xFFFE, extensible), 44 the
			// start of the sub-format (1, PCM), 76 the data size and 80 the first sample. A chunk
			// added before the data would break it. For stereo64s the size is 80, so ten integers
			// are printed on one line and arrive as one row.
			const std::vector<std::vector<int64_t>> rows = KitTest::PythonRows(script);
			ASSERT_EQ(1u, rows.size());
			std::vector<int64_t> mine(static_cast<size_t>(frames * channels));
			memcpy(mine.data(), ours.data(), bytes);
			EXPECT_EQ(mine, rows[0]);
		}
		NObjectFree(hBuffer);
	}
}

}

} // namespace SoundWavOracleCases
