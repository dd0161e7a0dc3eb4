// Decoding a 12-megapixel JPEG and PNG through the registered formats next
// to libjpeg-turbo and libpng called directly on the same bytes, in the same
// run, so that the formats' own cost shows as the difference; and the cost of
// refusing a frame declared far beyond its data.  The files are made once
// with ImageMagick in the temporary folder.

#include <NCore.h>
#include <NImage.h>
#include <NImageFormat.h>
#include <NImageLoadSave.h>

#include "JpegDeclaredSize.h"

#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;
// Decoded pixels: allocated per decode and left uninitialised, as an image's
// pixels are, so that both sides pay the same allocation and first touch.
using Pixels = std::unique_ptr<unsigned char[]>;

const std::string kSamples = "/usr/share/doc/opencv-doc/examples/data/";

// graf1.png converted by ImageMagick with the given options into a file of
// the given name, read back; the core is started with the first file.
Bytes MadeFile(const std::string &options, const std::string &name)
{
	static const bool coreStarted = NCoreInit() >= 0;
	(void)coreStarted;
	const std::string folder = (std::filesystem::temp_directory_path() / "kit-jpeg-png-bench").string();
	std::filesystem::create_directories(folder);
	const std::string path = folder + "/" + name;
	if (std::system(("convert " + kSamples + "graf1.png " + options + " " + path).c_str()) != 0)
		throw std::runtime_error("cannot make " + path);
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

// graf1.png scaled to 4000 x 3000 and stored with the given extension.
const Bytes &SampleFile(const std::string &extension)
{
	static std::vector<std::pair<std::string, Bytes>> files;
	for (const auto &file : files)
		if (file.first == extension) return file.second;
	files.emplace_back(extension, MadeFile("-resize 4000x3000! -quality 90", "sample." + extension));
	return files.back().second;
}

// A few hundred bytes of grey JPEG whose frame header declares 26000 x 26000
// (baseline) or 16000 x 16000 (progressive): what the format spends on
// refusing a frame far beyond its data.
const Bytes &DeclaredFarBeyondItsData(bool progressive)
{
	static const Bytes baseline = JpegTest::DeclaringSide(
		MadeFile("-resize 37x29! -colorspace Gray -quality 50", "declared-baseline.jpg"), 26000);
	static const Bytes interlaced = JpegTest::DeclaringSide(
		MadeFile("-resize 37x29! -colorspace Gray -quality 50 -interlace JPEG", "declared-progressive.jpg"), 16000);
	return progressive ? interlaced : baseline;
}

void DecodeWithFormat(benchmark::State &state, const Bytes &file, NResult (*getFormat)(HNImageFormat *))
{
	HNImageFormat hFormat = nullptr;
	if (getFormat(&hFormat) < 0) throw std::runtime_error("no format");
	for (auto _ : state)
	{
		HNImage hImage = nullptr;
		if (NImageCreateFromMemory(file.data(), file.size(), hFormat, 0, nullptr, nullptr, &hImage) < 0)
			throw std::runtime_error("decoding failed");
		benchmark::DoNotOptimize(hImage);
		NObjectFree(hImage);
	}
	state.SetItemsProcessed(state.iterations() * 12000000);
}

struct JpegFailure
{
	jpeg_error_mgr manager;
	jmp_buf jump;
};

void JpegExit(j_common_ptr info)
{
	longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1);
}

// libjpeg-turbo straight into one RGB block, as an application would.
bool DecodeJpeg(const Bytes &file, Pixels &pixels)
{
	jpeg_decompress_struct info;
	JpegFailure failure;
	info.err = jpeg_std_error(&failure.manager);
	failure.manager.error_exit = JpegExit;
	if (setjmp(failure.jump))
	{
		jpeg_destroy_decompress(&info);
		return false;
	}
	jpeg_create_decompress(&info);
	jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
	jpeg_read_header(&info, TRUE);
	info.out_color_space = JCS_RGB;
	jpeg_start_decompress(&info);
	const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
	pixels = std::make_unique_for_overwrite<unsigned char[]>(rowBytes * info.output_height);
	while (info.output_scanline < info.output_height)
	{
		JSAMPROW row = pixels.get() + rowBytes * info.output_scanline;
		jpeg_read_scanlines(&info, &row, 1);
	}
	jpeg_finish_decompress(&info);
	jpeg_destroy_decompress(&info);
	return true;
}

