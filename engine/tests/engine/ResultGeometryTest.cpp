// The geometry of a result read back from the pass that found it: the
// matrices between model and image, the transform type chosen after the
// fact, the matched outline mapped by them, and the refusals of results
// that have no such geometry (tracked, edges only, out of date).

#include <KitTest.h>

#include <cmath>
#include <functional>

#include "EngineTestSupport.h"
#include "RecognitionTestSupport.h"
#include "models/LVModel.h"

namespace ResultGeometryCases
{

using namespace RecognitionTest;
using Tessivar::Internal::NNativeObject;
using Tessivar::Lumivane::Internal::LVRecognitionDetails;
using Tessivar::Lumivane::Internal::MatchedPair;
using Tessivar::Lumivane::Internal::MatchHypAgregator;
using Tessivar::Lumivane::Internal::SimilarityInstance;

namespace
{

constexpr NUInt32 BoxId = 41;

// Reads nine doubles row by row, so values[2] and values[5] are the shifts of an affine matrix.
cv::Matx33d Matrix(const double *values)
{
	return cv::Matx33d(values);
}

// Each of the five geometric functions of the handle API on a result.
const std::vector<std::pair<const char *, std::function<NResult(HLVRecognitionDetails)>>> &GeometryCalls()
{
	// Static, so that the lambdas can use the buffers without capturing them. The calls share both
	// buffers, and the contents are never looked at, just the return codes.
	static double matrix[9];
	static HLVShape hShape;
	static const std::vector<std::pair<const char *, std::function<NResult(HLVRecognitionDetails)>>> calls = {
		{"matrix", [](HLVRecognitionDetails h) { return LVRecognitionDetailsGetTransformMatrix(h, matrix); }},
		{"inverse", [](HLVRecognitionDetails h) { return LVRecognitionDetailsGetInverseTransformMatrix(h, matrix); }},
		{"matrix ex", [](HLVRecognitionDetails h) { return LVRecognitionDetailsGetTransformMatrixEx(h, 0, matrix); }},
		{"inverse ex",
			[](HLVRecognitionDetails h) { return LVRecognitionDetailsGetInverseTransformMatrixEx(h, 1, matrix); }},
		{"shape", [](HLVRecognitionDetails h) { return LVRecognitionDetailsGetTransformedShape(h, 3, &hShape); }},
	};
	return calls;
}

class ResultGeometryTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		box = LearnWhole(*engine, boxPixels);
		NInt32 status = 0;
		engine->AddModel(box.get(), BoxId, &status);
		ASSERT_EQ(status, LVEngine::ModelAdded);
	}
	// The refused handle calls leave a last error behind; clearing it keeps one test's error from
	// being seen by the next.
	void TearDown() override { NErrorClear(); }

	// Runs a pass and returns the engine's own result, not a copy. The reference is tied to that
	// pass, so a test that recognises again has to fetch it anew or expect it to be out of date.
	LVRecognitionDetails &FindBox()
	{
		EXPECT_TRUE(Recognize(*engine, scenePixels));
		EXPECT_EQ(engine->GetDetailsCount(), 1);
		return *engine->GetDetails(0);
	}

	// Type 0 lets the engine choose, 1 is the perspective, and other values give the similarity.
	cv::Matx33d MatrixOf(LVRecognitionDetails &details, NInt32 type, bool inverse = false)
	{
		double values[9] = {};
		if (inverse)
			details.GetInverseTransformMatrixEx(type, values);
		else
			details.GetTransformMatrixEx(type, values);
		return Matrix(values);
	}

	// Expects the same code and message from all the geometric calls. No parameter name is
	// expected with the error, since the result is at fault and not an argument.
	void ExpectAllRefused(LVRecognitionDetails &details, NResult code, const char *message)
	{
		for (const auto &[name, call] : GeometryCalls())
		{
			SCOPED_TRACE(name);
			EXPECT_EQ(call(details.GetHandle()), code);
			EXPECT_LAST_ERROR(code, message, nullptr);
		}
	}

	const cv::Mat boxPixels = Sample("box.png");
	const cv::Mat scenePixels = Sample("box_in_scene.png");
	// Models outlive the engine, which lets them go first.
	ModelPtr box, more;
	EnginePtr engine = NewEngine();
};

}

