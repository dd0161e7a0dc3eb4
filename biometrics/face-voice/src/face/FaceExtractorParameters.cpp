/*
 * Describes the extractor's settings as a constant tree of descriptors and keeps the face
 * classifiers consistent with them. A value is located by its group's offset in FaceExtractorData
 * plus its own offset in the group's struct, and the custom setters receive that struct as their
 * base. Changes to the eye-distance bounds only rescale the classifiers through
 * FaceScannersSetScales, while changes to roll or ratio step go through FaceScannersRebuild, which
 * frees them, makes new ones and then rescales. Defaults and copying write the fields directly and
 * rebuild once afterwards.
 */
#include <NCheck.h>
#include <NMemory.h>
#include <NParameters.h>

#include "face/FaceClassifier.h"
#include "face/FaceExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// The face extractor's parameters: the table, the setters that keep the
// scanners in step with the detection settings, defaults, and the check
// and copy procedures, which refuse to change an extractor during a stream.

namespace Biometrics
{

namespace
{

constexpr double epsilon = 0x1p-52;

// Copies the bytes out, so pValue needs no particular alignment. Nothing here checks the type: T
// has to match the type the descriptor declares, such as NInt16 for nptInt16.
template <typename T>
T ValueOf(const void *pValue) noexcept
{
	T value;
	memcpy(&value, pValue, sizeof(value));
	return value;
}

FaceDetectionParams &DetectionOf(void *pBase) noexcept
{
	return *static_cast<FaceDetectionParams *>(pBase);
}

// The two eye-distance bounds stay ordered: setting one past the other
// drags the other along.
template <bool isMin>
NResult SetIod(void *pBase, const void *pValue, NInt) noexcept
{
	// The 10 to 16384 range comes from the descriptor limits. With bounds of 40 and 4000, setting
	// the maximum to 30 moves the minimum to 30 as well.
	FaceDetectionParams &params = DetectionOf(pBase);
	const NInt32 value = ValueOf<NInt32>(pValue);
	const NInt32 old = isMin ? params.MinIod : params.MaxIod;
	(isMin ? params.MinIod : params.MaxIod) = value;
	if (isMin && params.MaxIod < value) params.MaxIod = value;
	if (!isMin && params.MinIod > value) params.MinIod = value;
	// While the bounds are ordered, an unchanged value cannot have dragged the other one, so the
	// scales still hold. Otherwise rescaling is enough, since the number of classifiers does not
	// depend on these bounds.
	if (old == value) return N_OK;
	return FaceScannersSetScales(&params);
}

// Stored as the detector's score scale, 25 + value / 2.
NResult SetConfidenceThreshold(void *pBase, const void *pValue, NInt) noexcept
{
	const double value = ValueOf<double>(pValue);
	// The range is checked here because the descriptor carries no limits; the negated form also
	// turns NaN away.
	if (!(value >= 0.0 && value <= 100.0)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "pValue is out of range", "pValue");
	// Zero is stored as 0 and not as 25. Otherwise 80 becomes 65, 100 becomes 75, and 50 stays 50.
	DetectionOf(pBase).ConfidenceThreshold = value < epsilon ? 0.0 : value * 0.5 + 25.0;
	return N_OK;
}

// Undoes the setter's mapping, so 65 reads back as 80. The stored zero needs its own case, as the
// formula would turn it into -50.
NInt GetConfidenceThreshold(void *pBase, void *pValue, NInt) noexcept
{
	const double stored = DetectionOf(pBase).ConfidenceThreshold;
	const double value = stored < epsilon ? 0.0 : (stored - 25.0) * 2.0;
	memcpy(pValue, &value, sizeof(value));
	return N_OK;
}

NResult SetMaxRollAngleDeviation(void *pBase, const void *pValue, NInt) noexcept
{
	FaceDetectionParams &params = DetectionOf(pBase);
	const NInt16 value = ValueOf<NInt16>(pValue);
	if (params.MaxRollAngleDeviation == value) return N_OK;
	params.MaxRollAngleDeviation = value;
	// The allowed roll decides how many classifiers there are, so rescaling the existing ones
	// would not do.
	return FaceScannersRebuild(&params);
}

NResult SetImageRatioStep(void *pBase, const void *pValue, NInt) noexcept
{
	FaceDetectionParams &params = DetectionOf(pBase);
	const NFloat value = ValueOf<NFloat>(pValue);
	// Differences of up to 2^-23 do not cause a rebuild, though the new value is stored either
	// way.
	const bool changed = std::fabs(static_cast<double>(value) - params.ImageRatioStep) > 0x1p-23;
	params.ImageRatioStep = value;
	return changed ? FaceScannersRebuild(&params) : N_OK;
}

NResult SetTemplateSize(void *pBase, const void *pValue, NInt) noexcept
{
	return FaceTemplateSizeApply(static_cast<FaceExtractParams *>(pBase), ValueOf<NInt32>(pValue));
}

// 256 names a size no template can be compressed to.
NResult SetCompressedTemplateSize(void *pBase, const void *pValue, NInt) noexcept
{
	const NInt32 value = ValueOf<NInt32>(pValue);
	// Only whether the lookup succeeds matters here; the compression it fills in is dropped.
	FaceCompression compression{};
	if (!FaceTemplateSizeCompression(value, &compression))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "templateSize is out of range", "templateSize");
	static_cast<FaceExtractParams *>(pBase)->CompressedTemplateSize = value;
	return N_OK;
}

constexpr NParameterStandardValue<NInt32> templateSizes[] = {{faceTemplateSmall, u"Small"},
	{faceTemplateCompact, u"Compact"}, {faceTemplateMedium, u"Medium"}, {faceTemplateLarge, u"Large"},
	{faceTemplateVeryLarge, u"VeryLarge"}};

// These are the floats next to 1 and 2 on the inside. A step of exactly 1 has a logarithm of zero,
// by which FaceScannersSetScales would divide.
constexpr float ratioLow = 1.0000001f;
constexpr float ratioHigh = 1.9999999f;
constexpr double angleLimit = 90.0;
constexpr double rollLimit = 360.0;
constexpr double radiusLimit = 10.0;
constexpr double percentLimit = 100.0;
constexpr double zero = 0.0;

template <NInt32 low, NInt32 high>
constexpr NParameterDescriptor IntIn(NUInt32 id, const NChar *szName, NInt32 offset)
{
	return NParameterWithLimits(NParameterValue(id, nptInt32, szName, offset), NParameterLimit<NInt32, low>,
		NParameterLimit<NInt32, high>);
}

// The null upper limit leaves the range open at the top.
template <NInt32 low>
constexpr NParameterDescriptor IntFrom(NUInt32 id, const NChar *szName, NInt32 offset)
{
	return NParameterWithLimits(NParameterValue(id, nptInt32, szName, offset), NParameterLimit<NInt32, low>, nullptr);
}

// The bounds are references to namespace-scope constants because a double cannot be a template
// argument by value before C++20.
template <const double &low, const double &high>
constexpr NParameterDescriptor DoubleIn(NUInt32 id, const NChar *szName, NInt32 offset)
{
	return NParameterWithLimits(NParameterValue(id, nptDouble, szName, offset), NParameterLimitAt<low>,
		NParameterLimitAt<high>);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// GROUP measures from the start of the extractor, the other four from the start of their own
// struct. Using the wrong macro in a table still compiles but makes the descriptor address another
// field.
#define GROUP(name) static_cast<NInt32>(offsetof(FaceExtractorData, name))
#define FACE(name) static_cast<NInt32>(offsetof(FaceDetectionParams, name))
#define EYES(name) static_cast<NInt32>(offsetof(FaceEyesParams, name))
#define EXTRACT(name) static_cast<NInt32>(offsetof(FaceExtractParams, name))
#define STREAM(name) static_cast<NInt32>(offsetof(FaceStreamParams, name))

// A custom setter sits on each value that the classifiers depend on, and on the confidence
// threshold, whose stored scale differs from the visible one. A value given a custom setter also
// needs its own line in CopyExtractorParameters.
constexpr NParameterDescriptor faceParameters[] = {
	NParameterWithSetter(IntIn<10, 16384>(10101, u"MinIod", FACE(MinIod)), SetIod<true>),
	NParameterWithSetter(IntIn<10, 16384>(10102, u"MaxIod", FACE(MaxIod)), SetIod<false>),
	NParameterWithGetter(NParameterWithSetter(NParameterValue(10103, nptDouble, u"ConfidenceThreshold",
												  FACE(ConfidenceThreshold)),
				   SetConfidenceThreshold),
		GetConfidenceThreshold),
	NParameterValue(10104, nptBoolean, u"FavorLargestFace", FACE(FavorLargestFace)),
	NParameterWithSetter(NParameterWithLimits(NParameterValue(10105, nptInt16, u"MaxRollAngleDeviation",
											  FACE(MaxRollAngleDeviation)),
							 NParameterLimit<NInt16, 0>, NParameterLimit<NInt16, 180>),
		SetMaxRollAngleDeviation),
	NParameterValue(10106, nptBoolean, u"Deinterlace", FACE(Deinterlace)),
	NParameterValue(10108, nptBoolean, u"StretchContrast", FACE(StretchContrast)),
	NParameterWithSetter(NParameterWithLimits(NParameterValue(10107, nptSingle, u"ImageRatioStep", FACE(ImageRatioStep)),
							 NParameterLimitAt<ratioLow>, NParameterLimitAt<ratioHigh>),
		SetImageRatioStep),
};

// Integer settings may not go below 0 and have no upper limit; the two single-precision thresholds
// carry no limits at all.
constexpr NParameterDescriptor eyesParameters[] = {
	NParameterValue(10213, nptBoolean, u"UseRadialSymmetry", EYES(UseRadialSymmetry)),
	IntFrom<0>(10206, u"ObserveX", EYES(ObserveX)),
	IntFrom<0>(10207, u"ObserveY", EYES(ObserveY)),
	IntFrom<0>(10208, u"MinRadius", EYES(MinRadius)),
	IntFrom<0>(10209, u"MaxRadius", EYES(MaxRadius)),
	IntFrom<0>(10210, u"RsvThreshold", EYES(RsvThreshold)),
	NParameterValue(10211, nptSingle, u"RsaThreshold", EYES(RsaThreshold)),
	NParameterValue(10212, nptSingle, u"RscThreshold", EYES(RscThreshold)),
	NParameterValue(10214, nptBoolean, u"UseFrontalFaceClassifier", EYES(UseFrontalFaceClassifier)),
};

// The -1 to 3 range of the three translation types matches what FaceExtractRecord acts on: -1
// skips the poses, 0 takes the coarse bank and 1 to 3 the dense one. Yaw and pitch are magnitudes
// in degrees, with the sign coming from the pose table.
constexpr NParameterDescriptor extractParameters[] = {
	NParameterValue(10319, nptBoolean, u"UseDetectedEyes", EXTRACT(UseDetectedEyes)),
	NParameterWithSetter(NParameterWithStandardValues(NParameterValue(10360, nptInt32, u"TemplateSize",
													  EXTRACT(TemplateSize)),
							 NParameterStandardValues<templateSizes>),
		SetTemplateSize),
	NParameterValue(10370, nptBoolean, u"CheckTooCloseToImageBorder", EXTRACT(CheckTooCloseToImageBorder)),
	DoubleIn<zero, angleLimit>(10312, u"YawAngle", EXTRACT(YawAngle)),
	DoubleIn<zero, angleLimit>(10313, u"PitchAngle", EXTRACT(PitchAngle)),
	DoubleIn<zero, rollLimit>(10314, u"RollAngle", EXTRACT(RollAngle)),
	DoubleIn<zero, radiusLimit>(10315, u"RadiusCoef", EXTRACT(RadiusCoef)),
	IntIn<-1, 3>(10316, u"CenterTranslType", EXTRACT(CenterTranslType)),
	IntIn<-1, 3>(10317, u"CornerTranslType", EXTRACT(CornerTranslType)),
	IntIn<-1, 3>(10318, u"SideTranslType", EXTRACT(SideTranslType)),
	NParameterValue(10303, nptBoolean, u"UseGeometricNormalization", EXTRACT(UseGeometricNormalization)),
	NParameterValue(10307, nptInt32, u"CorrectionAngle", EXTRACT(CorrectionAngle)),
	NParameterValue(10309, nptInt32, u"Numerator", EXTRACT(Numerator)),
	NParameterValue(10310, nptInt32, u"Denominator", EXTRACT(Denominator)),
	NParameterValue(10311, nptInt32, u"UpDenominator", EXTRACT(UpDenominator)),
	NParameterValue(10304, nptBoolean, u"CheckFaceQuality", EXTRACT(CheckFaceQuality)),
	NParameterValue(10350, nptUInt8, u"FaceQualityThreshold", EXTRACT(FaceQualityThreshold)),
	NParameterValue(10305, nptBoolean, u"UsePhotometricNormalization", EXTRACT(UsePhotometricNormalization)),
	NParameterValue(10320, nptBoolean, u"UsePhnSqiWithGlobalHistEq", EXTRACT(UsePhnSqiWithGlobalHistEq)),
	NParameterValue(10321, nptBoolean, u"UsePhnLocalHistogramEqualization", EXTRACT(UsePhnLocalHistogramEqualization)),
	NParameterValue(10322, nptBoolean, u"UsePhnLocalVarianceNormalization", EXTRACT(UsePhnLocalVarianceNormalization)),
	NParameterValue(10330, nptBoolean, u"SumPhotometricNormalizations", EXTRACT(SumPhotometricNormalizations)),
	IntIn<2, 128>(10340, u"PhnSqiBlurRadius", EXTRACT(PhnSqiBlurRadius)),
	IntIn<2, 128>(10341, u"PhnLocalHistogramEqualizationRadius", EXTRACT(PhnLocalHistogramEqualizationRadius)),
	IntIn<2, 128>(10342, u"PhnLocalVarianceNormalizationRadius", EXTRACT(PhnLocalVarianceNormalizationRadius)),
	NParameterValue(10306, nptBoolean, u"UseClusterNormalization", EXTRACT(UseClusterNormalization)),
	NParameterValue(10380, nptBoolean, u"UseDiffsBetweenDirections", EXTRACT(UseDiffsBetweenDirections)),
	NParameterValue(10381, nptBoolean, u"UseDiffsBetweenScales", EXTRACT(UseDiffsBetweenScales)),
	NParameterValue(10302, nptBoolean, u"Compress", EXTRACT(Compress)),
	NParameterWithSetter(NParameterWithStandardValues(NParameterValue(10601, nptInt32, u"CompressedTemplateSize",
									  EXTRACT(CompressedTemplateSize)),
							 NParameterStandardValues<templateSizes>),
		SetCompressedTemplateSize),
	NParameterValue(10701, nptBoolean, u"DeinterlaceVertically", EXTRACT(DeinterlaceVertically)),
};

// Only the settings of FaceStreamParams appear here; the running state in the same struct is
// managed by the stream code and FaceStreamClear.
constexpr NParameterDescriptor streamParameters[] = {
	IntIn<1, 16>(10401, u"BestRecordCount", STREAM(BestRecordCount)),
	NParameterValue(10402, nptBoolean, u"UseLivenessCheck", STREAM(UseLivenessCheck)),
	DoubleIn<zero, percentLimit>(10403, u"LivenessThreshold", STREAM(LivenessThreshold)),
	IntIn<1, 255>(10408, u"MaxRecordsPerTemplate", STREAM(MaxRecordsPerTemplate)),
};

// The offset is 0 because the group's base is already the single integer field.
constexpr NParameterDescriptor generalizationParameters[] = {
	NParameterValue(10501, nptInt32, u"Unused", 0),
};

// An id does not always tell the group: 10601 and 10701 belong to Extract, whose own id is 10300.
constexpr NParameterDescriptor extractorParameters[] = {
	NParameterGroup(10100, u"Face", GROUP(detection), faceParameters),
	NParameterGroup(10200, u"Eyes", GROUP(eyes), eyesParameters),
	NParameterGroup(10300, u"Extract", GROUP(extract), extractParameters),
	NParameterGroup(10400, u"Stream", GROUP(stream), streamParameters),
	NParameterGroup(10500, u"Generalization", GROUP(generalizationUnused), generalizationParameters),
};

#undef STREAM
#undef EXTRACT
#undef EYES
#undef FACE
#undef GROUP
#pragma GCC diagnostic pop

constexpr NParameterDescriptor extractorParameterRoot = NParameterRoot(extractorParameters);

NResult CheckExtractorObject(HNObject hObject, const char *name) noexcept
{
	return NCheckInstance(hObject, NLExtractorTypeOf(), name);
}

// A null object is ignored. Resetting also ends a running stream and frees what it kept, since the
// defaults finish with FaceStreamClear.
void ResetExtractorParameters(HNObject hObject)
{
	if (hObject) FaceExtractorSetDefaults(FaceExtractorOf(hObject));
}

NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32)
{
	// The type check has to come first, because FaceExtractorOf is an unchecked cast.
	N_CHECK(CheckExtractorObject(hObject, "hObject"));
	if (FaceExtractorOf(hObject).stream.StreamActive) return NSetError(N_E_INVALID_OPERATION);
	return N_OK;
}

// The values behind custom setters, which the core's plain copy passes
// over; the scanners are rebuilt for the copied detection settings.
NResult CopyExtractorParameters(HNObject hDstObject, HNObject hSrcObject)
{
	N_CHECK(CheckExtractorObject(hDstObject, "hDstObject"));
	N_CHECK(CheckExtractorObject(hSrcObject, "hSrcObject"));
	FaceExtractorData &destination = FaceExtractorOf(hDstObject);
	// Only the destination must be free of a running stream; the source is just read.
	if (destination.stream.StreamActive) return NSetError(N_E_INVALID_OPERATION);
	const FaceExtractorData &source = FaceExtractorOf(hSrcObject);
	FaceDetectionParams &to = destination.detection;
	// Written directly and not through the setters, so the bounds arrive as a pair without
	// dragging each other and the classifiers are rebuilt once. The confidence threshold is in the
	// stored scale on both sides and needs no conversion.
	to.MinIod = source.detection.MinIod;
	to.MaxIod = source.detection.MaxIod;
	to.ConfidenceThreshold = source.detection.ConfidenceThreshold;
	to.MaxRollAngleDeviation = source.detection.MaxRollAngleDeviation;
	to.ImageRatioStep = source.detection.ImageRatioStep;
	// The classifier array itself is not copied: each extractor owns and frees its own. The
	// rebuild keeps the image size of the destination's classifiers, and if it fails the template
	// sizes below stay unchanged.
	N_CHECK(FaceScannersRebuild(&to));
	destination.extract.TemplateSize = source.extract.TemplateSize;
	destination.extract.CompressedTemplateSize = source.extract.CompressedTemplateSize;
	return N_OK;
}

} // namespace

