// Pins the exact output of edge-pair feature extraction: the edge maps,
// gradients and saved templates of sample images, as 64-bit checksums.
// Learned templates are compared bit for bit with those of new images, so
// any change to these numbers (speed work included) breaks stored data.
// The checksums were taken from the straightforward per-pixel code.
#include <FtrExtractorNEF.hpp>
#include <NefFeatures.hpp>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace NefOutputPinCases
{

using namespace Tessivar::Lumivane::Internal;

namespace
{

const std::string kSamples = "/usr/share/doc/opencv-doc/examples/data/";

// A 64-bit FNV-1a hash: XOR with the byte, then multiply, with overflow wrapping modulo 2^64. The
// order of the bytes matters but not how they are split over calls, so several maps can run into
// one sum.
struct Checksum
{
	std::uint64_t value = 14695981039346656037ull;

	void Add(const void *data, size_t size)
	{
		const auto *bytes = static_cast<const unsigned char *>(data);
		for (size_t i = 0; i < size; i++) value = (value ^ bytes[i]) * 1099511628211ull;
	}

	void Add(const cv::Mat &image)
	{
		// Size and type go in first, so that the same bytes in another shape give another sum.
		const int header[3] = {image.rows, image.cols, image.type()};
		Add(header, sizeof header);
		// Taken row by row, as the rows of a cv::Mat may be separated by padding that is not part
		// of the image.
		for (int r = 0; r < image.rows; r++) Add(image.ptr(r), image.cols * image.elemSize());
	}
};

cv::Mat Sample(const std::string &name, cv::Size size)
{
	// imread gives an empty image for a file it cannot read, which is passed on for the test to
	// assert. An empty size keeps the image as stored.
	const cv::Mat grey = cv::imread(kSamples + name, cv::IMREAD_GRAYSCALE);
	if (grey.empty() || size.empty()) return grey;
	cv::Mat sized;
	cv::resize(grey, sized, size, 0, 0, cv::INTER_AREA);
	return sized;
}

struct PinCase
{
	const char *name;
	const char *image;
	cv::Size size;
	NefParameters parameters;
	bool masked;
	std::uint64_t edges;    // edge maps, magnitudes and orientations of all levels
	std::uint64_t features; // the saved template
};

// Takes a plain function pointer, so the lambdas in the table cannot capture; each one changes a
// fresh set of defaults.
NefParameters With(void (*change)(NefParameters &))
{
	NefParameters parameters;
	change(parameters);
	return parameters;
}

TEST(NefOutputPinTest, ExtractionIsBitExact)
{
	const PinCase cases[] = {
		{"default", "graf1.png", {640, 480}, NefParameters(), false, 0xc8c3a7589385e791ull, 0xf74ea03ae7b71ce2ull},
		{"box", "box_in_scene.png", {}, NefParameters(), false, 0xbf25f21034e4a029ull, 0x578b9ecaeea50ec2ull},
		{"levels", "Blender_Suzanne1.jpg", {640, 480},
			With([](NefParameters &p) { p.extraLevels = 2; }), false, 0xbed7ee58f315c198ull, 0x6f561ca854446b05ull},
		{"masked", "graf3.png", {400, 320}, NefParameters(), true, 0x2e6c249b6d1d8142ull, 0xbd235e12c2efbe8aull},
		{"fixedThreshold", "box.png", {}, With([](NefParameters &p) {
			p.adaptiveThreshold = false;
			p.inhibitionWeight = 0;
			p.pruneKeyPoints = false;
		}),
			false, 0x6b2f86293b9cdd11ull, 0x3413f00c0010520dull},
		{"dog", "graf1.png", {320, 240}, With([](NefParameters &p) { p.dogMode = true; }), false, 0x61f0c5b026f486c8ull, 0x31163b8f8e5a3c6dull},
	};
	for (const PinCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		const cv::Mat grey = Sample(c.image, c.size);
		ASSERT_FALSE(grey.empty()) << c.image;
		cv::Mat mask;
		if (c.masked)
		{
			mask = cv::Mat::zeros(grey.size(), CV_8UC1);
			// The half axes are a third of each side, so features near the border have to drop
			// out.
			cv::ellipse(mask, cv::Point(grey.cols / 2, grey.rows / 2), cv::Size(grey.cols / 3, grey.rows / 3), 0, 0,
				360, cv::Scalar(255), cv::FILLED);
		}
		FtrTemplateNEF nefTemplate;
		EdgeExtractor edges;
		// The edge extractor is passed in so that its maps can be read after the call and summed
		// apart from the features. A mismatch then shows which stage changed.
		ExtractNefFeatures(c.parameters, edges, grey, nefTemplate, mask);
		ASSERT_GT(nefTemplate.GetTemplateCount(), 0);

		Checksum edgeSum;
		// extraLevels does not count the base level, and the extractor may hold fewer levels than
		// asked for, so the smaller number is summed.
		const int levels = std::min(c.parameters.extraLevels + 1, edges.GetScaleCount());
		for (int level = 0; level < levels; level++)
		{
			edgeSum.Add(edges.GetEdges(level));
			edgeSum.Add(edges.GetMagnitude(level));
			edgeSum.Add(edges.GetOrientation(level));
		}
		NUInt32 size = 0;
		nefTemplate.GetSize(&size);
		std::vector<unsigned char> saved(size);
		// Save writes size again, and the sum covers just that many bytes.
		nefTemplate.Save(saved.data(), saved.size(), &size);
		Checksum featureSum;
		featureSum.Add(saved.data(), size);
		// On a mismatch the actual sum is printed in hex, the form used in the table.
		EXPECT_EQ(edgeSum.value, c.edges) << std::hex << "0x" << edgeSum.value;
		EXPECT_EQ(featureSum.value, c.features) << std::hex << "0x" << featureSum.value;
	}
}

}

} // namespace NefOutputPinCases
