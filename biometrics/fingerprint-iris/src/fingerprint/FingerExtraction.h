#ifndef FINGER_EXTRACTION_H_INCLUDED
#define FINGER_EXTRACTION_H_INCLUDED

// What the fingerprint extractor object calls: the preparation of the
// processing image, the two extraction passes that fill a record from it,
// and the coordinate conversions and image rendering around them.
//
// The main pass works on the processing image with the Params block and
// fills the record's Quality, G, singular points and sub-records 0 to 3
// (as its SubRecordPresence asks); the light pass works on an image of
// half the processing resolution with the LightParams block and fills
// sub-records 0 and 1 of a second record.  Coordinates are processing
// pixels; the images' work copies are freed on every path.

#include "fingerprint/ParamBlocks.h"
#include "fingerprint/Preparation.h"
#include "fingerprint/RowImage.h"

#include <NFRecord.h>

namespace Biometrics
{

// returnSkeleton: the image becomes the skeleton of sub-record 0 instead
// of the filtered binary image (bad areas white in both).  update: the
// record's minutiae and singular points stay; Quality, G and ridge counts
// are recomputed.  maxX, maxY: the largest coordinates a feature may take.
// minutiaTypeSplit: 0 keeps each sub-record's own minutiae (cleaned and cut
// to maxMinutiaCount); otherwise the type exchanged between a sub-record and
// its inverse.
NResult FingerExtractFeatures(NInt32 width, NInt32 height, FingerImage image, NBool returnSkeleton, HNFRecord hRecord,
	NBool update, NBool extractSingularPoints, NInt32 maxMinutiaCount, NInt32 maxCoreCount, NInt32 maxDeltaCount,
	NInt32 maxDoubleCoreCount, const NFExtractorBlocks::Params &params, NInt32 maxX, NInt32 maxY,
	NInt32 minutiaTypeSplit) noexcept;
NResult FingerExtractFeaturesLight(NInt32 width, NInt32 height, FingerImage image, HNFRecord hRecord, NBool update,
	NInt32 maxMinutiaCount, const NFExtractorBlocks::LightParams &params, NInt32 maxX, NInt32 maxY,
	NInt32 minutiaTypeSplit) noexcept;
// Sets every pixel whose orientation is flagged bad to background.
NResult FingerBlankBadAreas(FingerImage image, NInt32 width, const FingerImage orientations, NInt32 height) noexcept;

}

#endif
