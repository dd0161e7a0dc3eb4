// Showing a full-HD frame as the view does it: the kit's conversion into
// the view's toolkit image and the toolkit bitmap made from that, next to
// OpenCV's channel swap into the same kind of image plus the same bitmap
// step.  Needs a display: run it under testing/gui-test.sh.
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

void KitFrameToBitmap(benchmark::State &state)
{
	if (!StartToolkit()) return state.SkipWithError("no display");
	const std::vector<unsigned char> pixels = Frame();
	HNImage hImage = nullptr;
	if (NImageCreateFromDataEx(npfRgb, Width, Height, Width * 3, Width * 3, pixels.data(), pixels.size(), 0, &hImage) < 0)
		return state.SkipWithError("image");
	const std::unique_ptr<Tessivar::Images::wxNImage> image(Tessivar::Images::wxNImage::FromHandle(hImage));
	wxImage display;
	for (auto _ : state)
	{
		Tessivar::Gui::ToDisplayImage(*image, display);
		const wxBitmap bitmap(display);
		benchmark::DoNotOptimize(bitmap.GetWidth());
	}
}

void OpenCvFrameToBitmap(benchmark::State &state)
{
	if (!StartToolkit()) return state.SkipWithError("no display");
	std::vector<unsigned char> pixels = Frame();
	const cv::Mat bgr(Height, Width, CV_8UC3, pixels.data());
	wxImage display(Width, Height, false);
	cv::Mat rgb(Height, Width, CV_8UC3, display.GetData());
	for (auto _ : state)
	{
		cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
		const wxBitmap bitmap(display);
		benchmark::DoNotOptimize(bitmap.GetWidth());
	}
}

BENCHMARK(KitFrameToBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvFrameToBitmap)->Unit(benchmark::kMillisecond);

}
