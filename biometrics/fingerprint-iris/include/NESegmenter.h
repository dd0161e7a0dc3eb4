#ifndef NE_SEGMENTER_H_INCLUDED
#define NE_SEGMENTER_H_INCLUDED

/* The eye image checker: locates the iris with an iris extractor of its
   own, measures twelve properties of the image and the iris (0 to 254, 255
   when not measured), folds them into a quality of 0 to 100 and can hand
   out a normalised image: 2 the whole image on a 640 x 480 canvas, 3 an iris
   crop, 4 the crop with its eyelid regions filled.  Parameters, by id: the
   Create group 10000 (HorizontalMargin 10001 and VerticalMargin 10002,
   Double 0..1; UpperEyelidMaskValue 10011, ScleraMaskValue 10012,
   LowerEyelidMaskValue 10013, Byte) and the Test group 20000
   (QualityThreshold 20001 and twelve stored thresholds, Byte). */

#include <NImage.h>

typedef HNObject HNESegmenter;
typedef HNObject HNESegmenterAttributes;

N_BEGIN_C

N_API HNType NESegmenterTypeOf(void) N_NOEXCEPT;
N_API HNType NESegmenterAttributesTypeOf(void) N_NOEXCEPT;
N_API NResult NESegmenterCreate(HNESegmenter *phSegmenter) N_NOEXCEPT;
/* *pStatus: 1 measured, 2 no iris (nothing else handed out).  phAttributes,
   pQuality and phResultImage may be NULL. */
N_API NResult NESegmenterSegment(HNESegmenter hSegmenter, HNImage hImage, NInt32 resultImageKind,
	HNESegmenterAttributes *phAttributes, NByte *pQuality, NInt32 *pStatus, HNImage *phResultImage) N_NOEXCEPT;
N_API NResult NESegmenterAttributesCreate(HNESegmenterAttributes *phAttributes) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetGrayLevelSpread(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetIrisSize(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetPupilIrisRatio(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetUsableIrisArea(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetIrisScleraContrast(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetIrisPupilContrast(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetIrisScleraBoundaryShape(HNESegmenterAttributes hAttributes,
	NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetIrisPupilBoundaryShape(HNESegmenterAttributes hAttributes,
	NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetMargin(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetSharpness(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetSignalToNoiseRatio(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;
N_API NResult NESegmenterAttributesGetInterlace(HNESegmenterAttributes hAttributes, NByte *pValue) N_NOEXCEPT;

N_END_C

#endif
