// Strip decoding speed of the kit's LZW and CCITT Group 4 decoders next to
// libtiff decoding the same strips, in the same run.  The pages are made
// once with ImageMagick and tiffcp in the temporary folder.

#include <codecs/Ccitt.h>
#include <codecs/TiffLzw.h>

#include <NCore.h>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// One page in the two forms the decoders need: raw strips in memory for the kit, and an open
// handle for libtiff. Entries of strips and stripSizes with the same index describe the same
// strip.
struct Page
{
	TIFF *tiff = nullptr;
	std::vector<std::vector<NByte>> strips; // compressed, as stored
	std::vector<NSizeType> stripSizes;      // decoded
	NUInt32 width = 0;
	NSizeType rowBytes = 0;
	NSizeType decodedBytes = 0;
};

const std::string kSamples = "/usr/share/doc/opencv-doc/examples/data/";

Page MakePage(const std::string &name, const std::string &convertArguments, const std::string &tiffcpArguments)
{
	static const bool coreStarted = NCoreInit() >= 0;
	(void)coreStarted;
	const std::string folder = (std::filesystem::temp_directory_path() / "kit-strip-bench").string();
	std::filesystem::create_directories(folder);
	const std::string source = folder + "/" + name + "-source.tif", page = folder + "/" + name + ".tif";
	// tiffcp runs only if convert succeeded, and a failure of either one throws here before the
	// page is opened.
	if (std::system(("convert " + convertArguments + " " + source + " && tiffcp " + tiffcpArguments + " " + source +
			" " + page).c_str()) != 0)
		throw std::runtime_error("cannot make " + page);
	Page result;
	// The handle stays open in the returned page, since the libtiff benchmarks read strips through
	// it later.
	result.tiff = TIFFOpen(page.c_str(), "r");
	if (!result.tiff) throw std::runtime_error("cannot open " + page);
	NUInt32 length = 0, rowsPerStrip = 0;
	TIFFGetField(result.tiff, TIFFTAG_IMAGEWIDTH, &result.width);
	TIFFGetField(result.tiff, TIFFTAG_IMAGELENGTH, &length);
	// The defaulted call also gives a value when the tag is absent: the largest 32-bit number,
	// which the minimum below turns into one strip of the full length.
	TIFFGetFieldDefaulted(result.tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
	result.rowBytes = static_cast<NSizeType>(TIFFScanlineSize(result.tiff));
	for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(result.tiff); strip++)
	{
		std::vector<NByte> raw(static_cast<size_t>(TIFFRawStripSize(result.tiff, strip)));
		// Copies the strip's bytes as stored, without decompressing them, so the kit's decoders
		// get the same input libtiff reads.
		TIFFReadRawStrip(result.tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size()));
		result.strips.push_back(std::move(raw));
		// The last strip may hold fewer rows than the others: for the fax page, min(4000, 3508 -
		// 0) gives 3508.
		const NUInt32 rows = std::min(rowsPerStrip, length - strip * rowsPerStrip);
		result.stripSizes.push_back(rows * result.rowBytes);
		result.decodedBytes += rows * result.rowBytes;
	}
	return result;
}

const Page &LzwPage()
{
	// No predictor is asked for, unlike a plain "lzw:2", so libtiff's strip call has only the LZW
	// step to undo.
	static const Page page = MakePage("lzw", kSamples + "baboon.jpg -resize 2048x2048! -depth 8", "-c lzw -r 64");
	return page;
}

const Page &FaxPage()
{
	// An A4 page at 300 dots per inch.
	static const Page page = MakePage("g4", kSamples + "imageTextN.png -resize 2480x3508! -monochrome -depth 1 "
		"-define quantum:polarity=min-is-white", "-c g4 -r 4000");
	return page;
}

// Decodes all strips of the page once per iteration through the given callable, so both libraries
// run under the same loop and share one buffer size.
template <typename TDecode>
void DecodeStrips(benchmark::State &state, const Page &page, TDecode &&decode)
{
	// The first strip's size is enough for all, because only the last strip can be shorter. For
	// the LZW page that is 64 rows of 6144 bytes, 393,216 in all.
	std::vector<NByte> buffer(page.stripSizes.empty() ? 0 : page.stripSizes[0]);
	for (auto _ : state)
		for (size_t strip = 0; strip < page.strips.size(); strip++)
		{
			decode(strip, buffer.data(), page.stripSizes[strip]);
			benchmark::DoNotOptimize(buffer.data());
		}
	// Counts decoded bytes, not compressed ones: 12,582,912 per iteration for the LZW page.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.decodedBytes));
}

void KitLzw(benchmark::State &state)
{
	// Fetched before DecodeStrips starts its loop, so making the page is not timed.
	const Page &page = LzwPage();
	DecodeStrips(state, page, [&](size_t strip, NByte *buffer, NSizeType size) {
		TiffDecodeLzw(page.strips[strip].data(), page.strips[strip].size(), buffer, size);
	});
}

void LibtiffLzw(benchmark::State &state)
{
	const Page &page = LzwPage();
	DecodeStrips(state, page, [&](size_t strip, NByte *buffer, NSizeType size) {
		// libtiff is given only the strip's index and fetches the compressed bytes through its own
		// handle, so its time includes that fetch; the kit is handed bytes already in memory.
		TIFFReadEncodedStrip(page.tiff, static_cast<tstrip_t>(strip), buffer, static_cast<tmsize_t>(size));
	});
}

void KitGroup4(benchmark::State &state)
{
	const Page &page = FaxPage();
	DecodeStrips(state, page, [&](size_t strip, NByte *buffer, NSizeType size) {
		// Group 4 data does not state its row width, so it is passed in: 2480 pixels, which pack
		// into 310 bytes a row.
		CcittG4Decode(page.strips[strip].data(), page.strips[strip].size(), page.width, page.rowBytes, 0, buffer, size);
	});
}

void LibtiffGroup4(benchmark::State &state)
{
	const Page &page = FaxPage();
	DecodeStrips(state, page, [&](size_t strip, NByte *buffer, NSizeType size) {
		TIFFReadEncodedStrip(page.tiff, static_cast<tstrip_t>(strip), buffer, static_cast<tmsize_t>(size));
	});
}

}

// The two runs of each pair share one static page, so they decode the same strips.
BENCHMARK(KitLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(KitGroup4)->Unit(benchmark::kMillisecond);
BENCHMARK(LibtiffGroup4)->Unit(benchmark::kMillisecond);
