// Generalisation and the associative memory on the engine's own models:
// nodes learned from sample images, cross-matched through the model
// interface, then stored and read back.

#include <CvAssociativeMemory.hpp>
#include <FtrExtractorNMSF.hpp>
#include <KitClassTest.h>
#include <LVQuantizer.hpp>
#include <ModelGeneralization.hpp>
#include <memory>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "models/LVModel.h"
#include "shapes/LVShape.h"

namespace ModelGeneralizationCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using Bytes = std::vector<NByte>;

namespace
{

const double noGeometry[5] = {};

cv::Mat LoadGrey(const char *name)
{
	const std::string path = std::string("/usr/share/doc/opencv-doc/examples/data/") + name;
	cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
	EXPECT_FALSE(image.empty()) << "cannot read " << path;
	return image;
}

// The image turned by degrees and scaled about its centre.
cv::Mat Turned(const cv::Mat &image, double degrees, double scale)
{
	const cv::Mat warp = cv::getRotationMatrix2D(cv::Point2f(image.cols / 2.0f, image.rows / 2.0f), degrees, scale);
	cv::Mat view;
	cv::warpAffine(image, view, warp, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128));
	return view;
}

LVShape *WholeImage(const cv::Mat &image)
{
	auto *pShape = new LVShape();
	const double right = image.cols - 1.0, bottom = image.rows - 1.0;
	pShape->Assign({{0, 0}, {right, 0}, {right, bottom}, {0, bottom}}, LVShape::InitialHeading);
	return pShape;
}

// Learns one node per image, as learning does for a whole image.
void Learn(LVModel &model, const cv::Mat &image)
{
	static LVQuantizer quantizer;
	static FtrExtractorNMSF extractor;
	extractor.SetQuantizer(&quantizer);
	auto *pKeypoints = LVNew<FtrTemplateNMSF>();
	NInt32 extracted = 0;
	try
	{
		extractor.ExtractFromImage(image, nullptr, pKeypoints, &extracted);
	}
	catch (...)
	{
		LVDelete(pKeypoints);
		throw;
	}
	ASSERT_EQ(extracted, 1);
	model.AddNode(pKeypoints, nullptr, nullptr, 0, WholeImage(image), noGeometry);
}

Bytes Saved(const LVModel &model)
{
	NUInt32 size = 0;
	model.GetSize(&size);
	Bytes bytes(size);
	NUInt32 written = 0;
	model.Save(bytes.data(), bytes.size(), &written);
	return bytes;
}

std::vector<NInt32> Weights(const LVModel &model, NInt32 node)
{
	const FtrTemplateNMSF &keypoints = *model.nodes[node]->keypointTemplate;
	return {keypoints.weights, keypoints.weights + keypoints.GetKeypointCount()};
}

}

TEST(ModelGeneralizationOnModels, CrossMatchesNodesAndKeepsTheStateThroughTheBlob)
{
	const cv::Mat box = LoadGrey("box.png");
	std::unique_ptr<LVModel> model(new LVModel());
	for (const double degrees : {0.0, 10.0, -8.0}) Learn(*model, Turned(box, degrees, 1.0));
	FtrMatcherNMSF matcher;
	NInt32 status = 0;
	GeneralizeModel(&matcher, model.get(), &status);
	EXPECT_EQ(status, 1);
	EXPECT_EQ(model->isGeneralized, 1u);
	EXPECT_EQ(model->pairCount, 9u);
	double sum = 0;
	for (NInt32 a = 0; a < 3; a++)
	{
		EXPECT_EQ(model->nodes[a]->keypointTemplate->pairCount, 6u);
		ASSERT_EQ(model->nodes[a]->crossRows.GetLength(), 3);
		for (NInt32 b = 0; b < 3; b++) sum += model->nodes[a]->crossRows.Score(b);
	}
	EXPECT_FLOAT_EQ(model->generalizationScore, static_cast<float>(sum / 9));

	// The generalised model reads back whole; a copy generalises on from there.
	const Bytes saved = Saved(*model);
	std::unique_ptr<LVModel> loaded(new LVModel());
	NUInt32 read = 0;
	loaded->Load(saved.data(), saved.size(), &read);
	EXPECT_EQ(read, saved.size());
	EXPECT_EQ(Saved(*loaded), saved);
	EXPECT_EQ(loaded->isGeneralized, 1u);
	for (NInt32 a = 0; a < 3; a++) EXPECT_EQ(Weights(*loaded, a), Weights(*model, a));
	Learn(*loaded, Turned(box, 4.0, 0.9));
	EXPECT_EQ(loaded->isGeneralized, 0u);
	GeneralizeModel(&matcher, loaded.get(), &status);
	EXPECT_EQ(loaded->pairCount, 16u);
	for (NInt32 a = 0; a < 4; a++) EXPECT_EQ(loaded->nodes[a]->keypointTemplate->pairCount, 8u);
	EXPECT_EQ(loaded->nodes[1]->crossRows.Score(2), model->nodes[1]->crossRows.Score(2));
}

