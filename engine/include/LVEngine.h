#ifndef LV_ENGINE_H_INCLUDED
#define LV_ENGINE_H_INCLUDED

/* The recognition engine (handle HLVEngine) and the results it reports
   (HLVRecognitionDetails).  The engine's settings are typed parameters of its
   type, read and written with NTypeGetParameterWithPartW /
   NTypeSetParameterWithPartW (or the object-level twins) under these ids. */

#include <LVTypes.h>
#include <NMediaHandles.h>

#define LV_ENGINE_PARAMETER_ADAPTING_SEP 50000                /* Boolean, false */
#define LV_ENGINE_PARAMETER_ENHANCE_MASK 50100                /* Boolean, false */
#define LV_ENGINE_PARAMETER_LRN_MODE 50101                    /* Int32, 0 */
#define LV_ENGINE_PARAMETER_GENERALIZATION_THRESHOLD 50102    /* Double, 0.0 */
#define LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE 50103            /* Int32, 1 */
#define LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL 50104     /* Int32, 0 */
#define LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR 50105    /* Double, 1.0 */
#define LV_ENGINE_PARAMETER_USE_TRACKING 50200                /* Boolean, false */
#define LV_ENGINE_PARAMETER_REC_SPEED 50201                   /* Int32, 256 */
#define LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE 50202          /* Int32, 0 */
#define LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD 50203       /* Double, 100000.0 */
#define LV_ENGINE_PARAMETER_REC_FEATURE_TYPE 50204            /* Int32, 1 */
#define LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL 50205     /* Int32, 0 */
#define LV_ENGINE_PARAMETER_NUM_THREADS 50206                 /* Int32, processor count */
#define LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR 50207    /* Double, 1.0 */

N_BEGIN_C

N_API HNType LVEngineTypeOf(void) N_NOEXCEPT;
N_API HNType LVRecognitionDetailsTypeOf(void) N_NOEXCEPT;

/* AddModel's statuses. */
#define LV_REC_MODEL_ADDED 1
#define LV_REC_MODEL_EMPTY 5
#define LV_REC_MODEL_NOT_GENERALIZED 6

/* Learning statuses, per object. */
#define LV_UPDATE_LEARNED 1
#define LV_UPDATE_MASK_EMPTY 2
#define LV_UPDATE_SHAPE_INVALID 3
#define LV_UPDATE_NO_FEATURES 4

/* Transform types of results, as LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE
   names them. */
#define LV_TRANSFORM_AUTO 0
#define LV_TRANSFORM_PERSPECTIVE 1
#define LV_TRANSFORM_SIMILARITY 3

/* The engine and its models. */
N_API NResult LVEngineCreate(HLVEngine *phEngine) N_NOEXCEPT;
N_API NResult LVEngineValidate(HLVEngine hEngine) N_NOEXCEPT;
/* reserved is unused: pass 0. */
N_API NResult LVEngineCreateModel(HLVEngine hEngine, NInt32 reserved, HLVModel *phModel) N_NOEXCEPT;

/* Learning.  Object i of the image is given by arhMasks[i] (a grayscale
   mask), arhShapes[i] (an outline), both or neither (the whole image);
   either array and any entry may be NULL.  Per object the new node's
   reference id and a status (LV_UPDATE_...). */
N_API NResult LVEngineUpdateModelWithShapes(HLVEngine hEngine, HLVModel hModel, HNImage hImage, NInt32 count,
	const HNImage *arhMasks, const HLVShape *arhShapes, NInt32 *arRefIds, NInt32 *arUpdateStatuses) N_NOEXCEPT;
/* The whole image as one object. */
N_API NResult LVEngineUpdateModel(HLVEngine hEngine, HLVModel hModel, HNImage hImage, NInt32 *arRefIds,
	NInt32 *arUpdateStatuses) N_NOEXCEPT;
