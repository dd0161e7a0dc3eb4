/*
 * Defines the video format type: its record, creation, cloning, comparison, text form and property
 * access. Registration builds on the base media format, so equality and hash code come from there,
 * and equality reaches VideoCompare through the record's pCompare. The setters keep both rationals
 * and the interlace mode within their rules, and VideoCompare and the text form work on the stored
 * fields directly.
 */
#include "media_formats/MediaFormatRecords.h"
#include "media_formats/SubtypeText.h"

#include <NMedia.h>
#include <NTypeDefinition.h>

#include "MediaText.h"

using namespace NMediaFormats;

namespace
{

NMediaFormatType videoFormatTypeRecord;
HNType hNVideoFormatType;

// The cast works because the base instance, and in it the object header, is the first member. It
// checks nothing, so callers verify the type first.
NVideoFormatInstance &VideoOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<NVideoFormatInstance *>(hObject);
}

NResult VideoCompare(HNMediaFormat hFormat, HNMediaFormat hOtherFormat, NBool strict, NBool *pResult) noexcept
{
	NVideoFormatInstance *a = nullptr, *b = nullptr;
	// CheckCompare writes 0 to the result before it can fail, and fills a and b only on success.
	// The rationals are then compared part by part without reducing them, so 30/1 and 60/2 differ
	// even in a lenient compare. Lenient matching is not transitive: width 640 matches 0 and 0
	// matches 320, yet 640 does not match 320.
	N_CHECK(CheckCompare(hFormat, hOtherFormat, pResult, NVideoFormatTypeOf, "hVideoFormat", "hOtherVideoFormat", a, b));
	*pResult = FieldMatches(a->base.mediaSubtype, b->base.mediaSubtype, strict) && FieldMatches(a->width, b->width, strict)
		&& FieldMatches(a->height, b->height, strict)
		&& FieldMatches(a->frameRate.Numerator, b->frameRate.Numerator, strict)
		&& FieldMatches(a->frameRate.Denominator, b->frameRate.Denominator, strict)
		&& FieldMatches(a->interlaceMode, b->interlaceMode, strict)
		&& FieldMatches(a->pixelAspectRatio.Numerator, b->pixelAspectRatio.Numerator, strict)
		&& FieldMatches(a->pixelAspectRatio.Denominator, b->pixelAspectRatio.Denominator, strict);
	return N_OK;
}

template <typename TChar>
NInt VideoToString(HNObject hObject, const TChar *, TChar *szValue, NInt valueLength) noexcept
{
	N_CHECK_TYPE(hObject, NVideoFormatTypeOf);
	const NVideoFormatInstance &video = VideoOf(hObject);
	// Any mode other than progressive or interlaced adds no letter, so a 1920 by 1080 format reads
	// 1920x1080p, 1920x1080i or just 1920x1080.
	const TChar *scan = video.interlaceMode == nvimProgressive ? N_MEDIA_LITERAL(TChar, "p")
		: video.interlaceMode == nvimInterlaced                ? N_MEDIA_LITERAL(TChar, "i")
															   : N_MEDIA_LITERAL(TChar, "");
	// Each placeholder with a star takes two arguments, the value and the callback that writes it,
	// so the arguments must stay in step with the pattern. The rationals go by address, which
	// stays valid because the object outlives the call.
	return NMediaText::FormatDst(szValue, valueLength, N_MEDIA_LITERAL(TChar, "{I*}, {I}x{I}{S}, {P*} fps, {P*::}"),
		static_cast<NInt32>(video.base.mediaSubtype), SubtypeText<TChar, SubtypeKind::video>, video.width, video.height,
		scan, reinterpret_cast<NIntPtr>(&video.frameRate), RationalText<TChar>,
		reinterpret_cast<NIntPtr>(&video.pixelAspectRatio), RationalText<TChar>);
}

NInt VideoToStringA(HNObject hObject, const NAChar *szFormat, NAChar *szValue, NInt valueLength) noexcept
{
	return VideoToString(hObject, szFormat, szValue, valueLength);
}

NInt VideoToStringW(HNObject hObject, const NWChar *szFormat, NWChar *szValue, NInt valueLength) noexcept
{
	return VideoToString(hObject, szFormat, szValue, valueLength);
}

NResult VideoClone(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NVideoFormatTypeOf);
	// Creation also sets the media type, which is why it is not copied below. Nothing after this
	// call can fail, so the clone needs no cleanup path. A new field in the instance has to be
	// added here and to VideoCompare.
	N_CHECK(NVideoFormatCreate(phClonedObject));
	const NVideoFormatInstance &source = VideoOf(hObject);
	NVideoFormatInstance &clone = VideoOf(*phClonedObject);
	clone.base.mediaSubtype = source.base.mediaSubtype;
	clone.width = source.width;
	clone.height = source.height;
	clone.frameRate = source.frameRate;
	clone.interlaceMode = source.interlaceMode;
	clone.pixelAspectRatio = source.pixelAspectRatio;
	return N_OK;
}

