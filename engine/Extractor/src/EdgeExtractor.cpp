/*
 * Finds edges in a float image at several scales. Init chooses the number of levels, builds the
 * inhibition kernels and allocates buffers for each level; Extract needs all of these. At each
 * level Extract shrinks and blurs the image, takes its gradient, weakens responses surrounded by
 * others, thins them to ridges and keeps connected components with enough total strength. The
 * stages hand their results on through the member images of that level, ending in edges_ as 0 or
 * 1.
 */
#include <EdgeExtractor.hpp>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = static_cast<float>(kPi);
constexpr float kTwoPiF = static_cast<float>(2.0 * kPi);

// The eight neighbours in the order the component growth visits them.
constexpr int kNeighbours8[8][2] = {{-1, 0}, {-1, -1}, {1, 0}, {1, -1}, {0, 1}, {1, 1}, {0, -1}, {-1, 1}};

// Reads outside the image count as 0, so border pixels need no special case in the callers.
float ValueAt(const cv::Mat &image, int row, int col) noexcept
{
	if (row < 0 || col < 0 || row >= image.rows || col >= image.cols) return 0.0f;
	return image.at<float>(row, col);
}

// How many steps of direction (-1, 0 or 1) stay inside [0, size) from pos.
int StepsInside(int pos, int direction, int size) noexcept
{
	if (direction > 0) return size - 1 - pos;
	if (direction < 0) return pos;
	// A zero direction sets no limit; the caller's minimum with the other axis decides.
	return std::numeric_limits<int>::max();
}

// Keeps matching storage, including its old contents, so users must overwrite the whole image or
// clear it.
void EnsureFloat(cv::Mat &image, cv::Size size)
{
	if (image.size() != size || image.type() != CV_32F) image.create(size, CV_32F);
}

}

// Sorts an orientation from ComputeEdgeGradient into four classes, each an eighth of a turn wide,
// with opposite directions sharing a class. For dx = 1, dy = 1 the stored orientation is 5.498, t
// becomes 2.356 and x 0.785, which is class 1.
int EdgeDirectionClass(float orientation) noexcept
{
	float t = orientation;
	if (static_cast<double>(t) > kPi) t = t - kPiF;
	const float x = static_cast<float>(kPi - static_cast<double>(t));
	if (x >= 1.1780972f && x < 1.9634954f) return 2;
	// Class 0 straddles the ends of the half turn, so it takes both the highest and the lowest
	// values of x.
	if (x >= 2.7488935f || x < 0.3926991f) return 0;
	if (x >= 0.3926991f && x < 1.1780972f) return 1;
	return 3;
}

// Gives the two opposite pixels along the gradient, that is, across the edge. The classes must
// stay in step with EdgeDirectionClass and with the kernel numbering.
GradientNeighbours EdgeGradientNeighbours(int directionClass) noexcept
{
	switch (directionClass)
	{
	case 0: return {-1, 0, 1, 0};
	case 1: return {-1, -1, 1, 1};
	case 2: return {0, -1, 0, 1};
	default: return {1, -1, -1, 1};
	}
}

