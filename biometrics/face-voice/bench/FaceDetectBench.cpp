// Face detection on 640 x 480 frames of opencv-doc's cartoon clip with the
// face extractor's default scales (smallest eye distance 40, so windows
// from 96 pixels, step 2^(1/3), one upright cascade), next to OpenCV's
// detectMultiScale with the same cascade file, minimum size and step on one
// thread, in the same run (the aim: no slower).

#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NImage.h>
#include "face/FaceClassifier.h"
#include "face/FaceDetector.h"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace
{

using namespace Biometrics;

constexpr int width = 640, height = 480;
const char *const cascadeXml = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

// Every 30th frame of the clip, scaled to 640 x 480 by ffmpeg.
struct Frames
{
	Frames()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
		FILE *pPipe = popen("ffmpeg -loglevel error -i /usr/share/doc/opencv-doc/examples/data/Megamind.avi "
							"-vf \"select=not(mod(n\\,30)),scale=640:480\" -vsync 0 -f rawvideo -pix_fmt gray -",
			"r");
		if (!pPipe) throw std::runtime_error("ffmpeg");
		std::vector<NByte> frame(width * height);
		while (std::fread(frame.data(), 1, frame.size(), pPipe) == frame.size()) frames.push_back(frame);
		pclose(pPipe);
		if (frames.empty()) throw std::runtime_error("no frames");
	}
	std::vector<std::vector<NByte>> frames;
};

Frames &TheFrames()
{
	static Frames frames;
	return frames;
}

// The extractor's scales for eye distances 40 to 4000 and windows holding
// eyes a third of their width apart.
float ExtractorScale(double iod, bool smallest)
{
	const double step = static_cast<double>(1.2599211f), d = 24 / 3.0, l = std::log(step);
	const double k = smallest ? std::floor(std::log((iod + 0x1p-52) / d) / l) : std::ceil(std::log((iod - 0x1p-52) / d) / l);
	return static_cast<float>(std::pow(step, k));
}

void Kit(benchmark::State &state)
{
	Frames &frames = TheFrames();
	FaceClassifier *pClassifier = nullptr;
	if (FaceClassifierCreate(640, 480, &pClassifier) < 0 || FaceClassifierSetCascade(pClassifier, faceCascades[0]) < 0)
		throw std::runtime_error("classifier");
	FaceDetectionParams params{};
	params.ConfidenceThreshold = 50.0;
	params.ClassifierCount = 1;
	params.Classifiers = &pClassifier;
	params.MinScale = ExtractorScale(40, true);
	params.ImageRatioStep = 1.2599211f;
	params.MaxScale = ExtractorScale(4000, false);
	std::vector<HNImage> images;
	for (auto &f : frames.frames)
	{
		HNImage hImage = nullptr;
		if (NImageCreateWrapper(npfGrayscale, width, height, width, f.data(), f.size(), NFalse, 0, &hImage) < 0)
			throw std::runtime_error("image");
		images.push_back(hImage);
	}
	NList faces{};
	FaceDetectionListInit(&faces);
	size_t i = 0, found = 0;
	for (auto _ : state)
	{
		faces.count = 0;
		if (FaceDetectFaces(images[i++ % images.size()], &params, static_cast<NBool>(state.range(0)), &faces) < 0)
			throw std::runtime_error("detect");
		found += static_cast<size_t>(faces.count);
	}
	state.counters["faces/frame"] = static_cast<double>(found) / static_cast<double>(state.iterations());
	NListDispose(&faces);
	for (HNImage h : images) NObjectFree(h);
	FaceClassifierFree(pClassifier);
}

void OpenCv(benchmark::State &state)
{
	cv::setNumThreads(1);
	Frames &frames = TheFrames();
	cv::CascadeClassifier classifier(cascadeXml);
	if (classifier.empty()) throw std::runtime_error("cascade");
	std::vector<cv::Mat> images;
	for (auto &f : frames.frames) images.emplace_back(height, width, CV_8U, f.data());
	std::vector<cv::Rect> faces;
	size_t i = 0, found = 0;
	for (auto _ : state)
	{
		classifier.detectMultiScale(images[i++ % images.size()], faces, std::pow(2.0, 1.0 / 3), 3, 0, cv::Size(96, 96));
		found += faces.size();
	}
	state.counters["faces/frame"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

} // namespace

// Argument: the early stop of the extractor's single-face detection.
BENCHMARK(Kit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCv)->Unit(benchmark::kMillisecond);
