#ifndef N_VALUE_TYPES_H_INCLUDED
#define N_VALUE_TYPES_H_INCLUDED

/* The kit's small value records, and the tests on version ranges. */

#include <NTypes.h>

typedef struct NGuid_
{
	NUInt32 Data1;
	NUInt16 Data2;
	NUInt16 Data3;
	NByte Data4[8];
} NGuid;

typedef struct NURational_
{
	NUInt32 Numerator;
	NUInt32 Denominator;
} NURational;

typedef struct NRational_
{
	NInt32 Numerator;
	NInt32 Denominator;
} NRational;

typedef struct NInt32Pair_
{
	NInt32 First;
	NInt32 Second;
} NInt32Pair;

typedef struct NInt32Range_
{
	NInt32 From;
	NInt32 To;
} NInt32Range;

/* Major version in the high byte, minor in the low byte; versions compare as
   unsigned 16-bit numbers. */
typedef NUInt16 NVersion;

/* As one 32-bit value: lowest in the high 16 bits, highest in the low 16. */
typedef struct NVersionRange_
{
	NVersion Highest;
	NVersion Lowest;
} NVersionRange;

N_BEGIN_C

N_API NBool NVersionRangeContains(NVersionRange range, NVersion version) N_NOEXCEPT;
N_API NBool NVersionRangeContainsRange(NVersionRange range, NVersionRange other) N_NOEXCEPT;
N_API NBool NVersionRangeIntersectsWith(NVersionRange range, NVersionRange other) N_NOEXCEPT;
/* The common part of the ranges, or the value 0 when they do not meet. */
N_API NVersionRange NVersionRangeIntersect(NVersionRange range, NVersionRange other) N_NOEXCEPT;

N_END_C

#endif