// Builds for each direction class a ring around the pixel, without a band along the edge, split
// into the two sides of that edge. With sigma 2, l is 5, the kernel is 41 wide and the ring runs
// from radius 5 to 20. Sigma must be at least 0.4, so that l is not 0 and the ring holds any
// weight.
InhibitionKernels BuildInhibitionKernels(double sigma)
{
	InhibitionKernels kernels;
	const int l = static_cast<int>(2.5 * sigma);
	const int n = 8 * l + 1;
	const int centre = 4 * l;
	// Rounded up to an odd width, so the band is centred on the line: 5 stays 5, 6 becomes 7.
	const int band = (l % 2 != 0) ? l : l + 1;
	kernels.size = n;
	kernels.bandWidth = band;
	for (int k = 0; k < 4; k++)
	{
		cv::Mat mask(n, n, CV_32F, cv::Scalar(1.0));
		for (int j = 0; j < n; j++)
		{
			// Zeroes the line through the centre that runs along the edge, at right angles to the
			// class's gradient, so that an edge does not inhibit itself.
			switch (k)
			{
			case 0: mask.at<float>(j, centre) = 0; break;
			case 1: mask.at<float>(j, 8 * l - j) = 0; break;
			case 2: mask.at<float>(centre, j) = 0; break;
			default: mask.at<float>(j, j) = 0; break;
			}
		}
		// Erosion takes the minimum under the element, which widens the zero line into the band.
		if (band > 1)
			cv::erode(mask, mask, cv::Mat::ones(band, band, CV_8U), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
				cv::morphologyDefaultBorderValue());
		for (int y = 0; y < n; y++)
			for (int x = 0; x < n; x++)
			{
				const int dy = y - centre, dx = x - centre;
				const int r2 = dx * dx + dy * dy;
				if (r2 > 16 * l * l || r2 < l * l) mask.at<float>(y, x) = 0;
			}
		const double total = cv::sum(mask)[0];
		cv::Mat a(n, n, CV_32F, cv::Scalar(0.0)), b(n, n, CV_32F, cv::Scalar(0.0));
		for (int y = 0; y < n; y++)
			for (int x = 0; x < n; x++)
			{
				const int dy = y - centre, dx = x - centre;
				// Dividing by the weight of the whole ring makes both sides together sum to 1.
				const float value = static_cast<float>(mask.at<float>(y, x) / total);
				// Pixels on the dividing line are already 0, so it does not matter which side the
				// strict comparisons give them to.
				bool sideA;
				switch (k)
				{
				case 0: sideA = dx > 0; break;
				case 1: sideA = dx + dy > 0; break;
				case 2: sideA = dy > 0; break;
				default: sideA = dy - dx < 0; break;
				}
				(sideA ? a : b).at<float>(y, x) = value;
			}
		kernels.sideA[k] = a;
		kernels.sideB[k] = b;
	}
	return kernels;
}

void ComputeEdgeGradient(const cv::Mat &blurred, cv::Mat &magnitude, cv::Mat &orientation)
{
	// Allocated before the bands start, so that they only write to their own rows of fixed
	// storage.
	EnsureFloat(magnitude, blurred.size());
	EnsureFloat(orientation, blurred.size());
	const int rows = blurred.rows, cols = blurred.cols;
	// Each output row depends on the input alone, so bands of rows run side
	// by side with the same arithmetic.
	cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range &range) {
		for (int r = range.start; r < range.end; r++)
		{
			float *mag = magnitude.ptr<float>(r);
			float *ori = orientation.ptr<float>(r);
			if (r == 0 || r == rows - 1)
			{
				std::fill(mag, mag + cols, 0.0f);
				std::fill(ori, ori + cols, 0.0f);
				continue;
			}
			const float *above = blurred.ptr<float>(r - 1);
			const float *row = blurred.ptr<float>(r);
			const float *below = blurred.ptr<float>(r + 1);
			mag[0] = ori[0] = 0.0f;
			if (cols > 1) mag[cols - 1] = ori[cols - 1] = 0.0f;
			for (int c = 1; c < cols - 1; c++)
			{
				const float dx = row[c + 1] - row[c - 1];
				const float dy = below[c] - above[c];
				float a = std::atan2(dy, dx);
				// Brings the negated angle into the range from 0 to a full turn that
				// EdgeDirectionClass expects.
				if (a > 0) a = a - kTwoPiF;
				ori[c] = -a;
				mag[c] = std::sqrt(dx * dx + dy * dy);
			}
		}
	});
}

