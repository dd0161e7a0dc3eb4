// The forms a sound file comes in besides plain little-endian RIFF: RIFF's
// others (RF64, whose sizes stand in its 'ds64' chunk; RIFX, big-endian;
// Wave64, with 64-bit sizes) and the big-endian AIFF, AIFF-C, AU and CAF,
// at each sample size the form takes, whole and cut short, on both paths.
// Each hands out the samples the same signal gives as a plain WAV file
// through the same path: a whole file all of them; a cut one every sample
// ffprobe decodes before the cut, then, where the file states its size, the
// failure that says it is cut short.  Where a writer that could not go
// back left placeholders in place of the sizes, the end of a whole file.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipCache.h"
#include "ClipPictures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace MediaReaderSoundFormsApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::ProbedSamples;
using VideoTest::Held;

// Two seconds of 16-bit sound at 8 kHz (32,000 bytes), by ffmpeg, in the
// forms only it writes here.
const ClipCase rf64Clip{"riff-forms-rf64.wav",
	"-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -rf64 always"};
const ClipCase wave64Clip{"riff-forms.w64", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2"};
const ClipCase plainClip{"riff-forms-plain.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2"};

// Writes one signal (two seconds at 8 kHz, mono) byte for byte in a form:
// forms.py FORM BITS CUT OUT, BITS 0 for 32-bit float, CUT the percentage of
// the samples' bytes taken off the end.  "wav" is the plain file every
// other form is checked against.
const char formsProgram[] = R"(import math, struct, sys
form, bits, cut, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rate, count, flt = 8000, 16000, bits == 0
bits = 32 if flt else bits
width, big = bits // 8, form not in ('wav',)
e = '>' if big else '<'
def sample(n):
    s = 0.6 * math.sin(2 * math.pi * 440 * n / rate) + 0.3 * math.sin(2 * math.pi * 97 * n / rate)
    if flt: return struct.pack(e + 'f', s)
    if bits == 8: return struct.pack('B', round(s * 127) + 128) if form in ('wav', 'rifx') else struct.pack('b', round(s * 127))
    v = struct.pack(e + 'i', round(s * (2 ** (bits - 1) - 1)))
    return v[4 - width:] if big else v[:width]
data = b''.join(sample(n) for n in range(count))
def ext80(x):
    exp = int(math.floor(math.log2(x)))
    return struct.pack('>HQ', exp + 16383, int(x * 2 ** (63 - exp)))
if form in ('wav', 'rifx'):
    fmt = struct.pack(e + 'HHIIHH', 3 if flt else 1, 1, rate, rate * width, width, bits)
    body = b'WAVE' + b'fmt ' + struct.pack(e + 'I', 16) + fmt + b'data' + struct.pack(e + 'I', len(data)) + data
    whole = (b'RIFX' if big else b'RIFF') + struct.pack(e + 'I', len(body)) + body
elif form in ('aiff', 'aifc'):
    comm = struct.pack('>hIh', 1, count, bits) + ext80(rate)
    if form == 'aifc': comm += b'fl32\x0bIEEE float\x00' if flt else b'NONE\x0enot compressed\x00'
    body = b'AIFC' + b'FVER' + struct.pack('>II', 4, 0xA2805140) if form == 'aifc' else b'AIFF'
    body += b'COMM' + struct.pack('>I', len(comm)) + comm + b'SSND' + struct.pack('>III', len(data) + 8, 0, 0) + data
    whole = b'FORM' + struct.pack('>I', len(body)) + body
elif form == 'au':
    whole = b'.snd' + struct.pack('>IIIII', 24, len(data), 6 if flt else bits // 8 + 1, rate, 1) + data
elif form == 'caf':
    desc = struct.pack('>d', rate) + b'lpcm' + struct.pack('>IIIII', 1 if flt else 0, width, 1, 1, bits)
    whole = b'caff' + struct.pack('>HH', 1, 0) + b'desc' + struct.pack('>q', len(desc)) + desc
    whole += b'data' + struct.pack('>qI', len(data) + 4, 0) + data
else:
    raise SystemExit('no form ' + form)
open(out, 'wb').write(whole[:len(whole) - len(data) * cut // 100])
)";

enum class Change
{
	None,
	TailCut, // the last 40 % of the samples (of ffmpeg's clips the last 20,000 bytes) gone
	PlaceholdersTailCut // the sizes a writer to a pipe leaves (RF64: ds64 sizes 0), and the tail cut
};

struct FormCase
{
	const char *name;
	const char *form; // the generator's form; nullptr for ffmpeg's clip
	int bits; // the generator's sample size, 0 float
	const ClipCase *clip;
	Change change;
	NUInt32 sourceFlags; // 1 the media session, 2 the filter graph
};

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

std::string Read(const std::string &file)
{
	std::ifstream in(file, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The generator's file of a form, made once in the test run.
std::string Generated(const std::string &form, int bits, int cut)
{
	const std::string arguments = form + ' ' + std::to_string(bits) + ' ' + std::to_string(cut);
	const std::string extension = form == "rifx" ? "wav" : form;
	return ClipCache::Cached(std::string(formsProgram) + '\n' + arguments, extension, [&](const std::string &path) {
		const std::string program = Folder().Path("forms.py");
		std::ofstream(program) << formsProgram;
		const std::string command = "python3 '" + program + "' " + arguments + " '" + path + "'";
		const int status = std::system(command.c_str());
		EXPECT_EQ(status, 0) << command;
		return status == 0;
	});
}

// The case's file, and the plain WAV file of its samples.
std::pair<std::string, std::string> Files(const FormCase &c)
{
	if (c.form)
		return {Generated(c.form, c.bits, c.change == Change::TailCut ? 40 : 0), Generated("wav", c.bits, 0)};
	std::string bytes = Read(ClipPictures::MadeFile(*c.clip));
	if (c.change == Change::PlaceholdersTailCut)
	{
		// ds64: its size, then the RIFF and 'data' sizes and the sample count.
		EXPECT_EQ(bytes.substr(12, 4), "ds64");
		for (size_t at = 20; at < 44; ++at) bytes.at(at) = '\0';
	}
	if (c.change != Change::None) bytes.resize(bytes.size() - 20000);
	const std::string name = std::string(c.name) + (c.sourceFlags == 1u ? "-session" : "-graph");
	const std::string file = Folder().Path(name + std::string(c.clip->name).substr(std::string(c.clip->name).rfind('.')));
	std::ofstream(file, std::ios::binary) << bytes;
	return {file, ClipPictures::MadeFile(plainClip)};
}

// Every sample a reader of the file's sound hands out, and how its reading
// ended.
struct Sound
{
	NSoundFormat format = 0;
	int samples = 0;
	std::string bytes;
	NResult end = N_OK;
	std::string message;
};

Sound ReadSound(const std::string &file, NUInt32 sourceFlags)
{
	Sound sound;
	HNMediaReader hReader = nullptr;
	sound.end = NMediaReaderCreateFromFileA(file.c_str(), nmtAudio, 0, sourceFlags, &hReader);
	Held reader(hReader);
	if (sound.end == N_OK) sound.end = NMediaReaderStart(hReader);
	while (sound.end == N_OK)
	{
		HNSoundBuffer hSound = nullptr;
		sound.end = NMediaReaderReadSound(hReader, nullptr, nullptr, &hSound);
		if (sound.end != N_OK || !hSound) break;
		Held held(hSound);
		NInt length = 0;
		void *data = nullptr;
		NSizeType size = 0;
		EXPECT_EQ(NSoundBufferGetLength(hSound, &length), 0);
		EXPECT_EQ(NSoundBufferGetSoundFormat(hSound, &sound.format), 0);
		EXPECT_EQ(NSoundBufferGetSamples(hSound, &data), 0);
		EXPECT_EQ(NSoundBufferGetSamplesSize(hSound, &size), 0);
		sound.samples += length;
		sound.bytes.append(static_cast<const char *>(data), size);
	}
	if (sound.end != N_OK) sound.message = KitTest::ErrorMessage(NErrorGetLast());
	return sound;
}

void PrintTo(const FormCase &c, std::ostream *os)
{
	*os << c.name << (c.sourceFlags == 1u ? " through the session" : " through the graph");
}

class SoundFormApiTest : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(SoundFormApiTest, HandsOutThePlainWavesSamplesThenTellsOfTheCut)
{
	const FormCase &c = GetParam();
	const auto [file, plainFile] = Files(c);
	ASSERT_FALSE(file.empty() || plainFile.empty());
	const Sound plain = ReadSound(plainFile, c.sourceFlags);
	ASSERT_EQ(plain.end, N_OK) << plain.message;
	ASSERT_GT(plain.samples, 0);
	const Sound sound = ReadSound(file, c.sourceFlags);
	if (sound.samples) { EXPECT_EQ(sound.format, plain.format); }
	if (c.change == Change::None) EXPECT_EQ(sound.samples, plain.samples);
	else EXPECT_EQ(sound.samples, ProbedSamples(file));
	ASSERT_LE(sound.bytes.size(), plain.bytes.size());
	const auto differ = std::mismatch(sound.bytes.begin(), sound.bytes.end(), plain.bytes.begin());
	EXPECT_TRUE(differ.first == sound.bytes.end())
		<< "the samples differ from byte " << (differ.first - sound.bytes.begin()) << " on";
	if (c.change == Change::TailCut)
	{
		EXPECT_EQ(sound.end, N_E_COM);
		EXPECT_EQ(sound.message, "The file is cut short: it ends before all that it says it holds, and its streams "
								 "cannot be read past its end.");
	}
	else
	{
		EXPECT_EQ(sound.end, N_OK) << sound.message;
	}
}

std::vector<FormCase> FormCases()
{
	std::vector<FormCase> forms = {{"Rf64", nullptr, 16, &rf64Clip, Change::None, 0},
		{"Rf64", nullptr, 16, &rf64Clip, Change::TailCut, 0},
		{"Rf64Placeholders", nullptr, 16, &rf64Clip, Change::PlaceholdersTailCut, 0},
		{"Wave64", nullptr, 16, &wave64Clip, Change::TailCut, 0}};
	// Each form at the sample sizes it takes (0: 32-bit float).
	const struct
	{
		const char *name, *form;
		std::vector<int> bits;
	} generated[] = {{"Rifx", "rifx", {8, 16, 24, 32, 0}}, {"Aiff", "aiff", {8, 16, 24, 32}},
		{"AiffC", "aifc", {16, 0}}, {"Au", "au", {8, 16, 24, 32, 0}}, {"Caf", "caf", {16, 24, 0}}};
	static std::vector<std::string> names;
	names.reserve(64);
	for (const auto &g : generated)
		for (int bits : g.bits)
		{
			names.push_back(std::string(g.name) + (bits ? std::to_string(bits) : "Float"));
			for (Change change : {Change::None, Change::TailCut})
				forms.push_back({names.back().c_str(), g.form, bits, nullptr, change, 0});
		}
	std::vector<FormCase> cases;
	for (FormCase c : forms)
		for (const ClipPictures::Path &path : ClipPictures::paths)
		{
			c.sourceFlags = path.sourceFlags;
			cases.push_back(c);
		}
	return cases;
}

std::string CaseName(const FormCase &c)
{
	const char *change = c.change == Change::None ? "Whole" : "TailCut";
	return std::string(c.name) + change + (c.sourceFlags == 1u ? "Session" : "Graph");
}

INSTANTIATE_TEST_SUITE_P(Files, SoundFormApiTest, ::testing::ValuesIn(FormCases()),
	[](const auto &info) { return CaseName(info.param); });

}

}
