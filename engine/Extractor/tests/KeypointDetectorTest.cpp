/*
 * Checks the keypoint detector from octave count to finished descriptors. A detection returns the
 * last keypoint of a linked list, which Collect copies into plain records in creation order, so
 * that runs can be compared bit for bit. On that basis the plain and vector routines, repeated
 * detections and banded runs on several workers must all agree. Other tests cover how parameters
 * live across Prepare calls, which ones are refused, descriptors at given points, and the small
 * linear solver behind the position refinement.
 */
#include "FeatureTestSupport.h"
#include <KeypointDetector.hpp>
#include <KitClassTest.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using FeatureTest::MakeFloatImage;

namespace
{

// Holds its own copy of a keypoint, descriptor included, so a result stays usable after the
// detector has run again and reused its records.
struct Found
{
	float y, x, scale, angle, response, edgeMeasure;
	NInt32 angleUnits;
	std::vector<NByte> descriptor;

	bool operator==(const Found &other) const
	{
		// Field by field: a byte compare would read the padding before the
		// vector, whose bytes are whatever the stack held.
		const auto bits = [](float v) { return std::bit_cast<NUInt32>(v); };
		return bits(y) == bits(other.y) && bits(x) == bits(other.x) && bits(scale) == bits(other.scale)
			&& bits(angle) == bits(other.angle) && bits(response) == bits(other.response)
			&& bits(edgeMeasure) == bits(other.edgeMeasure) && angleUnits == other.angleUnits
			&& descriptor == other.descriptor;
	}
};

// The keypoints of a detection in the order they were created.
std::vector<Found> Collect(const Keypoint *pLast, NInt32 descriptorLength)
{
	std::vector<Found> found;
	// The list leads from the newest keypoint back to the oldest, and a null start gives an empty
	// result. The reversal below restores creation order.
	for (const Keypoint *p = pLast; p; p = p->previous)
		found.push_back({p->y, p->x, p->scale, p->angle, p->response, p->edgeMeasure, p->angleUnits,
			std::vector<NByte>(p->descriptor, p->descriptor + descriptorLength)});
	return {found.rbegin(), found.rend()};
}

std::vector<Found> DetectIn(KeypointDetector &detector, const cv::Mat &grey)
{
	auto image = FeatureTest::ToFloatImage(grey, 1.0f / 255);
	// A descriptor has 128 bytes with the default grid of 4: 4 * 4 cells of 8 values.
	return Collect(detector.Detect(image.get()), 128);
}

TEST(KeypointDetectorTest, OctavesHalveWhileBothSidesExceedTwelve)
{
	KeypointDetector detector;
	const struct
	{
		// For 640 x 480 the shorter side runs 480, 240, 120, 60, 30, 15, then 7, giving six
		// octaves. 26 halves to 13 and earns a second octave, but 25 halves to 12 and does not.
		int width, height, octaves;
	} cases[] = {{640, 480, 6}, {13, 13, 1}, {12, 100, 0}, {26, 26, 2}, {25, 25, 1}};
	for (const auto &c : cases)
	{
		detector.Prepare(c.width, c.height);
		EXPECT_EQ(detector.GetOctaveCount(), c.octaves) << c.width << " x " << c.height;
	}
}

TEST(KeypointDetectorTest, KeypointsOfASampleImageAreSound)
{
	const cv::Mat grey = FeatureTest::LoadGrey("box.png");
	ASSERT_FALSE(grey.empty());
	KeypointDetector detector;
	const std::vector<Found> found = DetectIn(detector, grey);
	ASSERT_GT(found.size(), 100u);
	float largestScale = 0.0f;
	for (const Found &k : found)
	{
		ASSERT_TRUE(std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.response));
		EXPECT_GE(k.x, 0.0f);
		EXPECT_LT(k.x, static_cast<float>(grey.cols));
		EXPECT_GE(k.y, 0.0f);
		EXPECT_LT(k.y, static_cast<float>(grey.rows));
		EXPECT_GT(k.scale, 0.0f);
		EXPECT_GT(k.edgeMeasure, 0.0f);
		// The response can have either sign, so its size is compared: at least 20.48 / 4 = 5.12.
		EXPECT_GE(std::fabs(k.response), 20.48f / 4);
		EXPECT_LE(std::fabs(k.angle), 3.1415927f);
		// The conversion truncates towards zero: 0.3 gives 24.4 and thus 24, and -0.3 gives -24.
		EXPECT_EQ(k.angleUnits, static_cast<NInt32>(k.angle * 256.0f / 3.1415927f));
		int norm2 = 0;
		for (NByte b : k.descriptor) norm2 += b * b;
		// Unit length times 512, less what the byte truncation takes off.
		EXPECT_GT(norm2, 400 * 400);
		EXPECT_LE(norm2, 512 * 512);
		largestScale = std::max(largestScale, k.scale);
	}
	// More than 12.8, three doublings of 1.6, so the detection cannot have stopped at fine detail.
	EXPECT_GT(largestScale, 8 * 1.6f);
}

