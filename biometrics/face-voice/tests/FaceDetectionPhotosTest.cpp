#include <KitOwned.h>
#include <KitScratchFolder.h>
#include <KitTest.h>
#include <NLExtractor.h>

#include "FacePhotoSet.h"

#include <cstdlib>

namespace FaceDetectionPhotosCases
{

using namespace FacePhotoSet;
using KitTest::OwnedHandle;

namespace
{

// Every fifth held-out source, in all its kinds of photo: a sample that
// keeps the run short (the calibration tool counts the whole part).
constexpr int sampleEvery = 5;

// The photos and every face the extractor finds on each, widest first as
// FavorLargestFace (on by default) orders them: both tests need them, so a
// process makes them once.  OpenCV's counts and the single-face detection
// serve one test each, so a shard that runs only the other skips them.
struct PhotoRun
{
	std::vector<Photo> photos;
	std::vector<std::vector<Box>> windows;
	Counts kit;
};

const PhotoRun &TheRun()
{
	static const PhotoRun run = [] {
		PhotoRun r;
		const char *root = std::getenv("KIT_SOURCE_DIR");
		EXPECT_NE(root, nullptr);
		if (!root) return r;
		KitTest::ScratchFolder scratch;
		r.photos = Load(root, scratch.Path("photos"), sampleEvery);
		OwnedHandle extractor;
		EXPECT_EQ(NLExtractorCreate(extractor.out()), N_OK);
		for (const Photo &photo : r.photos)
		{
			r.windows.push_back(KitWindows(extractor, photo));
			Add(r.kit, photo, r.windows.back());
		}
		return r;
	}();
	return run;
}

struct OpenCvCounts
{
	Counts haar, lbp;
};

OpenCvCounts CountOpenCvFaces(const PhotoRun &run)
{
	OpenCvCounts counts;
	cv::CascadeClassifier haar(haarXml), lbp(lbpXml);
	EXPECT_FALSE(haar.empty());
	EXPECT_FALSE(lbp.empty());
	for (const Photo &photo : run.photos)
	{
		Add(counts.haar, photo, OpenCvWindows(haar, photo));
		Add(counts.lbp, photo, OpenCvWindows(lbp, photo));
	}
	return counts;
}

// Photos with a face where the single-face detection (FavorLargestFace),
// or the first of all faces (the widest), is something else.
struct WrongFaces
{
	std::vector<std::string> single, widest;
};

WrongFaces FindWrongFaces(const PhotoRun &run)
{
	WrongFaces wrong;
	OwnedHandle extractor;
	EXPECT_EQ(NLExtractorCreate(extractor.out()), N_OK);
	for (std::size_t i = 0; i < run.photos.size(); ++i)
	{
		const Photo &photo = run.photos[i];
		const std::vector<Box> &windows = run.windows[i];
		if (photo.faces.empty()) continue;
		HNImage hImage = Wrap(photo);
		NBool detected = NFalse;
		DetectedFace face{};
		EXPECT_EQ(NLExtractorDetectFace(extractor, hImage, &detected, &face), N_OK);
		NObjectFree(hImage);
		bool real = false, widestReal = false;
		for (const Box &f : photo.faces)
		{
			real = real || Matches(WindowOf(face), f);
			widestReal = widestReal || (!windows.empty() && Matches(windows[0], f));
		}
		if (detected && !real) wrong.single.push_back(photo.name);
		if (!windows.empty() && !widestReal) wrong.widest.push_back(photo.name);
	}
	return wrong;
}

} // namespace

// Sources held out of the calibration (tools/face_photo_set.py's "test"
// part: other people, photos and lightings), in every kind of photo the set
// makes, every fifth source.  On that fifth the defaults find nine tenths of
// the faces each of OpenCV's LBP and Haar cascades finds.  On the whole
// held-out part they find 879 faces: 91 % of the LBP cascade's 966 but
// 89.5 % of the Haar cascade's 982, short in the dark and washed-out copies
// (see the README).  They make no more false detections than the LBP
// cascade; the floors keep the fitted tables from sliding back.
TEST(FaceDetectionPhotos, DefaultsFindTheLbpCascadesFacesOnHeldOutSources)
{
	const PhotoRun &run = TheRun();
	ASSERT_GT(run.photos.size(), 150u);
	ASSERT_GT(run.kit.faces, 200);
	const OpenCvCounts opencv = CountOpenCvFaces(run);
	// OpenCV's own counts stay where the set puts them: the comparison is
	// only as good as the faces it holds.
	EXPECT_GE(opencv.lbp.found, run.kit.faces * 9 / 10);
	EXPECT_GE(run.kit.found * 10, opencv.lbp.found * 9)
		<< "Haar " << opencv.haar.found << ", LBP " << opencv.lbp.found << " of " << run.kit.faces;
	EXPECT_GE(run.kit.found * 10, opencv.haar.found * 9);
	EXPECT_LE(run.kit.falseDetections * 100, opencv.lbp.falseDetections * 100 + 2 * static_cast<int>(run.photos.size()))
		<< "LBP " << opencv.lbp.falseDetections << " in " << run.photos.size() << " photos";
	// Within that, no more than the LBP cascade itself makes.
	EXPECT_LE(run.kit.falseDetections, opencv.lbp.falseDetections);
}

TEST(FaceDetectionPhotos, TheLargestFaceChosenIsARealFace)
{
	const PhotoRun &run = TheRun();
	ASSERT_FALSE(run.photos.empty());
	const WrongFaces wrong = FindWrongFaces(run);
	EXPECT_TRUE(wrong.single.empty()) << wrong.single.size() << " photos, the first " << wrong.single[0];
	// All faces come widest first, so a false detection wider than the face
	// leads; only one that passes the threshold can.
	EXPECT_LE(static_cast<int>(wrong.widest.size()), run.kit.falseDetections);
}

} // namespace FaceDetectionPhotosCases
