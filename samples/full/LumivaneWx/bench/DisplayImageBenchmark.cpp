// Showing a full-HD frame: the kit's conversion into a toolkit image and the
// toolkit bitmap made from it, next to OpenCV's channel swap into the same
// kind of toolkit image plus the same bitmap step.  Needs a display (run it
// under testing/gui-test.sh or xvfb-run).
#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NImage.h>
#include <opencv2/imgproc.hpp>
#include <wxNDisplayImage.h>
#include <wxNStatics.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/init.h>

#include <memory>
#include <vector>

namespace
{

constexpr int Width = 1920, Height = 1080;

bool StartToolkit()
{
	static const bool started = []
	{
		static int argc = 1;
		static char name[] = "DisplayImageBenchmark";
		static char *argv[] = {name, nullptr};
		wxApp::SetInstance(new wxApp);
		if (!wxEntryStart(argc, argv)) return false;
		Tessivar::wxNStaticsInit();
		NCoreInit();
		Tessivar::Images::wxNImagesInit();
		return true;
	}();
	return started;
}

std::vector<unsigned char> Frame()
{
	std::vector<unsigned char> pixels(static_cast<size_t>(Width) * Height * 3);
	for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + (i >> 11));
	return pixels;
}

void KitConversionAndBitmap(benchmark::State &state)
{
	if (!StartToolkit()) return state.SkipWithError("no display");
	const std::vector<unsigned char> pixels = Frame();
	HNImage hImage = nullptr;
	if (NImageCreateFromDataEx(npfRgb, Width, Height, Width * 3, Width * 3, pixels.data(), pixels.size(), 0, &hImage) < 0)
		return state.SkipWithError("image");
	const std::unique_ptr<Tessivar::Images::wxNImage> image(Tessivar::Images::wxNImage::FromHandle(hImage));
	for (auto _ : state)
	{
		const wxBitmap bitmap(Tessivar::Gui::ToDisplayImage(*image));
		benchmark::DoNotOptimize(bitmap.GetWidth());
	}
}

void OpenCvSwapAndBitmap(benchmark::State &state)
{
	if (!StartToolkit()) return state.SkipWithError("no display");
	std::vector<unsigned char> pixels = Frame();
	const cv::Mat bgr(Height, Width, CV_8UC3, pixels.data());
	for (auto _ : state)
	{
		wxImage image(Width, Height, false);
		cv::Mat rgb(Height, Width, CV_8UC3, image.GetData());
		cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
		const wxBitmap bitmap(image);
		benchmark::DoNotOptimize(bitmap.GetWidth());
	}
}

BENCHMARK(KitConversionAndBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvSwapAndBitmap)->Unit(benchmark::kMillisecond);

}
