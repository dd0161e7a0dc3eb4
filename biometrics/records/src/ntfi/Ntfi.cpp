/*
 * Cuts token face images out of photographs and scores existing ones, both steered by parameters
 * held in the object. A cut checks the eyes, derives a rotated source rectangle from them, warps
 * the three colour planes one by one and converts the result back to the photograph's format. A
 * test measures sharpness, background uniformity and grey density on a grey copy, stores them in
 * an attributes object and joins them into one score. The parameter tables reach the fields by
 * offset, so they depend on the layout of NtfiData.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NGrayscaleImageWarp.h>
#include <NParameters.h>
#include <NPixelFormat.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "module/ParameterBuilders.h"
#include "ntfi/NtfiInternal.h"

#include <cmath>
#include <cstddef>

// The token face image object: its typed parameters, the cut of a token out
// of a photograph channel by channel, and the test of a token.

using namespace Biometrics;

namespace
{

NType ntfiTypeRecord, attributesTypeRecord;
HNType hNtfiType, hNtfiAttributesType;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The four thresholds share the limits 0 to 1, the range in which the normalized density and the
// default of 0.5 lie.
constexpr NParameterDescriptor Threshold(NUInt32 id, const NChar *szName, std::size_t offset) noexcept
{
	return WithParameterLimits(ParameterField(id, nptDouble, szName, offset), ParameterLimitZero,
		ParameterLimitOne);
}

// The width limits also bound the height that CutToken derives: 240 gives 320 and 24000 gives
// 32000.
constexpr NParameterDescriptor createGroup[] = {
	WithParameterLimits(ParameterField(10001, nptInt32, u"TokenFaceImageWidth", offsetof(NtfiData, TokenFaceImageWidth)),
		ParameterLimit<NInt32, 240>, ParameterLimit<NInt32, 24000>),
	ParameterField(10002, nptBoolean, u"UseLightnessNormalization", offsetof(NtfiData, UseLightnessNormalization))};
constexpr NParameterDescriptor testGroup[] = {
	ParameterField(29999, nptBoolean, u"UseScoresNormalization", offsetof(NtfiData, UseScoresNormalization)),
	Threshold(20001, u"QualityThreshold", offsetof(NtfiData, QualityThreshold)),
	Threshold(20002, u"SharpnessThreshold", offsetof(NtfiData, SharpnessThreshold)),
	Threshold(20003, u"BackgroundUniformityThreshold", offsetof(NtfiData, BackgroundUniformityThreshold)),
	Threshold(20004, u"GrayscaleDensityThreshold", offsetof(NtfiData, GrayscaleDensityThreshold))};
#pragma GCC diagnostic pop

// The groups sit at offset 0 because the offsets of their children already count from the start of
// the object.
constexpr NParameterDescriptor groups[] = {
	ParameterGroup(10000, u"Create", 0, createGroup), ParameterGroup(20000, u"Test", 0, testGroup)};
constexpr NParameterDescriptor root = NParameterRoot(groups);

NtfiData &NtfiOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<NtfiData *>(hObject);
}

NtfiAttributesData &AttributesOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<NtfiAttributesData *>(hObject);
}

// Serves both a new object, through InitNtfi, and the reset entry of the parameter table, so the
// defaults are kept in one place. A width of 480 gives a token of 480 by 640.
void ResetParameters(HNObject hObject) noexcept
{
	if (!hObject) return;
	NtfiData &ntfi = NtfiOf(hObject);
	ntfi.TokenFaceImageWidth = 480;
	ntfi.UseLightnessNormalization = NFalse;
	ntfi.UseScoresNormalization = NTrue;
	ntfi.QualityThreshold = ntfi.SharpnessThreshold = ntfi.BackgroundUniformityThreshold =
		ntfi.GrayscaleDensityThreshold = 0.5;
}

NResult Succeed(HNObject, HNObject) noexcept
{
	return N_OK;
}

const NTypeParameters parameters = {&root, ResetParameters, nullptr, nullptr, nullptr, nullptr, nullptr, Succeed};

NResult InitNtfi(HNObject hObject) noexcept
{
	ResetParameters(hObject);
	return N_OK;
}

void SetNtfiSlots(NType &type) noexcept
{
	type.pInit = InitNtfi;
	type.pParameters = &parameters;
}

// Shared by the three getters: the handle is checked before the output pointer, and field picks
// the value.
template <typename TField>
NResult GetAttribute(HNtfiAttributes hAttributes, NDouble *pValue, TField field) noexcept
{
	N_CHECK(NCheckInstance(hAttributes, NtfiAttributesTypeOf(), "hAttributes"));
	N_CHECK_NULL(pValue);
	*pValue = field(AttributesOf(hAttributes));
	return N_OK;
}

// Negative coordinates are refused before the casts, which would turn them into large unsigned
// numbers. In an image 100 wide, X may be 0 to 99.
NResult CheckEye(NPoint eye, NUInt32 width, NUInt32 height, const char *name, const char *message) noexcept
{
	if (eye.X < 0 || eye.Y < 0 || static_cast<NUInt32>(eye.X) >= width || static_cast<NUInt32>(eye.Y) >= height)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, message, name);
	return N_OK;
}

// Separate 8-bit planes let each colour channel be handled as a grayscale image of its own.
NResult PlanarRgb(NPixelFormat *pFormat) noexcept
{
	return NPixelFormatMake(nptRgb, necNone, 3, ncfUnsigned, 8, 0, NTrue, pFormat);
}

// Views one plane of an image as an 8-bit grayscale image.
NResult PlaneView(void *pPlane, NUInt32 width, NUInt32 height, NSizeType stride, NHalfMadeObject &view) noexcept
{
	// The view lies over the plane's own memory, so what is warped into a view of a token plane
	// lands in the token.
	return NImageCreateWrapper(npfGrayscale, width, height, stride, pPlane, stride * height, NFalse, 0, view.Out());
}

NResult Planes(HNImage hImage, void *planes[3]) noexcept
{
	if (NImageGetPlanes(hImage, planes, 3) != 3) return NSetError(N_E_FAILED);
	return N_OK;
}

// Works on a planar copy, so the photograph is only read. The token is handed out as the last
// step; an error before that leaves phToken unwritten and the scoped objects clean up.
NResult CutToken(const NtfiData &ntfi, HNImage hImage, const NtfiGeometry &g, HNImage *phToken) noexcept
{
	NPixelFormat planar;
	N_CHECK(PlanarRgb(&planar));
	NHalfMadeObject source, token;
	N_CHECK(NImageCreateFromImage(planar, 0, hImage, 0, source.Out()));
	// The height is 4/3 of the width, rounded to the nearest whole number: 480 gives 640, 241
	// gives 321 and 242 gives 323.
	const NUInt32 W = static_cast<NUInt32>(ntfi.TokenFaceImageWidth), H = (4 * W + 1) / 3;
	N_CHECK(NImageCreate(planar, W, H, 0, 0, token.Out()));
	NUInt32 sourceWidth = 0, sourceHeight = 0;
	NSizeType sourceStride = 0, tokenStride = 0;
	N_CHECK(NImageGetWidth(source.Get(), &sourceWidth));
	N_CHECK(NImageGetHeight(source.Get(), &sourceHeight));
	N_CHECK(NImageGetStride(source.Get(), &sourceStride));
	N_CHECK(NImageGetStride(token.Get(), &tokenStride));
	void *sourcePlanes[3], *tokenPlanes[3];
	N_CHECK(Planes(source.Get(), sourcePlanes));
	N_CHECK(Planes(token.Get(), tokenPlanes));
	for (int c = 0; c < 3; ++c)
	{
		// The views end with each turn of the loop, while source and token, whose planes they
		// cover, live on.
		NHalfMadeObject from, to;
		N_CHECK(PlaneView(sourcePlanes[c], sourceWidth, sourceHeight, sourceStride, from));
		N_CHECK(PlaneView(tokenPlanes[c], W, H, tokenStride, to));
		// The warp takes half sizes.
		N_CHECK(NGrayscaleImageRotate(from.Get(), to.Get(), g.centreX, g.centreY, g.angle, g.sourceWidth / 2,
			g.sourceHeight / 2, -1));
	}
	// Changes the token's planes in place, and has to come before the conversion below, which
	// reads them.
	if (ntfi.UseLightnessNormalization)
		NtfiNormalizeLightness(static_cast<NByte *>(tokenPlanes[0]), static_cast<NByte *>(tokenPlanes[1]),
			static_cast<NByte *>(tokenPlanes[2]), W, H, tokenStride);

	// Back to the photograph's pixel format, values and resolution.
	NPixelFormat format;
	N_CHECK(NImageGetPixelFormat(hImage, &format));
	NByte minValue[64], maxValue[64];
	// Called without a buffer, these give the sizes in bytes, or a negative error code. The sizes
	// must be known before the values are fetched into the fixed 64-byte arrays.
	const NInt minSize = NImageGetMinValue(hImage, nullptr, 0), maxSize = NImageGetMaxValue(hImage, nullptr, 0);
	if (minSize < 0 || maxSize < 0) return NPassError(minSize < 0 ? minSize : maxSize);
	if (minSize > 64 || maxSize > 64) return NSetError(N_E_NOT_SUPPORTED);
	if (NImageGetMinValue(hImage, minValue, static_cast<NSizeType>(minSize)) < 0 ||
		NImageGetMaxValue(hImage, maxValue, static_cast<NSizeType>(maxSize)) < 0)
		return NPassError(N_E_FAILED);
	const void *pPalette = nullptr;
	NSizeType paletteSize = 0;
	NInt paletteLength = 0;
	N_CHECK(NImageGetPalette(hImage, &pPalette));
	N_CHECK(NImageGetPaletteSize(hImage, &paletteSize));
	N_CHECK(NImageGetPaletteLength(hImage, &paletteLength));
	NHalfMadeObject result;
	// The format, value range and palette come from the photograph and the pixels from the token.
	// A value of size 0 is passed as null.
	N_CHECK(NImageCreateFromImageEx(format, minSize ? minValue : nullptr, static_cast<NSizeType>(minSize),
		maxSize ? maxValue : nullptr, static_cast<NSizeType>(maxSize), pPalette, paletteSize, paletteLength, 0,
		token.Get(), 0, result.Out()));
	NFloat horizontal = 0, vertical = 0;
	NBool aspect = NFalse;
	N_CHECK(NImageGetHorzResolution(hImage, &horizontal));
	N_CHECK(NImageGetVertResolution(hImage, &vertical));
	N_CHECK(NImageGetResolutionIsAspectRatio(hImage, &aspect));
	N_CHECK(NImageSetHorzResolution(result.Get(), horizontal));
	N_CHECK(NImageSetVertResolution(result.Get(), vertical));
	N_CHECK(NImageSetResolutionIsAspectRatio(result.Get(), aspect));
	result.Release(phToken);
	return N_OK;
}

// A token that misses a threshold is not an error: the call succeeds with a score of 0, and the
// attributes still show the measures. pScore is written only once all image calls have succeeded.
NResult TestToken(const NtfiData &ntfi, HNImage hImage, NtfiAttributesData &attributes, NDouble *pScore) noexcept
{
	NHalfMadeObject grey;
	N_CHECK(NImageCreateFromImage(npfGrayscale, 0, hImage, 0, grey.Out()));
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pixels = nullptr;
	N_CHECK(NImageGetWidth(grey.Get(), &width));
	N_CHECK(NImageGetHeight(grey.Get(), &height));
	N_CHECK(NImageGetStride(grey.Get(), &stride));
	N_CHECK(NImageGetPixels(grey.Get(), &pixels));
	// The measures take signed 32-bit sizes, so larger ones are refused before the casts.
	if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return NSetError(N_E_ARGUMENT, nullptr, "hImage");
	const NByte *p = static_cast<const NByte *>(pixels);
	const NInt32 w = static_cast<NInt32>(width), h = static_cast<NInt32>(height);
	bool failed = false;
	attributes.Sharpness = NtfiRawSharpness(p, w, h, stride);
	attributes.BackgroundUniformity = NtfiRawBackgroundUniformity(p, w, h, stride);
	const NInt32 levels = NtfiRawGrayscaleDensity(p, w, h, stride);
	attributes.GrayscaleDensity = levels;
	// With normalization each measure is replaced by its score and held against its own threshold.
	// Without it the attributes keep the raw measures, and only the quality threshold below
	// applies.
	if (ntfi.UseScoresNormalization)
	{
		attributes.Sharpness = NtfiScore(attributes.Sharpness, 0.3589, 0.4394, 0.5553);
		failed |= attributes.Sharpness < ntfi.SharpnessThreshold;
		attributes.BackgroundUniformity = NtfiScore(attributes.BackgroundUniformity, 2.9341, 30.7157, 14.1215);
		failed |= attributes.BackgroundUniformity < ntfi.BackgroundUniformityThreshold;
		// The logarithm maps 64 levels to 0, 128 to 0.5 and 256 to 1, and the next line clamps
		// what lies outside. Zero levels are set apart because they have no logarithm. At the
		// default threshold 128 levels just pass.
		double density = levels == 0 ? 0 : (std::log2(static_cast<double>(levels)) - 6) / 2;
		attributes.GrayscaleDensity = density > 0 ? (density < 1 ? density : 1) : 0;
		failed |= attributes.GrayscaleDensity < ntfi.GrayscaleDensityThreshold;
	}
	// The plain mean of the three, unless one of them failed: 0.9, 0.6 and 0.6 give 0.7.
	double score =
		failed ? 0 : (attributes.Sharpness + attributes.BackgroundUniformity + attributes.GrayscaleDensity) / 3;
	// A mean below the quality threshold counts as 0, so a nonzero score has reached it; one equal
	// to the threshold is kept.
	if (score < ntfi.QualityThreshold) score = 0;
	*pScore = score;
	return N_OK;
}

} // namespace

HNType NtfiTypeOf(void) noexcept
{
	return NTypeDefine<NtfiData>(ntfiTypeRecord, {.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"Ntfi", .pSetSlots = SetNtfiSlots, .phGlobal = &hNtfiType});
}

HNType NtfiAttributesTypeOf(void) noexcept
{
	return NTypeDefine<NtfiAttributesData>(attributesTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NtfiAttributes", .phGlobal = &hNtfiAttributesType});
}

NResult NtfiCreate(HNtfi *phNtfi) noexcept
{
	N_CHECK_NULL(phNtfi);
	return NCreateVerified(NtfiTypeOf(), phNtfi, [](HNObject) noexcept { return N_OK; });
}

// The output is cleared before any check, so a caller who ignores the result does not find an old
// handle. The image size is read first because the eyes are checked against it.
NResult NtfiCreateTokenFaceImage(HNtfi hNtfi, HNImage hImage, NPoint leftEye, NPoint rightEye,
	HNImage *phTokenFaceImage) noexcept
{
	if (phTokenFaceImage) *phTokenFaceImage = nullptr;
	N_CHECK_TYPE(hNtfi, NtfiTypeOf);
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(CheckEye(leftEye, width, height, "leftEye", "leftEye is out of range"));
	N_CHECK(CheckEye(rightEye, width, height, "rightEye", "rightEye is out of range"));
	N_CHECK_NULL(phTokenFaceImage);
	// One point for both eyes gives no distance to cut by.
	if (leftEye.X == rightEye.X && leftEye.Y == rightEye.Y)
		return NSetError(N_E_ARGUMENT, "rightEye is the same point as leftEye", "rightEye");
	return CutToken(NtfiOf(hNtfi), hImage, NtfiTokenGeometry(leftEye, rightEye), phTokenFaceImage);
}

// The attributes are filled while their object is being made, so a failure in TestToken fails the
// creation as well.
NResult NtfiTestTokenFaceImage(HNtfi hNtfi, HNImage hImage, HNtfiAttributes *phNtfiAttributes,
	NDouble *pScore) noexcept
{
	if (phNtfiAttributes) *phNtfiAttributes = nullptr;
	N_CHECK_TYPE(hNtfi, NtfiTypeOf);
	N_CHECK_NULL(phNtfiAttributes);
	N_CHECK_NULL(pScore);
	return NCreateVerified(NtfiAttributesTypeOf(), phNtfiAttributes, [&](HNObject hAttributes) noexcept {
		return TestToken(NtfiOf(hNtfi), hImage, AttributesOf(hAttributes), pScore);
	});
}

// Gives a score or the raw measure, depending on whether normalization was on when the token was
// tested; a later change of the parameter does not alter it. The same holds for the two getters
// below.
NResult NtfiAttributesGetSharpness(HNtfiAttributes hAttributes, NDouble *pValue) noexcept
{
	return GetAttribute(hAttributes, pValue, [](const NtfiAttributesData &a) noexcept { return a.Sharpness; });
}

NResult NtfiAttributesGetBackgroundUniformity(HNtfiAttributes hAttributes, NDouble *pValue) noexcept
{
	return GetAttribute(
		hAttributes, pValue, [](const NtfiAttributesData &a) noexcept { return a.BackgroundUniformity; });
}

NResult NtfiAttributesGetGrayscaleDensity(HNtfiAttributes hAttributes, NDouble *pValue) noexcept
{
	return GetAttribute(hAttributes, pValue, [](const NtfiAttributesData &a) noexcept { return a.GrayscaleDensity; });
}
