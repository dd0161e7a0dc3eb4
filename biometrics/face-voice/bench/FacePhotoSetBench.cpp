// Face detection over the held-out part of tools/face_photo_set.py (faces
// of sources kept out of the calibration, in every kind of photo the set
// makes: tight crops, low-key and high-key light, dark, washed-out, scaled,
// turned, blurred): the face extractor at its defaults beside OpenCV's Haar
// and LBP frontal-face cascades (one thread, default steps, the extractor's
// smallest window).  Each reports the time per photo and, over the whole
// part, the faces it finds and its false detections (the aim: no slower
// than the LBP cascade, at least 95 % of its faces, at most its false
// detections plus two per hundred photos).

#include <benchmark/benchmark.h>

#include "../tests/FacePhotoSet.h"

#include <opencv2/core.hpp>

#include <cstdlib>
#include <string>

namespace
{

using namespace FacePhotoSet;

const std::vector<Photo> &ThePhotos()
{
	static const std::vector<Photo> photos = [] {
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
		// Run from the source folder, or name it in KIT_SOURCE_DIR.
		const char *source = std::getenv("KIT_SOURCE_DIR");
		const std::string root = source ? source : ".";
		char folder[] = "/tmp/face-photo-set-XXXXXX";
		if (!mkdtemp(folder)) throw std::runtime_error("scratch folder");
		std::vector<Photo> loaded = Load(root, folder);
		std::system(("rm -rf " + std::string(folder)).c_str());
		return loaded;
	}();
	return photos;
}

void Report(benchmark::State &state, const std::function<std::vector<Box>(const Photo &)> &detect)
{
	const std::vector<Photo> &photos = ThePhotos();
	size_t i = 0;
	for (auto _ : state) benchmark::DoNotOptimize(detect(photos[i++ % photos.size()]));
	Counts counts;
	for (const Photo &photo : photos) Add(counts, photo, detect(photo));
	state.counters["faces"] = counts.faces;
	state.counters["found"] = counts.found;
	state.counters["false"] = counts.falseDetections;
}

void Kit(benchmark::State &state)
{
	ThePhotos();  // starts the core
	HNLExtractor hExtractor = nullptr;
	if (NLExtractorCreate(&hExtractor) < 0) throw std::runtime_error("extractor");
	Report(state, [&](const Photo &photo) { return KitWindows(hExtractor, photo); });
	NObjectFree(hExtractor);
}

void OpenCv(benchmark::State &state, const char *xml)
{
	cv::setNumThreads(1);
	cv::CascadeClassifier cascade(xml);
	if (cascade.empty()) throw std::runtime_error(xml);
	Report(state, [&](const Photo &photo) { return OpenCvWindows(cascade, photo); });
}

} // namespace

BENCHMARK(Kit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCv, Haar, haarXml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCv, Lbp, lbpXml)->Unit(benchmark::kMillisecond);
