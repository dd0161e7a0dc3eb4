/*
 * Runs the two extraction passes, full and light, which fill a record with singular points,
 * quality, G, minutiae and ridge counts. Each pass enhances the image, estimates orientations,
 * flags bad areas, smooths along the ridges, binarises, and then hands a binary image per
 * sub-record to ExtractMinutiae. The order matters because stages reuse the same few work images
 * and overwrite the caller's image. In update mode the stored minutiae and singular points are
 * kept, while orientations, quality, G and ridge counts are computed again. Helpers templated on
 * the parameter type serve both passes.
 */
#include "fingerprint/FingerExtraction.h"
#include "fingerprint/Binarize.h"
#include "fingerprint/Enhance.h"
#include "fingerprint/Minutiae.h"
#include "fingerprint/Orientation.h"
#include "fingerprint/RidgeCounts.h"
#include "fingerprint/SingularPoints.h"
#include "fingerprint/Skeleton.h"
#include "fingerprint/Smoothing.h"

#include "subrecord/SubRecordData.h"

#include <NCheck.h>
#include <NMemory.h>

#include <type_traits>

namespace Biometrics
{

namespace
{

using NFExtractorBlocks::LightParams;
using NFExtractorBlocks::Params;

// Used with if constexpr, this discards the other pass's branch in a template, so each branch may
// name parameter fields that only its own type has.
template <typename TParams>
inline constexpr bool isLight = std::is_same_v<TParams, LightParams>;

// Work images of one pass, freed together on every path.
template <NInt32 Count>
struct WorkImages
{
	FingerImageHolder images[Count];
	// Stops at the first image that cannot be allocated; the holders already filled release theirs
	// when the pass returns.
	NResult Alloc(NInt32 width, NInt32 height) noexcept
	{
		for (FingerImageHolder &image : images) N_CHECK(image.Alloc(width, height));
		return N_OK;
	}
	FingerImage operator[](NInt32 i) const noexcept { return images[i].Get(); }
};

// The singular-point candidates of a pass that looks for singular points.
struct Candidates
{
	NList list {};
	// Set only once the list has been created, so the destructor leaves an unmade list alone, as
	// in update mode. Copying is deleted because two copies would free the same list.
	bool made = false;
	Candidates() = default;
	Candidates(const Candidates &) = delete;
	Candidates &operator=(const Candidates &) = delete;
	~Candidates()
	{
		if (made) FingerCandidateListFree(&list);
	}
	NResult Make() noexcept
	{
		N_CHECK(FingerCandidateListCreate(&list));
		made = true;
		return N_OK;
	}
};

// Block orientations over 16-pixel blocks (8 on the light pass), bad
// blocks and the singular candidates they leave.
template <typename TParams>
NResult FindCandidates(NInt32 width, NInt32 height, const FingerImage image, const TParams &params,
	Candidates &candidates) noexcept
{
	N_CHECK(candidates.Make());
	NInt32 columns = 0, rows = 0;
	if constexpr (isLight<TParams>) FingerBlockGrid8(width, height, &columns, &rows);
	else FingerBlockGrid16(width, height, &columns, &rows);
	const NSizeType cells = static_cast<NSizeType>(columns) * static_cast<NSizeType>(rows);
	NByte *blocks = nullptr;
	// One allocation holds both planes, orientations first and coherences after them: a grid of 20
	// x 30 has 600 cells, so coherences start at byte 600. The extra byte keeps the request above
	// zero for an empty grid.
	N_CHECK(NAllocRowRaw(2 * cells + 1, 1, reinterpret_cast<void **>(&blocks)));
	NByte *orientations = blocks, *coherences = blocks + cells;
	NResult result = isLight<TParams>
		? FingerBlockOrientations8(width, height, image, columns, rows, orientations, coherences, params.OrientsMinModule,
			params.UseOldOrients)
		: FingerBlockOrientations16(width, height, image, columns, rows, orientations, coherences,
			params.OrientsMinModule, params.UseOldOrients);
	// Bad blocks are flagged before the search, so the candidates come from what remains. From the
	// allocation down, failures are carried in result rather than returned at once, so that blocks
	// is freed on both paths.
	if (result >= 0)
	{
		FingerFlagBadBlocks(columns, rows, orientations, coherences, params.BadAreaMinCoherence);
		result = FingerSingularCandidates(columns, rows, orientations, &candidates.list);
	}
	NFree(blocks);
	return result;
}

// Binarises without building a G image. With UseGImage, gImage must therefore already be filled,
// as it is after Binarize; without it gImage is not read.
template <typename TParams>
NResult BinarizeOnce(NInt32 width, NInt32 height, FingerImage image, const FingerImage gImage,
	const TParams &params) noexcept
{
	if (params.UseGImage)
		return FingerBinarizeAdaptive(width, height, image, gImage, params.BinarizationThreshold1,
			params.BinarizationThreshold2, params.BinarizationWindow1, params.BinarizationWindow2,
			params.BinarizationWindow3);
	return FingerBinarizeLocalMean(width, height, image, params.BinarizationWindow2);
}

// Builds the G image in gImage (with UseGImage) and binarises the image.
template <typename TParams>
NResult Binarize(NInt32 width, NInt32 height, FingerImage image, const FingerImage orientations, FingerImage gImage,
	const TParams &params) noexcept
{
	// gImage is left untouched on this path, so callers must not read it as a G image unless
	// UseGImage is set.
	if (!params.UseGImage) return BinarizeOnce(width, height, image, gImage, params);
	// The G image's threshold and the adaptive one read the window means of
	// the same image.
	FingerBinarizeMeans means;
	// The means have to be taken before the final step overwrites image with its binary form; both
	// thresholds then share them.
	N_CHECK(means.Make(width, height, image, params.BinarizationWindow1, params.BinarizationWindow2,
		params.BinarizationWindow3));
	N_CHECK(FingerBinarizeTwoMeans(width, height, image, means, gImage));
	if constexpr (isLight<TParams>)
	{
		N_CHECK(FingerRidgeEdgeDensityLight(width, height, gImage, orientations, params.GImageWindow));
		// FingerBoxMean takes a half-width. Here the parameter is the full width, so 9 gives w = 4
		// and a 9 x 9 window.
		N_CHECK(FingerBoxMean(width, height, gImage, params.GImageSmoothingWindow / 2));
	}
	else
	{
		N_CHECK(FingerRidgeEdgeDensity(width, height, gImage, orientations, params.GImageWindow));
		// Here the same parameter is the half-width itself, so 9 gives a 19 x 19 window.
		N_CHECK(FingerBoxMean(width, height, gImage, params.GImageSmoothingWindow));
	}
	return FingerBinarizeAdaptive(width, height, image, gImage, params.BinarizationThreshold1,
		params.BinarizationThreshold2, means);
}

// Does no range or presence check: index must name a sub-record the record holds. The passes test
// subRecordPresence before asking for 1 to 3 in their extract steps.
HNFSubRecord SubRecordAt(HNFRecord hRecord, NInt32 index) noexcept
{
	return SubRecordHandle(RecordOf(hRecord).subRecords[index]);
}

// The minutiae of one sub-record from a binary image, which becomes its
// skeleton.
template <typename TParams>
NResult ExtractMinutiae(NInt32 height, NInt32 width, FingerImage binary, const FingerImage orientations,
	const FingerImage coherences, const FingerImage gImage, FingerImage scratch, HNFRecord hRecord,
	HNFSubRecord hSubRecord, NBool update, NInt32 maxMinutiaCount, const TParams &params, NInt32 maxX, NInt32 maxY,
	bool inverted, bool clean) noexcept
{
	// Note the parameter order: height comes before width here, while the functions called below
	// take width first. Both passes call it in this order.
	const NFRecordData &record = RecordOf(hRecord);
	// Joining and eye removal follow ridge lines one pixel at a time, so they need the thinned
	// image. All three steps edit binary in place, which is why every sub-record must bring its
	// own copy.
	N_CHECK(FingerSkeletonize(width, height, binary, params.SkeletonizationMaxIterations));
	N_CHECK(FingerJoinBrokenRidges(width, height, binary, orientations, params.LinesEliminationTraceLength,
		params.LinesEliminationMinLength, params.TraceCorrectLength, params.UseOldDirCompute,
		params.LinesEliminationWindow, params.LinesEliminationDirDiff));
	N_CHECK(FingerEliminateEyes(width, height, binary, orientations, params.EyesEliminationTraceLength,
		params.UseOldDirCompute, params.EyesEliminationDir1, params.EyesEliminationDir2, params.EyesEliminationDir3,
		params.EyesEliminationDir4, params.EyesEliminationDir5, params.EyesEliminationLength1,
		params.EyesEliminationLength2, params.EyesEliminationLength3, params.EyesEliminationLengthT,
		params.EyesEliminationDirDiff));
	if (!update)
	{
		// The record's format decides what is measured: a null image or a window of -1 is passed
		// for a value that the minutiae do not store.
		const NInt32 format = record.minutiaFormat;
		N_CHECK(FingerDetectMinutiae(width, height, binary, orientations,
			(format & NFMF_HAS_QUALITY) ? coherences : nullptr, (format & NFMF_HAS_G) ? gImage : nullptr, hSubRecord,
			params.LineTraceLength, params.EndMinLength, params.BranchMinLength, params.TraceCorrectLength,
			params.UseOldDirCompute, params.UseBranchHeuristics, params.MinutiaQualityWindow,
			(format & NFMF_HAS_CURVATURE) ? params.MinutiaCurvatureWindow : -1));
		// When a type split is requested, clean is false: bad minutiae are not removed and the
		// count is not capped here, and SplitByType gets the limit and parameters instead.
		if (clean)
		{
			if constexpr (isLight<TParams>)
				N_CHECK(FingerRemoveBadMinutiaeLight(width, height, orientations, hSubRecord, params.BadMinutiaeDistance,
					params.BadMinutiaeCount, params.BadMinutiaeTwoDistance, params.BadMinutiaeEdgeDistance, maxX, maxY));
			else
				N_CHECK(FingerRemoveBadMinutiae(width, height, orientations, hSubRecord, params.BadMinutiaeDistance,
					params.BadMinutiaeCount, params.BadMinutiaeEndsDistance, params.BadMinutiaeBifurcationsDistance,
					params.BadMinutiaeDirDiff, params.BadMinutiaeEdgeDistance, maxX, maxY));
			N_CHECK(FingerKeepFirstMinutiae(hSubRecord, maxMinutiaCount));
		}
	}
	else if (inverted) N_CHECK(FingerSwapMinutiaTypes(hSubRecord));
	// Ridge counts are taken with the types as they appear in binary. A fresh detection already
	// has them so; in update mode the stored types of an inverted sub-record were swapped just
	// above to match.
	if (record.ridgeCountsType != nfrctNone)
		N_CHECK(FingerComputeRidgeCounts(width, height, binary, orientations, scratch, hRecord, hSubRecord,
			params.RidgeCountsPWA, params.RidgeCountsWindow, params.RidgeCountsEdge));
	// In an inverted image a ridge ending shows as a bifurcation and the reverse. This swap
	// expresses the types in terms of the uninverted image; in update mode it undoes the earlier
	// swap, leaving the stored types as they were.
	if (inverted) N_CHECK(FingerSwapMinutiaTypes(hSubRecord));
	return N_OK;
}

// Works on the pair of sub-records first and first + 1, so both must have been extracted before
// the call. A split of 0 leaves them as they are.
template <typename TParams>
NResult SplitByType(NInt32 split, const TParams &params, HNFRecord hRecord, NInt32 first, NInt32 width,
	NInt32 height, const FingerImage orientations, NInt32 maxCount, NInt32 maxX, NInt32 maxY) noexcept
{
	if (split == 0) return N_OK;
	if constexpr (isLight<TParams>)
		return FingerSplitMinutiaeByTypeLight(split, params, SubRecordAt(hRecord, first), width, height, orientations,
			SubRecordAt(hRecord, first + 1), maxCount, maxX, maxY);
	else
		return FingerSplitMinutiaeByType(split, params, SubRecordAt(hRecord, first), width, height, orientations,
			SubRecordAt(hRecord, first + 1), maxCount, maxX, maxY);
}

template <typename TParams>
NResult RepairScannerEdges(NInt32 width, NInt32 height, FingerImage image, const TParams &params) noexcept
{
	if (!params.UareU4KTweaks) return N_OK;
	return FingerFixScannerEdges(width, height, image, params.UareU4KEdgesMinWhite, params.UareU4KEdgesWindow,
		params.UareU4KEdgesPercent, params.UareU4KEdgesSmoothWindow);
}

// Only ever shortens a list. A negative limit counts as 0, so a list of 5 with a limit of -1 ends
// up empty, and a list within its limit is not touched.
NResult CutList(NList &list, NSizeType itemSize, NInt32 maxCount) noexcept
{
	if (list.count <= maxCount) return N_OK;
	return NListSetCount(&list, itemSize, maxCount < 0 ? 0 : maxCount);
}

// Without keep every limit becomes 0, which empties all three lists.
NResult CutSingularPoints(HNFRecord hRecord, NBool keep, NInt32 maxCores, NInt32 maxDeltas,
	NInt32 maxDoubleCores) noexcept
{
	NFRecordData &record = RecordOf(hRecord);
	N_CHECK(CutList(record.cores, sizeof(NFCore), keep ? maxCores : 0));
	N_CHECK(CutList(record.deltas, sizeof(NFDelta), keep ? maxDeltas : 0));
	return CutList(record.doubleCores, sizeof(NFDoubleCore), keep ? maxDoubleCores : 0);
}

}

// Orientation bytes carry the bad flag as a bit beside the direction, so it is tested with a mask.
// Flagged pixels become 255, the background value; ridge pixels are 0.
NResult FingerBlankBadAreas(FingerImage image, NInt32 width, const FingerImage orientations, NInt32 height) noexcept
{
	N_CHECK_NULL(image);
	N_CHECK_NULL(orientations);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			if (orientations[y][x] & fingerBadFlag) image[y][x] = 255;
		}
	}
	return N_OK;
}