TEST_F(ResultGeometryTest, ThePerspectiveAgreesWithOpenCvOnTheResultsOwnPairs)
{
	LVRecognitionDetails &result = FindBox();
	const LVEngine::ResultMatch match = engine->GetResultMatch(result);
	const SimilarityInstance &hypothesis = *match.pHypothesis;
	std::vector<cv::Point2f> modelPoints, imagePoints;
	for (NInt32 p = 0; p < hypothesis.pairs.count; p++)
	{
		// Each side of a pair indexes a different template: modelIndex the one of the matched
		// node, testIndex the engine's template of the last image.
		const MatchedPair &pair = hypothesis.pairs[p];
		modelPoints.emplace_back(match.pNode->keypointTemplate->x[pair.modelIndex],
			match.pNode->keypointTemplate->y[pair.modelIndex]);
		imagePoints.emplace_back(engine->nmsfTestTemplate.x[pair.testIndex], engine->nmsfTestTemplate.y[pair.testIndex]);
	}
	ASSERT_GE(modelPoints.size(), 10u);
	// Least squares over every pair, as ours: no outliers are dropped.
	const cv::Mat oracle = cv::findHomography(imagePoints, modelPoints, 0);
	ASSERT_FALSE(oracle.empty());
	const cv::Matx33d imageToModel = MatrixOf(result, 1, true);
	const cv::Matx33d modelToImage = MatrixOf(result, 1);
	// The reference was fitted from image to model, the direction in which the engine is compared
	// here, and is inverted to place the model's corners in the image.
	const cv::Matx33d oracleToImage = cv::Matx33d(oracle).inv();
	const double w = boxPixels.cols, h = boxPixels.rows;
	// The matrices themselves cannot be compared entry by entry, as a homography is fixed only up
	// to a factor. The corners are mapped by both instead, divided by their third coordinate and
	// compared in pixels.
	for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(w, h), cv::Point2d(0, h)})
	{
		const cv::Vec3d ours = modelToImage * cv::Vec3d(corner.x, corner.y, 1);
		const cv::Vec3d theirs = oracleToImage * cv::Vec3d(corner.x, corner.y, 1);
		const cv::Point2d a(ours[0] / ours[2], ours[1] / ours[2]), b(theirs[0] / theirs[2], theirs[1] / theirs[2]);
		EXPECT_LE(cv::norm(a - b), 1.0) << corner << ": " << a << " against " << b;
	}
	// The two directions are each other's inverse.
	const cv::Matx33d product = modelToImage * imageToModel;
	// Dividing by the last entry removes the free factor: a product of twice the identity still
	// counts as the identity.
	for (int r = 0; r < 3; r++)
		for (int c = 0; c < 3; c++) EXPECT_NEAR(product(r, c) / product(2, 2), r == c ? 1.0 : 0.0, 1e-4);
}

TEST_F(ResultGeometryTest, TheSimilarityTimesItsInverseIsTheIdentity)
{
	LVRecognitionDetails &result = FindBox();
	const cv::Matx33d forward = MatrixOf(result, 3), inverse = MatrixOf(result, 3, true);
	// A last row of exactly 0, 0, 1 makes the map affine, so no division by a third coordinate is
	// needed, nor any scaling of the product below.
	for (const cv::Matx33d &m : {forward, inverse})
	{
		EXPECT_EQ(m(2, 0), 0.0);
		EXPECT_EQ(m(2, 1), 0.0);
		EXPECT_EQ(m(2, 2), 1.0);
	}
	const cv::Matx33d product = forward * inverse;
	for (int r = 0; r < 3; r++)
		for (int c = 0; c < 3; c++) EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-4) << r << "," << c;
	// Any type other than auto and perspective is the similarity.
	for (NInt32 type : {2, 3, 7, -1}) EXPECT_EQ(MatrixOf(result, type), forward) << type;
}

