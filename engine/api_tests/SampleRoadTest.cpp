// The sample program's road through the engine, as a C program walks it:
// learn the box from box.png with an outline, store and reload the model,
// find the box in box_in_scene.png and read everything the result tells.
// OpenCV's own SIFT pipeline places the box independently.

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>

#include "ApiTestSupport.h"
#include <KitSiftHomography.h>

namespace SampleRoadCases
{

using namespace ApiTest;

namespace
{

constexpr NInt32 BoxId = 7;

cv::Point2d Centre(const std::vector<NPointD> &points)
{
	cv::Point2d sum(0, 0);
	for (const NPointD &p : points) sum += cv::Point2d(p.X, p.Y);
	return points.empty() ? sum : sum / static_cast<double>(points.size());
}

// The homography OpenCV finds from box.png onto box_in_scene.png.
cv::Mat SiftHomography()
{
	return KitTest::SiftHomography(SamplePath("box.png"), SamplePath("box_in_scene.png"));
}

cv::Point2d Map(const double *m, const NPointD &p)
{
	const double w = m[6] * p.X + m[7] * p.Y + m[8];
	return {(m[0] * p.X + m[1] * p.Y + m[2]) / w, (m[3] * p.X + m[4] * p.Y + m[5]) / w};
}

cv::Point2d Map(const cv::Mat &m, const NPointD &p)
{
	return Map(m.ptr<double>(), p);
}

}

TEST(SampleRoadTest, LearnStoreReloadRecognizeAndReadTheResult)
{
	// The engine and its settings.
	Handle engine;
	ASSERT_EQ(LVEngineCreate(engine.out()), N_OK);
	EXPECT_NO_LAST_ERROR();
	EXPECT_EQ(LVEngineValidate(engine), N_OK);
	EXPECT_EQ(SetParameter<NInt32>(engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, 2), N_OK);
	EXPECT_EQ(SetParameter<NInt32>(engine, LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, nptInt32, LV_TRANSFORM_AUTO), N_OK);
	EXPECT_EQ(SetParameter<NDouble>(engine, LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble, 50000.0), N_OK);
	EXPECT_EQ(GetParameter<NInt32>(engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32), 2);
	EXPECT_EQ(GetParameter<NDouble>(engine, LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble), 50000.0);

	// Learning: one object of box.png, given by its outline.
	Handle box(LoadSample("box.png"));
	const std::vector<NPointD> outlinePoints = BoxOutline(box);
	Handle outline(MakeShape(outlinePoints));
	Handle model;
	ASSERT_EQ(LVEngineCreateModel(engine, 0, model.out()), N_OK);
	NBool flag = -1;
	EXPECT_EQ(LVModelIsEmpty(model, &flag), N_OK);
	EXPECT_EQ(flag, NTrue);
	const HLVShape shapes[] = {outline};
	NInt32 refId = -1, status = -1;
	ASSERT_EQ(LVEngineUpdateModelWithShapes(engine, model, box, 1, nullptr, shapes, &refId, &status), N_OK);
	EXPECT_NO_LAST_ERROR();
	EXPECT_EQ(refId, 0);
	EXPECT_EQ(status, LV_UPDATE_LEARNED);
	EXPECT_EQ(LVModelIsEmpty(model, &flag), N_OK);
	EXPECT_EQ(flag, NFalse);
	EXPECT_EQ(LVModelIsGeneralized(model, &flag), N_OK);
	EXPECT_EQ(flag, NFalse);
	// The outline was read, not taken over.
	EXPECT_EQ(LVShapeIsLocked(outline, &flag), N_OK);
	EXPECT_EQ(flag, NFalse);
	EXPECT_EQ(PointsOf(outline), outlinePoints);

	ASSERT_EQ(LVEngineGeneralizeModel(engine, model, &status), N_OK);
	EXPECT_EQ(status, 1);
	EXPECT_EQ(LVModelIsGeneralized(model, &flag), N_OK);
	EXPECT_EQ(flag, NTrue);

	// Stored and read back into a fresh model, byte for byte.
	NInt32 size = -1, written = -1, read = -1;
	ASSERT_EQ(LVModelGetSize(model, 0, &size), N_OK);
	ASSERT_GT(size, 27);
	std::vector<NByte> blob(static_cast<size_t>(size) + 16, 0xA5);
	ASSERT_EQ(LVModelSave(model, blob.data(), static_cast<NInt32>(blob.size()), 0, &written), N_OK);
	EXPECT_EQ(written, size);
	EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), std::string("SMO\x20", 4));
	Handle loaded;
	ASSERT_EQ(LVEngineCreateModel(engine, 0, loaded.out()), N_OK);
	ASSERT_EQ(LVModelLoad(loaded, blob.data(), written, 0, &read), N_OK);
	EXPECT_EQ(read, written);
	EXPECT_EQ(LVModelIsGeneralized(loaded, &flag), N_OK);
	EXPECT_EQ(flag, NTrue);
	std::vector<NByte> again(static_cast<size_t>(size));
	ASSERT_EQ(LVModelSave(loaded, again.data(), size, 0, &written), N_OK);
	EXPECT_EQ(again, std::vector<NByte>(blob.begin(), blob.begin() + size));

	// Into the recognition set, which locks it.
	ASSERT_EQ(LVRecAddModel(engine, loaded, BoxId, &status), N_OK);
	EXPECT_EQ(status, LV_REC_MODEL_ADDED);
	EXPECT_EQ(LVModelIsLocked(loaded, &flag), N_OK);
	EXPECT_EQ(flag, NTrue);
	EXPECT_EQ(LVRecGetModelIds(engine, nullptr), 1);
	NInt32 ids[1] = {-1};
	EXPECT_EQ(LVRecGetModelIds(engine, ids), 1);
	EXPECT_EQ(ids[0], BoxId);
	EXPECT_EQ(LVModelClear(loaded), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Model is locked", nullptr);
	EXPECT_EQ(LVRecAddModel(engine, model, BoxId, &status), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Specified modelID is already used", nullptr);

	// Recognition in the scene.
	Handle scene(LoadSample("box_in_scene.png"));
	NBool recognized = -1;
	ASSERT_EQ(LVRecRecognize(engine, scene, &recognized), N_OK);
	EXPECT_NO_LAST_ERROR();
	ASSERT_EQ(recognized, NTrue);
	NInt32 count = -1;
	ASSERT_EQ(LVRecGetDetailsCount(engine, &count), N_OK);
	ASSERT_EQ(count, 1);
	HLVRecognitionDetails hResult = nullptr, all[1] = {nullptr};
	ASSERT_EQ(LVRecGetDetails(engine, 0, &hResult), N_OK);
	ASSERT_EQ(LVRecGetAllDetails(engine, all), N_OK);
	EXPECT_EQ(all[0], hResult);

	// Every reading of the result.
	NDouble score = -1;
	NInt32 modelId = -1, transformType = -1, templateIndex = -1;
	NBool tracked = -1;
	EXPECT_EQ(LVRecognitionDetailsGetScore(hResult, &score), N_OK);
	EXPECT_GE(score, 100000.0);
	EXPECT_EQ(LVRecognitionDetailsIsTracked(hResult, &tracked), N_OK);
	EXPECT_EQ(tracked, NFalse);
	EXPECT_EQ(LVRecognitionDetailsGetModelId(hResult, &modelId), N_OK);
	EXPECT_EQ(modelId, BoxId);
	EXPECT_EQ(LVRecognitionDetailsGetTransformType(hResult, &transformType), N_OK);
	EXPECT_TRUE(transformType == LV_TRANSFORM_PERSPECTIVE || transformType == LV_TRANSFORM_SIMILARITY) << transformType;
	EXPECT_EQ(LVRecGetModelTemplateIndex(engine, hResult, &templateIndex), N_OK);
	EXPECT_EQ(templateIndex, 0);
	HLVShape hOutline = nullptr;
	ASSERT_EQ(LVRecognitionDetailsGetShape(hResult, &hOutline), N_OK);
	EXPECT_EQ(LVShapeIsLocked(hOutline, &flag), N_OK);
	EXPECT_EQ(flag, NTrue);
	const std::vector<NPointD> found = PointsOf(hOutline);
	ASSERT_EQ(found.size(), outlinePoints.size());

	// Where OpenCV puts the outline's centre.
	const cv::Mat sift = SiftHomography();
	ASSERT_FALSE(sift.empty());
	std::vector<NPointD> siftPlaced;
	for (const NPointD &p : outlinePoints)
	{
		const cv::Point2d q = Map(sift, p);
		siftPlaced.push_back({q.x, q.y});
	}
	EXPECT_LE(cv::norm(Centre(found) - Centre(siftPlaced)), 10.0);

	// The matrices: model to image maps the learned outline onto the
	// found one, and the inverse undoes it.
	double toImage[9], toModel[9];
	std::fill(std::begin(toImage), std::end(toImage), -1.0);
	ASSERT_EQ(LVRecognitionDetailsGetTransformMatrix(hResult, toImage), N_OK);
	ASSERT_EQ(LVRecognitionDetailsGetInverseTransformMatrix(hResult, toModel), N_OK);
	EXPECT_NO_LAST_ERROR();
	for (size_t i = 0; i < outlinePoints.size(); i++)
	{
		const cv::Point2d mapped = Map(toImage, outlinePoints[i]);
		EXPECT_NEAR(mapped.x, found[i].X, 0.01) << i;
		EXPECT_NEAR(mapped.y, found[i].Y, 0.01) << i;
		const cv::Point2d back = Map(toModel, found[i]);
		EXPECT_NEAR(back.x, outlinePoints[i].X, 0.05) << i;
		EXPECT_NEAR(back.y, outlinePoints[i].Y, 0.05) << i;
		const cv::Point2d oracle = Map(sift, outlinePoints[i]);
		EXPECT_LE(cv::norm(mapped - oracle), 12.0) << i << ": " << mapped << " against " << oracle;
	}

	// The transformed shape of the result's own type is the found outline;
	// the caller owns it.
	Handle transformed;
	ASSERT_EQ(LVRecognitionDetailsGetTransformedShape(hResult, transformType, transformed.out()), N_OK);
	EXPECT_EQ(LVShapeIsLocked(transformed, &flag), N_OK);
	EXPECT_EQ(flag, NFalse);
	const std::vector<NPointD> transformedPoints = PointsOf(transformed);
	ASSERT_EQ(transformedPoints.size(), found.size());
	for (size_t i = 0; i < found.size(); i++)
	{
		EXPECT_NEAR(transformedPoints[i].X, found[i].X, 1e-9) << i;
		EXPECT_NEAR(transformedPoints[i].Y, found[i].Y, 1e-9) << i;
	}
	double heading = 0, foundHeading = 1;
	EXPECT_EQ(LVShapeGetHeading(transformed, &heading), N_OK);
	EXPECT_EQ(LVShapeGetHeading(hOutline, &foundHeading), N_OK);
	EXPECT_NEAR(heading, foundHeading, 1e-9);

	// Results and their outlines belong to the engine: freeing them does
	// nothing.
	NObjectFree(hOutline);
	NObjectFree(hResult);
	EXPECT_EQ(LVRecognitionDetailsGetModelId(hResult, &modelId), N_OK);
	EXPECT_EQ(PointsOf(hOutline).size(), found.size());

	// Taken out of the set, the model is the caller's again.
	EXPECT_EQ(LVRecRemoveModel(engine, BoxId), N_OK);
	EXPECT_EQ(LVModelIsLocked(loaded, &flag), N_OK);
	EXPECT_EQ(flag, NFalse);
	EXPECT_EQ(LVRecGetModelIds(engine, nullptr), 0);
	EXPECT_NO_LAST_ERROR();
}

} // namespace SampleRoadCases