const NTypeParameters faceExtractorTypeParameters = {&extractorParameterRoot, ResetExtractorParameters, CheckBeforeSet,
	nullptr, nullptr, nullptr, nullptr, CopyExtractorParameters};

// Clearing the pointer and the count keeps a later call or a failed rebuild from reaching
// classifiers already freed.
void FaceScannersFree(FaceDetectionParams &params) noexcept
{
	for (NInt32 i = 0; i < params.ClassifierCount; ++i) FaceClassifierFree(params.Classifiers[i]);
	NFree(params.Classifiers);
	params.Classifiers = nullptr;
	params.ClassifierCount = 0;
}

NResult FaceClassifierInit(FaceClassifier *pClassifier, NFloat minScale, NFloat step, NFloat maxScale) noexcept
{
	const NInt32 e = static_cast<NInt32>(minScale + 1.1920928955078125e-07f) - 2;
	if (e > 1)
		return FaceClassifierBuildLevels(pClassifier, minScale / static_cast<NFloat>(e), step,
			maxScale / static_cast<NFloat>(e));
	return FaceClassifierBuildLevels(pClassifier, minScale, step, maxScale);
}

// Turns the eye-distance bounds into a scale range for each classifier. The ratio step must be
// above 1, and the classifiers must already exist.
NResult FaceScannersSetScales(FaceDetectionParams *pParams) noexcept
{
	if (!pParams) return NSetErrorArgNull("pParams");
	const double step = pParams->ImageRatioStep;
	const double logStep = std::log(step);
	for (NInt32 i = 0; i < pParams->ClassifierCount; ++i)
	{
		FaceClassifier *pClassifier = pParams->Classifiers[i];
		// An eye distance of a third of the window width corresponds to scale 1.
		const double d = pClassifier->WindowWidth / 3.0;
		// Rounding the exponents outwards makes both ends whole powers of the step and still
		// covers the requested range. With a window 24 wide, d is 8, so bounds of 40 and 4000 ask
		// for scales 5 to 500; at the default step the exponents become 6 and 27, or scales of
		// about 4 and 512.
		const double low = std::floor(std::log((pParams->MinIod + epsilon) / d) / logStep);
		const double high = std::ceil(std::log((pParams->MaxIod - epsilon) / d) / logStep);
		// These fields are overwritten on each pass, so afterwards they hold the range of the last
		// classifier.
		pParams->MinScale = static_cast<NFloat>(std::pow(step, low));
		pParams->MaxScale = static_cast<NFloat>(std::pow(step, high));
		N_CHECK(FaceClassifierInit(pClassifier, pParams->MinScale, pParams->ImageRatioStep, pParams->MaxScale));
	}
	return N_OK;
}

