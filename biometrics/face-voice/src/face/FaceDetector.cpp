/*
 * Finds faces by running each cascade over one shared integral image of the picture.
 * FaceDetectFaces deinterlaces, shrinks and stretches the image as asked, always on a copy, then
 * prepares and scans the cascades in turn. The accepted windows of a cascade become face boxes and
 * are merged into pFaces, and Finish then merges across cascades or falls back to the best window.
 * Scores stay raw during a scan and are normalised afterwards, which makes different cascades
 * comparable. The early stop state carries over from one cascade to the next.
 */
#include <NCheck.h>
#include <NGrayscaleImageStatistics.h>
#include <NGrayscaleImageWarp.h>
#include <NMemory.h>
#include <NScoped.hpp>

#include "face/FaceClassifier.h"
#include "face/FaceDetector.h"
#include "face/FaceIntegral.h"
#include "face/FaceMerge.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Biometrics;

namespace
{

// Disposes the list only once Init has succeeded, so an early return cannot dispose a list that
// was never set up.
struct DetectionList
{
	NList list{};
	bool ready = false;
	~DetectionList()
	{
		if (ready) NListDispose(&list);
	}
	NResult Init() noexcept
	{
		N_CHECK(FaceDetectionListInit(&list));
		ready = true;
		return N_OK;
	}
};

struct IntegralFree
{
	void operator()(NInt32 *p) const noexcept { FaceIntegralImageFree(p); }
};

// A classifier built from data other than the built-in cascades may total
// less than one score unit; it then counts its raw scores as they are.
NUInt32 Normalizer(const FaceClassifier &c) noexcept
{
	return c.ScoreNormalizer ? c.ScoreNormalizer : 1u;
}

// Raw scores above it are roughly normalised scores above T units.
NUInt32 StrongThreshold(NUInt32 normalizer, double threshold) noexcept
{
	// With a normalizer of 500 and a threshold of 2.5 the product is 1250 and the result 1280000
	// raw, which FaceDetectionWindowToFace later turns into 2560, or 2.5 times 1024. A negative or
	// NaN product gives 0.
	const double product = std::trunc(static_cast<double>(normalizer) * threshold);
	const double clamped = product > 0 ? std::min(product, 2147483647.0) : 0.0;
	return static_cast<NUInt32>(clamped) << 10;
}

// One cascade over all its levels, largest windows first, with the early
// stop of favorLargestFace: after a level that added at least three strong
// windows, the first level adding nothing ends the scan; later cascades
// end at the first empty level at or below that one.
struct EarlyStop
{
	// Zero means that no cascade has stopped early yet.
	NInt32 stopLevel = 0;
};

NResult ScanLevels(FaceClassifier *pClassifier, NUInt32 strong, bool favorLargestFace, EarlyStop &stop,
	NList *pResults, FaceDetection *pBest) noexcept
{
	NInt32 processed = 0, strongCount = 0, strongBefore = 0;
	bool burst = false;
	for (NInt32 level = pClassifier->LevelCount - 1; level >= 0; --level)
	{
		N_CHECK(pClassifier->Scanner(pClassifier, level, nullptr, pResults, pBest));
		if (!favorLargestFace) continue;
		const NInt32 n = pResults->count;
		if (n == processed)
		{
			// While stopLevel is 0, its test holds only at level 0, which is the last one anyway.
			// If the first cascade stopped at level 7, a later one goes on through empty levels
			// down to 7, unless a burst of its own ends it sooner.
			if (burst || level <= stop.stopLevel)
			{
				if (stop.stopLevel == 0) stop.stopLevel = level;
				break;
			}
			continue;
		}
		const FaceDetection *pItems = FaceDetectionsOf(*pResults);
		for (NInt32 i = processed; i < n; ++i)
		{
			if (pItems[i].Confidence > strong) ++strongCount;
		}
		// Counted within one level: two strong windows here and two on the next level do not make
		// a burst. Once set, it lasts for the rest of this cascade.
		if (strongCount - strongBefore >= 3) burst = true;
		processed = n;
		strongBefore = strongCount;
	}
	return N_OK;
}

// Faces of all cascades into one list: the weighted merge when there are
// several; the best window when none passed.
NResult Finish(const std::vector<FaceDetection> &bests, NList *pFaces) noexcept
{
	// Faces the caller left in pFaces count too: they rule out the fallback and take part in the
	// final merge. bests must not be empty.
	if (pFaces->count == 0)
	{
		const FaceDetection *pCandidate = &bests[0];
		for (const FaceDetection &b : bests)
		{
			// On equal scores the earlier cascade wins.
			if (b.Confidence > pCandidate->Confidence) pCandidate = &b;
		}
		if (pCandidate->Confidence > 0) N_CHECK(NListInsert(pFaces, sizeof(FaceDetection), 0, pCandidate));
		return N_OK;
	}
	if (pFaces->count == 1) return N_OK;
	DetectionList merged;
	N_CHECK(merged.Init());
	N_CHECK(FaceDetectionMerge(pFaces, &merged.list, NTrue));
	// The merged faces overwrite the front of pFaces, which relies on the merge giving no more
	// items than it got. If 5 faces merge into 2, items 0 and 1 are replaced and the 3 from index
	// 2 are removed.
	std::copy_n(FaceDetectionsOf(merged.list), merged.list.count, FaceDetectionsOf(*pFaces));
	N_CHECK(NListRemoveRange(pFaces, sizeof(FaceDetection), merged.list.count, pFaces->count - merged.list.count));
	return N_OK;
}

} // namespace

