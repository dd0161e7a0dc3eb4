// Decoding a 4-megapixel JP2 file through the kit next to OpenJPEG called
// directly on the same code stream, in the same run: the difference is the
// box layer, the header checks and the move of the components into the
// image's planes.  The file is baboon.jpg tiled 4 x 4 (2048 x 2048 RGB),
// written once by the kit at ratio 10 and losslessly.

#include <NCore.h>
#include <NImage.h>
#include <NImageFormats.h>
#include <NJpeg2KFormat.h>
#include <NJpegFormat.h>
#include <NMemory.h>
#include <NObject.h>

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{

using Bytes = std::vector<NByte>;

// Builds the mosaic in memory and returns the encoded file as a plain byte vector, so callers hold
// no kit handles or buffers. The ratio goes unchanged to the JPEG 2000 writer; LosslessFile passes
// 0 for it.
Bytes MakeFile(NFloat ratio)
{
	// A function-local static, so the core is started once, before the first kit call below,
	// however many files are made.
	static const bool coreStarted = NCoreInit() >= 0;
	(void)coreStarted;
	HNImage hTile = nullptr, hImage = nullptr;
	if (NImageCreateFromJpegFileA("/usr/share/doc/opencv-doc/examples/data/baboon.jpg", &hTile) < 0)
		throw std::runtime_error("cannot read baboon.jpg");
	NUInt32 side = 0;
	// Only the width is read, so the tile is taken to be square: a side of 512 gives a 2048 x 2048
	// image.
	NImageGetWidth(hTile, &side);
	if (NImageCreate(npfRgb, 4 * side, 4 * side, 0, 0, &hImage) < 0) throw std::runtime_error("cannot make the image");
	// Tiles are placed row by row; with a side of 512, x = 3 and y = 2 puts one at (1536, 1024).
	for (NUInt32 y = 0; y < 4; y++)
		for (NUInt32 x = 0; x < 4; x++) NImageCopy(hTile, hImage, x * side, y * side);
	void *pBuffer = nullptr;
	NSizeType size = 0;
	const NResult result = NImageSaveToJpeg2KMemory(hImage, ratio, &pBuffer, &size);
	// Both images are released before the result is looked at, so a failed write does not leave
	// them behind when it throws.
	NObjectFree(hTile);
	NObjectFree(hImage);
	if (result < 0) throw std::runtime_error("cannot write the JP2 file");
	Bytes file(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	return file;
}

const Bytes &LossyFile()
{
	// Made on the first call and kept for the process, so the encoding stays out of the timed
	// loops. If MakeFile throws, the static stays unset and the next call tries again.
	static const Bytes file = MakeFile(10.0f);
	return file;
}

const Bytes &LosslessFile()
{
	static const Bytes file = MakeFile(0.0f);
	return file;
}

// The content of the file's "jp2c" box (the kit writes it last).
Bytes CodeStreamOf(const Bytes &file)
{
	// Starts after the 12-byte signature box that opens a JP2 file. Each box begins with a 4-byte
	// big-endian length and a 4-byte type, and the length counts that header too: a box at 12 with
	// length 20 puts the next one at 32.
	for (size_t at = 12; at + 8 <= file.size();)
	{
		const size_t length = static_cast<size_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
		// Taking everything up to the end of the file is right only while this box is the last
		// one.
		if (std::memcmp(&file[at + 4], "jp2c", 4) == 0) return Bytes(file.begin() + static_cast<long>(at) + 8, file.end());
		at += length;
	}
	throw std::runtime_error("no code stream");
}

struct Input
{
	const Bytes *pBytes;
	size_t position;
};

OPJ_SIZE_T Read(void *pBuffer, OPJ_SIZE_T count, void *pUser)
{
	Input &input = *static_cast<Input *>(pUser);
	// Near the end the request is cut to what is left: with 100 bytes remaining, a request for
	// 4096 copies 100, and the next call finds none.
	const size_t n = std::min(count, input.pBytes->size() - input.position);
	// OpenJPEG takes -1, not 0, as the end of the stream.
	if (n == 0) return static_cast<OPJ_SIZE_T>(-1);
	std::memcpy(pBuffer, input.pBytes->data() + input.position, n);
	input.position += n;
	return n;
}

OPJ_OFF_T Skip(OPJ_OFF_T offset, void *pUser)
{
	Input &input = *static_cast<Input *>(pUser);
	input.position += static_cast<size_t>(offset);
	return offset;
}

OPJ_BOOL Seek(OPJ_OFF_T offset, void *pUser)
{
	static_cast<Input *>(pUser)->position = static_cast<size_t>(offset);
	return OPJ_TRUE;
}

bool KitDecodeOnce(const Bytes &file)
{
	HNImage hImage = nullptr;
	const bool decoded = NImageCreateFromJpeg2KMemory(file.data(), file.size(), &hImage) >= 0;
	NObjectFree(hImage);
	return decoded;
}

void KitDecode(benchmark::State &state, const Bytes &file)
{
	// One untimed decode first, as for OpenJPEG below: the first decode of
	// a process pays for growing the heap.
	KitDecodeOnce(file);
	for (auto _ : state)
		if (!KitDecodeOnce(file)) state.SkipWithError("decode failed");
	// Items are pixels, 4,194,304 per decode, so the reported rate is pixels per second and
	// compares directly with the OpenJPEG runs.
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2048 * 2048);
}

bool OpenJpegDecodeOnce(const Bytes &codeStream)
{
	// The raw code stream codec, not the JP2 one, because CodeStreamOf has already taken the boxes
	// off.
	opj_codec_t *pCodec = opj_create_decompress(OPJ_CODEC_J2K);
	opj_dparameters_t parameters;
	opj_set_default_decoder_parameters(&parameters);
	opj_setup_decoder(pCodec, &parameters);
	// Lives on the stack for one decode and starts at position 0, so each decode reads from the
	// beginning; the stream gets no free function for it.
	Input input{&codeStream, 0};
	opj_stream_t *pStream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
	opj_stream_set_user_data(pStream, &input, nullptr);
	// The stream sees the data only through callbacks, so its total length has to be told
	// separately.
	opj_stream_set_user_data_length(pStream, codeStream.size());
	opj_stream_set_read_function(pStream, Read);
	opj_stream_set_skip_function(pStream, Skip);
	opj_stream_set_seek_function(pStream, Seek);
	opj_image_t *pImage = nullptr;
	// The steps must run in this order, and the chain stops at the first that fails; the clean-up
	// below runs either way.
	const bool decoded = opj_read_header(pStream, pCodec, &pImage) && opj_decode(pCodec, pStream, pImage) &&
		opj_end_decompress(pCodec, pStream);
	benchmark::DoNotOptimize(pImage);
	opj_image_destroy(pImage);
	opj_stream_destroy(pStream);
	opj_destroy_codec(pCodec);
	return decoded;
}

void OpenJpegDecode(benchmark::State &state, const Bytes &file)
{
	// Extracted once before the loop, so neither the box walk nor the copy is timed.
	const Bytes codeStream = CodeStreamOf(file);
	OpenJpegDecodeOnce(codeStream);
	for (auto _ : state)
		if (!OpenJpegDecodeOnce(codeStream)) state.SkipWithError("decode failed");
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2048 * 2048);
}

void KitLossy(benchmark::State &state)
{
	KitDecode(state, LossyFile());
}

void OpenJpegLossy(benchmark::State &state)
{
	OpenJpegDecode(state, LossyFile());
}

void KitLossless(benchmark::State &state)
{
	KitDecode(state, LosslessFile());
}

void OpenJpegLossless(benchmark::State &state)
{
	OpenJpegDecode(state, LosslessFile());
}

}

// Each kit run is followed by OpenJPEG on the same file; whichever of the pair runs first pays for
// making it, outside its timed loop.
BENCHMARK(KitLossy)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJpegLossy)->Unit(benchmark::kMillisecond);
BENCHMARK(KitLossless)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJpegLossless)->Unit(benchmark::kMillisecond);
