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

// Given to AddModel and expected back from GetModelId, which ties a recognition result to the
// model it came from.
constexpr NInt32 BoxId = 7;

std::string SamplePath(const std::string &name)
{
	return "/usr/share/doc/opencv-doc/examples/data/" + name;
}

std::unique_ptr<wxNImage> LoadSample(const std::string &name)
{
	HNObject hImage = nullptr;
	// A failed load is only reported here, as ASSERT cannot be used in a function that returns a
	// value. The handle is then null and so is the wrapper, which is why callers can test the
	// pointer.
	EXPECT_EQ(NImageCreateFromFileA(SamplePath(name).c_str(), nullptr, 0, nullptr, &hImage), N_OK) << name;
	return std::unique_ptr<wxNImage>(wxNImage::FromHandle(hImage));
}

// Where OpenCV's placement puts the centre of the box.png outline in box_in_scene.png.
cv::Point2d SiftCentre(const std::vector<NPointD> &outline)
{
	// The homography is a 3 x 3 matrix of doubles, read row by row as m[0] to m[8]. Each corner is
	// mapped and divided by its own w before the mean is taken: under perspective, the mapped
	// centre of the outline is not the mean of its mapped corners. The outline must not be empty,
	// since its size is the divisor.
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
	// The mean of the shape's points, taken the same way as in SiftCentre so that the two can be
	// compared. The shape needs at least one point.
	const NInt count = points.GetCount();
	for (NInt i = 0; i < count; ++i) sum += cv::Point2d(points.Get(i).X, points.Get(i).Y);
	return sum / static_cast<double>(count);
}

class EngineTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The statics come first, then the image classes, then the engine that relies on both;
		// TearDown undoes them in the reverse order, so the engine goes while the rest is still
		// set up.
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
	// Puts the outline two pixels inside the picture on every side. In an image 100 wide the last
	// column is 99 and right is 97, matching the 2 on the left.
	const double right = box->GetWidth() - 3.0, bottom = box->GetHeight() - 3.0;
	const std::vector<NPointD> outlinePoints = {{2, 2}, {right, 2}, {right, bottom}, {2, bottom}};
	wxLVShape outline;
	for (const NPointD &p : outlinePoints) outline.GetPoints()->Add(p);
	// Add returns the index of the new point, 4 after the four corners. The point is removed
	// again, so the model is learned from the corners alone.
	EXPECT_EQ(outline.GetPoints()->Add({2, bottom / 2}), 4);
	outline.GetPoints()->RemoveAt(4);
	ASSERT_TRUE(outline.IsValid());

	std::unique_ptr<wxLVModel> model(engine_->CreateModel());
	EXPECT_TRUE(model->IsEmpty());
	wxLVShape *shapes[] = {&outline};
	// Both start at -1, so a status the call never wrote cannot pass for the expected 1. With a
	// count of one shape, single variables do as the output arrays.
	NInt32 refId = -1, status = -1;
	engine_->GetLearning()->UpdateModelWithShapes(model.get(), box.get(), 1, nullptr, shapes, &refId, &status);
	EXPECT_EQ(status, 1);
	EXPECT_FALSE(model->IsEmpty());
	EXPECT_EQ(engine_->GetLearning()->GeneralizeModel(model.get()), 1);
	EXPECT_TRUE(model->IsGeneralized());

	LVRecognition &recognition = *engine_->GetRecognition();
	RecognitionDetailsCollection &details = *recognition.GetRecognitionDetails();
	ASSERT_EQ(recognition.AddModel(model.get(), BoxId), 1);
	// With a null buffer the call only returns the number of models in the set.
	EXPECT_EQ(recognition.GetModelIds(nullptr), 1);

	std::unique_ptr<wxNImage> scene = LoadSample("box_in_scene.png");
	ASSERT_TRUE(recognition.Recognize(scene.get()));
	ASSERT_EQ(details.GetCount(), 1);
	wxLVRecognitionDetails *pFirst = details.Get(0);
	EXPECT_EQ(pFirst->GetModelId(), BoxId);
	EXPECT_GT(pFirst->GetScore(), 0.0);
	// The centre of the recognised outline may lie up to 10 pixels from the one OpenCV works out;
	// the two methods are independent and will not agree exactly.
	EXPECT_LT(cv::norm(OutlineCentre(*pFirst->GetShape()) - SiftCentre(outlinePoints)), 10.0);
	// The shape belongs to its result, so a caller's attempt to change the owner must throw.
	EXPECT_TRUE(WxTest::Catch([&] { pFirst->GetShape()->SetOwner(nullptr); }));

	EXPECT_THROW_WX(recognition.Recognize(nullptr), wxNArgumentNullException, "pImage is NULL");
	// The null image is refused before the results are touched: the same wrapper is still at index
	// 0.
	EXPECT_EQ(details.Get(0), pFirst);

	// Taken before the second recognition so that its changes can be counted. The results are
	// replaced by it, so pFirst is not used from here on.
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
	// Empties the set while both models are still alive; they are destroyed when the test returns,
	// and the engine only after that, in TearDown.
	recognition.ClearModels();
	EXPECT_EQ(recognition.GetModelIds(nullptr), 0);
}

}

