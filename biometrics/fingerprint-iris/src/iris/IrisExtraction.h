#ifndef IRIS_EXTRACTION_H_INCLUDED
#define IRIS_EXTRACTION_H_INCLUDED

// The iris extractor's object data and the steps that join the iris stages
// into an extraction.

#include <NEExtractor.h>

#include "iris/IrisBoundaries.h"

namespace Biometrics
{

struct NEExtractorData
{
	NObject header;
	IrisSegmentParameters segment;
	NInt32 Width;
	NInt32 Height;
	NByte Threshold;
};

inline NEExtractorData &ExtractorOf(HNObject hExtractor) noexcept
{
	return *reinterpret_cast<NEExtractorData *>(hExtractor);
}

static_assert(sizeof(NEExtractionDetails) == sizeof(NESegmentationDetails));

inline NEExtractionDetails *DetailsOf(NESegmentationDetails *pDetails) noexcept
{
	return reinterpret_cast<NEExtractionDetails *>(pDetails);
}

// (n^2 + 2 sum) / (2 n^2) over n x n blocks; n = (height + 120) / 240, and
// below 2 *phReduced is hImage itself.
NResult NEExtractorReduceImage(HNImage hImage, HNImage *phReduced, NInt32 *pFactor) noexcept;
// The limits of a search on an image reduced by factor: Froms rounded
// down, Tos up.
void IrisReduceSegmentLimits(IrisSegmentParameters &segment, NInt32 factor) noexcept;
// Minimum 0, maximum 255, sides of at most 65535.
NResult NEExtractorCheckImage(HNImage hImage) noexcept;
// The share of usable cells (mask 0) on the 0..254 scale.
NByte IrisQualityOf(const NByte *pMask, NSizeType cells) noexcept;
NResult NEExtractorResetParameters(HNObject hObject) noexcept;

}

#endif
