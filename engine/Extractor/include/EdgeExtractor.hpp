#ifndef EDGE_EXTRACTOR_HPP_INCLUDED
#define EDGE_EXTRACTOR_HPP_INCLUDED

// Binary edge maps of a grey image over a pyramid of levels, each half the
// size of the one before, for the edge-pair features.  Per level the
// extractor also keeps the gradient magnitude and orientation that the chain
// and descriptor stages read.  Edges surrounded by other edges on both sides
// (texture) are inhibited, maxima are scored by how far they dominate along
// the gradient, and only connected components of enough total strength stay.
//
// Orientations are gradient directions in radians in [0, 2π), measured with
// the y axis pointing up.  Images are allocated once per size and reused.

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

// The direction class index (0..3 for 0°, 45°, 90°, 135°) of a gradient
// orientation.  0 is a horizontal gradient, 2 a vertical one.
int EdgeDirectionClass(float orientation) noexcept;

// Offsets (dx, dy) of the two neighbours along the gradient of a class.
struct GradientNeighbours
{
	int dx1, dy1, dx2, dy2;
};
GradientNeighbours EdgeGradientNeighbours(int directionClass) noexcept;

// The two half-surround kernels of each direction class: the annulus around
// a pixel minus a band along the edge, cut in two halves either side of it.
struct InhibitionKernels
{
	std::array<cv::Mat, 4> sideA;
	std::array<cv::Mat, 4> sideB;
	int size = 0;      // n = 8·l + 1 with l = trunc(2.5σ)
	int bandWidth = 0; // l when odd, else l + 1
};
InhibitionKernels BuildInhibitionKernels(double sigma);

// blurred (float) → magnitude and orientation by central differences; the
// outermost rows and columns get 0.
void ComputeEdgeGradient(const cv::Mat &blurred, cv::Mat &magnitude, cv::Mat &orientation);

// Non-maximum suppression along the gradient with a scan of scanLength
// steps: a maximum scores 0.6 · magnitude + 0.4 · (the distance it stays the
// largest value, over scanLength).  Plateaus are suppressed.
void SuppressNonMaxima(const cv::Mat &magnitude, const cv::Mat &orientation, int scanLength, cv::Mat &suppressed);

// Keeps the 8-connected components of binary (values 0/1, consumed) whose
// summed strength exceeds threshold; edges gets 1 there and 0 elsewhere.
void KeepStrongComponents(cv::Mat &binary, const cv::Mat &magnitude, const cv::Mat &orientation, float threshold,
	cv::Mat &edges);

class EdgeExtractor
{
public:
	EdgeExtractor() = default;

	// Prepares for images of size; does nothing when the size and numbers
	// are those already prepared.
	void Init(cv::Size size, int minimumSize, double sigma, double thresholdFactor, double inhibitionWeight,
		bool dogMode, bool adaptiveThreshold);
	// src: a float image of the prepared size.  Computes the first
	// min(levels, GetScaleCount()) levels.  The scale count must be > 0.
	void Extract(const cv::Mat &src, int levels);

	int GetScaleCount() const noexcept { return levelCount_; }
	// A level beyond those prepared throws std::out_of_range.
	const cv::Mat &GetEdges(int level) const { return edges_.at(static_cast<size_t>(level)); }
	const cv::Mat &GetMagnitude(int level) const { return magnitude_.at(static_cast<size_t>(level)); }
	const cv::Mat &GetOrientation(int level) const { return orientation_.at(static_cast<size_t>(level)); }

	// The number of levels an image of size gives with minimumSize.
	static int CountLevels(cv::Size size, int minimumSize) noexcept;

private:
	void InhibitHalfSurround(int level);
	void InhibitByDoG(int level);

	cv::Size size_{0, 0};
	int levelCount_ = 0;
	int minimumSize_ = 0;
	double sigma_ = 0;
	double inhibitionWeight_ = 0;
	double thresholdFactor_ = 0;
	bool dogMode_ = false;
	bool adaptiveThreshold_ = false;
	cv::Mat work_;
	std::vector<cv::Mat> blurred_, wideBlur_, dog_, magnitude_, orientation_, dogInhibition_, suppressed_, edges_;
	InhibitionKernels kernels_;
	std::vector<std::array<cv::Mat, 4>> responsesA_, responsesB_;
};

}

#endif
