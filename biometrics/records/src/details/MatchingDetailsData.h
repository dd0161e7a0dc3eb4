#ifndef MATCHING_DETAILS_DATA_H_INCLUDED
#define MATCHING_DETAILS_DATA_H_INCLUDED

// The matching-details family's records: the root's type record adds four
// operations that every kind inherits or overrides; the finger engine fills
// the finger details' fields directly.

#include <NFMatchingDetails.h>

namespace Biometrics
{

struct NMatchingDetailsBaseType
{
	NType type;
	NResult (*pClear)(HNObject hMatchingDetails);
	NResult (*pCopy)(HNObject hMatchingDetails, HNObject hSrcMatchingDetails);
	NResult (*pRead)(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags, NInt32 version);
	NResult (*pWrite)(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version);
};

struct NMatchingDetailsBaseData
{
	NObject header;
	NInt32 biometricType;
	NInt32 rawScore;
	NInt32 score;
};

struct NXMatchingDetailsData
{
	NMatchingDetailsBaseData base;
	NInt32 matchedIndex;
};

// Iris details: a byte that only clear and copy touch.
struct NEMatchingDetailsData
{
	NXMatchingDetailsData base;
	NByte extraValue;
};

struct NFSubMatchingDetailsData
{
	NMatchingDetailsBaseData base;
	NInt32 centerX;
	NInt32 centerY;
	NByte rotation;
	NInt32 translationX;
	NInt32 translationY;
	NInt32 matchedCount;      // -1 when not computed
	NFMatchedPair *pPairs;
	NInt32 consistentCouples; // -1 when not computed
	NInt32 pairCapacity;
};

struct NFMatchingDetailsData
{
	NXMatchingDetailsData base;
	NFSubMatchingDetailsData subDetails[NFR_SUB_RECORD_COUNT];
};

template <typename TData>
TData &DetailsOf(HNObject hMatchingDetails) noexcept
{
	return *reinterpret_cast<TData *>(hMatchingDetails);
}

inline const NMatchingDetailsBaseType &DetailsTypeOf(HNObject hMatchingDetails) noexcept
{
	return *reinterpret_cast<const NMatchingDetailsBaseType *>(hMatchingDetails->hType);
}

// The root's and the per-modality base's operations, for the kinds that
// extend them.
NResult ClearBaseDetails(HNObject hMatchingDetails) noexcept;
NResult CopyBaseDetails(HNObject hMatchingDetails, HNObject hSrcMatchingDetails) noexcept;
// The root's stored part: the score alone.
NResult ReadBaseDetails(HNObject hMatchingDetails, HNBinaryReader hReader, NUInt32 flags, NInt32 version) noexcept;
NResult WriteBaseDetails(HNObject hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags, NInt32 version) noexcept;
NResult ClearXDetails(HNObject hMatchingDetails) noexcept;
NResult CopyXDetails(HNObject hMatchingDetails, HNObject hSrcMatchingDetails) noexcept;
// Checks a copy's source against a kind.
NResult CheckSourceDetails(HNObject hSrcMatchingDetails, HNType hType) noexcept;
NResult CreateXDetails(HNType hType, NBiometricType biometricType, HNObject *phMatchingDetails) noexcept;

}

#endif