// A grey scene of w x h with, when blob is set, a skin-coloured square.
std::unique_ptr<wxNImage> Scene(NUInt32 w, NUInt32 h, bool blob)
{
	// Three bytes per pixel and no padding, which gives the stride of w * 3 passed below.
	std::vector<NByte> pixels(static_cast<size_t>(w) * h * 3);
	for (NUInt32 y = 0; y < h; ++y)
		for (NUInt32 x = 0; x < w; ++x)
		{
			NByte *p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
			// For 64 x 48 the square covers x 16 to 31 and y 12 to 23.
			const bool inBlob = blob && x >= w / 4 && x < w / 2 && y >= h / 4 && y < h / 2;
			// The background is a fixed pattern, so two scenes of one size differ only in the
			// square. At x 10 and y 5 the first byte is 60 + 85 % 40 = 65; the three channels stay
			// within 60 to 99, 90 to 129 and 120 to 159.
			p[0] = inBlob ? 224 : static_cast<NByte>(60 + (x * 7 + y * 3) % 40);
			p[1] = inBlob ? 172 : static_cast<NByte>(90 + (x * 5 + y * 11) % 40);
			p[2] = inBlob ? 140 : static_cast<NByte>(120 + (x * 3 + y * 5) % 40);
		}
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateFromDataEx(npfRgb, w, h, w * 3, w * 3, pixels.data(), pixels.size(), 0, &hImage), N_OK);
	return std::unique_ptr<wxNImage>(wxNImage::FromHandle(hImage));
}

// The mask's pixels that are set.
int MaskPixels(wxNImage &mask)
{
	int count = 0;
	for (NInt y = 0; y < static_cast<NInt>(mask.GetHeight()); ++y)
		for (NInt x = 0; x < static_cast<NInt>(mask.GetWidth()); ++x)
		{
			// Each mask pixel is read into one byte, and any value but 0 counts as one set pixel.
			NByte value = 0;
			EXPECT_GE(NImageGetPixel(mask.GetHandle(), x, y, &value, 1), 0);
			count += value != 0;
		}
	return count;
}

TEST_F(EngineTest, SegmentationKeepsOneWrapperPerImageUntilTheSizeChanges)
{
	const LVSize size{64, 48};
	engine_->SetSegmentationImageSize(size);
	EXPECT_EQ(engine_->GetSegmentationImageSize().Width, 64);
	EXPECT_EQ(engine_->GetSegmentationImageSize().Height, 48);
	std::unique_ptr<wxNImage> still = Scene(64, 48, false), hand = Scene(64, 48, true);

	wxNImage *pBackground = nullptr;
	int frames = 0;
	// LearnBackground returns true while it wants more frames. The first call gives true and the
	// second false, so frames ends at 2; the limit of 10 keeps an engine that is never satisfied
	// from looping forever.
	for (bool needMore = true; needMore && frames < 10; ++frames) needMore = engine_->LearnBackground(still.get(), &pBackground);
	EXPECT_EQ(frames, 2);
	ASSERT_NE(pBackground, nullptr);
	EXPECT_EQ(pBackground->GetWidth(), 64u);
	// The engine owns the image wrapper, so the test holds a plain pointer and never deletes it.
	EXPECT_EQ(pBackground->GetOwnerLink(), engine_.get());

	wxNImage *pMask = nullptr, *pSegmentBackground = nullptr, *pSegmented = nullptr;
	EXPECT_FALSE(engine_->SegmentImage(still.get(), &pMask, &pSegmentBackground, &pSegmented));
	EXPECT_EQ(pSegmentBackground, pBackground);
	wxNImage *pMask2 = nullptr, *pBackground2 = nullptr, *pSegmented2 = nullptr;
	EXPECT_TRUE(engine_->SegmentImage(hand.get(), &pMask2, &pBackground2, &pSegmented2));
	// The wrappers are reused, so pMask from the first call now shows the mask of the second. That
	// is why the pixels below can be read through it.
	EXPECT_EQ(pMask2, pMask);
	EXPECT_EQ(pSegmented2, pSegmented);
	NByte inside = 0, outside = 0;
	// Pixel 24, 18 lies in the middle of the square, and 60, 44 well outside it.
	EXPECT_GE(NImageGetPixel(pMask->GetHandle(), 24, 18, &inside, 1), 0);
	EXPECT_GE(NImageGetPixel(pMask->GetHandle(), 60, 44, &outside, 1), 0);
	EXPECT_GT(inside, 0);
	EXPECT_EQ(outside, 0);

	// The same size keeps the wrappers, another drops them.
	engine_->SetSegmentationImageSize(size);
	EXPECT_FALSE(pMask->IsDisposed());
	// From here on pMask and the other old wrappers must not be used. Learning starts over as
	// well: one frame of the new size is not enough, so the call returns true.
	engine_->SetSegmentationImageSize({32, 24});
	std::unique_ptr<wxNImage> small = Scene(32, 24, false);
	ASSERT_TRUE(engine_->LearnBackground(small.get(), &pBackground));
	EXPECT_EQ(pBackground->GetWidth(), 32u);

	// Arguments are tested in their order.
	wxNImage *pOut = nullptr;
	// Each call fills in one argument more than the last, so the exception has to name the first
	// one still null.
	EXPECT_THROW_WX(engine_->SegmentImage(nullptr, nullptr, nullptr, nullptr), wxNArgumentNullException, "pImage is NULL");
	EXPECT_THROW_WX(engine_->SegmentImage(small.get(), nullptr, nullptr, nullptr), wxNArgumentNullException, "pMask is NULL");
	EXPECT_THROW_WX(engine_->SegmentImage(small.get(), &pOut, nullptr, nullptr), wxNArgumentNullException,
		"pBackground is NULL");
	EXPECT_THROW_WX(engine_->SegmentImage(small.get(), &pOut, &pOut, nullptr), wxNArgumentNullException,
		"pSegmented is NULL");
	EXPECT_THROW_WX(engine_->LearnBackground(small.get(), nullptr), wxNArgumentNullException, "pBackground is NULL");
	std::unique_ptr<wxLVModel> model(engine_->CreateModel());
	NInt32 refId = 0, status = 0;
	EXPECT_THROW_WX(engine_->UpdateModel(nullptr, nullptr, small.get(), &refId, &status), wxNArgumentNullException,
		"pModel is NULL");
	// The first argument may be null: the exception names the image instead, and the last test
	// updates a model that way.
	EXPECT_THROW_WX(engine_->UpdateModel(nullptr, model.get(), nullptr, &refId, &status), wxNArgumentNullException,
		"pImage is NULL");
}