TEST(KeypointDetectorTest, VectorAndPlainRoutinesFindTheSameKeypoints)
{
	// box.png is 324 × 223: rows and columns that leave vector tails.
	for (const char *name : {"graf1.png", "box.png"})
	{
		SCOPED_TRACE(name);
		const cv::Mat grey = FeatureTest::LoadGrey(name);
		ASSERT_FALSE(grey.empty());
		KeypointDetector detector;
		detector.simdLevel = SimdLevelPlain;
		const std::vector<Found> plain = DetectIn(detector, grey);
		detector.simdLevel = SimdLevelSse2;
		const std::vector<Found> vector = DetectIn(detector, grey);
		// Two empty results would also be equal, so the comparison needs at least one keypoint to
		// mean anything.
		ASSERT_FALSE(plain.empty());
		EXPECT_TRUE(plain == vector);
	}
}

TEST(KeypointDetectorTest, DetectionScalesTheImageInPlaceAndReusesItsRecords)
{
	const cv::Mat grey = FeatureTest::LoadGrey("box.png");
	ASSERT_FALSE(grey.empty());
	auto image = FeatureTest::ToFloatImage(grey, 1.0f / 255);
	const float before = image->At(100, 100);
	KeypointDetector detector;
	const std::vector<Found> first = Collect(detector.Detect(image.get()), 128);
	// Detect multiplies the caller's image by 255 in place. The second run therefore needs a fresh
	// image, since the first one would be scaled twice.
	EXPECT_EQ(image->At(100, 100), before * 255.0f);
	auto again = FeatureTest::ToFloatImage(grey, 1.0f / 255);
	const std::vector<Found> second = Collect(detector.Detect(again.get()), 128);
	EXPECT_TRUE(first == second);
}

TEST(KeypointDetectorTest, ParametersSurviveTheSameSizeAndResetOnANewOne)
{
	KeypointDetector detector;
	detector.Prepare(64, 48);
	detector.contrastBase = 10.24f;
	detector.Prepare(64, 48);
	EXPECT_EQ(detector.contrastBase, 10.24f);
	// Same area but swapped sides: this counts as a new size and brings the default back.
	detector.Prepare(48, 64);
	EXPECT_EQ(detector.contrastBase, 20.48f);
}

TEST(KeypointDetectorTest, ImagesWithoutAnOctaveGiveNoKeypoints)
{
	// One side of 12 is enough to leave no octave, however long the other side is, and the result
	// is then null.
	auto image = FeatureTest::RandomFloatImage(12, 40, 0.0f, 1.0f, 1);
	KeypointDetector detector;
	EXPECT_EQ(detector.Detect(image.get()), nullptr);
}

TEST(KeypointDetectorTest, FlatImagesGiveNoKeypoints)
{
	auto image = MakeFloatImage(64, 64);
	KeypointDetector detector;
	EXPECT_EQ(detector.Detect(image.get()), nullptr);
}

