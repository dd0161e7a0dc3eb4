#ifndef N_MATCHER_H_INCLUDED
#define N_MATCHER_H_INCLUDED

/* The multi-modal matcher: compares a probe template with gallery templates
   finger by finger, face by face, iris by iris, palm by palm and voice by
   voice and fuses the scores.  Its settings are typed parameters read and
   written through the core's object parameter functions, directly by id or
   through the parts "Fingers", "Fingers+Nfm", "Faces", "Faces+Nlm",
   "Irises", "Irises+Nem", "Palms" and "Palms+Nfm" (ids 10, 11, 20, 21, 30,
   31, 40, 41), which serve the single-modality matchers' own numbering.
   Parameters cannot change while an identification runs. */

#include <NBiometrics.h>
#include <NMatchDetails.h>
#include <NMatchingDetails.h>
#include <NTemplate.h>

typedef HNObject HNMatcher;

/* Parameter ids.  Scores and thresholds are raw integer scores: a fused
   score below NMP_MATCHING_THRESHOLD, and with the fusion types that select
   by face or iris a face (iris) score below its own threshold, comes out
   as 0.  The Double views map a raw threshold to a similarity. */
#define NMP_ENABLE_BLOCKED_PARAMS 1
#define NMP_FUSION_TYPE 200
#define NMP_FACES_MATCHING_THRESHOLD 215
#define NMP_FACES_MATCHING_THRESHOLD_DOUBLE 210
#define NMP_FACES_B 211
#define NMP_FACES_K 212
#define NMP_MATCHING_THRESHOLD_DOUBLE 101
#define NMP_IRISES_MATCHING_THRESHOLD 220
#define NMP_MATCHING_THRESHOLD 100
#define NMP_NORMALIZE_SCORE 300

/* NMP_FUSION_TYPE values. */
#define NMP_FUSE_ALWAYS 0
#define NMP_SELECT_BY_FACE_THEN_FUSE 1
#define NMP_SELECT_BY_IRIS_THEN_FUSE 2

/* MatchingSpeed values of the finger, palm, face and iris groups (faces
   refuse Medium). */
#define NMP_SPEED_LOW 0
#define NMP_SPEED_MEDIUM 128
#define NMP_SPEED_HIGH 256

/* The finger group.  The palm group has the same parameters, each at its
   finger id plus 24000: NMP_PALMS(NMP_FINGERS_MAXIMAL_ROTATION). */
