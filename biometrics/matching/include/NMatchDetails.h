/*
 * Declares C structures that expose match results as plain fields, and the functions that free,
 * save and load them. The records nest: the multi-modal one points to a record per modality, and
 * the finger, palm and iris ones hold entries that lead to a record for a single comparison. A
 * matcher's start call hands out a record, each next call takes it again, and the caller frees it
 * after the identification. Every record carries the handle of the object behind it, so the fields
 * are a view and the object is what gets stored.
 */
#ifndef N_MATCH_DETAILS_H_INCLUDED
#define N_MATCH_DETAILS_H_INCLUDED

/* Plain match-details records: structures the caller reads field by field,
   each mirroring a matching-details object (hMatchingDetails) that the
   matcher keeps filling and refreshes the record from.  A record saves the
   stored form of the object it mirrors and loads into a new object that it
   then owns.  Records are never stored as such. */

#include <NMatchingDetails.h>

/* The innermost record for fingers and palms alike; IsPalm tells which of the two it describes. */
typedef struct NFMatcherMatchDetails_
{
	NBool IsPalm;
	NInt32 Score;
	NInt32 CenterX;
	NInt32 CenterY;
	/* One unsigned byte, so it holds 0 to 255 and a larger sum stored here wraps modulo 256. */
	NByte Rotation;
	NInt32 TranslationX;
	NInt32 TranslationY;
	NInt32 MatchedCount;
	/* MatchedCount says how many pairs to read. MatchedPairsCapacity is a separate number and must
	   not be used as the loop bound. */
	NFMatchedPair *MatchedPairs;
	NInt32 MatchedPairsCapacity;
	/* Set when hMatchingDetails belongs to this record, as after a load. A record inside
	   NMatcherMatchDetails shares the parent's object instead, so freeing that object from both
	   places would free it twice. */
	NBool OwnsMatchingDetails;
	HNMatchingDetails hMatchingDetails;
} NFMatcherMatchDetails;

/* Pairs the summary of one comparison with its full record. Entry types have no free, save or load
   functions of their own and are handled through the record that holds them. */
typedef struct NfsMatcherMatchDetailsEntry_
{
	NInt32 Score;
	NInt32 MatchedIndex;
	NFMatcherMatchDetails *Record;
} NfsMatcherMatchDetailsEntry;

typedef struct NfsMatcherMatchDetails_
{
	NBool IsPalm;
	NInt32 Score;
	NInt32 Count;
	/* Valid indexes run from 0 to Count - 1; with a Count of 0 there is nothing to read, whatever
	   the pointer holds. */
	NfsMatcherMatchDetailsEntry *Entries;
	NBool OwnsMatchingDetails;
	HNMatchingDetails hMatchingDetails;
} NfsMatcherMatchDetails;

/* Unlike the finger and iris entries, this one has no nested record, and its score is a
   floating-point similarity. The face matchers report raw / 400 + 0.55, so a raw score of 100
   reads as 0.80 and cannot be compared with the integer scores elsewhere. */
typedef struct NlsMatcherMatchDetailsEntry_
{
	NDouble Score;
	NInt32 MatchedIndex;
} NlsMatcherMatchDetailsEntry;

typedef struct NlsMatcherMatchDetails_
{
	NDouble Score;
	/* The mirrored object gives -1 here after a clear, so check the sign before using it as an
	   index. */
	NInt32 FaceIndex;
	NInt32 Count;
	NlsMatcherMatchDetailsEntry *Entries;
	NBool OwnsMatchingDetails;
	HNMatchingDetails hMatchingDetails;
} NlsMatcherMatchDetails;

typedef struct NEMatcherMatchDetails_
{
	NInt32 Score;
	/* Part of the layout that callers compile against: removing it would move the fields below it. */
	NInt32 Reserved;
	NBool OwnsMatchingDetails;
	HNMatchingDetails hMatchingDetails;
} NEMatcherMatchDetails;

typedef struct NesMatcherMatchDetailsEntry_
{
	NInt32 Score;
	NInt32 MatchedIndex;
	NEMatcherMatchDetails *Record;
} NesMatcherMatchDetailsEntry;

typedef struct NesMatcherMatchDetails_
{
	NInt32 Score;
	NInt32 Count;
	NesMatcherMatchDetailsEntry *Entries;
	NBool OwnsMatchingDetails;
	HNMatchingDetails hMatchingDetails;
} NesMatcherMatchDetails;

