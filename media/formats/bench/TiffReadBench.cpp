// Whole-page reads of the TIFF reader next to libtiff reading the same file
// from memory, in the same run: an LZW colour page and a Group 4 A4 fax
// page.  The pages are made once with ImageMagick and tiffcp in the
// temporary folder.

#include <NCore.h>
#include <NImage.h>
#include <NObject.h>
#include <NTiff.h>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

const std::string kSamples = "/usr/share/doc/opencv-doc/examples/data/";

// Works in two steps: convert writes a source TIFF, then tiffcp rewrites it with the wanted
// compression and strip height. The result is read into memory, so the benchmarks do no disk
// access while timed.
std::vector<unsigned char> MakePage(const std::string &name, const std::string &convertArguments,
	const std::string &tiffcpArguments)
{
	static const bool coreStarted = NCoreInit() >= 0;
	(void)coreStarted;
	const std::string folder = (std::filesystem::temp_directory_path() / "kit-tiff-read-bench").string();
	std::filesystem::create_directories(folder);
	const std::string source = folder + "/" + name + "-source.tif", page = folder + "/" + name + ".tif";
	// The && makes the command fail if either tool fails, so a page is never read after a failed
	// conversion.
	if (std::system(("convert " + convertArguments + " " + source + " && tiffcp " + tiffcpArguments + " " + source +
			" " + page).c_str()) != 0)
		throw std::runtime_error("cannot make " + page);
	std::ifstream file(page, std::ios::binary);
	return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::vector<unsigned char> &LzwPage()
{
	// Here lzw:2 adds the horizontal predictor, which a reader must undo after the LZW step. With
	// 64 rows to a strip, the 2048 rows make 32 strips.
	static const auto page = MakePage("lzw", kSamples + "baboon.jpg -resize 2048x2048! -depth 8", "-c lzw:2 -r 64");
	return page;
}

// The 4000 rows asked for per strip exceed the page's 3508, so the whole page is a single strip.
const std::vector<unsigned char> &FaxPage()
{
	// An A4 page at 300 dots per inch.
	static const auto page = MakePage("g4", kSamples + "imageTextN.png -resize 2480x3508! -monochrome -depth 1 "
		"-define quantum:polarity=min-is-white", "-c g4 -r 4000");
	return page;
}

// libtiff over a memory block.
struct MemoryFile
{
	const std::vector<unsigned char> *bytes;
	toff_t position = 0;
};

tmsize_t MemoryRead(thandle_t h, void *buffer, tmsize_t size)
{
	auto &f = *static_cast<MemoryFile *>(h);
	// MemorySeek does not limit the position, so one at or past the end must count as nothing
	// available; otherwise the unsigned subtraction would wrap to a huge size.
	const toff_t available = f.position < f.bytes->size() ? f.bytes->size() - f.position : 0;
	// A short read is returned as its true count: at position 90 of 100 bytes, a request for 20
	// gives 10.
	const toff_t n = std::min<toff_t>(static_cast<toff_t>(size), available);
	memcpy(buffer, f.bytes->data() + f.position, n);
	f.position += n;
	return static_cast<tmsize_t>(n);
}

tmsize_t MemoryWrite(thandle_t, void *, tmsize_t)
{
	return 0;
}

toff_t MemorySeek(thandle_t h, toff_t offset, int whence)
{
	auto &f = *static_cast<MemoryFile *>(h);
	// The offset is unsigned, so a negative step arrives as a wrapped value, and adding it wraps
	// back to the intended position.
	f.position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f.position + offset : f.bytes->size() + offset;
	return f.position;
}

int MemoryClose(thandle_t)
{
	// Nothing to release: the bytes belong to the page's static vector and the MemoryFile to the
	// loop in LibtiffRead.
	return 0;
}

toff_t MemorySize(thandle_t h)
{
	return static_cast<MemoryFile *>(h)->bytes->size();
}

void KitRead(benchmark::State &state, const std::vector<unsigned char> &page)
{
	for (auto _ : state)
	{
		HNImage hImage = nullptr;
		if (TiffLoadFromMemory(page.data(), page.size(), &hImage) < 0) state.SkipWithError("read failed");
		benchmark::DoNotOptimize(hImage);
		NObjectFree(hImage);
	}
}

void LibtiffRead(benchmark::State &state, const std::vector<unsigned char> &page)
{
	// Handlers are global to libtiff; clearing them keeps its messages from being printed during
	// the timed loop.
	TIFFSetErrorHandler(nullptr);
	TIFFSetWarningHandler(nullptr);
	for (auto _ : state)
	{
		// New for each pass, so reading starts at position 0. It must outlive the TIFF handle,
		// which keeps its address until TIFFClose.
		MemoryFile file{&page};
		// The "m" in the mode turns memory mapping off, which is why the two mapping callbacks can
		// be null and all data comes through MemoryRead.
		TIFF *tiff = TIFFClientOpen("page", "rm", &file, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
			nullptr, nullptr);
		if (!tiff)
		{
			state.SkipWithError("open failed");
			break;
		}
		// The whole image in one buffer, as the kit's reader delivers it.
		std::vector<unsigned char> pixels(static_cast<size_t>(TIFFStripSize(tiff)) * TIFFNumberOfStrips(tiff));
		tmsize_t at = 0;
		// Strips are packed one after another by their decoded size. An LZW strip is 64 rows of
		// 6144 bytes, so strip 1 starts at 393,216; the fax page has one strip of 3508 rows of 310
		// bytes.
		for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(tiff); strip++)
		{
			// A size of -1 asks for the whole strip, however many rows it holds.
			const tmsize_t n = TIFFReadEncodedStrip(tiff, strip, pixels.data() + at, -1);
			if (n < 0) state.SkipWithError("strip failed");
			at += n;
		}
		benchmark::DoNotOptimize(pixels.data());
		TIFFClose(tiff);
	}
}

void KitLzwPage(benchmark::State &state)
{
	KitRead(state, LzwPage());
}

void LibtiffLzwPage(benchmark::State &state)
{
	LibtiffRead(state, LzwPage());
}

void KitGroup4Page(benchmark::State &state)
{
	KitRead(state, FaxPage());
}

void LibtiffGroup4Page(benchmark::State &state)
{
	LibtiffRead(state, FaxPage());
}

}

BENCHMARK(KitLzwPage)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffLzwPage)->Unit(benchmark::kMillisecond);
BENCHMARK(KitGroup4Page)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffGroup4Page)->Unit(benchmark::kMillisecond);
