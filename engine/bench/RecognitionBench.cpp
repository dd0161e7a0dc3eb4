// One recognition pass over a 640 x 480 scene holding the box, with 1 and
// 10 learned models in the set and 1, 2, 4 and 8 workers
// (BM_EngineRecognition/models:M/workers:W).  Next to it, on the same
// images, what OpenCV needs for the same answer at its default thread
// count (BM_OpenCvSiftPipeline/models:M): SIFT features of the scene, then
// per model a brute-force match with the ratio test and a RANSAC
// homography (the models' SIFT features made beforehand, as ours are
// learned beforehand).  Each benchmark reports how many models it found,
// so speed is compared at equal success.  The scaling goal: 8 workers take
// at most half the time of 1 on one scene.

#include "engine/LVEngine.h"
#include "models/LVModel.h"

#include <NCore.h>
#include <NImage.h>
#include <NPixelFormat.h>
#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Tessivar::Lumivane::Internal;

cv::Mat ReadGrey(const std::string &name)
{
	const cv::Mat image = cv::imread("/usr/share/doc/opencv-doc/examples/data/" + name, cv::IMREAD_GRAYSCALE);
	if (image.empty()) std::abort();
	return image;
}

HNImage ToImage(const cv::Mat &grey)
{
	HNImage hImage = nullptr;
	if (NImageCreate(npfGrayscale, static_cast<NUInt32>(grey.cols), static_cast<NUInt32>(grey.rows), 0, 0, &hImage) <
		0)
		std::abort();
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	for (int y = 0; y < grey.rows; y++)
		std::memcpy(static_cast<NByte *>(pPixels) + static_cast<NSizeType>(y) * stride, grey.ptr(y),
			static_cast<size_t>(grey.cols));
	return hImage;
}

// The objects: the box first, then 256 x 256 crops of other sample images.
const std::vector<cv::Mat> &Objects()
{
	static const std::vector<cv::Mat> objects = [] {
		std::vector<cv::Mat> list{ReadGrey("box.png")};
		for (const char *name : {"graf1.png", "building.jpg", "fruits.jpg", "messi5.jpg", "starry_night.jpg",
				 "baboon.jpg", "home.jpg", "aero1.jpg", "leuvenA.jpg", "board.jpg"})
		{
			const cv::Mat image = ReadGrey(name);
			for (int k = 0; k < 5 && list.size() < 50; k++)
			{
				const int x = (image.cols - 256) * k / 4, y = (image.rows - 256) * ((k * 3) % 5) / 4;
				list.push_back(image(cv::Rect(x, y, 256, 256)).clone());
			}
		}
		return list;
	}();
	return objects;
}

const cv::Mat &Scene()
{
	static const cv::Mat scene = [] {
		cv::Mat resized;
		cv::resize(ReadGrey("box_in_scene.png"), resized, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
		return resized;
	}();
	return scene;
}

struct EngineFree
{
	void operator()(LVEngine *p) const noexcept { NObjectFree(p->GetHandle()); }
};
struct ModelFree
{
	void operator()(LVModel *p) const noexcept { NObjectFree(p->GetHandle()); }
};

// An engine with the first modelCount objects learned and in its set.
struct Recognizer
{
	std::vector<std::unique_ptr<LVModel, ModelFree>> models;
	std::unique_ptr<LVEngine, EngineFree> engine;
	HNImage hScene = nullptr;

	Recognizer(size_t modelCount, NInt32 workers)
	{
		static const NResult started = NCoreInit();
		if (started < 0) std::abort();
		engine.reset(new LVEngine());
		engine->numThreads = workers;
		for (size_t m = 0; m < modelCount; m++)
		{
			models.emplace_back(engine->CreateModel());
			HNImage hObject = ToImage(Objects()[m]);
			NUInt32 refId = 0;
			NInt32 status = 0;
			engine->UpdateModel(*models.back(), hObject, 1, nullptr, nullptr, &refId, &status);
			NObjectFree(hObject);
			engine->GeneralizeModel(*models.back(), &status);
			engine->AddModel(models.back().get(), static_cast<NUInt32>(m), &status);
		}
		hScene = ToImage(Scene());
	}
	~Recognizer()
	{
		engine->ClearModels();
		NObjectFree(hScene);
	}
};

void BM_EngineRecognition(benchmark::State &state)
{
	Recognizer recognizer(static_cast<size_t>(state.range(0)), static_cast<NInt32>(state.range(1)));
	NBool recognized = NFalse;
	for (auto _ : state)
	{
		recognizer.engine->Recognize(recognizer.hScene, nullptr, &recognized);
		benchmark::DoNotOptimize(recognized);
	}
	state.counters["found"] = recognizer.engine->GetDetailsCount();
	state.counters["foundBox"] =
		recognizer.engine->GetDetailsCount() > 0 && recognizer.engine->GetDetails(0)->modelId == 0 ? 1 : 0;
}
// Listed by model count, then worker count, so each model count's scaling
// reads down one block.
BENCHMARK(BM_EngineRecognition)
	->Apply([](benchmark::internal::Benchmark *pBenchmark) {
		for (const int64_t models : {1, 10})
			for (const int64_t workers : {1, 2, 4, 8}) pBenchmark->Args({models, workers});
	})
	->ArgNames({"models", "workers"})
	->Unit(benchmark::kMillisecond)
	->UseRealTime();

struct SiftModel
{
	std::vector<cv::KeyPoint> keypoints;
	cv::Mat descriptors;
};

void BM_OpenCvSiftPipeline(benchmark::State &state)
{
	const size_t modelCount = static_cast<size_t>(state.range(0));
	auto sift = cv::SIFT::create();
	std::vector<SiftModel> models(modelCount);
	for (size_t m = 0; m < modelCount; m++)
		sift->detectAndCompute(Objects()[m], cv::noArray(), models[m].keypoints, models[m].descriptors);
	cv::BFMatcher matcher(cv::NORM_L2);
	int found = 0;
	bool foundBox = false;
	for (auto _ : state)
	{
		found = 0;
		std::vector<cv::KeyPoint> sceneKeypoints;
		cv::Mat sceneDescriptors;
		sift->detectAndCompute(Scene(), cv::noArray(), sceneKeypoints, sceneDescriptors);
		for (size_t m = 0; m < modelCount; m++)
		{
			std::vector<std::vector<cv::DMatch>> matches;
			matcher.knnMatch(models[m].descriptors, sceneDescriptors, matches, 2);
			std::vector<cv::Point2f> from, to;
			for (const auto &pair : matches)
				if (pair.size() == 2 && pair[0].distance < 0.75f * pair[1].distance)
				{
					from.push_back(models[m].keypoints[static_cast<size_t>(pair[0].queryIdx)].pt);
					to.push_back(sceneKeypoints[static_cast<size_t>(pair[0].trainIdx)].pt);
				}
			if (from.size() < 10) continue;
			std::vector<unsigned char> inliers;
			const cv::Mat homography = cv::findHomography(from, to, cv::RANSAC, 3.0, inliers);
			if (!homography.empty() && cv::countNonZero(inliers) >= 10)
			{
				found++;
				if (m == 0) foundBox = true;
			}
		}
		benchmark::DoNotOptimize(found);
	}
	state.counters["found"] = found;
	state.counters["foundBox"] = foundBox ? 1 : 0;
}
BENCHMARK(BM_OpenCvSiftPipeline)->Arg(1)->Arg(10)->ArgName("models")->Unit(benchmark::kMillisecond)->UseRealTime();

}
