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

struct PhotoRun
{
	std::vector<Photo> photos;
	Counts kit, haar, lbp;
	// Photos with a face where the single-face detection (FavorLargestFace),
	// or the first of all faces (the widest), is something else.
	std::vector<std::string> wrongSingle, wrongWidest;
};

const PhotoRun &TheRun()
{
	static const PhotoRun run = [] {
		PhotoRun r;
		const char *root = std::getenv("KIT_SOURCE_DIR");
		EXPECT_NE(root, nullptr);
		if (!root) return r;
		KitTest::ScratchFolder scratch;
		r.photos = Load(root, scratch.Path("photos"));
		OwnedHandle extractor;
		EXPECT_EQ(NLExtractorCreate(extractor.out()), N_OK);
		cv::CascadeClassifier haar(haarXml), lbp(lbpXml);
		EXPECT_FALSE(haar.empty());
		EXPECT_FALSE(lbp.empty());
		for (const Photo &photo : r.photos)
		{
			// Widest first, as FavorLargestFace (on by default) orders them.
			const std::vector<Box> windows = KitWindows(extractor, photo);
			Add(r.kit, photo, windows);
			Add(r.haar, photo, OpenCvWindows(haar, photo));
			Add(r.lbp, photo, OpenCvWindows(lbp, photo));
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
			if (detected && !real) r.wrongSingle.push_back(photo.name);
			if (!windows.empty() && !widestReal) r.wrongWidest.push_back(photo.name);
		}
		return r;
	}();
	return run;
}

} // namespace

TEST(FaceDetectionPhotos, DefaultsMakeNoMoreFalseDetectionsThanOpenCVsLbpCascade)
{
	const PhotoRun &run = TheRun();
	ASSERT_GT(run.photos.size(), 400u);
	ASSERT_GT(run.kit.faces, 600);
	// OpenCV's own counts stay where the set puts them: the comparison is
	// only as good as the faces it holds.
	EXPECT_GE(run.haar.found, run.kit.faces * 9 / 10);
	EXPECT_LE(run.kit.falseDetections, run.lbp.falseDetections);
	// The defaults find fewer faces than the Haar cascade (see the README);
	// the floor keeps the fitted tables from sliding back.
	EXPECT_GE(run.kit.found, run.haar.found * 9 / 10)
		<< "Haar " << run.haar.found << ", LBP " << run.lbp.found << " of " << run.kit.faces;
}

TEST(FaceDetectionPhotos, TheLargestFaceChosenIsARealFace)
{
	const PhotoRun &run = TheRun();
	ASSERT_FALSE(run.photos.empty());
	EXPECT_TRUE(run.wrongSingle.empty()) << run.wrongSingle.size() << " photos, the first " << run.wrongSingle[0];
	// All faces come widest first, so a false detection wider than the face
	// leads; only one that passes the threshold can.
	EXPECT_LE(static_cast<int>(run.wrongWidest.size()), run.kit.falseDetections);
}

} // namespace FaceDetectionPhotosCases
