#ifndef NF_EXTRACTOR_H_INCLUDED
#define NF_EXTRACTOR_H_INCLUDED

/* The fingerprint and palmprint feature extractor.  An extractor is made
   for fingers or for palms and keeps that for life; everything else is a
   parameter, read and written by id through the object-parameter
   operations.  Setting NFE_PARAMETER_MODE (one of 26 scanner modes)
   re-applies the defaults of the two tuning groups, Params (ids 10000 and
   up) and LightParams (20000 and up), for that scanner.  On a palm
   extractor ExtractSingularPoints, TemplateSize, UseQuality and
   UseSubRecordQualities store 0 whatever is given, unless
   EnableBlockedParams is true; minutia counts are limited to 0..255
   (cores, deltas and double cores 0..15) on fingers and 0..65535 (0..255)
   on palms.  Parameters copy only between extractors of one kind. */

#include <NImage.h>
#include <NFRecord.h>

typedef HNObject HNFExtractor;

#define NFE_PARAMETER_ENABLE_BLOCKED_PARAMS 1
#define NFE_PARAMETER_TEMPLATE_SIZE 100
#define NFE_PARAMETER_MAX_MINUTIA_COUNT 110
#define NFE_PARAMETER_EXTRACT_QUALITIES 111
#define NFE_PARAMETER_EXTRACT_CURVATURES 112
#define NFE_PARAMETER_EXTRACT_GS 113
#define NFE_PARAMETER_MIN_MINUTIA_COUNT 119
#define NFE_PARAMETER_EXTRACTED_RIDGE_COUNTS 120
#define NFE_PARAMETER_EXTRACT_SINGULAR_POINTS 130
#define NFE_PARAMETER_MAX_CORE_COUNT 131
#define NFE_PARAMETER_MAX_DELTA_COUNT 132
#define NFE_PARAMETER_MAX_DOUBLE_CORE_COUNT 133
#define NFE_PARAMETER_EXTRACT_MINUTIA_TYPE 140
#define NFE_PARAMETER_RETURNED_IMAGE 190
#define NFE_PARAMETER_CROP 200
#define NFE_PARAMETER_CROP_MAX_VARIANCE 201
#define NFE_PARAMETER_MAX_CROPPED_WIDTH 211
#define NFE_PARAMETER_MAX_CROPPED_HEIGHT 212
#define NFE_PARAMETER_PROC_HORZ_RESOLUTION 221
#define NFE_PARAMETER_PROC_VERT_RESOLUTION 222
#define NFE_PARAMETER_HELP_STRETCH 230
#define NFE_PARAMETER_GENERALIZATION_THRESHOLD 300
#define NFE_PARAMETER_GENERALIZATION_MAXIMAL_ROTATION 301
#define NFE_PARAMETER_GENERALIZATION_MIN_MINUTIA_COUNT 319
#define NFE_PARAMETER_USE_QUALITY 900
#define NFE_PARAMETER_SELF_MATCH_MAXIMAL_ROTATION 901
#define NFE_PARAMETER_QUALITY_THRESHOLD 910
#define NFE_PARAMETER_SELF_MATCH_NFM_USE_NEIGHBOR_RIDGE_COUNTS 955
#define NFE_PARAMETER_SELF_MATCH_NFM_USE_CURVATURES 962
#define NFE_PARAMETER_SELF_MATCH_NFM_USE_GS 964
#define NFE_PARAMETER_USE_SUB_RECORD_QUALITIES 990
#define NFE_PARAMETER_MODE 1000
#define NFE_PARAMETER_PARAMS 10000
#define NFE_PARAMETER_LIGHT_PARAMS 20000

/* What an extraction gave: a record, or why none came out. */
typedef enum NFExtractionStatus_ N_ENUM_INT32
{
	nfesRecordCreated = 1,
	nfesTooFewMinutiae = 90,
	nfesQualityTooLow = 100,
	nfesGeneralizationFailed = 200
} NFExtractionStatus;

N_BEGIN_C

N_API HNType NFExtractorTypeOf(void) N_NOEXCEPT;
/* A palm extractor for any isPalm other than 0; all defaults set. */
N_API NResult NFExtractorCreateEx(NBool isPalm, HNFExtractor *phExtractor) N_NOEXCEPT;
N_API NResult NFExtractorCreate(HNFExtractor *phExtractor) N_NOEXCEPT;
N_API NResult NFExtractorIsPalm(HNFExtractor hExtractor, NBool *pValue) N_NOEXCEPT;
/* A new record from an 8-bit grayscale image (full value range, sizes up
   to 65535, 50 to 5000 ppi and not an aspect ratio); *phRecord is NULL
   unless the status is nfesRecordCreated.  With ReturnedImage not 0 the
   binarized (or skeletonized) print is written back into hImage.  With
   UseQuality or UseSubRecordQualities the record is rated by matching its
   sub-records against each other; below QualityThreshold no record comes
   out. */
N_API NResult NFExtractorExtract(HNFExtractor hExtractor, HNImage hImage, NFPosition position,
	NFImpressionType impressionType, NFExtractionStatus *pExtractionStatus, HNFRecord *phRecord) N_NOEXCEPT;
/* Refreshes a record this extractor made from a new image of the same
   print: only the main sub-record stays, qualities become 255. */
N_API NResult NFExtractorUpdate(HNFExtractor hExtractor, HNImage hImage, HNFRecord hRecord) N_NOEXCEPT;
/* Merges 3 to 10 records of one finger (palm) into a new one; *pStatus is
   nfesRecordCreated, nfesTooFewMinutiae (below
   GeneralizationMinMinutiaCount) or nfesGeneralizationFailed, and
   *phRecord is NULL unless a record was created.  *pBaseTemplateIndex is
   the input record the merge built on. */
N_API NResult NFExtractorGeneralizeEx(HNFExtractor hExtractor, NInt32 recordCount, const HNFRecord *arhRecords,
	NFExtractionStatus *pStatus, NInt32 *pBaseTemplateIndex, HNFRecord *phRecord) N_NOEXCEPT;
/* The same without the status: *pBaseTemplateIndex is -1 when no record
   was created. */
N_API NResult NFExtractorGeneralize(HNFExtractor hExtractor, NInt32 recordCount, const HNFRecord *arhRecords,
	HNFRecord *phRecord, NInt32 *pBaseTemplateIndex) N_NOEXCEPT;

N_END_C

#endif
