#ifndef N_MEDIA_FORMAT_H_INCLUDED
#define N_MEDIA_FORMAT_H_INCLUDED

/* Media formats: what one video or audio stream delivers or is asked for.
   NMediaFormat is the abstract base of NVideoFormat and NAudioFormat; both
   clone, compare (NObjectEquals is the strict comparison), hash and print
   through the generic object operations.

   The subtype is the first 32 bits of the platform's media subtype
   identifier: a FourCC (first character in the lowest byte) or a Direct3D
   surface format number for video, the WAVE format tag for audio; 0 is
   "not set".  In a non-strict comparison a field that is 0 on either side
   matches anything; numerator and denominator of a rational are compared as
   separate fields, so 30/1 and 60/2 differ. */

#include <NObject.h>
#include <NValueTypes.h>

typedef HNObject HNMediaFormat;
typedef HNObject HNVideoFormat;
typedef HNObject HNAudioFormat;

typedef enum NMediaType_ N_ENUM_INT32
{
	nmtAudio = 1,
	nmtVideo = 2
} NMediaType;

typedef enum NVideoInterlaceMode_ N_ENUM_INT32
{
	nvimUnspecified = 0,
	nvimInterlaced = 1,
	nvimProgressive = 2
} NVideoInterlaceMode;

N_BEGIN_C

/* True for audio (1) and video (2). */
N_API NBool NMediaTypeIsValid(NMediaType value) N_NOEXCEPT;

N_API HNType NMediaFormatTypeOf(void) N_NOEXCEPT;
N_API NResult NMediaFormatGetMediaType(HNMediaFormat hFormat, NMediaType *pValue) N_NOEXCEPT;
/* Only the create operations set the media type. */
N_API NResult NMediaFormatSetMediaType(HNMediaFormat hFormat, NMediaType value) N_NOEXCEPT;
N_API NResult NMediaFormatGetMediaSubtype(HNMediaFormat hFormat, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NMediaFormatSetMediaSubtype(HNMediaFormat hFormat, NUInt32 value) N_NOEXCEPT;
/* Non-strict comparison; formats of different kinds are not compatible. */
N_API NResult NMediaFormatIsCompatibleWith(HNMediaFormat hFormat, HNMediaFormat hOtherFormat, NBool *pResult) N_NOEXCEPT;

N_API HNType NVideoFormatTypeOf(void) N_NOEXCEPT;
N_API NResult NVideoFormatCreate(HNVideoFormat *phVideoFormat) N_NOEXCEPT;
N_API NResult NVideoFormatGetWidth(HNVideoFormat hVideoFormat, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoFormatSetWidth(HNVideoFormat hVideoFormat, NInt value) N_NOEXCEPT;
N_API NResult NVideoFormatGetHeight(HNVideoFormat hVideoFormat, NInt *pValue) N_NOEXCEPT;
N_API NResult NVideoFormatSetHeight(HNVideoFormat hVideoFormat, NInt value) N_NOEXCEPT;
/* Both parts 0 (not set) or both non-zero. */
N_API NResult NVideoFormatGetFrameRate(HNVideoFormat hVideoFormat, NURational *pValue) N_NOEXCEPT;
N_API NResult NVideoFormatSetFrameRate(HNVideoFormat hVideoFormat, const NURational *pValue) N_NOEXCEPT;
N_API NResult NVideoFormatGetInterlaceMode(HNVideoFormat hVideoFormat, NVideoInterlaceMode *pValue) N_NOEXCEPT;
N_API NResult NVideoFormatSetInterlaceMode(HNVideoFormat hVideoFormat, NVideoInterlaceMode value) N_NOEXCEPT;
N_API NResult NVideoFormatGetPixelAspectRatio(HNVideoFormat hVideoFormat, NURational *pValue) N_NOEXCEPT;
N_API NResult NVideoFormatSetPixelAspectRatio(HNVideoFormat hVideoFormat, const NURational *pValue) N_NOEXCEPT;

N_API HNType NAudioFormatTypeOf(void) N_NOEXCEPT;
N_API NResult NAudioFormatCreate(HNAudioFormat *phAudioFormat) N_NOEXCEPT;
/* 0 to 65535. */
N_API NResult NAudioFormatGetChannelCount(HNAudioFormat hAudioFormat, NInt *pValue) N_NOEXCEPT;
N_API NResult NAudioFormatSetChannelCount(HNAudioFormat hAudioFormat, NInt value) N_NOEXCEPT;
/* 0 or more. */
N_API NResult NAudioFormatGetSampleRate(HNAudioFormat hAudioFormat, NInt *pValue) N_NOEXCEPT;
N_API NResult NAudioFormatSetSampleRate(HNAudioFormat hAudioFormat, NInt value) N_NOEXCEPT;
/* 0 to 65535. */
N_API NResult NAudioFormatGetBitsPerSample(HNAudioFormat hAudioFormat, NInt *pValue) N_NOEXCEPT;
N_API NResult NAudioFormatSetBitsPerSample(HNAudioFormat hAudioFormat, NInt value) N_NOEXCEPT;

N_END_C

#endif