// The border comes off before scaling, and the offsets use the full size before it shrinks. For X
// 50, border 20, factor 2 and width 24, the window starts at 60 and is 48 wide; the face starts at
// 68 and is 32 wide. normalizer must not be 0.
void Biometrics::FaceDetectionWindowToFace(FaceDetection *pWindow, NInt32 borderX, NInt32 borderY, NInt32 factor,
	NInt16 rollAngle, NUInt32 normalizer) noexcept
{
	FaceDetection &d = *pWindow;
	d.X = (d.X - borderX) * factor;
	d.Y = (d.Y - borderY) * factor;
	d.Width *= factor;
	d.Height *= factor;
	d.X += (d.Width + 3) / 6;
	d.Y += (d.Height + 3) / 6;
	d.Width -= (d.Width + 1) / 3;
	d.Height -= (d.Height + 1) / 3;
	d.Angle1 = d.Angle2 = 0;
	d.RollAngle = rollAngle;
	d.Confidence = (d.Confidence + normalizer / 2) / normalizer;
}

NInt32 Biometrics::FaceDetectionReduction(NFloat minScale) noexcept
{
	const double widened = static_cast<double>(minScale) + 1.1920928955078125e-07;
	// A scale of 6 gives factor 4, leaving 1.5 to scan; anything below 4, or NaN, gives 1. The cap
	// keeps the cast to an integer in range.
	const double factor = widened >= 0 ? std::trunc(std::min(widened, 65537.0)) - 2 : -2;
	return factor >= 2 ? static_cast<NInt32>(factor) : 1;
}

