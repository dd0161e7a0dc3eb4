#ifndef API_TEST_SUPPORT_H_INCLUDED
#define API_TEST_SUPPORT_H_INCLUDED

// What the handle API tests share: handles freed on scope exit, sample
// images loaded through the media library, and the box model learned the
// way a program learns it.  Only public headers: these tests are a C
// program's view of the engine.

#include <KitOwned.h>
#include <KitTest.h>
#include <LVEngine.h>
#include <LVModel.h>
#include <LVShape.h>
#include <NImage.h>
#include <NImageLoadSave.h>
#include <NObject.h>
#include <NParameters.h>

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// Points compare by value (found by lookup from the standard algorithms,
// so outside the namespace).
inline bool operator==(const NPointD &a, const NPointD &b)
{
	return a.X == b.X && a.Y == b.Y;
}

namespace ApiTest
{

using Handle = KitTest::OwnedHandle;

inline std::string SamplePath(const std::string &name)
{
	return "/usr/share/doc/opencv-doc/examples/data/" + name;
}

inline HNImage LoadSample(const std::string &name)
{
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateFromFileA(SamplePath(name).c_str(), nullptr, 0, nullptr, &hImage), N_OK) << name;
	return hImage;
}

// A new image of the size whose every byte of pixel rows is value (for
// 8-bit formats: every channel of every pixel).
inline HNImage MakeImage(NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NByte value)
{
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreate(pixelFormat, width, height, 0, 0, &hImage), N_OK);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	EXPECT_EQ(NImageGetPixels(hImage, &pPixels), N_OK);
	EXPECT_EQ(NImageGetStride(hImage, &stride), N_OK);
	std::memset(pPixels, value, stride * height);
	return hImage;
}

inline NSizeType ImageWidth(HNImage hImage)
{
	NUInt32 width = 0;
	EXPECT_EQ(NImageGetWidth(hImage, &width), N_OK);
	return width;
}

inline NSizeType ImageHeight(HNImage hImage)
{
	NUInt32 height = 0;
	EXPECT_EQ(NImageGetHeight(hImage, &height), N_OK);
	return height;
}

template <typename T>
NResult SetParameter(HLVEngine hEngine, NUInt32 id, NInt typeId, T value)
{
	return NObjectSetParameterW(hEngine, id, typeId, &value, sizeof value);
}

template <typename T>
T GetParameter(HLVEngine hEngine, NUInt32 id, NInt typeId)
{
	T value{};
	EXPECT_GE(NObjectGetParameterW(hEngine, id, typeId, &value, sizeof value), 0);
	return value;
}

inline HLVShape MakeShape(const std::vector<NPointD> &points)
{
	HLVShape hShape = nullptr;
	EXPECT_EQ(LVShapeCreate(&hShape), N_OK);
	for (const NPointD &point : points) EXPECT_EQ(LVShapeAddPoint(hShape, &point), N_OK);
	return hShape;
}

inline std::vector<NPointD> PointsOf(HLVShape hShape)
{
	const NResult count = LVShapeGetPoints(hShape, nullptr, 0);
	EXPECT_GE(count, 0);
	std::vector<NPointD> points(static_cast<size_t>(count > 0 ? count : 0));
	if (count > 0)
	{
		EXPECT_EQ(LVShapeGetPoints(hShape, points.data(), count), count);
	}
	return points;
}

// The outline drawn around the box in box.png: its whole area, two pixels
// in from the border.
inline std::vector<NPointD> BoxOutline(HNImage hBox)
{
	const double right = static_cast<double>(ImageWidth(hBox)) - 3, bottom = static_cast<double>(ImageHeight(hBox)) - 3;
	return {{2, 2}, {right, 2}, {right, bottom}, {2, bottom}};
}

// A new generalised model of the box, learned from box.png with its
// outline.
inline HLVModel LearnBox(HLVEngine hEngine)
{
	Handle box(LoadSample("box.png"));
	Handle outline(MakeShape(BoxOutline(box)));
	HLVModel hModel = nullptr;
	EXPECT_EQ(LVEngineCreateModel(hEngine, 0, &hModel), N_OK);
	const HLVShape shapes[] = {outline};
	NInt32 refId = -1, status = -1, generalized = -1;
	EXPECT_EQ(LVEngineUpdateModelWithShapes(hEngine, hModel, box, 1, nullptr, shapes, &refId, &status), N_OK);
	EXPECT_EQ(status, LV_UPDATE_LEARNED);
	EXPECT_EQ(LVEngineGeneralizeModel(hEngine, hModel, &generalized), N_OK);
	EXPECT_EQ(generalized, 1);
	return hModel;
}

}

#endif
