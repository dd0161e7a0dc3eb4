// One 416 x 560 generated print through both extraction passes, and beside
// it, on the same image in the same run, two yardsticks of what a print
// should cost: the NIST minutiae detector as libfprint embeds it (its
// public image API), and a plain OpenCV ridge pipeline (Sobel structure
// tensor, an 8-orientation Gabor bank with filter2D, an adaptive
// threshold).

#include <benchmark/benchmark.h>
#include <FingerSynth.h>
#include <NCore.h>
#include <NFRecord.h>

#include "fingerprint/DoubleLanes.h"
#include "fingerprint/FingerExtraction.h"
#include "fingerprint/ModeDefaults.h"
#include "subrecord/SubRecordData.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <fprint.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{

using namespace Biometrics;

constexpr int width = 416, height = 560;

struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~CoreScope() { NCoreUninit(NFalse); }
};

const std::vector<uint8_t> &PrintPixels()
{
	static const std::vector<uint8_t> pixels = []
	{
		const FingerSynth::Finger finger = FingerSynth::MakeFinger(2026, width, height);
		FingerSynth::ImpressionSettings settings;
		settings.noiseSigma = 8;
		return FingerSynth::MakeImpression(finger, 7, settings).pixels;
	}();
	return pixels;
}

void Fill(FingerImage image, int w, int h, const std::vector<uint8_t> &pixels, int step)
{
	for (int y = 0; y < h; ++y)
	{
		for (int x = 0; x < w; ++x) image[y][x] = pixels[static_cast<size_t>(y * step) * width + x * step];
	}
}

void BothPasses(benchmark::State &state)
{
	CoreScope core;
	NFExtractorBlocks::Params params{};
	NFExtractorBlocks::LightParams light{};
	NByte crop;
	NFExtractorBlocks::SetCreationDefaults(params, light);
	NFExtractorBlocks::SetParamsDefaults(0, params, crop);
	NFExtractorBlocks::SetLightParamsDefaults(0, light);
	FingerImage image = nullptr, half = nullptr;
	if (FingerAllocImage(width, height, &image) < 0 || FingerAllocImage(width / 2, height / 2, &half) < 0)
		throw std::runtime_error("allocation failed");
	PrintPixels(); // made once, outside the timing
	for (auto _ : state)
	{
		Fill(image, width, height, PrintPixels(), 1);
		Fill(half, width / 2, height / 2, PrintPixels(), 2);
		HNFRecord hRecord = nullptr, hLight = nullptr;
		NFRecordCreate(width, height, 500, 500, 0, &hRecord);
		NFRecordCreate(width, height, 500, 500, 0, &hLight);
		for (HNFRecord h : {hRecord, hLight})
		{
			NFRecordSetMinutiaFormat(h, NFMF_HAS_QUALITY | NFMF_HAS_CURVATURE | NFMF_HAS_G);
			RecordOf(h).cbeffProductType = 0x0100;
			RecordOf(h).ridgeCountsType = nfrctEightNeighbors;
		}
		RecordOf(hRecord).subRecordPresence = 7;
		RecordOf(hLight).subRecordPresence = 1;
		if (FingerExtractFeatures(width, height, image, NFalse, hRecord, NFalse, NTrue, 1000, 2, 2, 2, params,
				width - 1, height - 1, 0) < 0
			|| FingerExtractFeaturesLight(width / 2, height / 2, half, hLight, NFalse, 1000, light, width / 2 - 1,
				height / 2 - 1, 0) < 0)
			throw std::runtime_error("extraction failed");
		benchmark::DoNotOptimize(RecordOf(hRecord).subRecords[0].minutiae.count);
		NObjectFree(hRecord);
		NObjectFree(hLight);
	}
	FingerFreeImage(image);
	FingerFreeImage(half);
}

// The same on the two-lane SSE2 form every x86_64 runs, for what the AVX2
// lanes gain where the processor has them.
void BothPassesTwoLanes(benchmark::State &state)
{
	const bool before = FingerAllowAvx2Lanes(false);
	BothPasses(state);
	FingerAllowAvx2Lanes(before);
}

struct Detection
{
	bool done = false;
	bool found = false;
};

void NistDetector(benchmark::State &state)
{
	PrintPixels();
	GMainContext *context = g_main_context_default();
	size_t minutiae = 0;
	for (auto _ : state)
	{
		FpImage *image = fp_image_new(width, height);
		gsize size = 0;
		// The image's own pixel store: the API hands it out read-only but
		// offers no other way to fill it.
		guchar *data = const_cast<guchar *>(fp_image_get_data(image, &size));
		if (size != PrintPixels().size()) throw std::runtime_error("unexpected image size");
		std::copy(PrintPixels().begin(), PrintPixels().end(), data);
		Detection detection;
		fp_image_detect_minutiae(image, nullptr,
			[](GObject *source, GAsyncResult *result, gpointer pDetection)
			{
				Detection &d = *static_cast<Detection *>(pDetection);
				d.found = fp_image_detect_minutiae_finish(FP_IMAGE(source), result, nullptr);
				d.done = true;
			},
			&detection);
		while (!detection.done) g_main_context_iteration(context, TRUE);
		if (!detection.found) throw std::runtime_error("detection failed");
		minutiae = fp_image_get_minutiae(image)->len;
		g_object_unref(image);
	}
	state.counters["minutiae"] = static_cast<double>(minutiae);
}

void OpenCvPipeline(benchmark::State &state)
{
	PrintPixels();
	const cv::Mat source(height, width, CV_8U, const_cast<uint8_t *>(PrintPixels().data()));
	std::vector<cv::Mat> bank;
	for (int k = 0; k < 8; ++k)
		bank.push_back(cv::getGaborKernel(cv::Size(17, 17), 4.0, k * CV_PI / 8, 9.0, 0.5, 0, CV_32F));
	for (auto _ : state)
	{
		cv::Mat image, gx, gy;
		source.convertTo(image, CV_32F);
		cv::Sobel(image, gx, CV_32F, 1, 0);
		cv::Sobel(image, gy, CV_32F, 0, 1);
		cv::Mat gxx = gx.mul(gx), gyy = gy.mul(gy), gxy = gx.mul(gy);
		cv::boxFilter(gxx, gxx, -1, cv::Size(17, 17));
		cv::boxFilter(gyy, gyy, -1, cv::Size(17, 17));
		cv::boxFilter(gxy, gxy, -1, cv::Size(17, 17));
		// The ridge orientation per pixel, quantised to the bank.
		cv::Mat bin(height, width, CV_8U);
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				const double angle = 0.5 * std::atan2(2 * gxy.at<float>(y, x), gxx.at<float>(y, x) - gyy.at<float>(y, x));
				const double ridge = angle + CV_PI / 2;
				bin.at<uint8_t>(y, x) = static_cast<uint8_t>(static_cast<int>(std::lround(ridge / (CV_PI / 8))) % 8);
			}
		}
		cv::Mat enhanced(height, width, CV_32F), response;
		for (int k = 0; k < 8; ++k)
		{
			// The kernel's orientation is that of its stripes' normal.
			cv::filter2D(image, response, CV_32F, bank[static_cast<size_t>((k + 4) % 8)]);
			response.copyTo(enhanced, bin == k);
		}
		cv::Mat enhanced8, binary;
		cv::normalize(enhanced, enhanced8, 0, 255, cv::NORM_MINMAX, CV_8U);
		cv::adaptiveThreshold(enhanced8, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, 0);
		benchmark::DoNotOptimize(binary.data);
	}
}

}

BENCHMARK(BothPasses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BothPassesTwoLanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NistDetector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCvPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
