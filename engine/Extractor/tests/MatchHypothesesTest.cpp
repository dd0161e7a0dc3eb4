/*
 * Checks the histogram and geometry helpers behind the match hypotheses on small inputs whose
 * results can be worked out by hand. Votes, smoothing and peak finding are each called directly on
 * plain arrays, so no templates or matcher are needed. PeakBins reduces the peaks found to their
 * bin numbers and keeps their order, which is part of what is tested.
 */
#include <MatchHypotheses.hpp>
#include <gtest/gtest.h>
#include <vector>

namespace MatchHypothesesCases
{

using namespace Tessivar::Lumivane::Internal;

namespace
{

std::vector<NInt32> PeakBins(const std::vector<double> &histogram, bool circular)
{
	SimpleVector<HistogramPeak> peaks;
	const NInt32 count = static_cast<NInt32>(histogram.size());
	if (circular)
		HypothesisPipeline::FindCircularPeaks(histogram.data(), count, peaks);
	else
		HypothesisPipeline::FindLinearPeaks(histogram.data(), count, peaks);
	std::vector<NInt32> bins;
	for (NInt32 i = 0; i < peaks.count; i++) bins.push_back(peaks[i].bin);
	return bins;
}

TEST(MatchHypothesesTest, PeaksOfCircularAndLinearHistograms)
{
	std::vector<double> h(360, 0.0);
	EXPECT_TRUE(PeakBins(h, true).empty()); // constant: no maximum
	h[10] = 2;
	h[200] = h[201] = h[202] = h[203] = 5; // a plateau: its middle bin
	// The plateau's middle is (200 + 203) / 2, cut to 201, and it comes before bin 10 because it
	// is higher.
	EXPECT_EQ(PeakBins(h, true), (std::vector<NInt32>{201, 10}));
	// Plateaus across the wrap: the middle is (first + last - 360) / 2,
	// truncated, plus 360 when negative.
	std::vector<double> wrap(360, 0.0);
	for (NInt32 b : {357, 358, 359, 0, 1, 2}) wrap[static_cast<size_t>(b)] = 3;
	EXPECT_EQ(PeakBins(wrap, true), (std::vector<NInt32>{0})); // (357 + 2 - 360) / 2 = 0
	wrap[356] = 3;
	EXPECT_EQ(PeakBins(wrap, true), (std::vector<NInt32>{359})); // (356 + 2 - 360) / 2 = -1
	wrap[3] = 3;
	EXPECT_EQ(PeakBins(wrap, true), (std::vector<NInt32>{0})); // (356 + 3 - 360) / 2 = 0

	// Linear: strict maxima, ends included, highest first.
	EXPECT_EQ(PeakBins({3, 1, 2, 2, 1, 4, 0}, false), (std::vector<NInt32>{5, 0}));
	// An end bin has only one neighbour to beat, so bin 1 is a peak here. In the case above, the
	// two equal 2s are no strict maximum and give nothing.
	EXPECT_EQ(PeakBins({1, 2}, false), (std::vector<NInt32>{1}));
}

TEST(MatchHypothesesTest, SmoothingKeepsMassAndCutsAtTheEnds)
{
	std::vector<double> h(360, 0.0), out(360);
	h[0] = 64;
	HypothesisPipeline::SmoothCircular(h.data(), out.data(), 360, 7);
	// The weights fall linearly from 8 at the centre to 1 at distance 7 and are divided by their
	// sum, 8 + 2 * 28 = 64. A single 64 therefore spreads as 8, 7 and so on down to 1.
	EXPECT_DOUBLE_EQ(out[0], 8.0);
	EXPECT_DOUBLE_EQ(out[359], 7.0);
	EXPECT_DOUBLE_EQ(out[7], 1.0);
	EXPECT_DOUBLE_EQ(out[8], 0.0);

	std::vector<double> linear(201, 1.0), smoothed(201);
	HypothesisPipeline::SmoothCut(linear.data(), smoothed.data(), 201, 2);
	// The end bins must stay at 1 too, although part of their window lies outside the array.
	// Dividing by the full window's weight would make them smaller.
	for (double v : smoothed) EXPECT_DOUBLE_EQ(v, 1.0);

	std::vector<double> votes(4, 0.0);
	// A vote is split between two bins by its fraction: 1.25 puts 0.75 into bin 1 and 0.25 into
	// bin 2. At 3.5 with weight 2, bin 3 gets 1.0.
	HypothesisPipeline::Vote(votes.data(), 4, 1.25f, 1.0);
	HypothesisPipeline::Vote(votes.data(), 4, 3.5f, 2.0); // the share past the end is dropped
	EXPECT_EQ(votes, (std::vector<double>{0, 0.75, 0.25, 1.0}));
}

TEST(MatchHypothesesTest, AngleDistanceAndBoundingRectangles)
{
	const double pi = 3.14159265358979323846;
	EXPECT_NEAR(AngleDistance(0.1, 2 * pi - 0.1), 0.2, 1e-12);
	EXPECT_DOUBLE_EQ(AngleDistance(pi, 0), pi);
	const float xs[] = {3.9f, -1.5f, 10.2f}, ys[] = {2.0f, 7.7f, 5.0f};
	// Coordinates are cut towards zero and both end pixels are included. In x, -1.5 becomes -1 and
	// 10.2 becomes 10, so the width is 10 + 1 + 1 = 12; rounding down would have given -2 and 13.
	const FeatureRect rect = BoundingRect(xs, ys, 3);
	EXPECT_EQ(rect.x, -1);
	EXPECT_EQ(rect.y, 2);
	EXPECT_EQ(rect.width, 12);
	EXPECT_EQ(rect.height, 6);
}

}

} // namespace MatchHypothesesCases
