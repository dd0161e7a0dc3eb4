#ifndef IRIS_SEGMENT_TYPE_H_INCLUDED
#define IRIS_SEGMENT_TYPE_H_INCLUDED

// The iris extractor's Segment group with its defaults, and extractors that
// carry a given group, for the segmenter to read in the tests and the
// benchmark.

#include <NEExtractor.h>

#include "iris/IrisExtraction.h"

namespace IrisTest
{

using Biometrics::IrisSegmentParameters;

inline IrisSegmentParameters DefaultSegment()
{
	return {NTrue, 20, 80, 70, 170, NTrue, 0.33f, NTrue, NFalse, -1, -1, -1};
}

// An extractor whose Segment group is segment; NULL on failure.
inline HNObject NewSegmentObject(const IrisSegmentParameters &segment)
{
	HNObject hExtractor = nullptr;
	if (NEExtractorCreate(&hExtractor) < 0) return nullptr;
	Biometrics::ExtractorOf(hExtractor).segment = segment;
	return hExtractor;
}

}

#endif