TEST_F(ResultGeometryTest, AutoChoosesThePerspectiveOnlyForCloseMatchesOfTenPairs)
{
	LVRecognitionDetails &result = FindBox();
	const cv::Matx33d perspective = MatrixOf(result, 1), similarity = MatrixOf(result, 3);
	// If the two were equal, the comparisons below could not tell which one was chosen.
	ASSERT_NE(perspective, similarity);
	// The const is cast away so that the test can shorten the engine's own list of pairs further
	// down.
	auto &hypothesis = const_cast<SimilarityInstance &>(*engine->GetResultMatch(result).pHypothesis);
	ASSERT_GE(hypothesis.pairs.count, 10);
	const double foundScore = result.score;
	ASSERT_GE(foundScore, 100000.0);
	// The box's matched points are spread evenly: only the score and the
	// pair count decide here.
	EXPECT_EQ(MatrixOf(result, 0), perspective);
	// The result's score is overwritten in place, as the automatic choice reads it at the time of
	// the call. One hundredth below the limit is enough to turn the choice.
	result.score = 99999.99;
	EXPECT_EQ(MatrixOf(result, 0), similarity) << "below the score limit";
	result.score = 100000.0;
	EXPECT_EQ(MatrixOf(result, 0), perspective) << "at the score limit";
	// The score stands at the limit here, so the pair count alone decides. The similarity is read
	// again for the comparison, because the one taken earlier came from the full list of pairs.
	hypothesis.pairs.Resize(9);
	EXPECT_EQ(MatrixOf(result, 0), MatrixOf(result, 3)) << "nine pairs";
	result.score = foundScore;
}

TEST_F(ResultGeometryTest, TheStoredTypeChoosesWithoutAType)
{
	LVRecognitionDetails &result = FindBox();
	double values[9];
	result.GetTransformMatrix(values);
	// Follows the rule for types: a stored 1 means the perspective, anything else the similarity.
	const NInt32 stored = result.transformType == 1 ? 1 : 3;
	EXPECT_EQ(Matrix(values), MatrixOf(result, stored));
	result.GetInverseTransformMatrix(values);
	EXPECT_EQ(Matrix(values), MatrixOf(result, stored, true));
}

TEST_F(ResultGeometryTest, TheShapeOfASimilarityPlacementIsTheResultsOutline)
{
	// Set before the pass, so that the outline stored in the result is itself placed by a
	// similarity and can be compared with the shape for type 3.
	engine->recTransformType = 3;
	LVRecognitionDetails &result = FindBox();
	ASSERT_EQ(result.transformType, LVRecognitionDetails::TransformSimilarity);
	HLVShape hShape = nullptr;
	ASSERT_EQ(LVRecognitionDetailsGetTransformedShape(result.GetHandle(), 3, &hShape), N_OK);
	// Owns the new shape from here on and releases it at the end of the test.
	EngineTest::Handle shape(hShape);
	const LVShape &placed = *static_cast<LVShape *>(NNativeObject::FromHandle(hShape));
	EXPECT_FALSE(placed.Points().empty());
	// Equal to the last bit: both outlines must come from the same matrix and the same model
	// points.
	EXPECT_EQ(PointsOf(placed), PointsOf(result.outline));
	NBool locked = NTrue;
	EXPECT_EQ(LVShapeIsLocked(hShape, &locked), N_OK);
	// The shape handed out is not locked, unlike a model in the engine's set.
	EXPECT_EQ(locked, NFalse);
}