// Scores pixels whose magnitude exceeds both neighbours along the gradient and leaves 0 elsewhere.
// The score also grows with the distance over which the pixel stays the largest.
void SuppressNonMaxima(const cv::Mat &magnitude, const cv::Mat &orientation, int scanLength, cv::Mat &suppressed)
{
	EnsureFloat(suppressed, magnitude.size());
	const int rows = magnitude.rows, cols = magnitude.cols;
	const float n = static_cast<float>(scanLength);
	// Counted in floats, not bytes, because scan uses it to index float pointers.
	const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(magnitude.step1());
	// The first step of at most scanLength - 1 along offset whose magnitude
	// exceeds g, else scanLength.  Steps past the border read 0.
	auto scan = [&](const float *from, std::ptrdiff_t offset, int inside, float g) {
		const int last = std::min(scanLength - 1, inside);
		for (int k = 1; k <= last; k++)
			if (from[k * offset] > g) return k;
		if (last < scanLength - 1 && 0.0f > g) return last + 1;
		return scanLength;
	};
	// Rows are independent: each reads only the magnitudes.
	cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range &range) {
		for (int r = range.start; r < range.end; r++)
		{
			float *out = suppressed.ptr<float>(r);
			const float *mag = magnitude.ptr<float>(r);
			const float *ori = orientation.ptr<float>(r);
			for (int c = 0; c < cols; c++)
			{
				out[c] = 0.0f;
				const float g = mag[c];
				const GradientNeighbours nb = EdgeGradientNeighbours(EdgeDirectionClass(ori[c]));
				// Strict on both sides, so pixels of equal magnitude next to each other along the
				// gradient are dropped, as are zero pixels when no magnitude is negative.
				if (!(ValueAt(magnitude, r + nb.dy1, c + nb.dx1) < g && ValueAt(magnitude, r + nb.dy2, c + nb.dx2) < g))
					continue;
				// Only the better of the two directions counts, so which one
				// is called positive does not matter.
				const int sx = nb.dx2, sy = nb.dy2;
				const int lenPos = scan(mag + c, sy * stride + sx,
					std::min(StepsInside(c, sx, cols), StepsInside(r, sy, rows)), g);
				const int lenNeg = scan(mag + c, -(sy * stride + sx),
					std::min(StepsInside(c, -sx, cols), StepsInside(r, -sy, rows)), g);
				// With scanLength 50, no larger value within reach and g = 10, the score is 0.4 +
				// 6 = 6.4.
				out[c] = static_cast<float>(std::max(lenNeg, lenPos)) / n * 1.0f * 0.4f + g * 1.0f * 0.6f;
			}
		}
	});
}