// Sets only what differs from the base or is specific to video. pEquals and pGetHashCode are left
// alone, so that the ones from SetMediaFormatSlots are inherited.
void SetVideoSlots(NMediaFormatType &record) noexcept
{
	record.type.isCloneable = NTrue;
	record.type.pToStringA = VideoToStringA;
	record.type.pToStringW = VideoToStringW;
	record.type.pClone = VideoClone;
	record.pCompare = VideoCompare;
}

// Both parts 0 or both non-zero.
NResult SetRational(NURational &field, const NURational *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	// 30000/1001 and 0/0 pass, while 30/0 and 0/1 are rejected before the field changes. In a
	// lenient compare, 0/0 matches every rate or ratio.
	if ((pValue->Numerator == 0) != (pValue->Denominator == 0))
		return NSetError(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
	field = *pValue;
	return N_OK;
}

} // namespace

HNType NVideoFormatTypeOf(void) noexcept
{
	return NTypeDefine<NVideoFormatInstance, NMediaFormatInstance, NMediaFormatType>(videoFormatTypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NMediaFormatTypeOf, .szName = u"NVideoFormat",
			.pSetSlots = SetVideoSlots, .phGlobal = &hNVideoFormatType});
}

NResult NVideoFormatCreate(HNVideoFormat *phVideoFormat) noexcept
{
	// The argument name goes along so that an error about a null pointer names this function's own
	// parameter.
	return CreateMediaFormat(NVideoFormatTypeOf(), nmtVideo, "phVideoFormat", phVideoFormat);
}

// Generates one getter per property: the object's type is checked first, then the output pointer,
// and the expression is evaluated only after both.
#define N_VIDEO_GETTER(name, TValue, expression) \
	NResult NVideoFormatGet##name(HNVideoFormat hVideoFormat, TValue *pValue) noexcept \
	{ \
		N_CHECK_TYPE(hVideoFormat, NVideoFormatTypeOf); \
		N_CHECK_NULL(pValue); \
		*pValue = (expression); \
		return N_OK; \
	}

N_VIDEO_GETTER(Width, NInt, VideoOf(hVideoFormat).width)
N_VIDEO_GETTER(Height, NInt, VideoOf(hVideoFormat).height)
N_VIDEO_GETTER(FrameRate, NURational, VideoOf(hVideoFormat).frameRate)
N_VIDEO_GETTER(InterlaceMode, NVideoInterlaceMode, static_cast<NVideoInterlaceMode>(VideoOf(hVideoFormat).interlaceMode))
N_VIDEO_GETTER(PixelAspectRatio, NURational, VideoOf(hVideoFormat).pixelAspectRatio)

#undef N_VIDEO_GETTER

NResult NVideoFormatSetWidth(HNVideoFormat hVideoFormat, NInt value) noexcept
{
	N_CHECK_TYPE(hVideoFormat, NVideoFormatTypeOf);
	// A width of 0 acts as a wildcard in compatibility checks.
	VideoOf(hVideoFormat).width = value;
	return N_OK;
}

NResult NVideoFormatSetHeight(HNVideoFormat hVideoFormat, NInt value) noexcept
{
	N_CHECK_TYPE(hVideoFormat, NVideoFormatTypeOf);
	VideoOf(hVideoFormat).height = value;
	return N_OK;
}

NResult NVideoFormatSetFrameRate(HNVideoFormat hVideoFormat, const NURational *pValue) noexcept
{
	N_CHECK_TYPE(hVideoFormat, NVideoFormatTypeOf);
	return SetRational(VideoOf(hVideoFormat).frameRate, pValue);
}

NResult NVideoFormatSetInterlaceMode(HNVideoFormat hVideoFormat, NVideoInterlaceMode value) noexcept
{
	N_CHECK_TYPE(hVideoFormat, NVideoFormatTypeOf);
	// Only the three known modes are stored; any other value fails and leaves the old mode in
	// place.
	if (value != nvimUnspecified && value != nvimInterlaced && value != nvimProgressive)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
	VideoOf(hVideoFormat).interlaceMode = value;
	return N_OK;
}

NResult NVideoFormatSetPixelAspectRatio(HNVideoFormat hVideoFormat, const NURational *pValue) noexcept
{
	N_CHECK_TYPE(hVideoFormat, NVideoFormatTypeOf);
	return SetRational(VideoOf(hVideoFormat).pixelAspectRatio, pValue);
}
