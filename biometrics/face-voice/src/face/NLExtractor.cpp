/*
 * Takes a grayscale image through detection, feature location and extraction, as separate calls or
 * chained in NLExtractorDetectAndExtract. The public functions check the handle, the image and the
 * pointers and pass the extractor's data to workers that rely on those checks.
 * FaceDetectionDetails carries the results from one stage to the next, so the stages must run in
 * that order on the same image. Settings, classifiers and filter banks are built once in SetUp,
 * shared by the calls and released in DisposeExtractor. An image without a usable face is reported
 * through a flag, count or status, not as an error.
 */
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "face/FaceClassifier.h"
#include "face/FaceDetector.h"
#include "face/FaceExtractor.h"
#include "face/FaceFeatures.h"
#include "face/FaceGabor.h"
#include "features/NLRecordData.h"
#include "template/TemplateFamily.h"

#include <algorithm>
#include <climits>
#include <vector>

// The face extractor object and its handle API: detection of the most
// confident face or of all faces, facial features, extraction of a face
// template and its compression.

using namespace Biometrics;

namespace
{

NType extractorTypeRecord;

// Releases what SetUp built. The stream is cleared before its lists are disposed, because the
// lists hold handles of images and templates, not the objects themselves.
void DisposeExtractor(HNObject hObject) noexcept
{
	FaceExtractorData &extractor = FaceExtractorOf(hObject);
	FaceScannersFree(extractor.detection);
	FaceClassifierFree(extractor.eyes.FrontalClassifier);
	extractor.eyes.FrontalClassifier = nullptr;
	FaceFilterBankFree(extractor.extract.CoarseBank);
	FaceFilterBankFree(extractor.extract.DenseBank);
	extractor.extract.CoarseBank = extractor.extract.DenseBank = nullptr;
	FaceStreamParams &stream = extractor.stream;
	FaceStreamClear(stream);
	NListDispose(&stream.KeptImages);
	NListDispose(&stream.KeptDetails);
	NListDispose(&stream.KeptTemplates);
}

void SetExtractorSlots(NType &type) noexcept
{
	type.pDispose = DisposeExtractor;
	type.pParameters = &faceExtractorTypeParameters;
}

NResult CheckExtractor(HNLExtractor hExtractor) noexcept
{
	N_CHECK_TYPE(hExtractor, NLExtractorTypeOf);
	return N_OK;
}

// Replaces a bank by a new one for the given columns and rows. The old pointer is cleared before
// the create, so a failure cannot leave it dangling. The counts and the normalized size must
// already be set in params.
NResult FilterBankSetUp(FaceFilterBank **ppBank, const FaceExtractParams &params, const std::vector<NInt32> &xs,
	const std::vector<NInt32> &ys) noexcept
{
	FaceFilterBankFree(*ppBank);
	*ppBank = nullptr;
	if (N_FAILED(FaceFilterBankCreate(0, params.ScaleCount, params.OrientationCount, ppBank)))
		return NSetError(N_E_FAILED);
	FaceFilterBankSelect(*ppBank, xs.data(), static_cast<NInt32>(xs.size()), ys.data(), static_cast<NInt32>(ys.size()),
		params.NormalizedWidth, params.NormalizedHeight);
	return N_OK;
}

// Both ends are included: 15 to 135 by 15 gives 9 values. The step must be positive or the loop
// does not end properly. A failed allocation throws, which SetUp catches.
std::vector<NInt32> Steps(NInt32 first, NInt32 last, NInt32 step)
{
	std::vector<NInt32> values;
	for (NInt32 v = first; v <= last; v += step) values.push_back(v);
	return values;
}

NResult SetUp(FaceExtractorData &extractor) noexcept
{
	try
	{
		FaceEyesParams &eyes = extractor.eyes;
		eyes.UseFrontalFaceClassifier = NFalse;
		N_CHECK(FaceClassifierCreate(2993, 73, &eyes.FrontalClassifier));
		N_CHECK(FaceClassifierSetCascade(eyes.FrontalClassifier, faceCascades[0]));
		N_CHECK(FaceClassifierPrepare(eyes.FrontalClassifier, 3000, 82, 3, 4, nullptr, 3.0f, 3.0f, 3.0f));
		FaceExtractParams &extract = extractor.extract;
		// The size and the counts come before the banks, because FilterBankSetUp reads them.
		extract.NormalizedWidth = 151;
		extract.NormalizedHeight = 226;
		extract.ScaleCount = 9;
		extract.OrientationCount = 16;
		// The coarse grid has 9 columns and 23 rows, 207 points; the dense one has 27 by 42, 1134
		// points. Both stay inside the 151 x 226 normalized face.
		N_CHECK(FilterBankSetUp(&extract.CoarseBank, extract, Steps(15, 135, 15),
			{15, 30, 45, 60, 65, 75, 80, 90, 96, 105, 110, 120, 125, 135, 140, 150, 155, 165, 170, 180, 185, 195, 210}));
		N_CHECK(FilterBankSetUp(&extract.DenseBank, extract, Steps(10, 140, 5), Steps(10, 215, 5)));
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	FaceStreamParams &stream = extractor.stream;
	N_CHECK(NListInit(&stream.KeptImages, sizeof(HNImage)));
	N_CHECK(NListInit(&stream.KeptDetails, sizeof(FaceDetectionDetails)));
	N_CHECK(NListInit(&stream.KeptTemplates, sizeof(HNLTemplate)));
	return FaceExtractorSetDefaults(extractor);
}

// The detector's score (1024 a unit) on the 0..100 scale of the threshold.
double ConvertedConfidence(NUInt32 confidence) noexcept
{
	// A stored 51200 is 50 units and gives (50 - 25) * 2 = 50; from 75 units on the result is 100.
	// Below 25 units it is a tiny positive number instead of 0, so a weak detection still passes a
	// threshold of 0.
	const double c = (confidence / 1024.0 - 25.0) * 2.0;
	if (c < 0) return 0x1p-52;
	return std::min(c, 100.0);
}

DetectedFace FaceOf(const FaceDetection &detection, double confidence) noexcept
{
	return {detection.X, detection.Y, detection.Width, detection.Height, detection.Angle1, detection.Angle2,
		detection.RollAngle, confidence};
}

// Frees the list on each way out, including the early returns hidden in N_CHECK.
struct DetectionList
{
	NList list{};
	~DetectionList() { NListDispose(&list); }
};

// Picks the detection with the highest converted confidence above the threshold. FavorLargestFace
// only changes what the detector is asked for, not this choice. Without a match pFace is left
// unwritten.
NResult DetectFace(FaceExtractorData &extractor, HNImage hImage, NBool *pDetected, DetectedFace *pFace) noexcept
{
	DetectionList detections;
	N_CHECK(FaceDetectionListInit(&detections.list));
	N_CHECK(FaceDetectFaces(hImage, &extractor.detection, extractor.detection.FavorLargestFace ? 1 : 0,
		&detections.list));
	const double threshold = extractor.detection.ConfidenceThreshold;
	const FaceDetection *pItems = FaceDetectionsOf(detections.list);
	double best = 0;
	const FaceDetection *pBest = nullptr;
	for (NInt i = 0; i < detections.list.count; ++i)
	{
		const double c = ConvertedConfidence(pItems[i].Confidence);
		// The strict comparison keeps the first of equals, which matters because all scores of 75
		// units and more convert to 100.
		if (c > threshold && c > best)
		{
			best = c;
			pBest = &pItems[i];
		}
	}
	*pDetected = pBest ? NTrue : NFalse;
	if (pBest) *pFace = FaceOf(*pBest, best);
	return N_OK;
}

} // namespace

// Sorts by rising key with a selection sort that moves the largest remaining key to the end,
// swapping faces and keys together so they stay paired. Equal keys may change order: two faces
// with the same key come out reversed.
void Biometrics::FaceSortByKey(DetectedFace *pFaces, NInt32 *pKeys, NInt32 count) noexcept
{
	for (NInt32 last = count - 1; last >= 1; --last)
	{
		NInt32 chosen = 0;
		for (NInt32 i = 1; i <= last; ++i)
		{
			if (pKeys[i] > pKeys[chosen]) chosen = i;
		}
		std::swap(pFaces[chosen], pFaces[last]);
		std::swap(pKeys[chosen], pKeys[last]);
	}
}

namespace
{

// Hands the caller a newly allocated array of the faces above the threshold. When none is left it
// returns without writing the outputs, so they must have been reset before, as
// NLExtractorDetectFaces does.
NResult DetectFaces(FaceExtractorData &extractor, HNImage hImage, NInt32 *pFaceCount, DetectedFace **pArFaces) noexcept
{
	DetectionList detections;
	N_CHECK(FaceDetectionListInit(&detections.list));
	N_CHECK(FaceDetectFaces(hImage, &extractor.detection, 0, &detections.list));
	const NInt n = detections.list.count;
	if (n == 0) return N_OK;
	DetectedFace *pFaces = nullptr;
	// Sized for all detections, so entries past the returned count may be unused. Until it is
	// handed over, each early return below has to free it.
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(n), sizeof(DetectedFace), reinterpret_cast<void **>(&pFaces)));
	std::vector<NInt32> keys;
	try
	{
		keys.resize(static_cast<size_t>(n));
	}
	catch (const std::bad_alloc &)
	{
		NFree(pFaces);
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	const FaceDetection *pItems = FaceDetectionsOf(detections.list);
	NInt32 count = 0;
	for (NInt i = 0; i < n; ++i)
	{
		const double c = ConvertedConfidence(pItems[i].Confidence);
		if (!(c > extractor.detection.ConfidenceThreshold)) continue;
		pFaces[count] = FaceOf(pItems[i], c);
		// The lowest key comes first: the widest face, or the most confident one. The confidence
		// key drops the fraction, so 87.6 and 87.2 both become 12 and count as equal.
		keys[static_cast<size_t>(count)] =
			extractor.detection.FavorLargestFace ? INT_MAX - pItems[i].Width : static_cast<NInt32>(100 - c);
		++count;
	}
	if (count == 0)
	{
		NFree(pFaces);
		return N_OK;
	}
	FaceSortByKey(pFaces, keys.data(), count);
	*pArFaces = pFaces;
	*pFaceCount = count;
	return N_OK;
}

// Fills the details for one face in two steps. The first writes the angles into the stored face
// and the second reads them to find the eyes, so their order is fixed. If either fails,
// EyesAvailable stays false.
NResult DetectFacialFeatures(FaceExtractorData &extractor, HNImage hImage, const DetectedFace &face,
	FaceDetectionDetails *pDetails) noexcept
{
	pDetails->FaceAvailable = NTrue;
	pDetails->Face = face;
	pDetails->EyesAvailable = NFalse;
	DetectedFace &detected = pDetails->Face;
	double a = 0, b = 0, symmetry = 0;
	N_CHECK(FaceDetectFeatures(hImage, &detected, &extractor.eyes, &detected.Angle1, &detected.Angle2,
		&detected.RollAngle, &a, &b, &symmetry));
	N_CHECK(FaceLocateEyes(hImage, &detected, detected.Angle1, detected.Angle2, detected.RollAngle, &extractor.eyes,
		&pDetails->LeftEyeCenter, &pDetails->RightEyeCenter, &pDetails->LeftEyeConfidence,
		&pDetails->RightEyeConfidence));
	// One eye with a positive confidence is enough.
	pDetails->EyesAvailable = pDetails->LeftEyeConfidence > 0 || pDetails->RightEyeConfidence > 0 ? NTrue : NFalse;
	return N_OK;
}

// Replaces the template by its compression to size.
NResult CompressInPlace(NHalfMadeObject &tmpl, NInt32 size) noexcept
{
	HNLTemplate hCompressed = nullptr;
	N_CHECK(FaceTemplateCompress(tmpl.Get(), size, &hCompressed));
	// The old template is freed only once the compressed one exists, so a failure leaves tmpl with
	// its original. Release also empties the holder before it takes the new handle.
	NObjectFree(tmpl.Release());
	*tmpl.Out() = hCompressed;
	return N_OK;
}

// Builds a template with one record. If the extraction ends with another status, the half-built
// template is dropped and N_OK returned, with phTemplate left at the null the caller set.
NResult Extract(FaceExtractorData &extractor, HNImage hImage, const FaceDetectionDetails *pDetails, NInt32 *pStatus,
	HNLTemplate *phTemplate) noexcept
{
	NHalfMadeObject tmpl;
	N_CHECK(NLTemplateCreate(tmpl.Out()));
	HNLRecord hRecord = nullptr;
	N_CHECK(NLTemplateAddNewRecord(tmpl.Get(), 0, &hRecord));
	N_CHECK(FaceExtractRecord(&extractor.extract, hImage, pDetails, pStatus, hRecord));
	if (*pStatus != faceStatusTemplateExtracted) return N_OK;
	const FaceExtractParams &params = extractor.extract;
	// Compact uses the same translation types as small, so the extraction makes the same blocks
	// and this step cuts them to 2268 bytes. The compression asked for by the settings comes after
	// and works on the cut record.
	if (params.TemplateSize == faceTemplateCompact) N_CHECK(CompressInPlace(tmpl, faceTemplateCompact));
	if (params.Compress) N_CHECK(CompressInPlace(tmpl, params.CompressedTemplateSize));
	*phTemplate = tmpl.Release();
	return N_OK;
}

} // namespace

