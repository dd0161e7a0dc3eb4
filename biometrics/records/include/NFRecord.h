#ifndef NF_RECORD_H_INCLUDED
#define NF_RECORD_H_INCLUDED

/* The feature record of one fingerprint or palmprint: image geometry,
   position and impression, and six minutia sets (NFSubRecord), index 0 the
   main one.  A record is a palm record exactly when its impression type is
   of palm kind. */

#include <NFSubRecord.h>

typedef HNObject HNFRecord;

#define NFR_MAX_FINGER_MINUTIA_COUNT 255
#define NFR_MAX_PALM_MINUTIA_COUNT 65535
#define NFR_SUB_RECORD_COUNT 6

/* Record flags: one word for creation, reading and saving. */
#define NFR_SKIP_RIDGE_COUNTS 0x00010000
#define NFR_SKIP_SINGULAR_POINTS 0x00020000
#define NFR_SKIP_BLOCKED_ORIENTS 0x00040000
#define NFR_SAVE_BLOCKED_ORIENTS 0x00040000
#define NFR_ALLOW_OUT_OF_BOUNDS_FEATURES 0x00080000
#define NFR_SKIP_QUALITIES 0x00100000
#define NFR_SKIP_CURVATURES 0x00200000
#define NFR_SKIP_GS 0x00400000
#define NFR_MAIN_SUB_RECORD_ONLY 0x01000000
#define NFR_MATCHING_FORM 0x04000000
#define NFR_DEFER_PARSING 0x08000000

N_BEGIN_C

N_API HNType NFRecordTypeOf(void) N_NOEXCEPT;
/* Keeps only NFR_ALLOW_OUT_OF_BOUNDS_FEATURES and NFR_MATCHING_FORM of
   flags, for the record and its sub-records; none of the four numbers may
   be 0. */
N_API NResult NFRecordCreateEx(NBool isPalm, NUInt16 width, NUInt16 height, NUInt16 horzResolution,
	NUInt16 vertResolution, NUInt32 flags, HNFRecord *phRecord) N_NOEXCEPT;
N_API NResult NFRecordCreate(NUInt16 width, NUInt16 height, NUInt16 horzResolution, NUInt16 vertResolution,
	NUInt32 flags, HNFRecord *phRecord) N_NOEXCEPT;

N_END_C

#endif