struct PngSource
{
	const Bytes *file;
	size_t at;
};

void PngRead(png_structp png, png_bytep data, png_size_t length)
{
	auto &source = *static_cast<PngSource *>(png_get_io_ptr(png));
	if (source.file->size() - source.at < length) png_error(png, "truncated");
	std::copy_n(source.file->data() + source.at, length, data);
	source.at += length;
}

// libpng straight into one block of 8-bit samples.
bool DecodePng(const Bytes &file, Pixels &pixels)
{
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	PngSource source{&file, 0};
	std::vector<png_bytep> rows;
	if (setjmp(png_jmpbuf(png)))
	{
		png_destroy_read_struct(&png, &info, nullptr);
		return false;
	}
	png_set_read_fn(png, &source, PngRead);
	png_read_info(png, info);
	png_set_strip_16(png);
	png_set_packing(png);
	png_read_update_info(png, info);
	const size_t rowBytes = png_get_rowbytes(png, info);
	const png_uint_32 height = png_get_image_height(png, info);
	pixels = std::make_unique_for_overwrite<unsigned char[]>(rowBytes * height);
	rows.resize(height);
	for (png_uint_32 y = 0; y < height; y++) rows[y] = pixels.get() + rowBytes * y;
	png_read_image(png, rows.data());
	png_read_end(png, nullptr);
	png_destroy_read_struct(&png, &info, nullptr);
	return true;
}

void DecodeDirectly(benchmark::State &state, const Bytes &file, bool (*decode)(const Bytes &, Pixels &))
{
	for (auto _ : state)
	{
		Pixels pixels;
		if (!decode(file, pixels)) throw std::runtime_error("decoding failed");
		benchmark::DoNotOptimize(pixels.get());
	}
	state.SetItemsProcessed(state.iterations() * 12000000);
}

void BM_JpegThroughFormat(benchmark::State &state)
{
	DecodeWithFormat(state, SampleFile("jpg"), NImageFormatGetJpeg);
}

void BM_JpegLibjpegTurbo(benchmark::State &state)
{
	DecodeDirectly(state, SampleFile("jpg"), DecodeJpeg);
}

void BM_JpegDeclaredFarBeyondItsData(benchmark::State &state)
{
	const Bytes &file = DeclaredFarBeyondItsData(state.range(0) != 0);
	HNImageFormat hFormat = nullptr;
	if (NImageFormatGetJpeg(&hFormat) < 0) throw std::runtime_error("no format");
	for (auto _ : state)
	{
		HNImage hImage = nullptr;
		const NResult result = NImageCreateFromMemory(file.data(), file.size(), hFormat, 0, nullptr, nullptr, &hImage);
		benchmark::DoNotOptimize(result);
		NObjectFree(hImage);
	}
}

void BM_PngThroughFormat(benchmark::State &state)
{
	DecodeWithFormat(state, SampleFile("png"), NImageFormatGetPng);
}

void BM_PngLibpng(benchmark::State &state)
{
	DecodeDirectly(state, SampleFile("png"), DecodePng);
}

} // namespace

BENCHMARK(BM_JpegThroughFormat)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_JpegLibjpegTurbo)->Unit(benchmark::kMillisecond)->MinTime(3);
// Arguments: 0 baseline, 1 progressive.
BENCHMARK(BM_JpegDeclaredFarBeyondItsData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngThroughFormat)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond)->MinTime(3);