TEST_F(EngineTest, TheHandLearnedAsObjectColoursBecomesTheHolderModel)
{
	engine_->SetSegmentationImageSize({64, 48});
	std::unique_ptr<wxNImage> still = Scene(64, 48, false), hand = Scene(64, 48, true);
	wxNImage *pBackground = nullptr, *pMask = nullptr, *pSegmented = nullptr;
	while (engine_->LearnBackground(still.get(), &pBackground)) {}
	// Both colour models start empty, so that whatever is saved below comes from the hand frames
	// alone.
	engine_->ResetHolderModel();
	engine_->ResetObjectModel();
	for (int i = 0; i < 5; ++i) EXPECT_TRUE(engine_->SegmentImage(hand.get(), &pMask, &pBackground, &pSegmented));
	EXPECT_GT(MaskPixels(*pMask), 0);
	const NInt32 size = engine_->GetObjectModelSize();
	ASSERT_GT(size, 0);
	// The size is asked for first to make the buffer; saving and loading both return the number of
	// bytes they handled, which must be all of them.
	std::vector<NByte> blob(static_cast<size_t>(size));
	EXPECT_EQ(engine_->SaveObjectModel(blob.data(), size), size);
	EXPECT_EQ(engine_->LoadHolderModel(blob.data(), size), size);
	// Without this the hand's colours would still count as object colours too, and the empty mask
	// below would not show the effect of the holder model alone.
	engine_->ResetObjectModel();
	// The hand alone is the holder now: nothing of it is left as object.
	engine_->SegmentImage(hand.get(), &pMask, &pBackground, &pSegmented);
	EXPECT_EQ(MaskPixels(*pMask), 0);
}

TEST_F(EngineTest, TheRecognitionPartKeepsTheModelsItAddsForTheCaller)
{
	std::unique_ptr<wxNImage> box = LoadSample("box.png");
	ASSERT_TRUE(box);
	std::unique_ptr<wxLVModel> model(engine_->CreateModel());
	LVRecognition &recognition = *engine_->GetRecognition();
	// An empty model is refused and stays the caller's.
	EXPECT_EQ(recognition.AddModel(model, BoxId), 5);
	ASSERT_TRUE(model);

	NInt32 refId = 0, status = 0;
	// Learns from the whole picture with no outline given; the model has to be generalized before
	// it is added.
	engine_->UpdateModel(nullptr, model.get(), box.get(), &refId, &status);
	EXPECT_EQ(status, 1);
	EXPECT_EQ(engine_->GetLearning()->GeneralizeModel(model.get()), 1);
	EXPECT_EQ(recognition.AddModel(model, BoxId), 1);
	EXPECT_FALSE(model);
	// The set still reaches the model the caller no longer holds.
	std::unique_ptr<wxNImage> scene = LoadSample("box_in_scene.png");
	ASSERT_TRUE(recognition.Recognize(scene.get()));
	EXPECT_EQ(recognition.GetRecognitionDetails()->Get(0)->GetModelId(), BoxId);
	// The engine wrapper then goes with the kept model in its set (under
	// the sanitizers: nothing leaks, nothing is freed twice).
}

} // namespace EngineCases