HNType NLExtractorTypeOf(void) noexcept
{
	return NTypeDefine<FaceExtractorData>(extractorTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NLExtractor", .pSetSlots = SetExtractorSlots});
}

// Accepts 8-bit grayscale images with the full 0 to 255 range and sides up to 65535. The public
// detection and extraction functions call it before their workers touch any pixels.
NResult Biometrics::FaceCheckImage(HNImage hImage) noexcept
{
	N_CHECK_NULL(hImage);
	NPixelFormat format = 0;
	N_CHECK(NImageGetPixelFormat(hImage, &format));
	if (format != npfGrayscale) return NSetError(N_E_ARGUMENT, "hImage pixel format is not grayscale", "hImage");
	NByte low = 0, high = 0;
	// These two calls return a size or, when negative, an error code, so N_CHECK is not used on
	// them.
	const NInt lowSize = NImageGetMinValue(hImage, &low, sizeof(low));
	if (lowSize < 0) return NPassError(lowSize);
	const NInt highSize = NImageGetMaxValue(hImage, &high, sizeof(high));
	if (highSize < 0) return NPassError(highSize);
	if (low != 0 || high != 255) return NSetError(N_E_ARGUMENT, "The specified hImage has non-default min or max value");
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	if (width > 65535 || height > 65535)
		return NSetError(N_E_ARGUMENT, "The specified hImage width or height is greater than N_USHORT_MAX");
	return N_OK;
}

NResult Biometrics::FaceTemplateAddRecord(HNLRecord hRecord, HNLTemplate hTemplate) noexcept
{
	N_CHECK_TYPE(hTemplate, NLTemplateTypeOf);
	N_CHECK_TYPE(hRecord, NLRecordTypeOf);
	TemplateData &data = TemplateOf(hTemplate);
	if (data.records.count >= templateMaxRecordCount)
		return NSetError(N_E_INVALID_OPERATION, "NLTemplate already contains NLT_MAX_RECORD_COUNT records");
	// The template becomes the owner before the record enters the list, and a failed add undoes
	// that, so the list never holds a record the template does not own. After success the caller
	// must give up its own hold.
	N_CHECK(NObjectOwn(hTemplate, hRecord));
	const NResult result = NListAdd(&data.records, sizeof(HNObject), &hRecord);
	if (N_FAILED(result))
	{
		NObjectDisown(hTemplate, hRecord);
		return NPassError(result);
	}
	return N_OK;
}

// Copies each record in its reduced form into a new template and leaves the source alone. A single
// refused record fails the whole call, and the partly filled destination is dropped.
NResult Biometrics::FaceTemplateCompress(HNLTemplate hSrcTemplate, NInt32 dstTemplateSize,
	HNLTemplate *phDstTemplate) noexcept
{
	N_CHECK_TYPE(hSrcTemplate, NLTemplateTypeOf);
	N_CHECK_NULL(phDstTemplate);
	FaceCompression compression{};
	if (!FaceTemplateSizeCompression(dstTemplateSize, &compression))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Invalid destination template size");
	NInt count = 0;
	N_CHECK(NLTemplateGetRecordCount(hSrcTemplate, &count));
	NHalfMadeObject destination;
	N_CHECK(NLTemplateCreate(destination.Out()));
	N_CHECK(NLTemplateSetRecordCapacity(destination.Get(), count));
	for (NInt i = 0; i < count; ++i)
	{
		HNLRecord hRecord = nullptr;
		N_CHECK(NLTemplateGetRecord(hSrcTemplate, i, &hRecord));
		const NLRecordData &record = FaceRecordOf(hRecord);
		// Compression can only take away. A record with 5 blocks cannot become large, which needs
		// 9, and blocks already cut to 2268 bytes cannot go back to whole ones. A record that
		// already has the target form passes and is simply cloned.
		const bool overcompressed = record.subrecords.count < compression.blockCount ||
			(dstTemplateSize != faceTemplateCompact && record.subrecordSize == 2268);
		if (overcompressed) return NSetError(N_E_ARGUMENT, "One of NLRecords is already overcompressed");
		const NUInt32 bytes = dstTemplateSize == faceTemplateCompact ? 2268 : record.subrecordSize;
		NHalfMadeObject clone;
		N_CHECK(NLRecordCloneEx(hRecord, compression.blockCount, bytes, clone.Out()));
		N_CHECK(FaceTemplateAddRecord(clone.Get(), destination.Get()));
		// The destination owns the record now; without the release it would be freed twice.
		clone.Release();
	}
	*phDstTemplate = destination.Release();
	return N_OK;
}

NResult NLExtractorCreate(HNLExtractor *phExtractor) noexcept
{
	N_CHECK_NULL(phExtractor);
	// SetUp fills the new object; its failure becomes the failure of the create call.
	return NCreateVerified(NLExtractorTypeOf(), phExtractor,
		[](HNObject hObject) noexcept { return SetUp(FaceExtractorOf(hObject)); });
}

NResult NLExtractorDetectFace(HNLExtractor hExtractor, HNImage hImage, NBool *pDetected, DetectedFace *pFace) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK(FaceCheckImage(hImage));
	N_CHECK_NULL(pDetected);
	N_CHECK_NULL(pFace);
	return DetectFace(FaceExtractorOf(hExtractor), hImage, pDetected, pFace);
}

