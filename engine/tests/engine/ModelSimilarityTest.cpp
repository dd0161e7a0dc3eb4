/*
 * Tests how models are scored against a reference model, and how a recognition result is traced
 * back to the model node behind its keypoint part. The similarity tests build models by running
 * the engine's own extractor on OpenCV sample images, pass one to SetReferenceModel and then call
 * GetModelSimilarity, which is refused while no reference is set. The last test uses no images: it
 * fills matching details by hand, aggregates them and asks GetModelTemplateIndex about the result.
 * The fixture makes a new engine for each test, so no reference or aggregated state carries over.
 */
#include <KitClassTest.h>
#include <KitTest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "EngineTestEngine.h"
#include "api/LVApiFrame.h"

namespace ModelSimilarityCases
{

using namespace EngineTest;
using Tessivar::Lumivane::Internal::FtrTemplateNMSF;
using Tessivar::Lumivane::Internal::InstanceKindNef;
using Tessivar::Lumivane::Internal::InstanceKindNmsf;
using Tessivar::Lumivane::Internal::LVCatchAll;
using Tessivar::Lumivane::Internal::LVNew;
using Tessivar::Lumivane::Internal::LVRecognitionDetails;

namespace
{

// A file that cannot be read fails the test without stopping it: the empty image is still
// returned, and ModelOf turns it into a node without a template.
cv::Mat Sample(const char *name)
{
	const std::string path = std::string("/usr/share/doc/opencv-doc/examples/data/") + name;
	cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
	EXPECT_FALSE(image.empty()) << "cannot read " << path;
	return image;
}

class ModelSimilarityTest : public ::testing::Test
{
protected:
	// A generalised model with one node per image, each holding the image's
	// keypoint template (none for an empty image).
	ModelPtr ModelOf(std::initializer_list<cv::Mat> images)
	{
		static const double noGeometry[5] = {};
		ModelPtr model(new LVModel());
		for (const cv::Mat &image : images)
		{
			FtrTemplateNMSF *pTemplate = nullptr;
			if (!image.empty())
			{
				pTemplate = LVNew<FtrTemplateNMSF>();
				NInt32 extracted = 0;
				engine->nmsfExtractor.ExtractFromImage(image, nullptr, pTemplate, &extracted);
				EXPECT_EQ(extracted, 1);
			}
			auto *pShape = new LVShape();
			// The same triangle and zero geometry go to every node, so nodes differ only in their
			// templates.
			for (NPointD point : {NPointD{0, 0}, NPointD{10, 0}, NPointD{10, 10}})
				pShape->AddPoint(&point);
			model->AddNode(pTemplate, nullptr, nullptr, 0, pShape, noGeometry);
		}
		// Set by hand, because the nodes were added directly and no generalization ran.
		model->isGeneralized = 1;
		return model;
	}

