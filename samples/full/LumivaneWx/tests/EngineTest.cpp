// The engine wrappers on the program's road: learn the box of box.png from
// its outline, recognise it in box_in_scene.png; OpenCV's own SIFT pipeline
// places the box independently.

#include "WxTestSupport.h"
#include <NImageLoadSave.h>
#include <wxLVEngine.h>
#include <wxNStatics.h>

#include <KitSiftHomography.h>

#include <memory>
#include <string>
#include <vector>

namespace EngineCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane;
using Tessivar::Images::wxNImage;

namespace
{

constexpr NInt32 BoxId = 7;

std::string SamplePath(const std::string &name)
{
	return "/usr/share/doc/opencv-doc/examples/data/" + name;
}

std::unique_ptr<wxNImage> LoadSample(const std::string &name)
{
	HNObject hImage = nullptr;
	EXPECT_EQ(NImageCreateFromFileA(SamplePath(name).c_str(), nullptr, 0, nullptr, &hImage), N_OK) << name;
	return std::unique_ptr<wxNImage>(wxNImage::FromHandle(hImage));
}

// Where OpenCV's placement puts the centre of the box.png outline in box_in_scene.png.
cv::Point2d SiftCentre(const std::vector<NPointD> &outline)
{
	const cv::Mat h = KitTest::SiftHomography(SamplePath("box.png"), SamplePath("box_in_scene.png"));
	const double *m = h.ptr<double>();
	cv::Point2d sum(0, 0);
	for (const NPointD &p : outline)
	{
		const double w = m[6] * p.X + m[7] * p.Y + m[8];
		sum += cv::Point2d((m[0] * p.X + m[1] * p.Y + m[2]) / w, (m[3] * p.X + m[4] * p.Y + m[5]) / w);
	}
	return sum / static_cast<double>(outline.size());
}

cv::Point2d OutlineCentre(wxLVShape &shape)
{
	wxLVShape::PointCollection &points = *shape.GetPoints();
	cv::Point2d sum(0, 0);
	const NInt count = points.GetCount();
	for (NInt i = 0; i < count; ++i) sum += cv::Point2d(points.Get(i).X, points.Get(i).Y);
	return sum / static_cast<double>(count);
}

class EngineTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		wxNStaticsInit();
		Images::wxNImagesInit();
		engine_ = std::make_unique<wxLVEngine>();
		WxTest::TuneEngineForSamples(engine_->GetHandle());
	}
	void TearDown() override
	{
		engine_.reset();
		Images::wxNImagesExit();
		wxNStaticsExit();
	}

	std::unique_ptr<wxLVEngine> engine_;
};

TEST_F(EngineTest, LearnsTheBoxAndFindsItWhereOpenCvDoes)
{
	std::unique_ptr<wxNImage> box = LoadSample("box.png");
	ASSERT_TRUE(box);
	const double right = box->GetWidth() - 3.0, bottom = box->GetHeight() - 3.0;
	const std::vector<NPointD> outlinePoints = {{2, 2}, {right, 2}, {right, bottom}, {2, bottom}};
	wxLVShape outline;
	for (const NPointD &p : outlinePoints) outline.GetPoints()->Add(p);
	EXPECT_EQ(outline.GetPoints()->Add({2, bottom / 2}), 4);
	outline.GetPoints()->RemoveAt(4);
	ASSERT_TRUE(outline.IsValid());

	std::unique_ptr<wxLVModel> model(engine_->CreateModel());
	EXPECT_TRUE(model->IsEmpty());
	wxLVShape *shapes[] = {&outline};
	NInt32 refId = -1, status = -1;
	engine_->GetLearning()->UpdateModelWithShapes(model.get(), box.get(), 1, nullptr, shapes, &refId, &status);
	EXPECT_EQ(status, 1);
	EXPECT_FALSE(model->IsEmpty());
	EXPECT_EQ(engine_->GetLearning()->GeneralizeModel(model.get()), 1);
	EXPECT_TRUE(model->IsGeneralized());

	LVRecognition &recognition = *engine_->GetRecognition();
	RecognitionDetailsCollection &details = *recognition.GetRecognitionDetails();
	ASSERT_EQ(recognition.AddModel(model.get(), BoxId), 1);
	EXPECT_EQ(recognition.GetModelIds(nullptr), 1);

	std::unique_ptr<wxNImage> scene = LoadSample("box_in_scene.png");
	ASSERT_TRUE(recognition.Recognize(scene.get()));
	ASSERT_EQ(details.GetCount(), 1);
	wxLVRecognitionDetails *pFirst = details.Get(0);
	EXPECT_EQ(pFirst->GetModelId(), BoxId);
	EXPECT_GT(pFirst->GetScore(), 0.0);
	EXPECT_LT(cv::norm(OutlineCentre(*pFirst->GetShape()) - SiftCentre(outlinePoints)), 10.0);
	EXPECT_TRUE(WxTest::Catch([&] { pFirst->GetShape()->SetOwner(nullptr); }));

	EXPECT_THROW_WX(recognition.Recognize(nullptr), wxNArgumentNullException, "pImage is NULL");
	EXPECT_EQ(details.Get(0), pFirst);

	const NInt changes = details.GetChangeCount();
	ASSERT_TRUE(recognition.Recognize(scene.get()));
	ASSERT_EQ(details.GetCount(), 1);
	EXPECT_GT(details.GetChangeCount(), changes);
	// Emptied and made anew (two changes), not refreshed with reuse (one).
	EXPECT_EQ(details.GetChangeCount(), changes + 2);

	// A model that is not added leaves the results alone.
	std::unique_ptr<wxLVModel> empty(engine_->CreateModel());
	EXPECT_EQ(recognition.AddModel(empty.get(), BoxId + 1), 5);
	EXPECT_EQ(details.GetChangeCount(), changes + 2);
	recognition.ClearModels();
	EXPECT_EQ(recognition.GetModelIds(nullptr), 0);
}

}

} // namespace EngineCases
