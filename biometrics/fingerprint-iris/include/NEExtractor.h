#ifndef NE_EXTRACTOR_H_INCLUDED
#define NE_EXTRACTOR_H_INCLUDED

/* The iris extractor: an 8-bit grayscale eye image (minimum 0, maximum 255,
   at most 65535 pixels a side) becomes an iris record.  Parameters, by id:
   the Segment group 10000 (Deinterlace 10001, InnerBoundaryFrom 10002,
   InnerBoundaryTo 10003, OuterBoundaryFrom 10004, OuterBoundaryTo 10005,
   PreciseInnerBoundary 10011, PibLeavePercent 10012, UseSnakes 10006,
   UseEyelids 10010, Circle0..Circle2 10007..10009), the Extract group 10100
   (Width 10101, Height 10102) and a second Extract group 10200 (Threshold
   10201).  The four boundary limits lie in 10..256 and no From may pass its
   To (-12).  Height defaults to 32 below its own minimum of 64; the record
   holds only a 256 x 32 unwrapped iris, so other sizes fail extraction with
   -10. */

#include <NBiometricTypes.h>
#include <NERecord.h>
#include <NImage.h>

typedef HNObject HNEExtractor;

typedef enum NEExtractionStatus_ N_ENUM_INT32
{
	neesRecordCreated = 1,
	neesSegmentationFailed = 2
} NEExtractionStatus;

typedef struct NEPoint_
{
	NInt32 X;
	NInt32 Y;
} NEPoint;

/* Found is 1 when the boundary is valid; points in image pixels; m1 to m17
   the measures of the boundary search and the unwrapping. */
typedef struct NESegmentationDetails_
{
	NInt32 InnerFound;
	NEPoint InnerPoints[32];
	NInt32 OuterFound;
	NEPoint OuterPoints[32];
	NSingle Measures[17];
} NESegmentationDetails;

typedef struct NEBoundary_
{
	NInt32 Found;
	NEPoint Points[32];
} NEBoundary;

N_BEGIN_C

N_API HNType NEExtractorTypeOf(void) N_NOEXCEPT;
N_API NResult NEExtractorCreate(HNEExtractor *phExtractor) N_NOEXCEPT;
/* hMaskImage may be NULL.  No valid boundary is no failure: status 2 and no
   record. */
N_API NResult NEExtractorExtract(HNEExtractor hExtractor, HNImage hImage, HNImage hMaskImage, NEPosition position,
	NESegmentationDetails *pDetails, NEExtractionStatus *pExtractionStatus, HNERecord *phRecord) N_NOEXCEPT;
N_API NResult NEExtractorExtractFromSegmentation(HNEExtractor hExtractor, HNImage hImage, HNImage hMaskImage,
	HNERecord hRecord, NESegmentationDetails *pDetails) N_NOEXCEPT;
/* pBoundary (optional) gets the outer boundary. */
N_API NResult NEExtractorExtractWithBoundary(HNEExtractor hExtractor, HNImage hImage, NEPosition position,
	NEBoundary *pBoundary, NEExtractionStatus *pExtractionStatus, HNERecord *phRecord) N_NOEXCEPT;

N_END_C

#endif
