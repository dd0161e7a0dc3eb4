/*
 * Grades an eye image and can hand back a picture of the iris region. NESegmenterSegment checks
 * its arguments and makes the attributes object; Segment then measures interlace and noise on the
 * whole image, runs the extractor the segmenter owns, and turns the raw measures into one byte per
 * attribute and a single quality. Outputs are gathered in guarded temporaries and passed on only
 * when the status is 1, so a caller must look at the status as well as the result code. Resetting
 * the segmenter also resets its extractor, and the two share the limits that the extractor changes
 * while it runs, so one segmenter must not be used by two threads at once.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NESegmenter.h>
#include <NParameters.h>
#include <NPixelFormat.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "face/FaceInterlace.h"
#include "iris/IrisExtraction.h"
#include "iris/IrisResultImages.h"
#include "iris/IrisSegmentation.h"
#include "iris/IrisSegmenterQuality.h"

#include "features/NERecordData.h"
#include "module/ParameterBuilders.h"

#include <cmath>
#include <cstddef>

// The eye image checker: the iris extractor's boundaries and measures, the
// image's interlace, noise and sharpness, folded into one quality.

using namespace Biometrics;

namespace
{

struct SegmenterData
{
	// The header must stay first, since object handles are cast straight to this struct.
	NObject header;
	NDouble HorizontalMargin;
	NDouble VerticalMargin;
	NByte UpperEyelidMaskValue;
	NByte ScleraMaskValue;
	NByte LowerEyelidMaskValue;
	// Entry 0 is for the combined quality; entry i + 1 belongs to Measure i, so the two orders
	// must be changed together.
	NByte thresholds[13]; // QualityThreshold first
	// Owned: created in InitSegmenter and freed in DisposeSegmenter.
	HNObject hExtractor;
};

// These serve as indexes into AttributesData::values, and measureCount, which must stay last,
// gives the size of that array.
enum Measure
{
	grayLevelSpread,
	irisSize,
	pupilIrisRatio,
	usableIrisArea,
	irisScleraContrast,
	irisPupilContrast,
	irisScleraBoundaryShape,
	irisPupilBoundaryShape,
	margin,
	sharpness,
	signalToNoiseRatio,
	interlace,
	measureCount
};

struct AttributesData
{
	NObject header;
	NByte values[measureCount];
};

NType segmenterTypeRecord, attributesTypeRecord;
HNType hNESegmenterType, hNESegmenterAttributesType;

SegmenterData &SegmenterOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<SegmenterData *>(hObject);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Margins are limited to the range 0 to 1.
constexpr NParameterDescriptor MarginField(NUInt32 id, const NChar *szName, std::size_t offset) noexcept
{
	return WithParameterLimits(ParameterField(id, nptDouble, szName, offset), ParameterLimitZero,
		ParameterLimitOne);
}

constexpr NParameterDescriptor ByteField(NUInt32 id, const NChar *szName, std::size_t offset) noexcept
{
	return ParameterField(id, nptUInt8, szName, offset);
}

// The index can be added as a byte offset because the thresholds are single bytes.
constexpr NParameterDescriptor Threshold(NUInt32 id, const NChar *szName, NInt32 index) noexcept
{
	return ByteField(id, szName, offsetof(SegmenterData, thresholds) + static_cast<std::size_t>(index));
}

constexpr NParameterDescriptor createFields[] = {
	MarginField(10001, u"HorizontalMargin", offsetof(SegmenterData, HorizontalMargin)),
	MarginField(10002, u"VerticalMargin", offsetof(SegmenterData, VerticalMargin)),
	ByteField(10011, u"UpperEyelidMaskValue", offsetof(SegmenterData, UpperEyelidMaskValue)),
	ByteField(10012, u"ScleraMaskValue", offsetof(SegmenterData, ScleraMaskValue)),
	ByteField(10013, u"LowerEyelidMaskValue", offsetof(SegmenterData, LowerEyelidMaskValue))};
// The ids have gaps (20011, 20013, 20017) while the indexes run on without any, so an index cannot
// be worked out from its id.
constexpr NParameterDescriptor testFields[] = {Threshold(20001, u"QualityThreshold", 0),
	Threshold(20002, u"GrayLevelSpreadThreshold", 1), Threshold(20003, u"IrisSizeThreshold", 2),
	Threshold(20004, u"PupilIrisRatioThreshold", 3), Threshold(20005, u"UsableIrisAreaThreshold", 4),
	Threshold(20006, u"IrisScleraContrastThreshold", 5), Threshold(20007, u"IrisPupilContrastThreshold", 6),
	Threshold(20008, u"IrisScleraBoundaryShapeThreshold", 7), Threshold(20009, u"IrisPupilBoundaryShapeThreshold", 8),
	Threshold(20010, u"MarginThreshold", 9), Threshold(20011, u"SharpnessThreshold", 10),
	Threshold(20013, u"SignalToNoiseRatioThreshold", 11), Threshold(20017, u"InterlaceThreshold", 12)};
#pragma GCC diagnostic pop

// Both groups have offset 0, so their field offsets count from the start of the object.
constexpr NParameterDescriptor groups[] = {
	ParameterGroup(10000, u"Create", 0, createFields), ParameterGroup(20000, u"Test", 0, testFields)};
constexpr NParameterDescriptor root = NParameterRoot(groups);

// The defaults, the extractor's own defaults, and a smaller smallest pupil.
NResult SetDefaults(HNObject hSegmenter) noexcept
{
	N_CHECK_TYPE(hSegmenter, NESegmenterTypeOf);
	SegmenterData &segmenter = SegmenterOf(hSegmenter);
	segmenter.HorizontalMargin = 0.6;
	segmenter.VerticalMargin = 0.2;
	segmenter.UpperEyelidMaskValue = 128;
	segmenter.ScleraMaskValue = 200;
	segmenter.LowerEyelidMaskValue = 128;
	for (NByte &threshold : segmenter.thresholds) threshold = 0;
	segmenter.thresholds[0] = 5;
	// The reset must come before the set, as it would put the smallest inner boundary back to 20.
	// The value 10 is the lowest the extractor's range allows and stays below the default To of
	// 80, so the pair check accepts it. It also lowers the plausibility bound on the inner radius
	// from 12 to 6 for an image that is not reduced.
	if (!segmenter.hExtractor) return N_OK;
	N_CHECK(NObjectResetParameters(segmenter.hExtractor));
	const NInt32 innerFrom = 10;
	return NObjectSetParameterA(segmenter.hExtractor, 10002, nptInt32, &innerFrom, sizeof innerFrom);
}

void ResetHook(HNObject hObject) noexcept
{
	if (hObject) SetDefaults(hObject);
}

const NTypeParameters parameters = {&root, ResetHook, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

NResult InitSegmenter(HNObject hObject) noexcept
{
	SegmenterData &segmenter = SegmenterOf(hObject);
	// The extractor has to exist before SetDefaults, which otherwise skips it and would leave it
	// with its own smallest boundary.
	N_CHECK(NEExtractorCreate(&segmenter.hExtractor));
	return SetDefaults(hObject);
}

void DisposeSegmenter(HNObject hObject) noexcept
{
	SegmenterData &segmenter = SegmenterOf(hObject);
	NObjectFree(segmenter.hExtractor);
	segmenter.hExtractor = nullptr;
}

void SetSegmenterSlots(NType &type) noexcept
{
	type.pInit = InitSegmenter;
	type.pDispose = DisposeSegmenter;
	type.pParameters = &parameters;
}

NResult InitAttributes(HNObject hObject) noexcept
{
	// 255 marks a value not yet written; a run of Segment that ends with status 1 fills all of
	// them.
	for (NByte &value : reinterpret_cast<AttributesData *>(hObject)->values) value = 255;
	return N_OK;
}

void SetAttributesSlots(NType &type) noexcept
{
	type.pInit = InitAttributes;
}

NResult GetMeasure(HNObject hAttributes, NByte *pValue, Measure measure) noexcept
{
	// The type is checked before the cast, so a handle of another kind is refused rather than read
	// as attribute bytes.
	N_CHECK_TYPE(hAttributes, NESegmenterAttributesTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = reinterpret_cast<AttributesData *>(hAttributes)->values[measure];
	return N_OK;
}

struct Geometry
{
	double cx, cy, R;
};

Geometry IrisGeometry(const NESegmentationDetails &details) noexcept
{
	// The centre is the mean of the outer contour points and R their mean distance from it. Two
	// passes are needed because the distances depend on the finished centre. The divisor 32 must
	// match the number of points.
	Geometry g = {0, 0, 0};
	for (const NEPoint &p : details.OuterPoints)
	{
		g.cx += p.X;
		g.cy += p.Y;
	}
	g.cx /= 32;
	g.cy /= 32;
	for (const NEPoint &p : details.OuterPoints) g.R += std::hypot(p.X - g.cx, p.Y - g.cy);
	g.R /= 32;
	return g;
}

NResult ResultImage(const SegmenterData &segmenter, HNImage hImage, NInt32 kind, const Geometry &g,
	HNImage *phResult) noexcept
{
	// Kind 2 works on the whole image and needs no geometry. Kinds 3 and 4 both start from the
	// crop: 3 hands it over, while 4 uses it as a temporary for the eyelid masking and lets the
	// guard free it.
	if (kind == 2) return IrisCanvasImage(hImage, phResult);
	NHalfMadeObject crop;
	N_CHECK(IrisCropImage(hImage, g.cx, g.cy, g.R, segmenter.HorizontalMargin, segmenter.VerticalMargin, crop.Out()));
	if (kind == 3)
	{
		crop.Release(phResult);
		return N_OK;
	}
	return IrisMaskEyelids(crop.Get(), g.R, segmenter.UpperEyelidMaskValue, segmenter.LowerEyelidMaskValue, phResult);
}

NResult Segment(SegmenterData &segmenter, HNImage hImage, NInt32 kind, AttributesData &attributes, NByte *pQuality,
	NInt32 *pStatus, HNImage *phResultImage) noexcept
{
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	NHalfMadeObject copy;
	// A grayscale copy for the measures; the extractor further down gets the caller's image.
	N_CHECK(NImageCreateFromImage(npfGrayscale, width, hImage, 0, copy.Out()));
	NSingle il = 1;
	N_CHECK(FaceImageInterlaceMeasure(copy.Get(), 0, 0, static_cast<NInt32>(width), static_cast<NInt32>(height), &il,
		NFalse));
	IrisPixels pixels;
	N_CHECK(IrisPixelsOf(copy.Get(), &pixels));
	// The noise measure receives a bare pointer and no stride, so the rows of the copy must lie
	// end to end.
	const float sn = IrisNoiseMeasure(pixels.width, pixels.height, pixels.pixels);
	// Inverted, so that less interlace gives a higher byte: 0 gives 254, and 0.25 gives 254 - 63 =
	// 191.
	attributes.values[interlace] = IrisMeasureByte(254 - std::trunc(254.0 * il));
	attributes.values[signalToNoiseRatio] = IrisMeasureByte(254.0 * sn);

	NESegmentationDetails details;
	NEExtractionStatus status = neesSegmentationFailed;
	HNERecord hRecord = nullptr;
	N_CHECK(NEExtractorExtract(segmenter.hExtractor, hImage, nullptr, nepUnknown, &details, &status, &hRecord));
	// The guard takes over the record at once, so it is freed on the ways out below; the record is
	// read here but not given to the caller.
	NHalfMadeObject record(hRecord);
	// Status 2 means that no iris was found. The call still succeeds, and the quality is left
	// unwritten.
	if (status != neesRecordCreated)
	{
		*pStatus = 2;
		return N_OK;
	}
	const Geometry g = IrisGeometry(details);
	float score = 0, v = 0;
	N_CHECK(IrisSegmentImage(segmenter.hExtractor, hImage, &score, &v, nullptr, nullptr));

	const NSingle *m = details.Measures; // m1 at index 0
	attributes.values[grayLevelSpread] = IrisMeasureByte(m[8]);
	attributes.values[irisSize] = IrisMeasureByte(m[16]);
	attributes.values[pupilIrisRatio] = IrisMeasureByte(254.0 * m[5]);
	// The extractor's own quality, which is the share of unmasked cells on the scale 0 to 254.
	attributes.values[usableIrisArea] = IrisRecordOf(record.Get()).quality;
	attributes.values[irisScleraContrast] = IrisMeasureByte(m[7]);
	attributes.values[irisPupilContrast] = IrisMeasureByte(m[6]);
	// A smaller measure gives a higher value: 0 gives 254, 0.05 gives 127, 0.1 gives 0, and
	// anything larger is negative before the conversion to a byte.
	attributes.values[irisScleraBoundaryShape] = IrisMeasureByte(254.0 * (1 - 10.0 * m[2]));
	attributes.values[irisPupilBoundaryShape] = IrisMeasureByte(254.0 * (1 - 10.0 * m[3]));
	// The smallest distance from an outer contour point to any of the four image edges. The start
	// value exceeds any distance a point inside the image can have. In a 640 x 480 image the point
	// (600, 200) gives 600, 40, 200 and 280, so 40. A point outside the image makes it negative.
	double nearest = static_cast<double>(width) + height;
	for (const NEPoint &p : details.OuterPoints)
		for (double d : {static_cast<double>(p.X), static_cast<double>(width) - p.X, static_cast<double>(p.Y),
				 static_cast<double>(height) - p.Y})
			nearest = d < nearest ? d : nearest;
	attributes.values[margin] = IrisMeasureByte(nearest);
	// Falls as v grows: 7.5 gives 254, 9.5 gives 127 and 11.5 gives 0.
	attributes.values[sharpness] = IrisMeasureByte(254 - std::trunc(254.0 * (v - 7.5) * 0.25));

	// The quality is computed from the raw measures, not from the rounded bytes above, and the
	// order of the inputs is fixed by IrisSegmenterQuality.
	const float x[12] = {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], il, sn, v, 1.0f};
	NInt32 quality = IrisSegmenterQuality(x);
	// A quality under the threshold becomes 0 while the status stays 1. With the default of 5, a 4
	// becomes 0 and a 5 is kept.
	if (quality < segmenter.thresholds[0]) quality = 0;
	// The picture is made before the quality and the status are written, so if it fails neither of
	// them is set to a success value.
	if (phResultImage) N_CHECK(ResultImage(segmenter, hImage, kind, g, phResultImage));
	if (pQuality) *pQuality = static_cast<NByte>(quality);
	*pStatus = 1;
	return N_OK;
}

} // namespace

HNType NESegmenterTypeOf(void) noexcept
{
	return NTypeDefine<SegmenterData>(segmenterTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NESegmenter", .pSetSlots = SetSegmenterSlots,
		.phGlobal = &hNESegmenterType});
}

HNType NESegmenterAttributesTypeOf(void) noexcept
{
	return NTypeDefine<AttributesData>(attributesTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NESegmenterAttributes", .pSetSlots = SetAttributesSlots,
		.phGlobal = &hNESegmenterAttributesType});
}

namespace Biometrics
{

// Unlike ResetHook, this passes the result on, so a wrong handle or a failed reset of the
// extractor can be noticed.
NResult NESegmenterParameterReset(HNObject hSegmenter) noexcept
{
	return SetDefaults(hSegmenter);
}

}

NResult NESegmenterCreate(HNESegmenter *phSegmenter) noexcept
{
	N_CHECK_NULL(phSegmenter);
	return NCreateVerified(NESegmenterTypeOf(), phSegmenter, [](HNObject) noexcept { return N_OK; });
}

NResult NESegmenterAttributesCreate(HNESegmenterAttributes *phAttributes) noexcept
{
	N_CHECK_NULL(phAttributes);
	return NCreateVerified(NESegmenterAttributesTypeOf(), phAttributes, [](HNObject) noexcept { return N_OK; });
}

NResult NESegmenterSegment(HNESegmenter hSegmenter, HNImage hImage, NInt32 resultImageKind,
	HNESegmenterAttributes *phAttributes, NByte *pQuality, NInt32 *pStatus, HNImage *phResultImage) noexcept
{
	// Cleared before the first check, so both outputs are null on all returns other than full
	// success.
	if (phAttributes) *phAttributes = nullptr;
	if (phResultImage) *phResultImage = nullptr;
	N_CHECK_TYPE(hSegmenter, NESegmenterTypeOf);
	N_CHECK_NULL(pStatus);
	N_CHECK(NEExtractorCheckImage(hImage));
	NHalfMadeObject attributes;
	N_CHECK(NESegmenterAttributesCreate(attributes.Out()));
	// The kind must be 2, 3 or 4 even when no result image is requested.
	if (resultImageKind < 2 || resultImageKind > 4)
		return NSetError(N_E_ARGUMENT, "resultImageKind is invalid", "resultImageKind");
	NHalfMadeObject result;
	N_CHECK(Segment(SegmenterOf(hSegmenter), hImage, resultImageKind,
		*reinterpret_cast<AttributesData *>(attributes.Get()), pQuality, pStatus,
		phResultImage ? reinterpret_cast<HNImage *>(result.Out()) : nullptr));
	// With another status the attributes are dropped here, since only interlace and noise would
	// have been filled in.
	if (*pStatus != 1) return N_OK;
	if (phAttributes) attributes.Release(phAttributes);
	if (phResultImage) result.Release(phResultImage);
	return N_OK;
}

// Each expansion defines one exported getter whose name ends in the first argument; the checks are
// left to GetMeasure.
#define N_SEGMENTER_GETTER(name, measure) \
	NResult NESegmenterAttributesGet##name(HNESegmenterAttributes hAttributes, NByte *pValue) noexcept \
	{ \
		return GetMeasure(hAttributes, pValue, measure); \
	}
N_SEGMENTER_GETTER(GrayLevelSpread, grayLevelSpread)
N_SEGMENTER_GETTER(IrisSize, irisSize)
N_SEGMENTER_GETTER(PupilIrisRatio, pupilIrisRatio)
N_SEGMENTER_GETTER(UsableIrisArea, usableIrisArea)
N_SEGMENTER_GETTER(IrisScleraContrast, irisScleraContrast)
N_SEGMENTER_GETTER(IrisPupilContrast, irisPupilContrast)
N_SEGMENTER_GETTER(IrisScleraBoundaryShape, irisScleraBoundaryShape)
N_SEGMENTER_GETTER(IrisPupilBoundaryShape, irisPupilBoundaryShape)
N_SEGMENTER_GETTER(Margin, margin)
N_SEGMENTER_GETTER(Sharpness, sharpness)
N_SEGMENTER_GETTER(SignalToNoiseRatio, signalToNoiseRatio)
N_SEGMENTER_GETTER(Interlace, interlace)
#undef N_SEGMENTER_GETTER
