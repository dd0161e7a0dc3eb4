#ifndef IRIS_TEST_SUPPORT_H_INCLUDED
#define IRIS_TEST_SUPPORT_H_INCLUDED

// Images and parameters for the iris tests: 8-bit images from pixel
// vectors, and a small type that carries the iris extractor's Segment
// group (ids 10001..10012 under 10000) for the segmenter to read.

#include <gtest/gtest.h>

#include <EyeSynth.h>
#include <KitOwned.h>
#include <NBiometrics.h>
#include <NImage.h>
#include <NParameters.h>
#include <NPixelFormat.h>
#include <NTypeDefinition.h>

#include "iris/IrisWork.h"

#include <cstddef>
#include <vector>

namespace IrisTest
{

using Biometrics::IrisSegmentParameters;

inline IrisSegmentParameters DefaultSegment()
{
	return {NTrue, 20, 80, 70, 170, NTrue, 0.33f, NTrue, NFalse, -1, -1, -1};
}

struct SegmentHolder
{
	NObject header;
	IrisSegmentParameters segment;
};

#define IRIS_FIELD(f) static_cast<NInt32>(offsetof(IrisSegmentParameters, f))
inline const NParameterDescriptor segmentFields[] = {
	NParameterValue(10001, nptBoolean, u"Deinterlace", IRIS_FIELD(Deinterlace)),
	NParameterValue(10002, nptInt32, u"InnerBoundaryFrom", IRIS_FIELD(InnerBoundaryFrom)),
	NParameterValue(10003, nptInt32, u"InnerBoundaryTo", IRIS_FIELD(InnerBoundaryTo)),
	NParameterValue(10004, nptInt32, u"OuterBoundaryFrom", IRIS_FIELD(OuterBoundaryFrom)),
	NParameterValue(10005, nptInt32, u"OuterBoundaryTo", IRIS_FIELD(OuterBoundaryTo)),
	NParameterValue(10011, nptBoolean, u"PreciseInnerBoundary", IRIS_FIELD(PreciseInnerBoundary)),
	NParameterValue(10012, nptSingle, u"PibLeavePercent", IRIS_FIELD(PibLeavePercent)),
	NParameterValue(10006, nptBoolean, u"UseSnakes", IRIS_FIELD(UseSnakes)),
	NParameterValue(10010, nptBoolean, u"UseEyelids", IRIS_FIELD(UseEyelids)),
	NParameterValue(10007, nptInt32, u"Circle0", IRIS_FIELD(Circle0)),
	NParameterValue(10008, nptInt32, u"Circle1", IRIS_FIELD(Circle1)),
	NParameterValue(10009, nptInt32, u"Circle2", IRIS_FIELD(Circle2)),
};
#undef IRIS_FIELD

inline NParameterDescriptor SegmentGroup()
{
	NParameterDescriptor group = NParameterRoot(segmentFields);
	group.id = 10000;
	group.szName = u"Segment";
	group.offset = static_cast<NInt32>(offsetof(SegmentHolder, segment));
	return group;
}
inline const NParameterDescriptor segmentGroup[] = {SegmentGroup()};
inline const NParameterDescriptor segmentRoot = NParameterRoot(segmentGroup);

inline void ResetSegment(HNObject hObject)
{
	reinterpret_cast<SegmentHolder *>(hObject)->segment = DefaultSegment();
}

inline const NTypeParameters segmentParameters = {&segmentRoot, ResetSegment, nullptr, nullptr, nullptr, nullptr,
	nullptr, nullptr};

inline NType segmentTypeRecord;

inline NResult SegmentInit(HNObject hObject)
{
	ResetSegment(hObject);
	return N_OK;
}

inline HNType SegmentTypeOf()
{
	return NTypeDefine<SegmentHolder>(segmentTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"IrisSegmentTestParameters",
			.pSetSlots = [](NType &type) noexcept {
				type.pInit = SegmentInit;
				type.pParameters = &segmentParameters;
			}});
}

inline KitTest::OwnedHandle MakeSegmentObject(const IrisSegmentParameters &segment)
{
	KitTest::OwnedHandle object;
	EXPECT_EQ(NObjectCreate(SegmentTypeOf(), object.out()), N_OK);
	if (object) reinterpret_cast<SegmentHolder *>(object.get())->segment = segment;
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