/* *pStatus 1 generalised, 5 nothing to generalise. */
N_API NResult LVEngineGeneralizeModel(HLVEngine hEngine, HLVModel hModel, NInt32 *pStatus) N_NOEXCEPT;
/* A generalised copy that the caller frees, or NULL when *pStatus is not 1. */
N_API NResult LVEngineCreateGeneralizedModel(HLVEngine hEngine, HLVModel hModel, NInt32 *pStatus,
	HLVModel *phGenModel) N_NOEXCEPT;
N_API NResult LVEngineRemoveFromModel(HLVEngine hEngine, HLVModel hModel, NInt32 refId) N_NOEXCEPT;

/* Segmentation by colour.  The images handed out belong to the engine.
   Background learning takes its first frame as the background; after it,
   *pNeedMoreFrames stays true while a frame still differs from the
   background beyond notice (the background then follows it by 2 % of the
   difference a frame), however quiet the rest of the frame is and whichever
   of a moving scene's frames it is given, and turns false on the first frame
   that does not: a change that stopped fades below notice within about 141
   frames. */
N_API NResult LVEngineGetSegmentationImageSize(HLVEngine hEngine, LVSize *pValue) N_NOEXCEPT;
N_API NResult LVEngineSetSegmentationImageSize(HLVEngine hEngine, const LVSize *pValue) N_NOEXCEPT;
N_API NResult LVEngineSegmentImage(HLVEngine hEngine, HNImage hImage, HNImage *phMask, HNImage *phBackground,
	HNImage *phSegmented, NBool *pIsForeground) N_NOEXCEPT;
N_API NResult LVEngineLearnBackground(HLVEngine hEngine, HNImage hImage, HNImage *phBackground,
	NBool *pNeedMoreFrames) N_NOEXCEPT;
N_API NResult LVEngineResetObjectModel(HLVEngine hEngine) N_NOEXCEPT;
N_API NResult LVEngineResetHolderModel(HLVEngine hEngine) N_NOEXCEPT;
N_API NResult LVEngineResetBackgroundModel(HLVEngine hEngine) N_NOEXCEPT;
/* The colour models' stored form.  flags is unused: pass 0.  The loads set
   *pSize (optional) to 0 at entry and to the bytes read on success. */
N_API NResult LVEngineGetObjectModelSize(HLVEngine hEngine, NInt32 flags, NInt32 *pSize) N_NOEXCEPT;
N_API NResult LVEngineLoadHolderModel(HLVEngine hEngine, const void *pBuffer, NInt32 bufferSize, NInt32 flags,
	NInt32 *pSize) N_NOEXCEPT;
N_API NResult LVEngineLoadObjectModel(HLVEngine hEngine, const void *pBuffer, NInt32 bufferSize, NInt32 flags,
	NInt32 *pSize) N_NOEXCEPT;
N_API NResult LVEngineSaveObjectModel(HLVEngine hEngine, void *pBuffer, NInt32 bufferSize, NInt32 flags,
	NInt32 *pSize) N_NOEXCEPT;

/* The recognition set.  An added model is locked until it is removed.
   *pStatus: LV_REC_MODEL_... */
N_API NResult LVRecAddModel(HLVEngine hEngine, HLVModel hModel, NInt32 modelID, NInt32 *pStatus) N_NOEXCEPT;
N_API NResult LVRecRemoveModel(HLVEngine hEngine, NInt32 modelID) N_NOEXCEPT;
N_API NResult LVRecClearModels(HLVEngine hEngine) N_NOEXCEPT;
/* Returns the number of models; with arModelIds (room for that many, asked
   right before) their ids in the order of adding. */
N_API NResult LVRecGetModelIds(HLVEngine hEngine, NInt32 *arModelIds) N_NOEXCEPT;
/* The reference model other models are compared with. */
N_API NResult LVRecSetReferenceModel(HLVEngine hEngine, HLVModel hModel) N_NOEXCEPT;
N_API NResult LVRecGetModelSimilarity(HLVEngine hEngine, HLVModel hModel, NInt32 *pScore) N_NOEXCEPT;