TEST(KeypointDetectorTest, ParametersBeyondThePreparedBuffersAreRefused)
{
	auto image = FeatureTest::RandomFloatImage(40, 40, 0.0f, 1.0f, 2);
	KeypointDetector detector;
	// Preparing a new size resets the parameters, so the image's own size is prepared before they
	// are changed.
	detector.Prepare(40, 40);
	detector.gridSize = 5;
	EXPECT_THROW_N(detector.Detect(image.get()), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
	// Each parameter goes back to an accepted value before the next is tried, so every refusal has
	// one cause.
	detector.gridSize = 4;
	detector.scalesPerOctave = 6;
	EXPECT_THROW_N(detector.Detect(image.get()), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
	detector.scalesPerOctave = 4;
	detector.border = 0;
	EXPECT_THROW_N(detector.Detect(image.get()), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
}

// The trackers' use: prepare for a frame, then describe points of their own
// gradient image with a grid of 2.
TEST(KeypointDetectorTest, DescriptorsAtChosenPointsFollowTheGridSize)
{
	const cv::Mat grey = FeatureTest::LoadGrey("box.png");
	ASSERT_FALSE(grey.empty());
	// The scale of 1 keeps the values in the 0 .. 255 range that the gradient tables work on.
	auto image = FeatureTest::ToFloatImage(grey, 1.0f);
	KeypointDetector detector;
	detector.SetImageSize(grey.cols, grey.rows);
	GradientTables tables;
	// The descriptors read packed gradients, so the bin table suffices and the angle table is not
	// filled.
	tables.FillBinTable();
	tables.AllocateAligned(grey.cols, grey.rows);
	std::vector<NUInt32> gradients(static_cast<size_t>(grey.rows) * grey.cols);
	tables.Compute(image.get(), gradients.data());

	// A grid of 2 writes 2 * 2 * 8 = 32 bytes. The last 8 bytes of the small buffer keep their
	// fill pattern and would reveal a write past the end.
	NByte full[128], small[40];
	detector.ComputeDescriptor(image.get(), gradients.data(), 4.0f, 160.5f, 110.25f, 0.3f, full);
	detector.gridSize = 2;
	std::memset(small, 0xEE, sizeof small);
	detector.ComputeDescriptor(image.get(), gradients.data(), 4.0f, 160.5f, 110.25f, 0.3f, small);
	int norm2 = 0;
	for (int i = 0; i < 32; i++) norm2 += small[i] * small[i];
	EXPECT_GT(norm2, 400 * 400);
	for (int i = 32; i < 40; i++) EXPECT_EQ(small[i], 0xEE);

	// A point far outside the image has an empty window.
	detector.gridSize = 4;
	// The buffer still holds the first descriptor, so the zeros must be written by this call.
	detector.ComputeDescriptor(image.get(), gradients.data(), 2.0f, -500.0f, -500.0f, 0.0f, full);
	for (NByte b : full) EXPECT_EQ(b, 0);
}

}

#include "KeypointRefinement.h"

namespace KeypointDetectorCases
{

namespace
{

TEST(KeypointRefinementTest, SolvesTheLocalSystemAndRefusesSingularOnes)
{
	// Traced by row: 2 * 1 + 1 * 2 = 4, 1 + 3 * 2 + 3 = 10 and 2 + 4 * 3 = 14, the negated entries
	// of g.
	const float h[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
	const float g[3] = {-4, -10, -14}; // h · (1, 2, 3) = -g
	float o[3];
	ASSERT_TRUE(SolveRefinement(h, g, o));
	EXPECT_NEAR(o[0], 1.0f, 1e-5f);
	EXPECT_NEAR(o[1], 2.0f, 1e-5f);
	EXPECT_NEAR(o[2], 3.0f, 1e-5f);

	// A zero pivot (rows 0 and 1 equal), and one so small that the offset
	// overflows: either would give a keypoint at a NaN or infinite position.
	const float singular[3][3] = {{1, 2, 3}, {1, 2, 3}, {0, 1, 1}};
	EXPECT_FALSE(SolveRefinement(singular, g, o));
	const float tiny[3][3] = {{1e-30f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	// 1e20 divided by 1e-30 is 1e50, far above the largest float of about 3.4e38, although the
	// pivot itself is not zero.
	const float large[3] = {1e20f, 0, 0};
	EXPECT_FALSE(SolveRefinement(tiny, large, o));
}

}

namespace
{

// Runs the parts last first on the calling thread: any part that leaned
// on an earlier part's writes, or any result put together out of part
// order, would show.
class ReversedRunner final : public LVParallelRunner
{
public:
	explicit ReversedRunner(NInt32 workers) noexcept : workers_(workers) {}
	NInt32 GetWorkerCount() const noexcept override { return workers_; }
	void Run(NInt32 count, const std::function<void(NInt32)> &part) override
	{
		// The detector may cut its work into at most this many parts, for example 6 bands if three
		// workers take two each.
		EXPECT_LE(count, workers_ * BandsPerWorker);
		for (NInt32 i = count - 1; i >= 0; i--) part(i);
	}

private:
	NInt32 workers_;
};

TEST(KeypointDetectorTest, BandsOnAnyNumberOfWorkersGiveTheSameKeypointsInTheSameOrder)
{
	const cv::Mat scene = FeatureTest::LoadGrey("box_in_scene.png");
	// Without a runner set, this detection is the reference for both the values and their order.
	KeypointDetector serial;
	const std::vector<Found> expected = DetectIn(serial, scene);
	ASSERT_GT(expected.size(), 100u);
	for (NInt32 workers : {2, 3, 8})
	{
		// The detector keeps a plain pointer to the runner, so the runner is declared first and
		// destroyed last.
		ReversedRunner runner(workers);
		KeypointDetector banded;
		banded.pRunner = &runner;
		EXPECT_TRUE(DetectIn(banded, scene) == expected) << workers << " workers";
	}
}

}

} // namespace KeypointDetectorCases