NResult FaceScannersRebuild(FaceDetectionParams *pParams) noexcept
{
	if (!pParams) return NSetErrorArgNull("pParams");
	// The size is read before FaceScannersFree destroys its source, so a rebuild keeps the image
	// size in use. 640 x 480 applies when no classifier exists yet.
	NUInt32 width = 640, height = 480;
	if (pParams->ClassifierCount > 0 && pParams->Classifiers && pParams->Classifiers[0])
	{
		width = pParams->Classifiers[0]->MaxImageWidth;
		height = pParams->Classifiers[0]->MaxImageHeight;
	}
	FaceScannersFree(*pParams);
	const NInt32 roll = pParams->MaxRollAngleDeviation;
	// Beyond 15 degrees, each further 30 degrees adds two classifiers: 16 to 45 gives 3, 46 to 75
	// gives 5, and 180 gives 13. The cap keeps the index within faceCascades.
	const NInt32 count = roll <= 15 ? 1 : std::min(2 * ((roll - 16) / 30) + 3, faceCascadeCount);
	void *pArray = nullptr;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(count), sizeof(FaceClassifier *), &pArray));
	pParams->Classifiers = static_cast<FaceClassifier **>(pArray);
	// The count follows the classifiers actually made, so a failure part way
	// leaves nothing unmade to be used or freed.
	for (NInt32 i = 0; i < count; ++i)
	{
		FaceClassifier *pClassifier = nullptr;
		N_CHECK(FaceClassifierCreate(width, height, &pClassifier));
		// Stored and counted before its cascade is set, so that if that step fails
		// FaceScannersFree still finds the classifier.
		pParams->Classifiers[i] = pClassifier;
		pParams->ClassifierCount = i + 1;
		N_CHECK(FaceClassifierSetCascade(pClassifier, faceCascades[i]));
	}
	// The new classifiers have not been given their scale levels yet, so this has to come last.
	return FaceScannersSetScales(pParams);
}