// Grows 8-connected components over binary, sums their strength and marks in edges those whose sum
// exceeds threshold. The input is used up: pixels are zeroed as they are labelled.
void KeepStrongComponents(cv::Mat &binary, const cv::Mat &magnitude, const cv::Mat &orientation, float threshold,
	cv::Mat &edges)
{
	const int rows = binary.rows, cols = binary.cols;
	// 32-bit labels: with 16 bits, components past 65535 would be judged by
	// an earlier component's sum.
	cv::Mat labels(rows, cols, CV_32S, cv::Scalar(0));
	std::vector<float> sums;
	std::uint32_t counter = 0;
	// A first-in first-out queue that keeps its storage from component to
	// component; popped points before head are dropped once they are the
	// larger part, so a huge component does not hold every point it pushed.
	std::vector<cv::Point> queue;
	size_t head = 0;
	auto queueEmpty = [&] { return head == queue.size(); };
	auto popFront = [&] {
		const cv::Point p = queue[head++];
		// No more points are moved than were popped since the last trim, so the cost per point
		// stays bounded.
		if (head >= 4096 && 2 * head >= queue.size())
		{
			queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
			head = 0;
		}
		return p;
	};
	// A pixel can be queued by several neighbours before it is taken, which is why binary is
	// tested again after each pop.
	auto pushNeighbours = [&](cv::Point p) {
		for (const auto &o : kNeighbours8)
		{
			const int x = p.x + o[0], y = p.y + o[1];
			if (x >= 0 && y >= 0 && x < cols && y < rows && binary.at<float>(y, x) > 0) queue.emplace_back(x, y);
		}
	};
	auto strength = [&](cv::Point p) {
		const GradientNeighbours nb = EdgeGradientNeighbours(EdgeDirectionClass(orientation.at<float>(p)));
		return magnitude.at<float>(p) + ValueAt(magnitude, p.y + nb.dy1, p.x + nb.dx1) +
			ValueAt(magnitude, p.y + nb.dy2, p.x + nb.dx2);
	};
	auto take = [&](cv::Point p) {
		// Cleared before the neighbours are queued, so a taken pixel is never queued again.
		binary.at<float>(p) = 0;
		labels.at<std::int32_t>(p) = static_cast<std::int32_t>(counter);
		pushNeighbours(p);
	};
	for (int r = 0; r < rows; r++)
		for (int c = 0; c < cols; c++)
		{
			if (binary.at<float>(r, c) == 0) continue;
			counter++;
			float sum = 0;
			queue.clear();
			head = 0;
			cv::Point cur(c, r);
			pushNeighbours(cur);
			// A pixel without set neighbours skips the growth, keeps label 0 and so never becomes
			// an edge.
			if (!queueEmpty())
			{
				for (;;)
				{
					bool drained = false;
					for (;;)
					{
						if (binary.at<float>(cur) > 0)
						{
							sum += strength(cur);
							take(cur);
						}
						if (queueEmpty()) break;
						cur = popFront();
						while (binary.at<float>(cur) == 0 && !queueEmpty()) cur = popFront();
						if (queueEmpty()) break;
					}
					// The last pixel adds only its own magnitude.
					if (binary.at<float>(cur) > 0)
					{
						sum += magnitude.at<float>(cur);
						take(cur);
						// Taking this pixel may have queued new neighbours; then the outer loop
						// carries on. Along a line one pixel wide, entered at its end, the queue
						// runs dry at each pixel from the third on, so those add only their own
						// magnitude.
						drained = queueEmpty();
					}
					else
						drained = true;
					if (drained) break;
				}
			}
			// Pushed for each counter value, even for a lone pixel, because label - 1 indexes this
			// list.
			sums.push_back(sum);
		}
	EnsureFloat(edges, binary.size());
	for (int r = 0; r < rows; r++)
		for (int c = 0; c < cols; c++)
		{
			const std::int32_t label = labels.at<std::int32_t>(r, c);
			edges.at<float>(r, c) = (label != 0 && sums[static_cast<size_t>(label) - 1] > threshold) ? 1.0f : 0.0f;
		}
}

// Counts how often the root of the area can be halved while it is above minimumSize. For 640 x 480
// and 40 it goes 554, 277, 138, 69, 34, which gives 4 levels; an image that is already small
// enough gives 0.
int EdgeExtractor::CountLevels(cv::Size size, int minimumSize) noexcept
{
	if (minimumSize < 1) return 1;
	const float area = static_cast<float>(static_cast<double>(size.width) * size.height);
	int s = static_cast<int>(std::sqrt(area));
	int count = 0;
	while (s > minimumSize)
	{
		s /= 2;
		count++;
	}
	return count;
}