TEST_F(ResultGeometryTest, PointersAreTestedBeforeTheTrackedFlag)
{
	LVRecognitionDetails &result = FindBox();
	// Set by hand, so that each call below has two reasons to fail. The null pointer error must
	// win, and it names the parameter.
	result.tracked = 1;
	EXPECT_EQ(LVRecognitionDetailsGetTransformMatrix(result.GetHandle(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pTransMat is NULL", "pTransMat");
	EXPECT_EQ(LVRecognitionDetailsGetInverseTransformMatrixEx(result.GetHandle(), 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pTransMat is NULL", "pTransMat");
	EXPECT_EQ(LVRecognitionDetailsGetTransformedShape(result.GetHandle(), 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phShape is NULL", "phShape");
	result.tracked = 0;
}

TEST_F(ResultGeometryTest, ATrackedResultHasNoTransformButKeepsItsReadings)
{
	engine->SetUseTracking(1);
	engine->SetTrackingImageSize(scenePixels.cols, scenePixels.rows);
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	// The first pass finds the box and starts the tracker; the second, on the same pixels, returns
	// a tracked result.
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	LVRecognitionDetails &result = *engine->GetDetails(0);
	ASSERT_EQ(result.tracked, 1);
	const HLVRecognitionDetails hResult = result.GetHandle();
	const char *message = "Operation can not be performed on the tracked object";
	// A value the call would not return, which shows afterwards that a refused call leaves its
	// output untouched.
	NInt32 type = -1;
	EXPECT_EQ(LVRecognitionDetailsGetTransformType(hResult, &type), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, message, nullptr);
	EXPECT_EQ(type, -1);
	ExpectAllRefused(result, N_E_INVALID_OPERATION, message);
	// From here on come the readings that need no match behind them: score, tracked flag, model id
	// and outline all stay available.
	double score = 0;
	NBool tracked = NFalse;
	NInt32 modelId = 0;
	HLVShape hOutline = nullptr;
	EXPECT_EQ(LVRecognitionDetailsGetScore(hResult, &score), N_OK);
	EXPECT_EQ(score, result.score);
	EXPECT_EQ(LVRecognitionDetailsIsTracked(hResult, &tracked), N_OK);
	EXPECT_EQ(tracked, NTrue);
	EXPECT_EQ(LVRecognitionDetailsGetModelId(hResult, &modelId), N_OK);
	EXPECT_EQ(modelId, static_cast<NInt32>(BoxId));
	EXPECT_EQ(LVRecognitionDetailsGetShape(hResult, &hOutline), N_OK);
	// The handle of the result's own outline is returned, not that of a new shape.
	EXPECT_EQ(hOutline, result.outline.GetHandle());
}

TEST_F(ResultGeometryTest, ResultsOfAChangedSetOrAnotherImageAreOutOfDate)
{
	LVRecognitionDetails &result = FindBox();
	// Kept in a member declared before the engine, so that the model outlives it even if the test
	// ends before RemoveModel.
	more = LearnWhole(*engine, Sample("graf1.png"));
	NInt32 status = 0;
	engine->AddModel(more.get(), 5, &status);
	ASSERT_EQ(status, LVEngine::ModelAdded);
	// The box is still in the set under its id, yet its result is refused: any change of the set
	// counts, not just the loss of the matched model.
	ExpectAllRefused(result, N_E_INVALID_OPERATION, "Recognition details are out of date");
	// Taking the model out again is another change, not a way back.
	engine->RemoveModel(5);
	ExpectAllRefused(result, N_E_INVALID_OPERATION, "Recognition details are out of date");
	EXPECT_FALSE(engine->modelIndexById.contains(5));

	// A featureless image keeps the results and the keypoints they were
	// matched on: their geometry is still theirs.
	LVRecognitionDetails &again = FindBox();
	// Read before the flat image is passed, to compare with the same reading after it.
	const cv::Matx33d before = MatrixOf(again, 1);
	EXPECT_FALSE(Recognize(*engine, cv::Mat(240, 320, CV_8UC1, cv::Scalar(128))));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	EXPECT_EQ(MatrixOf(again, 1), before);
	// An image with features but without the box leaves no result to read.
	EXPECT_FALSE(Recognize(*engine, Sample("graf1.png")));
	ExpectAllRefused(again, N_E_INVALID_OPERATION, "Recognition details are out of date");
}

TEST_F(ResultGeometryTest, AResultOfEdgesAloneHasNoKeypointGeometry)
{
	// The box's match with its keypoint part taken away, as a pass over
	// edges alone leaves it.
	LVRecognitionDetails &result = FindBox();
	// Reaches the candidate in two steps, the model's position in the set and then the instance
	// within that model's candidates, and casts away the const to alter it.
	auto &instance = const_cast<MatchHypAgregator::AgregatorDetailsInstance &>(
		*engine->aggregator.GetCandidates(result.modelIndex)[result.instanceIndex]);
	// A member index of -1 marks the keypoint part as absent, while the result and the set stay as
	// they are, so the error is about the missing part and not about being out of date.
	instance.bestNmsfMember = -1;
	ExpectAllRefused(result, N_E_INVALID_OPERATION, "Recognition details have no keypoint part");
	NInt32 templateIndex = -1;
	EXPECT_EQ(LVRecGetModelTemplateIndex(engine->GetHandle(), result.GetHandle(), &templateIndex),
		N_E_INVALID_OPERATION);
	// Still the starting value: the refused call has not written an index.
	EXPECT_EQ(templateIndex, -1);
}

} // namespace ResultGeometryCases
