// Encoding and decoding a 500 x 500 fingerprint-like image.

#include <benchmark/benchmark.h>

#include "wsq/WsqDecoder.h"
#include "wsq/WsqEncoder.h"

#include <NCore.h>

#include <cmath>
#include <vector>

namespace {

// Draws rings around an off-centre point, so the codec gets ridge-like texture without an image
// file. The result depends only on the size, so each run measures the same pixels.
std::vector<NByte> Ridges(int width, int height)
{
	// Widening before the multiplication keeps the product out of int range limits.
	std::vector<NByte> pixels(static_cast<size_t>(width) * height);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
		{
			// For 500 x 500 the centre is (225, 275); the unequal factors turn circles into
			// ellipses.
			const double dx = (x - width * 0.45) * 1.15, dy = (y - height * 0.55) * 0.9;
			// The second term shifts the radius by up to 6 pixels, which bends the rings.
			const double r = std::sqrt(dx * dx + dy * dy) + 6 * std::sin(x * 0.02) * std::cos(y * 0.017);
			// One ridge period is 9 units of r. The values stay within 128 - 92 = 36 and 128 + 92
			// = 220, so the cast to a byte can't wrap.
			pixels[static_cast<size_t>(y) * width + x] = static_cast<NByte>(128 + 92 * std::sin(2 * M_PI * r / 9.0));
		}
	return pixels;
}

// Returns an empty vector when the encoder fails; WsqEncode tests for that.
std::vector<NByte> Encode(const std::vector<NByte> &pixels, int width, int height, double rate)
{
	Wsq::ByteSink sink;
	Wsq::EncodeSettings settings;
	settings.bitRate = rate;
	if (N_FAILED(Wsq::EncodeGray(pixels.data(), width, height, static_cast<NSizeType>(width), settings, sink))) return {};
	// Copied out because the sink ends with this call.
	return std::vector<NByte>(sink.Data(), sink.Data() + sink.Size());
}

void WsqEncode(benchmark::State &state)
{
	const std::vector<NByte> pixels = Ridges(500, 500);
	// Benchmark arguments are integers, so the rate comes in hundredths: 75 gives 0.75 and 225
	// gives 2.25.
	const double rate = static_cast<double>(state.range(0)) / 100;
	for (auto _ : state)
	{
		const std::vector<NByte> stream = Encode(pixels, 500, 500, rate);
		if (stream.empty()) state.SkipWithError("encoding failed");
		benchmark::DoNotOptimize(stream.data());
	}
	// Counts raw pixels, 250,000 bytes an iteration, not compressed ones, so throughput compares
	// across rates.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 500 * 500);
}

void WsqDecode(benchmark::State &state)
{
	// Static, so the core starts once however often the framework calls this function.
	static const NResult started = NCoreInit();
	if (N_FAILED(started)) state.SkipWithError("the core did not start");
	// Encoded ahead of the loop, which leaves only decoding in the timing.
	const std::vector<NByte> stream = Encode(Ridges(500, 500), 500, 500, static_cast<double>(state.range(0)) / 100);
	for (auto _ : state)
	{
		Wsq::Tables tables;
		Wsq::DecodedImage image;
		Wsq::ByteSource source(stream.data(), stream.size());
		NResult result = Wsq::InitTables(tables);
		if (N_SUCCEEDED(result)) result = Wsq::ReadHeaders(source, tables, false);
		if (N_SUCCEEDED(result)) result = Wsq::DecodeImage(source, tables, Wsq::defaultMaxPixels, image);
		// Reached on failure too, since each step above is skipped rather than returned from.
		Wsq::DisposeTables(tables);
		if (N_FAILED(result)) state.SkipWithError("decoding failed");
		benchmark::DoNotOptimize(image.pPixels);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 500 * 500);
}

BENCHMARK(WsqEncode)->Arg(75)->Arg(225)->Unit(benchmark::kMillisecond);
BENCHMARK(WsqDecode)->Arg(75)->Arg(225)->Unit(benchmark::kMillisecond);

}
