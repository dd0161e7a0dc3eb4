/*
 * Declares two plain records and pins their byte layout at compile time; nothing here computes a
 * value or sets a default. LightParams keeps the field order of Params but leaves out WienerFirst,
 * the five Filtering fields and three of the BadMinutiae fields, and adds BadMinutiaeTwoDistance
 * and two spare fields. The offsets therefore part right after UareU4KEdgesSmoothWindow, so one
 * block must not be read through a pointer to the other. The asserts at the end stop the build
 * when a change moves a size or offset they check.
 */
#ifndef FINGER_PARAM_BLOCKS_H_INCLUDED
#define FINGER_PARAM_BLOCKS_H_INCLUDED

// The two tuning blocks of the fingerprint extractor, handed whole to the
// full-resolution pass (Params) and the half-resolution pass (LightParams).
// Their layout is fixed: fields in this order, 32-bit unless a byte, bytes
// that follow each other packed.  LightParams carries two 32-bit fields
// that nothing reaches and that stay zero.

#include <NTypes.h>

#include <stddef.h>

namespace Biometrics::NFExtractorBlocks
{

// A lone byte in front of a 32-bit field still takes a full 4-byte slot, three bytes of it
// padding.
struct Params
{
	NBool UareU4KTweaks;
	NByte UareU4KEdgesMinWhite;
	NInt32 UareU4KEdgesWindow;
	NInt32 UareU4KEdgesPercent;
	NInt32 UareU4KEdgesSmoothWindow;
	NBool WienerFirst;
	NInt32 NormalizationSmoothingWindow;
	NInt32 NormalizationWindow;
	NBool UseOldOrients;
	NInt32 OrientsWindow;
	NByte OrientsMinModule;
	NInt32 BadAreaWindow;
	NByte BadAreaMinCoherence;
	NInt32 BadAreaSPDistance;
	NInt32 SPCurvatureWindow;
	NInt32 SPDirectionRadius;
	NBool UseGImage;
	NInt32 GImageWindow;
	NInt32 GImageSmoothingWindow;
	NInt32 BinarizationWindow1;
	NInt32 BinarizationWindow2;
	NInt32 BinarizationWindow3;
	NByte BinarizationThreshold1;
	NByte BinarizationThreshold2;
	NInt32 OrientFilteringWindow;
	NInt32 OrientFilteringIterations;
	NInt32 FilteringOrientsWindow;
	NByte FilteringMaxCoherence;
	NByte FilteringMinCoherence;
	NInt32 FilteringNecessaryIterations;
	NInt32 FilteringAdditionalIterations;
	NInt32 SkeletonizationMaxIterations;
	NInt32 LinesEliminationTraceLength;
	NInt32 LinesEliminationMinLength;
	NInt32 LinesEliminationWindow;
	NByte LinesEliminationDirDiff;
	NInt32 EyesEliminationTraceLength;
	// Five bytes in a row fill one slot and spill into a second.
	NByte EyesEliminationDir1;
	NByte EyesEliminationDir2;
	NByte EyesEliminationDir3;
	NByte EyesEliminationDir4;
	NByte EyesEliminationDir5;
	NInt32 EyesEliminationLength1;
	NInt32 EyesEliminationLength2;
	NInt32 EyesEliminationLength3;
	NInt32 EyesEliminationLengthT;
	NByte EyesEliminationDirDiff;
	NInt32 LineTraceLength;
	NInt32 EndMinLength;
	NInt32 BranchMinLength;
	NBool TraceCorrectLength;
	NBool UseOldDirCompute;
	NBool UseBranchHeuristics;
	NInt32 MinutiaQualityWindow;
	NInt32 MinutiaCurvatureWindow;
	NInt32 BadMinutiaeDistance;
	NInt32 BadMinutiaeCount;
	NInt32 BadMinutiaeEndsDistance;
	NInt32 BadMinutiaeBifurcationsDistance;
	NByte BadMinutiaeDirDiff;
	NInt32 BadMinutiaeEdgeDistance;
	NBool RidgeCountsPWA;
	NInt32 RidgeCountsWindow;
	NInt32 RidgeCountsEdge;
	NBool DoNotInvertInvertedMinutiaTypes;
};

struct LightParams
{
	NBool UareU4KTweaks;
	NByte UareU4KEdgesMinWhite;
	NInt32 UareU4KEdgesWindow;
	NInt32 UareU4KEdgesPercent;
	NInt32 UareU4KEdgesSmoothWindow;
	NInt32 NormalizationSmoothingWindow;
	NInt32 NormalizationWindow;
	NBool UseOldOrients;
	NInt32 OrientsWindow;
	NByte OrientsMinModule;
	NInt32 BadAreaWindow;
	NByte BadAreaMinCoherence;
	NInt32 BadAreaSPDistance;
	NInt32 SPCurvatureWindow;
	NInt32 SPDirectionRadius;
	// Removing this pair would move UseGImage and everything after it down by 8 bytes.
	NInt32 Unused1;
	NInt32 Unused2;
	NBool UseGImage;
	NInt32 GImageWindow;
	NInt32 GImageSmoothingWindow;
	NInt32 BinarizationWindow1;
	NInt32 BinarizationWindow2;
	NInt32 BinarizationWindow3;
	NByte BinarizationThreshold1;
	NByte BinarizationThreshold2;
	NInt32 OrientFilteringWindow;
	NInt32 OrientFilteringIterations;
	NInt32 SkeletonizationMaxIterations;
	NInt32 LinesEliminationTraceLength;
	NInt32 LinesEliminationMinLength;
	NInt32 LinesEliminationWindow;
	NByte LinesEliminationDirDiff;
	NInt32 EyesEliminationTraceLength;
	NByte EyesEliminationDir1;
	NByte EyesEliminationDir2;
	NByte EyesEliminationDir3;
	NByte EyesEliminationDir4;
	NByte EyesEliminationDir5;
	NInt32 EyesEliminationLength1;
	NInt32 EyesEliminationLength2;
	NInt32 EyesEliminationLength3;
	NInt32 EyesEliminationLengthT;
	NByte EyesEliminationDirDiff;
	NInt32 LineTraceLength;
	NInt32 EndMinLength;
	NInt32 BranchMinLength;
	NBool TraceCorrectLength;
	NBool UseOldDirCompute;
	NBool UseBranchHeuristics;
	NInt32 MinutiaQualityWindow;
	NInt32 MinutiaCurvatureWindow;
	NInt32 BadMinutiaeDistance;
	NInt32 BadMinutiaeCount;
	NInt32 BadMinutiaeTwoDistance;
	NInt32 BadMinutiaeEdgeDistance;
	NBool RidgeCountsPWA;
	NInt32 RidgeCountsWindow;
	NInt32 RidgeCountsEdge;
	NBool DoNotInvertInvertedMinutiaTypes;
};

// Packed bytes share one 32-bit slot; the sizes follow from the field lists.
static_assert(offsetof(Params, BinarizationThreshold2) == offsetof(Params, BinarizationThreshold1) + 1);
static_assert(offsetof(Params, FilteringMinCoherence) == offsetof(Params, FilteringMaxCoherence) + 1);
static_assert(offsetof(Params, EyesEliminationDir5) == offsetof(Params, EyesEliminationDir1) + 4);
// The fifth byte is followed by three of padding, so the next 32-bit field starts 8 bytes after
// the first.
static_assert(offsetof(Params, EyesEliminationLength1) == offsetof(Params, EyesEliminationDir1) + 8);
// 65 fields, less one slot for each of the two byte pairs and three for the five direction bytes
// that fit in two slots: 60 slots, 240 bytes.
static_assert(sizeof(Params) == 4 * (65 - 1 - 1 - 3));
// SPDirectionRadius takes 4 bytes and the two spare fields 8, which puts UseGImage at 68 when the
// radius is at 56.
static_assert(offsetof(LightParams, UseGImage) == offsetof(LightParams, SPDirectionRadius) + 12);
// Only one byte pair is left here, the binarization thresholds, so 59 fields take 55 slots, 220
// bytes. Swapping two fields of equal width changes no size, so their order has to be kept by
// hand.
static_assert(sizeof(LightParams) == 4 * (57 + 2 - 1 - 3));

}

#endif
