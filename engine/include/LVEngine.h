#ifndef LV_ENGINE_H_INCLUDED
#define LV_ENGINE_H_INCLUDED

/* The recognition engine (handle HLVEngine) and the results it reports
   (HLVRecognitionDetails).  The engine's settings are typed parameters of its
   type, read and written with NTypeGetParameterWithPartW /
   NTypeSetParameterWithPartW (or the object-level twins) under these ids. */

#include <LVTypes.h>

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

N_END_C

#endif