/* Always owns its object; the sub-records share it. */
typedef struct NMatcherMatchDetails_
{
	/* The fused score, which comes out as 0 when it is below the matcher's threshold. */
	NInt32 Score;
	NfsMatcherMatchDetails *Fingers;
	NlsMatcherMatchDetails *Faces;
	NesMatcherMatchDetails *Irises;
	NfsMatcherMatchDetails *Palms;
	/* Voices have no record here; their scores are read from this object with the
	   NMatchingDetailsGetVoice functions. */
	HNMatchingDetails hMatchingDetails;
} NMatcherMatchDetails;

N_BEGIN_C

/* NULL does nothing. */
N_API void NMatcherMatchDetailsFree(NMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
N_API NResult NMatcherMatchDetailsSaveToStream(const NMatcherMatchDetails *pMatchDetails,
	HNStream hStream) N_NOEXCEPT;
/* The buffer is allocated by the call and becomes the caller's, to be released with NFree. */
N_API NResult NMatcherMatchDetailsSaveToMemory(const NMatcherMatchDetails *pMatchDetails, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NMatcherMatchDetailsLoadFromStream(HNStream hStream, NMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
/* Takes no flags and does not report how many bytes were used, unlike
   NMatchingDetailsLoadFromMemory. */
N_API NResult NMatcherMatchDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize,
	NMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;

/* NULL does nothing. */
N_API void NlsMatcherMatchDetailsFree(NlsMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
N_API NResult NlsMatcherMatchDetailsSaveToStream(const NlsMatcherMatchDetails *pMatchDetails,
	HNStream hStream) N_NOEXCEPT;
N_API NResult NlsMatcherMatchDetailsSaveToMemory(const NlsMatcherMatchDetails *pMatchDetails, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NlsMatcherMatchDetailsLoadFromStream(HNStream hStream, NlsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NlsMatcherMatchDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize,
	NlsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;

/* NULL does nothing. */
N_API void NfsMatcherMatchDetailsFree(NfsMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
/* Palms use this family too; there is no separate set of palm functions. */
N_API NResult NfsMatcherMatchDetailsSaveToStream(const NfsMatcherMatchDetails *pMatchDetails,
	HNStream hStream) N_NOEXCEPT;
N_API NResult NfsMatcherMatchDetailsSaveToMemory(const NfsMatcherMatchDetails *pMatchDetails, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NfsMatcherMatchDetailsLoadFromStream(HNStream hStream, NfsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NfsMatcherMatchDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize,
	NfsMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;

/* NULL does nothing. */
N_API void NFMatcherMatchDetailsFree(NFMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
N_API NResult NFMatcherMatchDetailsSaveToStream(const NFMatcherMatchDetails *pMatchDetails,
	HNStream hStream) N_NOEXCEPT;
N_API NResult NFMatcherMatchDetailsSaveToMemory(const NFMatcherMatchDetails *pMatchDetails, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NFMatcherMatchDetailsLoadFromStream(HNStream hStream, NFMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NFMatcherMatchDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize,
	NFMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;

/* NULL does nothing. */
N_API void NesMatcherMatchDetailsFree(NesMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
N_API NResult NesMatcherMatchDetailsSaveToStream(const NesMatcherMatchDetails *pMatchDetails,
	HNStream hStream) N_NOEXCEPT;
N_API NResult NesMatcherMatchDetailsSaveToMemory(const NesMatcherMatchDetails *pMatchDetails, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NesMatcherMatchDetailsLoadFromStream(HNStream hStream, NesMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NesMatcherMatchDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize,
	NesMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;

/* NULL does nothing. */
N_API void NEMatcherMatchDetailsFree(NEMatcherMatchDetails *pMatchDetails) N_NOEXCEPT;
N_API NResult NEMatcherMatchDetailsSaveToStream(const NEMatcherMatchDetails *pMatchDetails,
	HNStream hStream) N_NOEXCEPT;
/* The load fuzzer builds these names from the type name and fixes their signatures, so a change to
   either must be made for all six families together. */
N_API NResult NEMatcherMatchDetailsSaveToMemory(const NEMatcherMatchDetails *pMatchDetails, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NEMatcherMatchDetailsLoadFromStream(HNStream hStream, NEMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;
N_API NResult NEMatcherMatchDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize,
	NEMatcherMatchDetails **ppMatchDetails) N_NOEXCEPT;

N_END_C

#endif
