#ifndef IRIS_TEST_SUPPORT_H_INCLUDED
#define IRIS_TEST_SUPPORT_H_INCLUDED

// Images and parameters for the iris tests: 8-bit images from pixel
// vectors, and extractors carrying a given Segment group.

#include <gtest/gtest.h>

#include <EyeSynth.h>
#include <KitOwned.h>
#include <NBiometrics.h>
#include <NImage.h>
#include <NPixelFormat.h>

#include "IrisSegmentType.h"
#include "iris/IrisWork.h"

#include <cstddef>
#include <vector>

namespace IrisTest
{

inline KitTest::OwnedHandle MakeSegmentObject(const IrisSegmentParameters &segment)
{
	KitTest::OwnedHandle object(NewSegmentObject(segment));
	EXPECT_NE(object.get(), nullptr);
	return object;
}

inline KitTest::OwnedHandle MakeImage(int width, int height, const std::vector<uint8_t> &pixels)
{
	KitTest::OwnedHandle image;
	EXPECT_EQ(NImageCreateFromDataEx(npfGrayscale, static_cast<NUInt32>(width), static_cast<NUInt32>(height),
				  static_cast<NSizeType>(width), static_cast<NSizeType>(width), pixels.data(), pixels.size(), 0,
				  image.out()),
		N_OK);
	return image;
}

inline Biometrics::IrisPixels PixelsOf(HNImage hImage)
{
	Biometrics::IrisPixels pixels;
	EXPECT_EQ(Biometrics::IrisPixelsOf(hImage, &pixels), N_OK);
	return pixels;
}

// The eye of the segmentation cases: a dark disc inside a grey disc on a
// bright background, both centred.
inline std::vector<uint8_t> PlainEye(int width, int height, double pupil, double iris,
	const std::vector<EyeSynth::Highlight> &highlights = {})
{
	EyeSynth::Eye eye = EyeSynth::MakeEye(1);
	eye.textureContrast = 0;
	eye.pupilGrey = 30;
	eye.irisGrey = 120;
	eye.scleraGrey = 200;
	EyeSynth::Scene scene;
	scene.width = width;
	scene.height = height;
	scene.pupilX = scene.irisX = width / 2;
	scene.pupilY = scene.irisY = height / 2;
	scene.pupilRadius = pupil;
	scene.irisRadius = iris;
	scene.highlights = highlights;
	return EyeSynth::Render(eye, scene);
}

}

#endif