NResult NLExtractorDetectFaces(HNLExtractor hExtractor, HNImage hImage, NInt32 *pFaceCount,
	DetectedFace **pArFaces) noexcept
{
	// Reset ahead of the checks, so a refused call and an image without faces both leave no faces.
	// Null pointers are tolerated here and refused further down.
	if (pFaceCount) *pFaceCount = 0;
	if (pArFaces) *pArFaces = nullptr;
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK(FaceCheckImage(hImage));
	N_CHECK_NULL(pFaceCount);
	N_CHECK_NULL(pArFaces);
	return DetectFaces(FaceExtractorOf(hExtractor), hImage, pFaceCount, pArFaces);
}

NResult NLExtractorDetectFacialFeatures(HNLExtractor hExtractor, HNImage hImage, const DetectedFace *pFace,
	FaceDetectionDetails *pDetectionDetails) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK(FaceCheckImage(hImage));
	N_CHECK_NULL(pFace);
	N_CHECK_NULL(pDetectionDetails);
	// Copied because pFace may point into pDetectionDetails, which the worker overwrites.
	const DetectedFace face = *pFace;
	return DetectFacialFeatures(FaceExtractorOf(hExtractor), hImage, face, pDetectionDetails);
}

NResult NLExtractorExtract(HNLExtractor hExtractor, HNImage hImage, FaceDetectionDetails *pDetectionDetails,
	NInt32 *pStatus, HNLTemplate *phTemplate) noexcept
{
	// The status is written first, so a NULL one is refused before that.
	N_CHECK_NULL(pStatus);
	*pStatus = faceStatusNone;
	if (phTemplate) *phTemplate = nullptr;
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK(FaceCheckImage(hImage));
	N_CHECK_NULL(pDetectionDetails);
	N_CHECK_NULL(phTemplate);
	// A face or the eyes will do here, whereas NLExtractorDetectAndExtract goes on only when the
	// eyes were found.
	if (!pDetectionDetails->FaceAvailable && !pDetectionDetails->EyesAvailable)
		return NSetError(N_E_ARGUMENT, "Face of facial features locations are not present in the detection details");
	return Extract(FaceExtractorOf(hExtractor), hImage, pDetectionDetails, pStatus, phTemplate);
}