// Also used on an extractor that has never streamed, so the lists must already be valid, with true
// counts.
void FaceStreamClear(FaceStreamParams &stream) noexcept
{
	stream.StreamActive = NFalse;
	stream.DurationInFrames = -1;
	stream.FramesSeen = 0;
	auto *phImages = static_cast<HNObject *>(stream.KeptImages.items);
	// Images and templates are owned objects and are freed one by one. The details are plain
	// structs, so setting their count to zero is enough.
	for (NInt i = 0; i < stream.KeptImages.count; ++i) NObjectFree(phImages[i]);
	auto *phTemplates = static_cast<HNObject *>(stream.KeptTemplates.items);
	for (NInt i = 0; i < stream.KeptTemplates.count; ++i) NObjectFree(phTemplates[i]);
	// Only the counts are reset; the lists keep their storage for the next stream.
	stream.KeptImages.count = 0;
	stream.KeptTemplates.count = 0;
	stream.KeptDetails.count = 0;
}

// Fields are written without their setters, so the classifiers are built once, after all the
// detection settings are in place. A failure returns at once and leaves the later groups as they
// were.
NResult FaceExtractorSetDefaults(FaceExtractorData &extractor) noexcept
{
	FaceDetectionParams &face = extractor.detection;
	face.MinIod = 40;
	face.MaxIod = 4000;
	// This is in the stored scale, where 50 happens to read back as 50 too.
	face.ConfidenceThreshold = 50.0;
	face.FavorLargestFace = NTrue;
	face.MaxRollAngleDeviation = 15;
	face.Deinterlace = NFalse;
	face.StretchContrast = NFalse;
	// Close to the cube root of 2, so three steps double the scale.
	face.ImageRatioStep = 1.2599211f;
	N_CHECK(FaceScannersRebuild(&face));

	FaceEyesParams &eyes = extractor.eyes;
	eyes.UseRadialSymmetry = NTrue;
	eyes.ObserveX = 63;
	eyes.ObserveY = 42;
	eyes.MinRadius = 10;
	eyes.MaxRadius = 12;
	eyes.RsvThreshold = 200000;
	eyes.RsaThreshold = 0.15707964f;
	eyes.RscThreshold = 0.13f;

	FaceExtractParams &extract = extractor.extract;
	extract.UseDetectedEyes = NFalse;
	// Set through the same function as the parameter's setter, not by a plain assignment.
	N_CHECK(FaceTemplateSizeApply(&extract, faceTemplateLarge));
	extract.CheckTooCloseToImageBorder = NFalse;
	extract.YawAngle = 15.0;
	extract.PitchAngle = 15.0;
	extract.RollAngle = 0.0;
	extract.RadiusCoef = 1.5;
	extract.UseGeometricNormalization = NTrue;
	extract.CorrectionAngle = 0;
	extract.Numerator = 1;
	extract.Denominator = 1;
	extract.UpDenominator = 0;
	extract.CheckFaceQuality = NTrue;
	// The comparison is strict: an overall quality of 127 is refused and 128 passes.
	extract.FaceQualityThreshold = 128;
	extract.UsePhotometricNormalization = NTrue;
	extract.UsePhnSqiWithGlobalHistEq = NTrue;
	extract.UsePhnLocalHistogramEqualization = NTrue;
	extract.UsePhnLocalVarianceNormalization = NTrue;
	extract.SumPhotometricNormalizations = NTrue;
	extract.PhnSqiBlurRadius = 4;
	extract.PhnLocalHistogramEqualizationRadius = 4;
	extract.PhnLocalVarianceNormalizationRadius = 4;
	extract.UseClusterNormalization = NTrue;
	extract.UseDiffsBetweenDirections = NTrue;
	extract.UseDiffsBetweenScales = NTrue;
	extract.Compress = NFalse;
	extract.CompressedTemplateSize = 0;
	extract.DeinterlaceVertically = NFalse;

	FaceStreamParams &stream = extractor.stream;
	stream.BestRecordCount = 5;
	stream.UseLivenessCheck = NFalse;
	stream.LivenessThreshold = 50.0;
	stream.MaxRecordsPerTemplate = 4;
	// Puts the running state to rest, including the -1 duration that means no stream.
	FaceStreamClear(stream);
	return N_OK;
}

}
