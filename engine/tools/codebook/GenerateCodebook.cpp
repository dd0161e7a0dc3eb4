// Builds the engine's built-in codebook: the keypoint descriptors of the
// images listed in images.txt, found by the engine's own detector with the
// keypoint extractor's settings, clustered by k-means (k-means++ seeding,
// fixed seed) into 110 codewords, rounded to integers and written as the
// "SQU" 1.0 blob into a C++ source file of the engine.
//
// Run by hand from the source tree after a build (see README.md next to
// this file); the output is committed, so builds never run it.
//
//   GenerateCodebook <image folder> <images.txt> <output .cpp>

#include <KeypointDetector.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace Tessivar::Lumivane::Internal;

namespace
{

constexpr int CodewordCount = 110;
constexpr int DescriptorLength = 128;
constexpr int MaxDescriptors = 120000;
constexpr size_t MaxPerImage = 1500;
constexpr unsigned Seed = 20261214;

std::vector<std::string> ReadList(const char *path)
{
	std::vector<std::string> names;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		if (!line.empty() && line[0] != '#') names.push_back(line);
	return names;
}

// The descriptors of one image as rows of 8-bit values: the best-ranked
// keypoints by the extractor's score, so that no single busy image dominates.
void AddDescriptors(KeypointDetector &detector, const cv::Mat &grey, cv::Mat &rows)
{
	FloatImage *pImage = CreateFloatImage(grey.rows, grey.cols);
	for (int y = 0; y < grey.rows; y++)
		for (int x = 0; x < grey.cols; x++) pImage->At(y, x) = grey.at<unsigned char>(y, x) / 255.0f;
	detector.Prepare(grey.cols, grey.rows);
	detector.contrastBase = 10.24f;
	std::vector<std::pair<float, const Keypoint *>> ranked;
	for (const Keypoint *p = detector.Detect(pImage); p; p = p->previous)
		ranked.emplace_back(p->edgeMeasure / 21.0f + std::fabs(p->response) / 47.0f, p);
	std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
	if (ranked.size() > MaxPerImage) ranked.resize(MaxPerImage);
	for (const auto &entry : ranked)
		rows.push_back(cv::Mat(1, DescriptorLength, CV_8U, entry.second->descriptor).clone());
	ReleaseFloatImage(pImage);
}

void PutLittle(std::vector<unsigned char> &blob, std::uint32_t value, int bytes)
{
	for (int i = 0; i < bytes; i++) blob.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}

int main(int argc, char **argv)
{
	if (argc != 4)
	{
		std::cerr << "usage: GenerateCodebook <image folder> <images.txt> <output .cpp>\n";
		return 2;
	}
	KeypointDetector detector;
	cv::Mat descriptors8;
	for (const std::string &name : ReadList(argv[2]))
	{
		const cv::Mat grey = cv::imread(std::string(argv[1]) + "/" + name, cv::IMREAD_GRAYSCALE);
		if (grey.empty())
		{
			std::cerr << "cannot read " << name << "\n";
			return 1;
		}
		const int before = descriptors8.rows;
		AddDescriptors(detector, grey, descriptors8);
		std::cerr << name << ": " << descriptors8.rows - before << " keypoints\n";
	}

	cv::RNG random(Seed);
	if (descriptors8.rows > MaxDescriptors)
	{
		// A fixed-seed sample keeps the clustering time bounded.
		std::vector<int> order(static_cast<size_t>(descriptors8.rows));
		for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
		cv::randShuffle(order, 1.0, &random);
		cv::Mat sample(MaxDescriptors, DescriptorLength, CV_8U);
		for (int i = 0; i < MaxDescriptors; i++) descriptors8.row(order[static_cast<size_t>(i)]).copyTo(sample.row(i));
		descriptors8 = sample;
	}
	cv::Mat data;
	descriptors8.convertTo(data, CV_32F);

	cv::setNumThreads(1); // the same centres on every machine
	cv::theRNG() = cv::RNG(Seed);
	cv::Mat labels, centres;
	const double compactness = cv::kmeans(data, CodewordCount, labels,
		cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 0.01), 3, cv::KMEANS_PP_CENTERS,
		centres);
	std::cerr << data.rows << " descriptors, compactness " << compactness << "\n";

	std::vector<unsigned char> blob = {'S', 'Q', 'U', 0x10};
	const std::uint32_t total = 18 + 4 * DescriptorLength * CodewordCount;
	PutLittle(blob, 10, 2);
	PutLittle(blob, total, 4);
	PutLittle(blob, DescriptorLength, 4);
	PutLittle(blob, CodewordCount, 4);
	int lowest = 255, highest = 0, lowestSum = 1 << 30, highestSum = 0;
	for (int k = 0; k < CodewordCount; k++)
	{
		int sum = 0;
		for (int j = 0; j < DescriptorLength; j++)
		{
			const int value = static_cast<int>(std::lround(centres.at<float>(k, j)));
			PutLittle(blob, static_cast<std::uint32_t>(value), 4);
			lowest = std::min(lowest, value);
			highest = std::max(highest, value);
			sum += value;
		}
		lowestSum = std::min(lowestSum, sum);
		highestSum = std::max(highestSum, sum);
	}
	std::cerr << "values " << lowest << " .. " << highest << ", codeword sums " << lowestSum << " .. " << highestSum
			  << "\n";

	std::FILE *pOut = std::fopen(argv[3], "w");
	if (!pOut) return 1;
	std::fprintf(pOut,
		"// Generated by engine/tools/codebook/GenerateCodebook from the images in\n"
		"// engine/tools/codebook/images.txt; do not edit.\n\n"
		"#include \"BuiltInCodebook.h\"\n\n"
		"namespace Tessivar::Lumivane::Internal\n{\n\n"
		"const NByte LVBuiltInCodebookBlob[LVBuiltInCodebookSize] = {\n");
	for (size_t i = 0; i < blob.size(); i++)
		std::fprintf(pOut, "%s%u,%s", i % 24 == 0 ? "\t" : "", blob[i], (i % 24 == 23 || i + 1 == blob.size()) ? "\n" : "");
	std::fprintf(pOut, "};\n\n}\n");
	return std::fclose(pOut) == 0 ? 0 : 1;
}