// Runs the three stages and stops at the first that finds nothing, with N_OK, a status naming that
// stage and no template. The details keep what was found up to then.
NResult NLExtractorDetectAndExtract(HNLExtractor hExtractor, HNImage hImage, FaceDetectionDetails *pDetectionDetails,
	NInt32 *pStatus, HNLTemplate *phTemplate) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	N_CHECK(FaceCheckImage(hImage));
	N_CHECK_NULL(pDetectionDetails);
	N_CHECK_NULL(pStatus);
	N_CHECK_NULL(phTemplate);
	*pStatus = faceStatusNone;
	*phTemplate = nullptr;
	// Cleared first, so details reused from an earlier image cannot show its results if the
	// detection fails.
	pDetectionDetails->FaceAvailable = NFalse;
	pDetectionDetails->EyesAvailable = NFalse;
	FaceExtractorData &extractor = FaceExtractorOf(hExtractor);
	N_CHECK(DetectFace(extractor, hImage, &pDetectionDetails->FaceAvailable, &pDetectionDetails->Face));
	if (!pDetectionDetails->FaceAvailable)
	{
		*pStatus = faceStatusNoFace;
		return N_OK;
	}
	const DetectedFace face = pDetectionDetails->Face;
	N_CHECK(DetectFacialFeatures(extractor, hImage, face, pDetectionDetails));
	if (!pDetectionDetails->EyesAvailable)
	{
		*pStatus = faceStatusNoFacialFeatures;
		return N_OK;
	}
	return Extract(extractor, hImage, pDetectionDetails, pStatus, phTemplate);
}

// Uses the size from the settings even when their Compress flag, which governs extraction, is off.
NResult NLExtractorCompress(HNLExtractor hExtractor, HNLTemplate hSrcTemplate, HNLTemplate *phDstTemplate) noexcept
{
	N_CHECK(CheckExtractor(hExtractor));
	return FaceTemplateCompress(hSrcTemplate, FaceExtractorOf(hExtractor).extract.CompressedTemplateSize, phDstTemplate);
}