void EdgeExtractor::Init(cv::Size size, int minimumSize, double sigma, double thresholdFactor,
	double inhibitionWeight, bool dogMode, bool adaptiveThreshold)
{
	if (size == size_ && minimumSize == minimumSize_ && sigma == sigma_ && thresholdFactor == thresholdFactor_ &&
		inhibitionWeight == inhibitionWeight_)
		return;
	size_ = size;
	dogMode_ = dogMode;
	adaptiveThreshold_ = adaptiveThreshold;
	minimumSize_ = minimumSize;
	levelCount_ = CountLevels(size, minimumSize);
	// With no level there is nothing to allocate, and Extract must not be called.
	if (levelCount_ == 0) return;
	sigma_ = sigma;
	thresholdFactor_ = thresholdFactor;
	inhibitionWeight_ = inhibitionWeight;
	kernels_ = BuildInhibitionKernels(sigma);
	const size_t levels = static_cast<size_t>(levelCount_);
	for (auto *images : {&blurred_, &wideBlur_, &dog_, &magnitude_, &orientation_, &dogInhibition_, &suppressed_, &edges_})
		images->resize(levels);
	responsesA_.resize(levels);
	responsesB_.resize(levels);
	for (size_t i = 0; i < levels; i++)
	{
		const int f = 1 << i;
		// The same integer division as in Extract, so its results fit these buffers: a width of
		// 641 gives 641, 320, 160.
		const cv::Size levelSize(size.width / f, size.height / f);
		for (auto *images :
			{&blurred_, &wideBlur_, &dog_, &magnitude_, &orientation_, &dogInhibition_, &suppressed_, &edges_})
			EnsureFloat((*images)[i], levelSize);
		for (int k = 0; k < 4; k++)
		{
			EnsureFloat(responsesA_[i][k], levelSize);
			EnsureFloat(responsesB_[i][k], levelSize);
		}
	}
	EnsureFloat(work_, size);
}