	EnginePtr engine = NewEngine();
};

}

TEST_F(ModelSimilarityTest, AModelIsMostLikeItself)
{
	const cv::Mat box = Sample("box.png");
	ModelPtr reference = ModelOf({box});
	// The matching image is the second node here, yet the score must equal that of the one-node
	// model: neither the position of the best node nor an unrelated extra node may change it.
	ModelPtr same = ModelOf({Sample("graf1.png"), box});
	ModelPtr other = ModelOf({Sample("graf1.png")});
	ModelPtr withoutTemplate = ModelOf({cv::Mat()});

	engine->SetReferenceModel(reference.get());
	const NInt32 self = engine->GetModelSimilarity(reference.get());
	EXPECT_GT(self, 0);
	EXPECT_EQ(engine->GetModelSimilarity(same.get()), self);
	EXPECT_LT(engine->GetModelSimilarity(other.get()), self);
	// Nodes that give no hypothesis give 0.
	EXPECT_EQ(engine->GetModelSimilarity(withoutTemplate.get()), 0);
}

TEST_F(ModelSimilarityTest, TheFastModeFollowsRecSpeed)
{
	ModelPtr reference = ModelOf({Sample("box.png")});
	engine->SetReferenceModel(reference.get());
	// A comparison runs after each change of recSpeed and before the flag is read, because the
	// test is about what the comparison leaves in the first matcher: 1 for speed 0, and 0 for
	// speed 256.
	engine->recSpeed = 0;
	engine->GetModelSimilarity(reference.get());
	EXPECT_EQ(engine->nmsfMatchers[0].exploreAllPeaks, 1);
	engine->recSpeed = 256;
	engine->GetModelSimilarity(reference.get());
	EXPECT_EQ(engine->nmsfMatchers[0].exploreAllPeaks, 0);
}

TEST_F(ModelSimilarityTest, AReferenceNeedsAKeypointTemplate)
{
	ModelPtr empty = ModelOf({});
	// The second node has a template and the first has none; the model must still be refused.
	ModelPtr withoutTemplate = ModelOf({cv::Mat(), Sample("box.png")});
	for (LVModel *pModel : {empty.get(), withoutTemplate.get()})
	{
		EXPECT_EQ(LVCatchAll([&] { engine->SetReferenceModel(pModel); }), N_E_INVALID_OPERATION);
		// A refused model leaves the engine without a reference, which the GetModelSimilarity call
		// after the loop relies on for its error.
		EXPECT_EQ(engine->hasReferenceModel, 0);
	}
	EXPECT_EQ(LVCatchAll([&] { engine->GetModelSimilarity(withoutTemplate.get()); }), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Reference model is not set", nullptr);
}

namespace
{

using Tessivar::Lumivane::Internal::IMatchingDetails;
using Tessivar::Lumivane::Internal::IModelAccess;
using Tessivar::Lumivane::Internal::IModelNodeAccess;
using Tessivar::Lumivane::Internal::MatchingDetailsNEF;
using Tessivar::Lumivane::Internal::MatchingDetailsNMSF;
using Tessivar::Lumivane::Internal::ModelCrossMatchState;
using Tessivar::Lumivane::Internal::ModelMatchingDetails;
using Tessivar::Lumivane::Internal::NodeMatchingDetails;

// Best-of aggregation reads nothing of the model itself.
class NoModel : public IModelAccess
{
public:
	NInt32 GetNodeCount() const override { return 0; }
	IModelNodeAccess *GetNode(NInt32) const override { return nullptr; }
	// The interface returns a reference, so a real state object has to stand behind it even for a
	// model without nodes.
	ModelCrossMatchState &GetCrossMatchState() override { return state_; }

private:
	ModelCrossMatchState state_;
};

// One instance of one pair with this score in the node's details.
template <typename TDetails>
void Found(const NodeMatchingDetails &details, NInt32 node, double score)
{
	// The cast is unchecked: TDetails must be the type the details were created with.
	auto *pInstance = static_cast<TDetails *>(details[node])->AddInstance();
	pInstance->score = score;
	pInstance->pairs.Resize(1);
	pInstance->pairs[0] = {0, 0};
}

}

TEST_F(ModelSimilarityTest, TheTemplateIndexIsTheNodeOfTheResultsKeypointPart)
{
	// What a pass leaves behind for two models of two nodes: the keypoint
	// part of model 0 on node 1, model 1 found by edges alone.
	NodeMatchingDetails nmsf[2] = {NodeMatchingDetails::Create<MatchingDetailsNMSF>(2),
		NodeMatchingDetails::Create<MatchingDetailsNMSF>(2)};
	NodeMatchingDetails nef[2] = {NodeMatchingDetails::Create<MatchingDetailsNEF>(2),
		NodeMatchingDetails::Create<MatchingDetailsNEF>(2)};
	// For model 0 the keypoint scores are 2.0 on node 0 and 5.0 on node 1, so node 1 is expected.
	// The edge score of 9.0 on node 0 is higher than both but must not decide the index.
	Found<MatchingDetailsNMSF>(nmsf[0], 0, 2.0);
	Found<MatchingDetailsNMSF>(nmsf[0], 1, 5.0);
	Found<MatchingDetailsNEF>(nef[0], 0, 9.0);
	Found<MatchingDetailsNEF>(nef[1], 1, 4.0);
	const ModelMatchingDetails arNmsf[2] = {nmsf[0].ForAggregation(), nmsf[1].ForAggregation()};
	const ModelMatchingDetails arNef[2] = {nef[0].ForAggregation(), nef[1].ForAggregation()};
	NoModel model;
	IModelAccess *const arModels[2] = {&model, &model};
	engine->aggregator.Aggregate(arNmsf, arNef, arModels, 2, 0);

	LVRecognitionDetails *pResult = nullptr;
	// A new result has model index 0 and instance index 0, so it already refers to model 0.
	engine->results.Add(&pResult);
	EXPECT_EQ(engine->GetModelTemplateIndex(*pResult), 1);

	struct
	{
		// Model 1 exists but was found by edges alone, hence its own message. Indices 2 and -1 lie
		// outside the two models, and instance 1 of model 0 is refused the same way.
		NInt32 modelIndex, instanceIndex;
		const char *message;
	} refused[] = {
		{1, 0, "Recognition details have no keypoint part"},
		{2, 0, "Recognition details are out of date"},
		{-1, 0, "Recognition details are out of date"},
		{0, 1, "Recognition details are out of date"},
	};
	for (const auto &c : refused)
	{
		pResult->modelIndex = c.modelIndex;
		pResult->instanceIndex = c.instanceIndex;
		EXPECT_EQ(LVCatchAll([&] { engine->GetModelTemplateIndex(*pResult); }), N_E_INVALID_OPERATION);
		EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, c.message, nullptr);
	}
}

} // namespace ModelSimilarityCases