// image serves as working storage and as output: on success it holds the filtered binary image, or
// the skeleton of sub-record 0 with returnSkeleton, with bad areas blanked. Sub-record 0 is always
// extracted, the others according to the presence bits.
NResult FingerExtractFeatures(NInt32 width, NInt32 height, FingerImage image, NBool returnSkeleton, HNFRecord hRecord,
	NBool update, NBool extractSingularPoints, NInt32 maxMinutiaCount, NInt32 maxCoreCount, NInt32 maxDeltaCount,
	NInt32 maxDoubleCoreCount, const Params &params, NInt32 maxX, NInt32 maxY, NInt32 minutiaTypeSplit) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	N_CHECK_NULL(image);
	enum { E, O, C, O0, B0, B0i, S, Si, T, Count };
	WorkImages<Count> work;
	N_CHECK(work.Alloc(width, height));
	// An alias and not a copy, so every step on P changes the caller's image.
	const FingerImage P = image;
	Candidates candidates;

	N_CHECK(RepairScannerEdges(width, height, P, params));
	if (params.WienerFirst)
	{
		// A result of 0 or more is the noise level and not a status, so only negative values are
		// failures. E and O are free at this point and serve as scratch.
		const NResult noise = FingerWienerFilter(width, height, P, work[E], work[O], P);
		if (noise < 0) return noise;
	}
	N_CHECK(FingerMean3x3InPlace(width, height, P));
	// FingerBoxMean works in place, and the normalisation needs both P and its smoothed version,
	// so the smoothing is done on a copy. The normalised result then replaces E, while P stays for
	// the later smoothing and binarisation.
	N_CHECK(FingerCopyImage(width, height, work[E], P));
	N_CHECK(FingerBoxMean(width, height, work[E], params.NormalizationSmoothingWindow));
	N_CHECK(FingerNormalizeLocalRange(width, height, P, work[E], params.NormalizationWindow));
	N_CHECK(FingerMean3x3InPlace(width, height, work[E]));
	if (!update) N_CHECK(FindCandidates(width, height, work[E], params, candidates));
	N_CHECK(FingerPixelOrientations(width, height, work[E], work[O], params.OrientsWindow, params.OrientsMinModule,
		params.UseOldOrients));
	// C enters FingerFlagBadAreas as the normalised image and is later handed to the minutiae as
	// their coherences. Working on a copy leaves E as it is.
	N_CHECK(FingerCopyImage(width, height, work[C], work[E]));
	// Singular points must be in the record before bad areas are flagged, because the flagging
	// keeps its distance from them. In update mode the points already stored there are used.
	if (!update)
		N_CHECK(FingerDetectSingularPoints(width, height, work[O], &candidates.list, hRecord, params.SPCurvatureWindow,
			params.SPDirectionRadius, maxX, maxY));
	NByte quality = 0;
	N_CHECK(FingerFlagBadAreas(width, height, work[O], work[C], hRecord, params.BadAreaWindow,
		params.BadAreaMinCoherence, params.BadAreaSPDistance, &quality));
	N_CHECK(NFRecordSetQuality(hRecord, quality));
	N_CHECK(FingerOrientedSmooth(width, height, P, work[O]));

	// The G image lives in E until the majority filters need E again; a copy
	// of it is kept for the minutiae's G values.
	FingerImageHolder gHolder;
	if (params.UseGImage) N_CHECK(gHolder.Alloc(width, height));
	N_CHECK(Binarize(width, height, P, work[O], work[E], params));
	if (params.UseGImage) N_CHECK(FingerCopyImage(width, height, gHolder.Get(), work[E]));
	// Sub-records 2 and 3 are extracted from this first binarisation, so it and its orientations
	// are set aside before the filtering below reworks P and O.
	N_CHECK(FingerCopyImage(width, height, work[B0], P));
	N_CHECK(FingerCopyImage(width, height, work[O0], work[O]));

	const NInt32 adaptivePasses = params.FilteringNecessaryIterations + params.FilteringAdditionalIterations;
	// With no filtering requested, P is still the binary image from the first binarisation and
	// needs no second one.
	if (params.OrientFilteringIterations + adaptivePasses != 0)
	{
		if (params.OrientFilteringIterations != 0)
			N_CHECK(FingerIterativeOrientedSmooth(width, height, P, params.OrientFilteringWindow,
				params.OrientFilteringIterations, params.UseOldOrients));
		// These passes work with the orientations O and the singular points in the record, which
		// is one reason why unwanted points are removed only further down.
		if (adaptivePasses != 0)
		{
			N_CHECK(FingerFilteringPasses(width, height, P, work[O], work[E], hRecord, params.FilteringOrientsWindow,
				params.FilteringMaxCoherence, params.FilteringMinCoherence, params.FilteringNecessaryIterations,
				params.FilteringAdditionalIterations, params.BadAreaSPDistance, params.UseOldOrients));
			N_CHECK(FingerAdaptiveOrientedSmooth(width, height, P, work[O], work[E]));
		}
		// Smoothing has reworked P, and the steps from here on need a binary image again.
		N_CHECK(BinarizeOnce(width, height, P, work[E], params));
	}

	N_CHECK(FingerMajority3x3(width, height, work[B0]));
	// The inverse turns valleys into ridges, so the same skeleton and detection code can serve the
	// inverted sub-records. It is taken after the majority filter, so both forms share the cleaned
	// image.
	N_CHECK(FingerInvertImage(width, height, work[B0], work[B0i]));
	N_CHECK(FingerMajority3x3(width, height, P));
	N_CHECK(FingerCopyImage(width, height, work[E], P));
	N_CHECK(NFRecordSetG(hRecord, FingerRecordG(width, height, work[E], work[O])));
	// S will be thinned in place, so it starts as a copy. E and P keep the unthinned image.
	N_CHECK(FingerCopyImage(width, height, work[S], work[E]));
	N_CHECK(FingerInvertImage(width, height, work[E], work[Si]));
	// By now the points have served the bad areas and the filtering passes, so they can be dropped
	// or cut to the caller's limits.
	if (!update)
		N_CHECK(CutSingularPoints(hRecord, extractSingularPoints, maxCoreCount, maxDeltaCount, maxDoubleCoreCount));

	const bool clean = minutiaTypeSplit == 0;
	const bool invert = !params.DoNotInvertInvertedMinutiaTypes;
	const FingerImage gImage = gHolder.Get();
	// Binds what the sub-records share, so that a call names only the index, its binary image,
	// matching orientations and whether types are inverted. All calls use T as scratch, one after
	// the other.
	auto extract = [&](NInt32 index, FingerImage binary, FingerImage orientations, bool inverted)
	{
		return ExtractMinutiae(height, width, binary, orientations, work[C], gImage, work[T], hRecord,
			SubRecordAt(hRecord, index), update, maxMinutiaCount, params, maxX, maxY, inverted, clean);
	};
	N_CHECK(extract(0, work[S], work[O], false));
	// S holds a skeleton only after the extraction above, so this copy cannot move before it.
	if (returnSkeleton) N_CHECK(FingerCopyImage(width, height, P, work[S]));
	N_CHECK(FingerBlankBadAreas(P, width, work[O], height));
	// Bit 1 stands for sub-record 1, bit 2 for sub-record 2 and bit 4 for sub-record 3: a value of
	// 5 extracts 0, 1 and 3.
	const NByte presence = RecordOf(hRecord).subRecordPresence;
	if (presence & 1)
	{
		N_CHECK(extract(1, work[Si], work[O], invert));
		N_CHECK(SplitByType(minutiaTypeSplit, params, hRecord, 0, width, height, work[O], maxMinutiaCount, maxX, maxY));
	}
	if (presence & 2) N_CHECK(extract(2, work[B0], work[O0], false));
	if (presence & 4)
	{
		N_CHECK(extract(3, work[B0i], work[O0], invert));
		N_CHECK(SplitByType(minutiaTypeSplit, params, hRecord, 2, width, height, work[O], maxMinutiaCount, maxX, maxY));
	}
	return N_OK;
}

