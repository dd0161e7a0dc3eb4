// The RIFF forms a sound file comes in besides plain RIFF (RF64, whose
// sizes stand in its 'ds64' chunk; RIFX, big-endian; Wave64, with 64-bit
// sizes), whole and cut short, on both paths: every sample ffprobe decodes,
// then, where the file's sizes say it holds more than it does, the failure
// that says it is cut short; where a writer that could not go back left
// placeholders in place of the sizes, the end of a whole file.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipPictures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace MediaReaderRiffFormsApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::ProbedSamples;
using VideoTest::Held;

// Two seconds of 16-bit sound at 8 kHz (32,000 bytes) in each form.
const ClipCase rf64Clip{"riff-forms-rf64.wav",
	"-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -rf64 always"};
const ClipCase wave64Clip{"riff-forms.w64", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2"};
const ClipCase plainClip{"riff-forms-plain.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2"};

// The plain file rewritten as RIFX: every size and sample big-endian (its
// tags left out).
const char toRifx[] = R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
out = bytearray(b'WAVE')
i = 12
while i + 8 <= len(d):
    tag, size = d[i:i + 4], struct.unpack('<I', d[i + 4:i + 8])[0]
    body = d[i + 8:i + 8 + size]
    if tag == b'fmt ': body = struct.pack('>HHIIHH', *struct.unpack('<HHIIHH', body[:16])) + body[16:]
    if tag == b'data': body = struct.pack('>%dh' % (size // 2), *struct.unpack('<%dh' % (size // 2), body))
    if tag != b'LIST': out += tag + struct.pack('>I', size) + body + (b'\0' if size & 1 else b'')
    i += 8 + size + (size & 1)
open(sys.argv[2], 'wb').write(b'RIFX' + struct.pack('>I', len(out)) + out)
)";

enum class Change
{
	None,
	TailCut, // the last 20,000 bytes gone
	PlaceholdersTailCut // the sizes a writer to a pipe leaves (RF64: ds64 sizes 0), and the tail cut
};

struct FormCase
{
	const char *name;
	const ClipCase *clip;
	bool rifx; // the clip rewritten as RIFX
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

// The case's file, made in the scratch folder.
std::string ChangedFile(const FormCase &c)
{
	std::string source = ClipPictures::MadeFile(*c.clip);
	const std::string name = std::string(c.name) + (c.sourceFlags == 1u ? "-session" : "-graph");
	if (c.rifx)
	{
		const std::string program = Folder().Path("to-rifx.py"), rifx = Folder().Path(name + ".rifx.wav");
		std::ofstream(program) << toRifx;
		const std::string command = "python3 '" + program + "' '" + source + "' '" + rifx + "'";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		source = rifx;
	}
	std::string bytes = Read(source);
	if (c.change == Change::PlaceholdersTailCut)
	{
		// ds64: its size, then the RIFF and 'data' sizes and the sample count.
		EXPECT_EQ(bytes.substr(12, 4), "ds64");
		for (size_t at = 20; at < 44; ++at) bytes.at(at) = '\0';
	}
	if (c.change != Change::None) bytes.resize(bytes.size() - 20000);
	const std::string file = Folder().Path(name + source.substr(source.rfind('.')));
	std::ofstream(file, std::ios::binary) << bytes;
	return file;
}


void PrintTo(const FormCase &c, std::ostream *os)
{
	*os << c.name << (c.sourceFlags == 1u ? " through the session" : " through the graph");
}

class RiffFormApiTest : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(RiffFormApiTest, ReadsWhatFfprobeReadsThenTellsOfTheCut)
{
	const FormCase &c = GetParam();
	const std::string file = ChangedFile(c);
	const int probed = ProbedSamples(file);
	EXPECT_EQ(probed, c.change == Change::None ? 16000 : c.change == Change::TailCut ? 6000 : 0);
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), nmtAudio, 0, c.sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	int samples = 0;
	NResult result = N_OK;
	for (;;)
	{
		HNSoundBuffer hSound = nullptr;
		result = NMediaReaderReadSound(hReader, nullptr, nullptr, &hSound);
		if (result != 0 || !hSound) break;
		Held sound(hSound);
		NInt length = 0;
		ASSERT_EQ(NSoundBufferGetLength(hSound, &length), 0);
		samples += length;
	}
	EXPECT_EQ(samples, probed);
	if (c.change == Change::TailCut)
	{
		EXPECT_EQ(result, N_E_COM);
		EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "The file is cut short: it ends before all that it says it "
														"holds, and its streams cannot be read past its end.");
	}
	else
	{
		EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
	}
}

std::vector<FormCase> FormCases()
{
	const FormCase forms[] = {{"Rf64Whole", &rf64Clip, false, Change::None, 0},
		{"Rf64TailCut", &rf64Clip, false, Change::TailCut, 0},
		{"Rf64PlaceholdersTailCut", &rf64Clip, false, Change::PlaceholdersTailCut, 0},
		{"RifxTailCut", &plainClip, true, Change::TailCut, 0}, {"Wave64TailCut", &wave64Clip, false, Change::TailCut, 0}};
	std::vector<FormCase> cases;
	for (FormCase c : forms)
		for (const ClipPictures::Path &path : ClipPictures::paths)
		{
			c.sourceFlags = path.sourceFlags;
			cases.push_back(c);
		}
	return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, RiffFormApiTest, ::testing::ValuesIn(FormCases()),
	[](const auto &info) { return std::string(info.param.name) + (info.param.sourceFlags == 1u ? "Session" : "Graph"); });

}

}