/* Recognition: one pass with the recognitionThreshold parameter.  The
   results replace those of the previous pass. */
N_API NResult LVRecRecognize(HLVEngine hEngine, HNImage hImage, NBool *pIsRecognized) N_NOEXCEPT;
N_API NResult LVRecGetDetailsCount(HLVEngine hEngine, NInt32 *pCount) N_NOEXCEPT;
N_API NResult LVRecGetDetails(HLVEngine hEngine, NInt32 index, HLVRecognitionDetails *phRecognitionDetails) N_NOEXCEPT;
/* Room for LVRecGetDetailsCount results, asked right before. */
N_API NResult LVRecGetAllDetails(HLVEngine hEngine, HLVRecognitionDetails *arhRecognitionDetails) N_NOEXCEPT;
/* The index, within its model, of the node a result matched. */
N_API NResult LVRecGetModelTemplateIndex(HLVEngine hEngine, HLVRecognitionDetails hDetails,
	NInt32 *pTemplateIndex) N_NOEXCEPT;
/* Tracking works on images of this size (times the recognition rescale
   factor). */
N_API NResult LVRecGetTrackingImageSize(HLVEngine hEngine, LVSize *pValue) N_NOEXCEPT;
N_API NResult LVRecSetTrackingImageSize(HLVEngine hEngine, const LVSize *pValue) N_NOEXCEPT;

/* One result.  Its outline (LVRecognitionDetailsGetShape) belongs to it. */
N_API NResult LVRecognitionDetailsGetShape(HLVRecognitionDetails hRecognitionDetails, HLVShape *phShape) N_NOEXCEPT;
N_API NResult LVRecognitionDetailsGetScore(HLVRecognitionDetails hRecognitionDetails, NDouble *pScore) N_NOEXCEPT;
/* 1 when the tracker placed the result: it has no transform of its own. */
N_API NResult LVRecognitionDetailsIsTracked(HLVRecognitionDetails hRecognitionDetails, NBool *pValue) N_NOEXCEPT;
N_API NResult LVRecognitionDetailsGetModelId(HLVRecognitionDetails hRecognitionDetails, NInt32 *pModelId) N_NOEXCEPT;
/* LV_TRANSFORM_PERSPECTIVE or LV_TRANSFORM_SIMILARITY: how the outline was
   placed. */
N_API NResult LVRecognitionDetailsGetTransformType(HLVRecognitionDetails hRecognitionDetails,
	NInt32 *pTransformType) N_NOEXCEPT;
/* The geometry of the match behind a result of the latest pass, while the
   recognition set is unchanged.  Matrices are nine values in row order,
   mapping (x, y, 1) columns: model to image, and its inverse image to
   model; with the result's transform type, or with transformType
   (LV_TRANSFORM_AUTO: perspective for a close match of ten point pairs or
   more).  The transformed shape is the matched node's outline mapped into
   the image, a new shape that the caller frees. */
N_API NResult LVRecognitionDetailsGetTransformMatrix(HLVRecognitionDetails hRecognitionDetails,
	NDouble *pTransMat) N_NOEXCEPT;
N_API NResult LVRecognitionDetailsGetInverseTransformMatrix(HLVRecognitionDetails hRecognitionDetails,
	NDouble *pTransMat) N_NOEXCEPT;
N_API NResult LVRecognitionDetailsGetTransformMatrixEx(HLVRecognitionDetails hRecognitionDetails,
	NInt32 transformType, NDouble *pTransMat) N_NOEXCEPT;
N_API NResult LVRecognitionDetailsGetInverseTransformMatrixEx(HLVRecognitionDetails hRecognitionDetails,
	NInt32 transformType, NDouble *pTransMat) N_NOEXCEPT;
N_API NResult LVRecognitionDetailsGetTransformedShape(HLVRecognitionDetails hRecognitionDetails,
	NInt32 transformType, HLVShape *phShape) N_NOEXCEPT;

N_END_C

#endif