TEST(ModelGeneralizationOnModels, NodesReportTheirOutlineRectangle)
{
	std::unique_ptr<LVModel> model(new LVModel());
	auto *pOutline = new LVShape();
	pOutline->Assign({{10, 10}, {50, 10}, {50, 30}, {10, 30}}, 0.0);
	model->AddNode(nullptr, nullptr, nullptr, 0, pOutline, noGeometry);
	ASSERT_EQ(model->GetNodeCount(), 1);
	const OutlineRect rect = model->GetNode(0)->GetOutlineMinAreaRect();
	const MinAreaRect expected = pOutline->GetMinAreaRect();
	EXPECT_EQ(rect.centreX, 30.0);
	EXPECT_EQ(rect.centreY, 20.0);
	EXPECT_EQ(rect.width, expected.width);
	EXPECT_EQ(rect.angle, expected.angle);
	EXPECT_EQ(model->GetNode(0)->GetKeypointTemplate(), nullptr);
	EXPECT_THROW_N(model->GetNode(1), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
	NInt32 status = 0;
	FtrMatcherNMSF matcher;
	GeneralizeModel(&matcher, model.get(), &status);
	EXPECT_EQ(status, 1);
	EXPECT_EQ(model->pairCount, 0u);
	EXPECT_EQ(model->generalizationScore, 0.0f);
}

TEST(ModelGeneralizationOnModels, TheModelStoresItsAssociativeMemory)
{
	std::unique_ptr<LVModel> model(new LVModel());
	CvAssociativeMemory memory;
	memory.Reset(80, 80, 0);
	Bytes expected(memory.GetSize());
	NUInt32 written = 0;
	memory.Save(expected.data(), expected.size(), &written);
	const Bytes saved = Saved(*model);
	ASSERT_EQ(saved.size(), 27u + 4 + expected.size());
	EXPECT_EQ(Bytes(saved.begin() + 31, saved.end()), expected);
	// A memory blob the memory refuses fails the model's load, which leaves
	// the model empty with a fresh memory.
	Bytes wide = saved;
	wide[31 + 6] = 1; // the memory's width, 65616: wider than a memory can be
	NUInt32 read = 0;
	EXPECT_NE(KitClassTest::Catch([&] { model->Load(wide.data(), wide.size(), &read); }), nullptr);
	EXPECT_EQ(Saved(*model), saved);
}

// The two Suzanne renderings share about 80 consistently placed
// keypoints, yet a cross pair counts only when its score beats the mean of
// every pair, self-matches included; a self-match scores the full 20000, so
// with two nodes a cross score would have to beat the self-matches
// themselves.  Near views of one rendering do beat the mean.
TEST(ModelGeneralizationOnModels, SupportGoesToPairsAboveTheMeanOfAllPairs)
{
	const cv::Mat first = LoadGrey("Blender_Suzanne1.jpg"), second = LoadGrey("Blender_Suzanne2.jpg");
	std::unique_ptr<LVModel> model(new LVModel());
	Learn(*model, first);
	Learn(*model, second);
	FtrMatcherNMSF matcher;
	NInt32 status = 0;
	GeneralizeModel(&matcher, model.get(), &status);
	ASSERT_EQ(status, 1);
	auto score = [&](NInt32 a, NInt32 b) { return model->nodes[a]->crossRows.Score(b); };
	auto applied = [&](NInt32 a, NInt32 b) { return model->nodes[a]->crossRows.Applied(b); };
	EXPECT_GT(score(0, 0), 19900.0);
	EXPECT_GT(score(1, 1), 19900.0);
	EXPECT_GT(score(0, 1), 2000.0);
	EXPECT_GT(score(1, 0), 2000.0);
	EXPECT_LT(score(0, 1), model->generalizationScore);
	EXPECT_LT(score(1, 0), model->generalizationScore);
	EXPECT_EQ(applied(0, 1), 0u);
	EXPECT_EQ(applied(1, 0), 0u);
	EXPECT_EQ(applied(0, 0), 1u);
	EXPECT_EQ(applied(1, 1), 1u);
	// The cross matches are real: each finds the other's turn and shift.
	for (const auto &[a, b] : {std::pair{0, 1}, std::pair{1, 0}})
	{
		matcher.SetTestTemplate(model->nodes[a]->keypointTemplate);
		IMatchingDetails *pDetails = nullptr;
		matcher.Match(model->nodes[b]->keypointTemplate, &pDetails);
		ASSERT_TRUE(pDetails && pDetails->GetCount() > 0);
		const auto &instance = *static_cast<const SimilarityInstance *>(pDetails->GetInstance(0));
		EXPECT_GT(instance.pairs.count, 50);
		EXPECT_NEAR(std::fabs(instance.angle), 0.19, 0.05);
		EXPECT_NEAR(instance.scale, 1.0, 0.05);
	}

	// Turned copies of both renderings.  A turned copy keeps only about
	// half of its source's score, so even these pairs are near the mean
	// the four self-matches raise: support goes exactly to the pairs above
	// it, which are never pairs across the two renderings.
	Learn(*model, Turned(first, 8.0, 1.0));
	Learn(*model, Turned(second, -6.0, 1.0));
	GeneralizeModel(&matcher, model.get(), &status);
	const double mean = model->generalizationScore;
	for (NInt32 a = 0; a < 4; a++)
		for (NInt32 b = 0; b < 4; b++)
		{
			EXPECT_EQ(applied(a, b), score(a, b) > mean ? 1u : 0u) << a << ", " << b;
			if (a % 2 != b % 2)
			{
				EXPECT_EQ(applied(a, b), 0u) << a << ", " << b;
			}
		}
	EXPECT_EQ(applied(2, 0), 1u);
	EXPECT_EQ(applied(3, 1), 1u);
}

} // namespace ModelGeneralizationCases
