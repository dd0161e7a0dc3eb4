#ifndef NL_EXTRACTOR_H_INCLUDED
#define NL_EXTRACTOR_H_INCLUDED

/* The face extractor: finds faces in 8-bit grayscale images, places their
   eyes and turns a face into an NLTemplate of one face record; merges
   templates of one person into one, and extracts one template from a fixed
   number of video frames.  Parameters ("Face", "Eyes", "Extract", "Stream",
   "Generalization" groups) are read and written through the core's object
   parameter functions; while a stream of frames runs every write fails with
   -7.  Extraction statuses: 1 template extracted, 2 no face, 3 no facial
   features, 4 an eye too close to the image border, 100/101/102 grey-level,
   flat-area or sharpness quality too low, 200 liveness check failed, 300 no
   template from the stream. */

#include <NBiometrics.h>
#include <NImage.h>
#include <NLRecord.h>

typedef HNObject HNLExtractor;

#define NLE_STATUS_TEMPLATE_EXTRACTED 1
#define NLE_STATUS_NO_FACE 2
#define NLE_STATUS_NO_FACIAL_FEATURES 3
#define NLE_STATUS_EYE_TOO_CLOSE_TO_BORDER 4
#define NLE_STATUS_GRAY_LEVEL_QUALITY_LOW 100
#define NLE_STATUS_FLAT_AREA_QUALITY_LOW 101
#define NLE_STATUS_SHARPNESS_QUALITY_LOW 102
#define NLE_STATUS_LIVENESS_FAILED 200
#define NLE_STATUS_NO_TEMPLATE_FROM_STREAM 300

/* Parameter ids. */
#define NLEP_MIN_IOD 10101
#define NLEP_MAX_IOD 10102
#define NLEP_CONFIDENCE_THRESHOLD 10103
#define NLEP_FAVOR_LARGEST_FACE 10104
#define NLEP_MAX_ROLL_ANGLE_DEVIATION 10105
#define NLEP_DEINTERLACE 10106
#define NLEP_IMAGE_RATIO_STEP 10107
#define NLEP_STRETCH_CONTRAST 10108
#define NLEP_USE_FRONTAL_FACE_CLASSIFIER 10214
#define NLEP_USE_DETECTED_EYES 10319
#define NLEP_TEMPLATE_SIZE 10360
#define NLEP_CHECK_TOO_CLOSE_TO_IMAGE_BORDER 10370
#define NLEP_CENTER_TRANSL_TYPE 10316
#define NLEP_CORNER_TRANSL_TYPE 10317
#define NLEP_SIDE_TRANSL_TYPE 10318
#define NLEP_CHECK_FACE_QUALITY 10304
#define NLEP_FACE_QUALITY_THRESHOLD 10350
#define NLEP_USE_CLUSTER_NORMALIZATION 10306
#define NLEP_COMPRESS 10302
#define NLEP_COMPRESSED_TEMPLATE_SIZE 10601
#define NLEP_BEST_RECORD_COUNT 10401
#define NLEP_USE_LIVENESS_CHECK 10402
#define NLEP_LIVENESS_THRESHOLD 10403
#define NLEP_MAX_RECORDS_PER_TEMPLATE 10408

/* Template sizes. */
#define NLET_SMALL 0
#define NLET_COMPACT 1
#define NLET_MEDIUM 64
#define NLET_LARGE 128
#define NLET_VERY_LARGE 256

typedef struct DetectedFace_
{
	NInt32 X;
	NInt32 Y;
	NInt32 Width;
	NInt32 Height;
	NInt16 Angle1;
	NInt16 Angle2;
	NInt16 RollAngle;
	NDouble Confidence;
} DetectedFace;

typedef struct FacePoint_
{
	NInt32 X;
	NInt32 Y;
} FacePoint;

/* Left and right as seen in the image. */
typedef struct FaceDetectionDetails_
{
	NBool FaceAvailable;
	DetectedFace Face;
	NBool EyesAvailable;
	FacePoint LeftEyeCenter;
	NDouble LeftEyeConfidence;
	FacePoint RightEyeCenter;
	NDouble RightEyeConfidence;
} FaceDetectionDetails;

N_BEGIN_C

N_API HNType NLExtractorTypeOf(void) N_NOEXCEPT;
N_API NResult NLExtractorCreate(HNLExtractor *phExtractor) N_NOEXCEPT;
N_API NResult NLExtractorDetectFace(HNLExtractor hExtractor, HNImage hImage, NBool *pDetected,
	DetectedFace *pFace) N_NOEXCEPT;
/* The array belongs to the caller (NFree); NULL with no face. */
N_API NResult NLExtractorDetectFaces(HNLExtractor hExtractor, HNImage hImage, NInt32 *pFaceCount,
	DetectedFace **pArFaces) N_NOEXCEPT;
N_API NResult NLExtractorDetectFacialFeatures(HNLExtractor hExtractor, HNImage hImage, const DetectedFace *pFace,
	FaceDetectionDetails *pDetectionDetails) N_NOEXCEPT;
/* The details need a face or eyes; *phTemplate is NULL unless the status
   is 1. */
N_API NResult NLExtractorExtract(HNLExtractor hExtractor, HNImage hImage, FaceDetectionDetails *pDetectionDetails,
	NInt32 *pStatus, HNLTemplate *phTemplate) N_NOEXCEPT;
N_API NResult NLExtractorDetectAndExtract(HNLExtractor hExtractor, HNImage hImage,
	FaceDetectionDetails *pDetectionDetails, NInt32 *pStatus, HNLTemplate *phTemplate) N_NOEXCEPT;
/* To the extractor's CompressedTemplateSize. */
N_API NResult NLExtractorCompress(HNLExtractor hExtractor, HNLTemplate hSrcTemplate,
	HNLTemplate *phDstTemplate) N_NOEXCEPT;
N_API NResult NLExtractorGeneralize(HNLExtractor hExtractor, NInt32 templateCount, const HNLTemplate *arhTemplates,
	NInt32 *pStatus, NInt32 *pBaseTemplateIndex, HNLTemplate *phTemplate) N_NOEXCEPT;
N_API NResult NLExtractorGeneralizeSimple(HNLExtractor hExtractor, NInt32 templateCount,
	const HNLTemplate *arhTemplates, HNLTemplate *phTemplate) N_NOEXCEPT;
N_API NResult NLExtractorExtractStart(HNLExtractor hExtractor, NInt32 durationInFrames) N_NOEXCEPT;
N_API NResult NLExtractorExtractNextFrameEx(HNLExtractor hExtractor, HNImage hImage,
	FaceDetectionDetails *pDetectionDetails, NInt32 *pBaseFrameIndex, HNLTemplate *phTemplate,
	NInt32 *pStatus) N_NOEXCEPT;
N_API NResult NLExtractorExtractNextFrame(HNLExtractor hExtractor, HNImage hImage,
	FaceDetectionDetails *pDetectionDetails, HNLTemplate *phTemplate, NInt32 *pStatus) N_NOEXCEPT;

N_END_C

#endif