#define NMP_FINGERS_MATCHING_SPEED 3756
#define NMP_FINGERS_MIN_MATCHED_COUNT 4737
#define NMP_FINGERS_MIN_MATCHED_COUNT_THRESHOLD 4738
#define NMP_FINGERS_MAXIMAL_ROTATION 3737
#define NMP_FINGERS_MODE 4536
#define NMP_FINGERS_LOW_SPEED_NONE_RIDGE_COUNTS_K 4047
#define NMP_FINGERS_LOW_SPEED_FOUR_NEIGHBORS_RIDGE_COUNTS_K 4048
#define NMP_FINGERS_LOW_SPEED_EIGHT_NEIGHBORS_RIDGE_COUNTS_K 4049
#define NMP_FINGERS_LOW_SPEED_K 4127
#define NMP_FINGERS_MEDIUM_SPEED_NONE_RIDGE_COUNTS_K 4057
#define NMP_FINGERS_MEDIUM_SPEED_FOUR_NEIGHBORS_RIDGE_COUNTS_K 4058
#define NMP_FINGERS_MEDIUM_SPEED_EIGHT_NEIGHBORS_RIDGE_COUNTS_K 4059
#define NMP_FINGERS_MEDIUM_SPEED_K 4128
#define NMP_FINGERS_HIGH_SPEED_NONE_RIDGE_COUNTS_K 4067
#define NMP_FINGERS_HIGH_SPEED_FOUR_NEIGHBORS_RIDGE_COUNTS_K 4068
#define NMP_FINGERS_HIGH_SPEED_EIGHT_NEIGHBORS_RIDGE_COUNTS_K 4069
#define NMP_FINGERS_HIGH_SPEED_K 4129
#define NMP_FINGERS_USE_OLD 3637
#define NMP_FINGERS_USE_PRO 3638
#define NMP_FINGERS_USE_ASM 3639
#define NMP_FINGERS_USE_MINUTIAE_PARTS 3646
#define NMP_FINGERS_MINUTIAE_PART_RADIUS 3647
#define NMP_FINGERS_USE_FOUR_NEIGHBORS 4137
#define NMP_FINGERS_MAX_NEIGHBOR_DIST_DIFF 3837
#define NMP_FINGERS_MAX_NEIGHBOR_ANGLE_DIFF 3838
#define NMP_FINGERS_MINUTIA_CURVATURE_DIFF_MAX 3839
#define NMP_FINGERS_MINUTIA_G_DIFF_MAX 3840
#define NMP_FINGERS_NEIGHBOR_MINUTIA_TYPE_K 3841
#define NMP_FINGERS_MAX_DIST_DIFF 3938
#define NMP_FINGERS_MAX_ANGLE_DIFF 3939
#define NMP_FINGERS_K 4037
#define NMP_FINGERS_MATCH_MINUTIAE_WITH_SAME_TYPE_ONLY 4147
#define NMP_FINGERS_USE_CURVATURES 4148
#define NMP_FINGERS_USE_GS 4149
#define NMP_FINGERS_USE_NEIGHBOR_RIDGE_COUNTS 4157
#define NMP_FINGERS_USE_SUB_RECORD_QUALITIES 4237
#define NMP_FINGERS_USE_EER_GAIN 4241
#define NMP_FINGERS_EER_GAIN_WEIGHT 4242
#define NMP_FINGERS_USE_QUALITY 4246
#define NMP_FINGERS_QUALITY_K 4247
#define NMP_FINGERS_USE_SUB_RECORD 4636
#define NMP_FINGERS_USED_SUB_RECORDS 4637
#define NMP_FINGERS_SUB_RECORD_USE_MIN_SCORE 4687
#define NMP_FINGERS_SUB_RECORD_USE_MAX_SCORE 4688
#define NMP_FINGERS_SUB_RECORD_WEIGHT 4646
#define NMP_FINGERS_INVERTED_SUB_RECORD_WEIGHT 4647
#define NMP_FINGERS_NOT_FILTERED_SUB_RECORD_WEIGHT 4648
#define NMP_FINGERS_NOT_FILTERED_INVERTED_SUB_RECORD_WEIGHT 4649
#define NMP_FINGERS_LIGHT_SUB_RECORD_WEIGHT 4650
#define NMP_FINGERS_LIGHT_INVERTED_SUB_RECORD_WEIGHT 4651
#define NMP_FINGERS_SUB_RECORD_NORMALIZE_SCORE 4689
#define NMP_FINGERS_NORMALIZE_SCORE 4336
#define NMP_FINGERS_NO_SUB_RECORD_QUALITIES_K 4338
#define NMP_FINGERS_NONE_RIDGE_COUNTS_K 4347
#define NMP_FINGERS_FOUR_NEIGHBORS_RIDGE_COUNTS_K 4348
#define NMP_FINGERS_EIGHT_NEIGHBORS_RIDGE_COUNTS_K 4349
#define NMP_FINGERS_SMALL_K 4357
#define NMP_FINGERS_LARGE_K 4358
#define NMP_FINGERS_LIGHT_SMALL_K 4367
#define NMP_FINGERS_LIGHT_LARGE_K 4368
#define NMP_FINGERS_FILL_FULL_MATCHING_DETAILS 4436
#define NMP_PALMS(fingerParameterId) ((fingerParameterId) + 24000)

