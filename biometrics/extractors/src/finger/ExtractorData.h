#ifndef FINGER_EXTRACTOR_DATA_H_INCLUDED
#define FINGER_EXTRACTOR_DATA_H_INCLUDED

// The fingerprint extractor's instance: the palm flag, the top-level
// parameters in storage order, then the two tuning blocks the passes read.

#include <NFExtractor.h>

#include "fingerprint/ParamBlocks.h"

namespace Biometrics
{

struct NFExtractorData
{
	NObject header;
	NBool IsPalm;
	NBool EnableBlockedParams;
	NBool Crop;
	NByte CropMaxVariance;
	NInt32 MaxCroppedWidth;
	NInt32 MaxCroppedHeight;
	NInt32 ProcHorzResolution;
	NInt32 ProcVertResolution;
	NBool HelpStretch;
	NUInt32 Mode;
	NBool ExtractSingularPoints;
	NBool ExtractQualities;
	NBool ExtractCurvatures;
	NBool ExtractGs;
	NInt32 ExtractedRidgeCounts;
	NInt32 ReturnedImage;
	NInt32 MinMinutiaCount;
	NInt32 MaxMinutiaCount;
	NInt32 MaxCoreCount;
	NInt32 MaxDeltaCount;
	NInt32 MaxDoubleCoreCount;
	NInt32 TemplateSize;
	NInt32 ExtractMinutiaType;
	NBool UseQuality;
	NBool UseSubRecordQualities;
	NByte SelfMatchMaximalRotation;
	NByte QualityThreshold;
	NBool SelfMatchNfmUseNeighborRidgeCounts;
	NBool SelfMatchNfmUseCurvatures;
	NBool SelfMatchNfmUseGs;
	NInt32 GeneralizationThreshold;
	NByte GeneralizationMaximalRotation;
	NInt32 GeneralizationMinMinutiaCount;
	NFExtractorBlocks::Params params;
	NFExtractorBlocks::LightParams lightParams;
};

inline NFExtractorData &ExtractorOf(HNObject hExtractor) noexcept
{
	return *reinterpret_cast<NFExtractorData *>(hExtractor);
}

// The parameter table with its reset and copy hooks.
const NTypeParameters &ExtractorTypeParameters() noexcept;
// Every default for the extractor's kind, mode 0 and its group defaults.
NResult NFExtractorSetDefaults(HNFExtractor hExtractor) noexcept;

}

#endif