// Does the work with six images and fills at most sub-records 0 and 1. Singular points are never
// left in the record unless update is set, in which case the stored ones stay. On success image
// holds the binary image, not the skeleton, with bad areas blanked.
NResult FingerExtractFeaturesLight(NInt32 width, NInt32 height, FingerImage image, HNFRecord hRecord, NBool update,
	NInt32 maxMinutiaCount, const LightParams &params, NInt32 maxX, NInt32 maxY, NInt32 minutiaTypeSplit) noexcept
{
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	N_CHECK_NULL(image);
	enum { O, C, W1, W2, W3, W4, Count };
	WorkImages<Count> work;
	N_CHECK(work.Alloc(width, height));
	const FingerImage P = image;
	Candidates candidates;

	// Preparation: enhancement, orientations, singular points, bad areas.
	N_CHECK(RepairScannerEdges(width, height, P, params));
	// O is borrowed for the smoothed and then the normalised image. The weighted smoothing moves
	// the result to C, since it cannot run in place, and only then do the orientations overwrite
	// O.
	N_CHECK(FingerCopyImage(width, height, work[O], P));
	N_CHECK(FingerBoxMean(width, height, work[O], params.NormalizationSmoothingWindow));
	N_CHECK(FingerNormalizeLocalRange(width, height, P, work[O], params.NormalizationWindow));
	N_CHECK(FingerSmooth3x3Weighted(width, height, work[O], work[C]));
	if (!update) N_CHECK(FindCandidates(width, height, work[C], params, candidates));
	N_CHECK(FingerPixelOrientations(width, height, work[C], work[O], params.OrientsWindow, params.OrientsMinModule,
		params.UseOldOrients));
	if (!update)
		N_CHECK(FingerDetectSingularPointsLight(width, height, work[O], &candidates.list, hRecord,
			params.SPCurvatureWindow, params.SPDirectionRadius, maxX, maxY));
	NByte quality = 0;
	N_CHECK(FingerFlagBadAreas(width, height, work[O], work[C], hRecord, params.BadAreaWindow,
		params.BadAreaMinCoherence, params.BadAreaSPDistance, &quality));
	N_CHECK(NFRecordSetQuality(hRecord, quality));
	// The singular points only kept the bad areas away from themselves.
	if (!update) N_CHECK(CutSingularPoints(hRecord, false, 0, 0, 0));
	const bool qualities = (RecordOf(hRecord).minutiaFormat & NFMF_HAS_QUALITY) != 0;

	// Minutiae.
	N_CHECK(FingerOrientedSmoothLight(width, height, P, work[O]));
	N_CHECK(Binarize(width, height, P, work[O], work[W2], params));
	if (params.OrientFilteringIterations != 0)
	{
		N_CHECK(FingerIterativeOrientedSmoothLight(width, height, P, params.OrientFilteringWindow,
			params.OrientFilteringIterations, params.UseOldOrients));
		N_CHECK(BinarizeOnce(width, height, P, work[W2], params));
	}
	FingerWeightedMajority3x3(width, height, P, work[W1]);
	// The inverse is taken before the contours are shifted, so each polarity has its own contour
	// pixels moved.
	N_CHECK(FingerInvertImage(width, height, work[W1], work[W3]));
	N_CHECK(FingerShiftContourPixels(width, height, work[W1]));
	N_CHECK(FingerShiftContourPixels(width, height, work[W3]));
	// P must receive the binary image before W1 is thinned by the first extraction; the G value
	// below is also measured on P.
	N_CHECK(FingerCopyImage(width, height, P, work[W1]));
	N_CHECK(NFRecordSetG(hRecord, FingerRecordGLight(width, height, P, work[O])));
	const bool clean = minutiaTypeSplit == 0;
	const bool invert = !params.DoNotInvertInvertedMinutiaTypes;
	// Without UseGImage W2 was never filled, so null is passed instead of its contents.
	const FingerImage gImage = params.UseGImage ? work[W2] : nullptr;
	auto extract = [&](NInt32 index, FingerImage binary, bool inverted)
	{
		return ExtractMinutiae(height, width, binary, work[O], qualities ? work[C] : nullptr, gImage, work[W4],
			hRecord, SubRecordAt(hRecord, index), update, maxMinutiaCount, params, maxX, maxY, inverted, clean);
	};
	N_CHECK(extract(0, work[W1], false));
	if (RecordOf(hRecord).subRecordPresence & 1)
	{
		N_CHECK(extract(1, work[W3], invert));
		N_CHECK(SplitByType(minutiaTypeSplit, params, hRecord, 0, width, height, work[O], maxMinutiaCount, maxX, maxY));
	}
	// Blanking comes last, after the G value has been measured on the full binary image.
	return FingerBlankBadAreas(P, width, work[O], height);
}

}