// Subtracts from each magnitude the weaker of the responses on the two sides of the edge. Texture
// on both sides lowers it, while an edge with texture on one side only keeps most of its strength:
// with m = 10, a = 8, b = 1 and weight 1, 9 remains.
void EdgeExtractor::InhibitHalfSurround(int level)
{
	cv::Mat &magnitude = magnitude_[level];
	// The eight responses are independent whole-image filters, each computed
	// by the same call alone, so running them side by side changes no bit.
	cv::parallel_for_(cv::Range(0, 8), [&](const cv::Range &range) {
		for (int i = range.start; i < range.end; i++)
		{
			// Even indices are side A and odd ones side B, so i = 5 is side B of class 2.
			const size_t k = static_cast<size_t>(i / 2);
			const bool sideA = i % 2 == 0;
			cv::filter2D(magnitude, (sideA ? responsesA_ : responsesB_)[level][k], CV_32F,
				sideA ? kernels_.sideA[k] : kernels_.sideB[k], cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
		}
	});
	const cv::Mat &orientation = orientation_[level];
	const auto &responsesA = responsesA_[level];
	const auto &responsesB = responsesB_[level];
	for (int r = 0; r < magnitude.rows; r++)
	{
		float *m = magnitude.ptr<float>(r);
		const float *ori = orientation.ptr<float>(r);
		for (int c = 0; c < magnitude.cols; c++)
		{
			// Changing m in place is fine here, because all the filters have finished reading it.
			if (!(m[c] > 0)) continue;
			const size_t k = static_cast<size_t>(EdgeDirectionClass(ori[c]));
			const float a = responsesA[k].ptr<float>(r)[c], b = responsesB[k].ptr<float>(r)[c];
			m[c] = m[c] - static_cast<float>(inhibitionWeight_ * std::min(a, b));
		}
	}
}

// Like InhibitHalfSurround, but each side is an average of magnitudes weighted by how far the wide
// blur exceeds the narrow one. The kernels only select which pixels count; their weights are not
// used.
void EdgeExtractor::InhibitByDoG(int level)
{
	cv::Mat &dog = dog_[level];
	cv::subtract(wideBlur_[level], blurred_[level], dog);
	cv::threshold(dog, dog, 0, 0, cv::THRESH_TOZERO);
	cv::Mat &inhibition = dogInhibition_[level];
	inhibition.setTo(0);
	const cv::Mat &magnitude = magnitude_[level], &orientation = orientation_[level];
	// The margin e keeps the whole kernel inside the image. For n = 41 it is 21, so pixels closer
	// to the border, or a level smaller than twice that, are not inhibited.
	const int n = kernels_.size, half = n / 2, e = (n + 1) / 2;
	for (int r = e; r < magnitude.rows - e; r++)
		for (int c = e; c < magnitude.cols - e; c++)
		{
			if (!(magnitude.at<float>(r, c) > 0)) continue;
			const int k = EdgeDirectionClass(orientation.at<float>(r, c));
			float v[2];
			for (int side = 0; side < 2; side++)
			{
				const cv::Mat &kernel = side == 0 ? kernels_.sideA[k] : kernels_.sideB[k];
				float weighted = 0, total = 0;
				for (int y = 0; y < n; y++)
					for (int x = 0; x < n; x++)
					{
						if (!(kernel.at<float>(y, x) > 0)) continue;
						const float d = dog.at<float>(r + y - half, c + x - half);
						weighted += d * magnitude.at<float>(r + y - half, c + x - half);
						total += d;
					}
				// Where the wide blur is nowhere above the narrow one, the side counts as empty
				// and inhibits nothing.
				v[side] = total == 0 ? 0.0f : weighted / total;
			}
			inhibition.at<float>(r, c) = static_cast<float>(inhibitionWeight_ * std::min(v[0], v[1]));
		}
	// Subtracted only after the loop, so that the averages read magnitudes not yet inhibited.
	cv::subtract(magnitude_[level], inhibition, magnitude_[level]);
}

void EdgeExtractor::Extract(const cv::Mat &src, int levels)
{
	// The assert disappears in builds with NDEBUG, so the caller must guarantee these conditions.
	assert(src.size().width == size_.width && src.size().height == size_.height && src.type() == CV_32F &&
		levelCount_ > 0);
	cv::medianBlur(src, work_, 3);
	float threshold = static_cast<float>(thresholdFactor_);
	const double fullCount = static_cast<double>(size_.height) * size_.width;
	levels = std::min(levels, levelCount_);
	int f = 1;
	for (int i = 0; i < levels; i++)
	{
		cv::Mat &blurred = blurred_[i];
		cv::resize(work_, blurred, cv::Size(size_.width / f, size_.height / f), 0, 0, cv::INTER_LINEAR);
		// Has to come before the next blur, which overwrites the resized image both start from.
		if (dogMode_)
			cv::GaussianBlur(blurred, wideBlur_[i], cv::Size(0, 0), 4 * sigma_, 4 * sigma_, cv::BORDER_REFLECT_101);
		cv::GaussianBlur(blurred, blurred, cv::Size(0, 0), sigma_, sigma_, cv::BORDER_REFLECT_101);
		ComputeEdgeGradient(blurred, magnitude_[i], orientation_[i]);
		if (adaptiveThreshold_)
		{
			// Taken before inhibition lowers the magnitudes. Both sums are divided by the
			// full-size pixel count, so coarser levels, with fewer pixels, tend to lower
			// thresholds. Quotients of 2 and 0.3 with a factor of 0.5 give 30.
			threshold = static_cast<float>((cv::sum(magnitude_[i])[0] / fullCount) * thresholdFactor_ *
				(cv::sum(blurred)[0] / fullCount) * 100.0);
			if (threshold > 40) threshold = 40;
		}
		if (dogMode_)
			InhibitByDoG(i);
		else if (inhibitionWeight_ > 0)
			InhibitHalfSurround(i);
		// Inhibition can push magnitudes below 0; they must be 0 again before neighbours are
		// compared and strengths summed.
		cv::threshold(magnitude_[i], magnitude_[i], 0, 0, cv::THRESH_TOZERO);
		// The scan length shrinks with the image: 50, 25, 12 and so on.
		SuppressNonMaxima(magnitude_[i], orientation_[i], 50 / f, suppressed_[i]);
		// Only whether a score is positive matters from here on.
		cv::threshold(suppressed_[i], suppressed_[i], 0, 1, cv::THRESH_BINARY);
		KeepStrongComponents(suppressed_[i], magnitude_[i], orientation_[i], threshold / static_cast<float>(f),
			edges_[i]);
		f *= 2;
	}
}

}
