// The cost of placing a frame's labels, paid at every paint of either
// program's view: labels the size of "box7 (637982)" in the label font
// (96 x 14), all wanting one spot of a large picture (a crowd that fits
// whole), strewn over it, and on a picture of 160 x 90 that has room for
// none but a few whole.  Past 64 labels only the first 64 are placed.
#include <benchmark/benchmark.h>
#include <LabelPlacement.h>

#include <random>
#include <vector>

namespace
{

using Tessivar::Samples::PlaceLabels;

const wxSize Label(96, 14);
const std::vector<int> ShorterWidths{31, 26, 20, 14};

std::vector<wxRect> OnOneSpot(int count, const wxSize &picture)
{
	return std::vector<wxRect>(static_cast<size_t>(count),
		wxRect(wxPoint(picture.x / 2 - Label.x / 2, picture.y / 2 - Label.y / 2), Label));
}

std::vector<wxRect> Strewn(int count, const wxSize &picture)
{
	std::mt19937 random(7);
	std::uniform_int_distribution<int> x(0, picture.x - 1), y(0, picture.y - 1);
	std::vector<wxRect> wanted;
	for (int i = 0; i < count; ++i) wanted.emplace_back(wxPoint(x(random) - Label.x / 2, y(random) - Label.y / 2), Label);
	return wanted;
}

template <std::vector<wxRect> (*Scene)(int, const wxSize &)>
void Place(benchmark::State &state, wxSize picture)
{
	const std::vector<wxRect> wanted = Scene(static_cast<int>(state.range(0)), picture);
	const wxRect bounds(wxPoint(0, 0), picture);
	for (auto _ : state)
		benchmark::DoNotOptimize(PlaceLabels(wanted, bounds, [](size_t) { return ShorterWidths; }));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Counts(benchmark::internal::Benchmark *pBenchmark)
{
	for (int count : {8, 32, 128, 256}) pBenchmark->Arg(count);
	pBenchmark->Unit(benchmark::kMicrosecond);
}

void OnOneSpotOfALargePicture(benchmark::State &state)
{
	Place<OnOneSpot>(state, wxSize(1280, 720));
}

void StrewnOverALargePicture(benchmark::State &state)
{
	Place<Strewn>(state, wxSize(1280, 720));
}

void OnASmallPicture(benchmark::State &state)
{
	Place<OnOneSpot>(state, wxSize(160, 90));
}

BENCHMARK(OnOneSpotOfALargePicture)->Apply(Counts);
BENCHMARK(StrewnOverALargePicture)->Apply(Counts);
BENCHMARK(OnASmallPicture)->Apply(Counts);

}