/* The face group. */
#define NMP_FACES_MATCHING_SPEED 11537
#define NMP_FACES_LIMIT_PROBE_SUBRECORD_COUNT_TO 11637
#define NMP_FACES_LIMIT_GALLERY_SUBRECORD_COUNT_TO 11638
#define NMP_FACES_MAXIMUMS_COUNT 11639
#define NMP_FACES_USE_NORMALIZATION 11737
#define NMP_FACES_SCORE_LOW 11738
#define NMP_FACES_SCORE_HIGH 11739

/* The iris group. */
#define NMP_IRISES_MATCHING_SPEED 19537
#define NMP_IRISES_MIN_MATCHED_COUNT 20737
#define NMP_IRISES_MIN_MATCHED_COUNT_THRESHOLD 20738
#define NMP_IRISES_MATCH_WITH_GLASTOR20_RECORDS 19836
#define NMP_IRISES_MAXIMAL_ROTATION 19538
#define NMP_IRISES_USE_V_SHIFTS 19637
#define NMP_IRISES_THRESHOLD_AFTER_SMALL 19638
#define NMP_IRISES_THRESHOLD_AFTER_H_SHIFTS 19639
#define NMP_IRISES_NORMALIZE_SCORE 19737

/* The voice group. */
#define NMP_VOICES_UNIQUE_PHRASES_ONLY 35538
#define NMP_VOICES_NORMALIZE_SCORE 35737
#define NMP_VOICES_CORREL_FEATURES_WEIGHT 35837
#define NMP_VOICES_BINARY_FEATURES_WEIGHT 35838

/* Parts through which the single-modality matchers reach these values
   under their own ids (NObjectGetParameterWithPart and its twins). */
#define NMP_PART_FINGERS 10
#define NMP_PART_FINGERS_NFM 11
#define NMP_PART_FACES 20
#define NMP_PART_FACES_NLM 21
#define NMP_PART_IRISES 30
#define NMP_PART_IRISES_NEM 31
#define NMP_PART_PALMS 40
#define NMP_PART_PALMS_NFM 41

N_BEGIN_C

N_API HNType NMatcherTypeOf(void) N_NOEXCEPT;
N_API NResult NMatcherCreate(HNMatcher *phMatcher) N_NOEXCEPT;
/* Ends a running identification first. */
N_API NResult NMatcherResetParameters(HNMatcher hMatcher) N_NOEXCEPT;

/* Identification: a start with the probe (a stored NTemplate, or a bare
   template or record of one modality), one next per gallery item, an end.
   The details object that a start hands out is the caller's, to be passed
   to every next of that identification and freed after it.  A failing
   start leaves the matcher idle; a start while one runs ends that one. */
N_API NResult NMIdentifyStartEx(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails *phMatchingDetails) N_NOEXCEPT;
N_API NResult NMIdentifyNextEx(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	HNMatchingDetails hMatchingDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NMIdentifyEnd(HNMatcher hMatcher) N_NOEXCEPT;
/* Start, next and end for one pair; the matcher is idle afterwards. */
N_API NResult NMVerifyEx(HNMatcher hMatcher, const void *pProbeTemplate, NSizeType probeTemplateSize,
	const void *pGalleryTemplate, NSizeType galleryTemplateSize, HNMatchingDetails *phMatchingDetails,
	NInt32 *pScore) N_NOEXCEPT;
/* The same with the details as a plain record that owns its object. */
N_API NResult NMIdentifyStart(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NMIdentifyNext(HNMatcher hMatcher, const void *pTemplate, NSizeType templateSize,
	NMatcherMatchDetails *pMatchDetails, NInt32 *pScore) N_NOEXCEPT;
N_API NResult NMVerify(HNMatcher hMatcher, const void *pProbeTemplate, NSizeType probeTemplateSize,
	const void *pGalleryTemplate, NSizeType galleryTemplateSize, NMatcherMatchDetails **ppMatchDetails,
	NInt32 *pScore) N_NOEXCEPT;

/* Sets the ridge-count kind of the template's finger and palm records to
   the one the matcher's finger (palm) parameters compare with. */
N_API NResult NMPrepareTemplate(HNMatcher hMatcher, HNTemplate hTemplate) N_NOEXCEPT;

N_END_C

#endif
