// Converting 1 MB of mixed UTF-8 text to UTF-16 and back, with the kit's
// converter and with iconv(3) on the same text.

#include <benchmark/benchmark.h>
#include <NEncodings.h>

#include <iconv.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Mostly ASCII with Latin, Cyrillic, Greek, CJK and emoji runs: every UTF-8 length.
std::string MixedUtf8()
{
	// Some literals are split before a letter such as e or a because a hex escape takes in as many
	// hex digits as follow; unsplit, the letter would become part of the byte's value.
	static const char *const pieces[] = {
		"The quick brown fox jumps over the lazy dog. ",
		"Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xC3\xA0 la fran\xC3\xA7" "aise, ",
		"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! ",
		"\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 ",
		"\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xE6\x96\x87\xE6\x9C\xAC\xE3\x80\x82",
		"\xF0\x9F\x98\x80\xF0\x9F\x9A\x80 ",
		"Line with numbers 0123456789 and symbols +-*/=.\n",
	};
	std::string text;
	// Whole pieces are appended, so the text ends slightly past 1 MiB but never in the middle of a
	// character.
	for (size_t i = 0; text.size() < (1u << 20); ++i)
		text += pieces[i % (sizeof pieces / sizeof *pieces)];
	return text;
}

const std::string &Utf8Text()
{
	static const std::string text = MixedUtf8();
	return text;
}

// The caller sizes dst for the worst case; the result is a copy cut to the bytes really written.
std::vector<NByte> KitConvert(NEncoding from, const void *src, size_t size, NEncoding to, std::vector<NByte> &dst)
{
	NSizeType srcUsed, dstUsed;
	NBool completed;
	if (NEncodingConvert(from, src, static_cast<NSSizeType>(size), NFalse, &srcUsed, to, dst.data(), dst.size(), NFalse,
			&dstUsed, NFalse, &completed) != 0)
		throw std::runtime_error("conversion failed");
	return std::vector<NByte>(dst.begin(), dst.begin() + static_cast<ptrdiff_t>(dstUsed));
}

const std::vector<NByte> &Utf16Text()
{
	static const std::vector<NByte> text = [] {
		// Twice the size is the worst case: ASCII grows from one byte to two, while longer
		// sequences never grow (three bytes become two, four stay four).
		std::vector<NByte> dst(Utf8Text().size() * 2);
		return KitConvert(neUtf8, Utf8Text().data(), Utf8Text().size(), neUtf16LE, dst);
	}();
	return text;
}

void RunKit(benchmark::State &state, NEncoding from, const std::vector<NByte> &src, NEncoding to)
{
	// Allocated once, outside the timed loop. Twice the source is enough the other way too, where
	// a two-byte unit becomes at most three bytes.
	std::vector<NByte> dst(src.size() * 2);
	for (auto _ : state)
	{
		NSizeType srcUsed, dstUsed;
		NBool completed;
		NEncodingConvert(from, src.data(), static_cast<NSSizeType>(src.size()), NFalse, &srcUsed, to, dst.data(), dst.size(),
			NFalse, &dstUsed, NFalse, &completed);
		benchmark::DoNotOptimize(dstUsed);
	}
	// Counts source bytes, so rates compare between converters for one direction, not between
	// directions.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void RunIconv(benchmark::State &state, const char *from, const std::vector<NByte> &src, const char *to)
{
	// iconv_open takes the target encoding first, the reverse of this function's parameters.
	iconv_t cd = iconv_open(to, from);
	std::vector<char> dst(src.size() * 2);
	for (auto _ : state)
	{
		// iconv advances the pointers and lowers the counts it is given, so they are set afresh
		// for each iteration.
		char *in = const_cast<char *>(reinterpret_cast<const char *>(src.data()));
		char *out = dst.data();
		size_t inLeft = src.size(), outLeft = dst.size();
		// A call with null buffers puts the descriptor back into its initial state before the text
		// is converted again.
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		iconv(cd, &in, &inLeft, &out, &outLeft);
		benchmark::DoNotOptimize(outLeft);
	}
	iconv_close(cd);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

// Gives the UTF-8 text the same type as the UTF-16 text, so each runner serves both directions.
std::vector<NByte> Utf8Bytes()
{
	return std::vector<NByte>(Utf8Text().begin(), Utf8Text().end());
}

void KitUtf8ToUtf16(benchmark::State &state) { RunKit(state, neUtf8, Utf8Bytes(), neUtf16LE); }
void IconvUtf8ToUtf16(benchmark::State &state) { RunIconv(state, "UTF-8", Utf8Bytes(), "UTF-16LE"); }
void KitUtf16ToUtf8(benchmark::State &state) { RunKit(state, neUtf16LE, Utf16Text(), neUtf8); }
void IconvUtf16ToUtf8(benchmark::State &state) { RunIconv(state, "UTF-16LE", Utf16Text(), "UTF-8"); }

}

BENCHMARK(KitUtf8ToUtf16);
BENCHMARK(IconvUtf8ToUtf16);
BENCHMARK(KitUtf16ToUtf8);
BENCHMARK(IconvUtf16ToUtf8);