NResult Biometrics::FaceDetectFaces(HNImage hImage, const FaceDetectionParams *pParams, NBool favorLargestFace,
	NList *pFaces) noexcept
{
	N_CHECK_NULL(pParams);
	if (pParams->ClassifierCount <= 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "pParams->ClassifierCount is out of range", "pParams->ClassifierCount");
	if (!pParams->Classifiers) return NSetErrorArgNull("pParams->Classifiers");
	N_CHECK_NULL(pFaces);
	const NInt32 classifierCount = pParams->ClassifierCount;
	for (NInt32 i = 0; i < classifierCount; ++i)
	{
		if (!pParams->Classifiers[i]) return NSetErrorArgNull("pParams->Classifiers");
	}
	NFloat minScale = pParams->MinScale, maxScale = pParams->MaxScale;
	const NInt32 factor = FaceDetectionReduction(minScale);

	HNImage hWork = hImage;
	NHalfMadeObject deinterlaced, reduced, stretched;
	if (pParams->Deinterlace)
	{
		// Deinterlacing changes pixels in place, so it works on a clone and the caller's image
		// stays as it was.
		N_CHECK(NObjectClone(hWork, deinterlaced.Out()));
		hWork = deinterlaced.Get();
		N_CHECK(FaceImageDeinterlace(hWork, NFalse));
	}
	if (factor >= 2)
	{
		NUInt32 width = 0, height = 0;
		N_CHECK(NImageGetWidth(hWork, &width));
		N_CHECK(NImageGetHeight(hWork, &height));
		// An image smaller than one block has nothing to scan, which counts as success without
		// faces.
		if (width / static_cast<NUInt32>(factor) == 0 || height / static_cast<NUInt32>(factor) == 0) return N_OK;
		// Block means of factor x factor pixels; partial blocks are dropped.
		HNImage hReduced = nullptr;
		NDouble scale = 1;
		N_CHECK(NGrayscaleImageScaleToResolution(hWork, factor, 1.0, &hReduced, &scale));
		*reduced.Out() = hReduced;
		hWork = hReduced;
		// The scales shrink with the image, so the windows still cover the same sizes in the
		// caller's pixels.
		minScale /= static_cast<NFloat>(factor);
		maxScale /= static_cast<NFloat>(factor);
	}
	if (pParams->StretchContrast)
	{
		// After deinterlacing or reduction hWork is already a separate image and can be stretched
		// in place without another clone.
		if (hWork == hImage)
		{
			N_CHECK(NObjectClone(hWork, stretched.Out()));
			hWork = stretched.Get();
		}
		N_CHECK(NGrayscaleImageStretchPercentileInPlace(hWork, 1));
	}

	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hWork, &width));
	N_CHECK(NImageGetHeight(hWork, &height));
	// The border lets windows reach past the image edges by about a third of its size. A width of
	// 100 gives a border of 33 and an integral width of 100 + 66 + 1 = 167.
	const NInt32 bx = static_cast<NInt32>(width * 0.33 + 0.5), by = static_cast<NInt32>(height * 0.33 + 0.5);
	NInt32 *pTable = nullptr;
	N_CHECK(FaceIntegralImageCreate(hWork, bx, by, &pTable));
	// FaceClassifierPrepare stores this pointer in the classifier, but the table lives only until
	// this function returns, so a classifier must be prepared again before any later scan.
	std::unique_ptr<NInt32, IntegralFree> integral(pTable);
	const NUInt32 integralWidth = width + 2 * static_cast<NUInt32>(bx) + 1;
	const NUInt32 integralHeight = height + 2 * static_cast<NUInt32>(by) + 1;

	std::vector<FaceDetection> bests;
	DetectionList results;
	try
	{
		bests.assign(static_cast<size_t>(classifierCount), FaceDetection{});
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	N_CHECK(results.Init());
	EarlyStop stop;
	for (NInt32 i = 0; i < classifierCount; ++i)
	{
		FaceClassifier *pClassifier = pParams->Classifiers[i];
		const NUInt32 strong = StrongThreshold(Normalizer(*pClassifier), pParams->ConfidenceThreshold);
		N_CHECK(FaceClassifierPrepare(pClassifier, integralWidth, integralHeight, bx, by, integral.get(), minScale,
			pParams->ImageRatioStep, maxScale));
		// The list is reused, and clearing it keeps boxes already converted for the last cascade
		// from being converted again.
		N_CHECK(NListSetCount(&results.list, sizeof(FaceDetection), 0));
		FaceDetection &best = bests[static_cast<size_t>(i)];
		N_CHECK(ScanLevels(pClassifier, strong, favorLargestFace != NFalse, stop, &results.list, &best));
		const NUInt32 normalizer = Normalizer(*pClassifier);
		FaceDetection *pItems = FaceDetectionsOf(results.list);
		for (NInt32 k = 0; k < results.list.count; ++k)
			FaceDetectionWindowToFace(&pItems[k], bx, by, factor, pClassifier->RollAngle, normalizer);
		if (results.list.count > 0) N_CHECK(FaceDetectionMerge(&results.list, pFaces, NFalse));
		const bool scored = best.Confidence != 0;
		// Converted like the accepted windows, because Finish compares the best windows of
		// cascades whose normalizers may differ.
		FaceDetectionWindowToFace(&best, bx, by, factor, pClassifier->RollAngle, normalizer);
		if (!scored) best.Confidence = 0;
	}
	return Finish(bests, pFaces);
}
