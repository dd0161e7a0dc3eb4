// The converter against an independent one: Python's codecs decode each
// source and encode it to every target; both must succeed with the same
// bytes or both refuse the source.

#include <gtest/gtest.h>
#include <KitPython.h>
#include <NEncodings.h>
#include <NErrors.h>

#include <random>
#include <sstream>
#include <stdio.h>
#include <string>
#include <vector>

namespace EncodingsAgreementCases
{

namespace
{

using Bytes = std::vector<NByte>;

// One input with its encoding given twice: pythonCodec goes to the script, encoding to the
// converter. The two must agree, or the sides read the same bytes differently.
struct Source
{
	const char *pythonCodec;
	NEncoding encoding;
	Bytes bytes;
};

// Python's results: the codec names of the targets, in the order the script prints them.
const char *const targetCodecs[] = {"utf-8", "utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be", "ascii"};
// Must keep the order of targetCodecs, since the result lines are compared as whole strings and a
// swapped pair would look like a wrong conversion.
const NEncoding targetEncodings[] = {neUtf8, neUtf16LE, neUtf16BE, neUtf32LE, neUtf32BE, neAscii};

// ASCII drops what it cannot hold, so Python encodes with errors ignored there.
const char pythonScript[] =
	"import sys\n"
	"lines = sys.stdin.read().split()\n"
	"targets = lines[0].split(',')\n"
	"for arg in lines[1:]:\n"
	"    codec, hexText = arg.split(':')\n"
	"    try:\n"
	"        text = bytes.fromhex(hexText).decode(codec)\n"
	"    except UnicodeDecodeError:\n"
	"        print('ERR'); continue\n"
	"    print('OK ' + ' '.join(text.encode(t, 'ignore').hex() or '-' for t in targets))\n";

// Two lower-case digits per byte, high half first, as Python's bytes.hex() prints them: 0xC3 gives
// c3.
std::string Hex(const Bytes &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string hex;
	for (NByte b : bytes)
	{
		hex += digits[b >> 4];
		hex += digits[b & 15];
	}
	return hex;
}

// Runs the script over the sources; one output line per source.
std::vector<std::string> RunPython(const std::vector<Source> &sources)
{
	std::string targets;
	for (const char *codec : targetCodecs)
		targets += std::string(targets.empty() ? "" : ",") + codec;
	// The script splits its input at white space, so the target list must be one word. An empty
	// source still makes a word, such as utf-8:, and so keeps its output line.
	std::vector<std::string> input{targets};
	for (const Source &source : sources)
		input.push_back(std::string(source.pythonCodec) + ":" + Hex(source.bytes));
	return KitTest::RunPython(pythonScript, input).lines;
}

// Holds the ends of the UTF-8 length ranges, such as C2 80 for U+0080 and DF BF for U+07FF, then
// malformed and cut input. A UTF-32 surrogate value does not belong here: Python 3 refuses it,
// while the converter passes it on to UTF-16.
std::vector<Source> FixedSources()
{
	return {
		{"utf-8", neUtf8, {}},
		{"utf-8", neUtf8, {0x41}},
		{"utf-8", neUtf8, {0x7F}},
		{"utf-8", neUtf8, {0xC2, 0x80}},
		{"utf-8", neUtf8, {0xC3, 0xA9}},
		{"utf-8", neUtf8, {0xDF, 0xBF}},
		{"utf-8", neUtf8, {0xE0, 0xA0, 0x80}},
		{"utf-8", neUtf8, {0xE2, 0x82, 0xAC}},
		{"utf-8", neUtf8, {0xEF, 0xBF, 0xBF}},
		{"utf-8", neUtf8, {0xF0, 0x90, 0x80, 0x80}},
		{"utf-8", neUtf8, {0xF0, 0x9F, 0x98, 0x80}},
		{"utf-8", neUtf8, {0xF4, 0x8F, 0xBF, 0xBF}},
		{"utf-8", neUtf8, {0x48, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x21, 0x00, 0x41}},
		{"utf-8", neUtf8, {0x80}},
		{"utf-8", neUtf8, {0xC0, 0xAF}},
		{"utf-8", neUtf8, {0xC1, 0xBF}},
		{"utf-8", neUtf8, {0xE0, 0x80, 0xAF}},
		{"utf-8", neUtf8, {0xED, 0xA0, 0x80}},
		{"utf-8", neUtf8, {0xF0, 0x80, 0x80, 0xAF}},
		{"utf-8", neUtf8, {0xF4, 0x90, 0x80, 0x80}},
		{"utf-8", neUtf8, {0xF5, 0x80, 0x80, 0x80}},
		{"utf-8", neUtf8, {0xFF}},
		{"utf-8", neUtf8, {0xC3}},
		{"utf-8", neUtf8, {0xE2, 0x82}},
		{"utf-8", neUtf8, {0xF0, 0x9F, 0x98}},
		{"utf-8", neUtf8, {0xC3, 0x41}},
		{"utf-16-le", neUtf16LE, {0x3D, 0xD8, 0x00, 0xDE}},
		{"utf-16-le", neUtf16LE, {0x00, 0xDC}},
		{"utf-16-le", neUtf16LE, {0x3D, 0xD8, 0x41, 0x00}},
		{"utf-16-le", neUtf16LE, {0x3D, 0xD8}},
		{"utf-16-le", neUtf16LE, {0x00, 0xE0, 0x41, 0x00, 0xE9, 0x00}},
		{"utf-16-le", neUtf16LE, {0x41}},
		{"utf-16-be", neUtf16BE, {0xD8, 0x3D, 0xDE, 0x00}},
		{"utf-16-be", neUtf16BE, {0xDC, 0x00}},
		{"utf-32-le", neUtf32LE, {0xFF, 0xFF, 0x10, 0x00}},
		{"utf-32-le", neUtf32LE, {0x00, 0x00, 0x11, 0x00}},
		{"utf-32-le", neUtf32LE, {0x41, 0x00, 0x00}},
		{"utf-32-be", neUtf32BE, {0x00, 0x01, 0xF6, 0x00, 0x00, 0x00, 0x00, 0x41}},
	};
}

// Random byte strings that lean on lead and continuation bytes, so that
// valid, cut, overlong and out-of-range sequences all occur.
std::vector<Source> RandomUtf8Sources()
{
	// The continuation bytes sit at the limits of the second byte: from A0 after E0, up to 9F
	// after ED, from 90 after F0, up to 8F after F4.
	static const NByte pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
		0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFF};
	// The seed is fixed and mt19937 is fully specified, so a failing source comes up again on the
	// next run.
	std::mt19937 random(20240611);
	std::vector<Source> sources;
	for (int i = 0; i < 400; ++i)
	{
		Bytes bytes(1 + random() % 6);
		for (NByte &b : bytes)
			b = pool[random() % sizeof pool];
		sources.push_back({"utf-8", neUtf8, bytes});
	}
	return sources;
}

// Builds the line the script would print. For UTF-8 C3 A9 that is OK c3a9 e900 00e9 e9000000
// 000000e9 -, where the dash marks the empty ASCII result.
std::string KitResult(const Source &source)
{
	std::ostringstream out;
	out << "OK";
	for (NEncoding target : targetEncodings)
	{
		NSizeType srcUsed, dstUsed;
		NBool completed;
		// A source byte grows to at most four, as when an ASCII letter becomes UTF-32. The extra 4
		// gives an empty source a real buffer too.
		Bytes dst(4 * source.bytes.size() + 4);
		// One refusal settles the whole source, as in the script, where a decoding error prints a
		// single ERR for all targets.
		if (NEncodingConvert(source.encoding, source.bytes.data(), static_cast<NSSizeType>(source.bytes.size()), NFalse,
				&srcUsed, target, dst.data(), dst.size(), NFalse, &dstUsed, NFalse, &completed) != N_OK)
			return "ERR";
		dst.resize(dstUsed);
		out << ' ' << (dst.empty() ? "-" : Hex(dst));
	}
	return out.str();
}

void ExpectAgreement(const std::vector<Source> &sources)
{
	const std::vector<std::string> expected = RunPython(sources);
	// Stops on a short answer, because the loop below indexes expected by source number.
	ASSERT_EQ(sources.size(), expected.size()) << "python3 must answer every source";
	for (size_t i = 0; i < sources.size(); ++i)
		EXPECT_EQ(expected[i], KitResult(sources[i])) << sources[i].pythonCodec << ":" << Hex(sources[i].bytes);
}

}

TEST(EncodingAgreement, EveryUtfLengthAndEveryKindOfBadSequenceMatchesPython)
{
	ExpectAgreement(FixedSources());
}

TEST(EncodingAgreement, RandomUtf8MatchesPython)
{
	ExpectAgreement(RandomUtf8Sources());
}

} // namespace EncodingsAgreementCases
