/*
 * Turns a grayscale print image into a minutiae record, or refreshes an existing record from a new
 * image, through one shared core. The public calls check the kind of print first; ExtractCore then
 * reads the image, picks the area and lets RunPasses fill the record on a full grid and, for the
 * largest template, a half-resolution one. A new record stays with a local holder until the last
 * check has passed, so a refusal gives the caller a status and NULL, while an update changes the
 * caller's record in place. The steps share the image's pixel buffer, which a returned image
 * overwrites after the passes have read it.
 */
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NFExtractor.h>
#include <NTypedImages.h>

#include "finger/ExtractorData.h"
#include "finger/ExtractorMatching.h"
#include "fingerprint/FingerExtraction.h"
#include "record/RecordInternal.h"
#include "subrecord/SubRecordData.h"

#include <cmath>

// Extraction of a record from an image and the update of a record: the
// image checks, the print area, the processing grids, the two ridge passes
// and the way back to record coordinates and into the caller's image.

using namespace Biometrics;

namespace
{

// Stored in each new record and demanded of a record to be updated, so an update turns away
// records that carry another product type.
constexpr NUInt16 extractorProductType = 0x0100;
// A processing grid with either side below this gets no ridge pass.
constexpr NInt32 minimumGrid = 32;

// The pixels are the image's own buffer, not a copy: the returned image is written through this
// pointer.
struct SourceImage
{
	NInt32 width;
	NInt32 height;
	NSizeType stride;
	NByte *pixels;
	NInt32 horzResolution; // rounded
	NInt32 vertResolution;
};

// Fills image only after all the checks have passed, so later steps can rely on sizes that fit 16
// bits and on resolutions from 50 to 5000.
NResult ReadImage(HNImage hImage, SourceImage &image) noexcept
{
	NByte minValue, maxValue;
	NUInt32 width, height;
	NFloat horz, vert;
	NBool isAspectRatio;
	N_CHECK(NGrayscaleImageGetMinValue(hImage, &minValue));
	N_CHECK(NGrayscaleImageGetMaxValue(hImage, &maxValue));
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hImage, &isAspectRatio));
	if (isAspectRatio) return NSetError(N_E_ARGUMENT, "The specified hImage has resolution specified as aspect ratio");
	if (minValue != 0 || maxValue != 255)
		return NSetError(N_E_ARGUMENT, "The specified hImage has non-default min or max value");
	if (width > 65535 || height > 65535)
		return NSetError(N_E_ARGUMENT, "The specified hImage width or height is greater than N_USHORT_MAX");
	// Written as a negated "at least" so that a NaN resolution, for which each comparison is
	// false, is refused here too.
	if (!(horz >= 50.0f && vert >= 50.0f))
		return NSetError(N_E_ARGUMENT, "The specified hImage horz or vert resolution is less than minimal acceptable value");
	if (horz > 5000.0f || vert > 5000.0f)
		return NSetError(N_E_ARGUMENT,
			"The specified hImage horz or vert resolution is greater than maximal acceptable value");
	void *pixels;
	N_CHECK(NImageGetStride(hImage, &image.stride));
	N_CHECK(NImageGetPixels(hImage, &pixels));
	image.width = static_cast<NInt32>(width);
	image.height = static_cast<NInt32>(height);
	image.pixels = static_cast<NByte *>(pixels);
	// Rounds to the nearest whole ppi: 499.6 becomes 500.1 and is cut to 500. The limits above
	// keep the result within 16 bits.
	image.horzResolution = static_cast<NUInt16>(std::trunc(horz + 0.5f));
	image.vertResolution = static_cast<NUInt16>(std::trunc(vert + 0.5f));
	return N_OK;
}

// In pixels of the source image, with x and y as the top left corner.
struct Area
{
	NInt32 x;
	NInt32 y;
	NInt32 width;
	NInt32 height;
};

// Lines the area up with whole-factor resampling along one axis.
void HelpStretch(NInt32 resolution, NInt32 procResolution, NInt32 extent, NInt32 &start, NInt32 &size)
{
	// At twice the processing resolution the size becomes a multiple of 4, at the same resolution
	// a multiple of 2; at another ratio, or with a size that already fits, nothing changes.
	const NInt32 step = resolution == 2 * procResolution ? 4 : resolution == procResolution ? 2 : 0;
	if (step == 0 || size % step == 0) return;
	start -= start % step;
	// Rounds the size up: with step 4, start 10 and size 101 become 8 and 104. If that passes the
	// image edge, one step is taken off again, so a size of 301 from 0 in an extent of 301 goes to
	// 304 and then to 300.
	size += step - size % step;
	if (start + size > extent) size -= step;
}

// Without Crop the area is the whole image, and neither the size limits nor HelpStretch apply.
NResult FindPrintArea(const NFExtractorData &e, const SourceImage &image, HNFRecord hRecord, bool isUpdate, Area &area)
{
	area = {0, 0, image.width, image.height};
	if (!e.Crop) return N_OK;
	FingerCropByVariance(image.width, image.height, image.stride, image.pixels, &area.x, &area.y, &area.width,
		&area.height, e.CropMaxVariance);
	// Width and height go in as the largest allowed window and come back as the size of the chosen
	// one.
	NInt32 dx, dy, width = e.MaxCroppedWidth, height = e.MaxCroppedHeight;
	// The pixel pointer is moved to the cropped area's corner, so dx and dy are relative to that
	// corner and are added to it below.
	N_CHECK(FingerFitCropWindow(area.width, area.height, image.stride,
		image.pixels + static_cast<NSizeType>(area.y) * image.stride + area.x, &dx, &dy, &width, &height));
	area = {area.x + dx, area.y + dy, width, height};
	// An updated record already holds features, so the window is fitted to them as well; this
	// comes after the size limit and before the alignment, which needs the final area.
	if (isUpdate)
		FingerExpandCropToRecord(hRecord, image.horzResolution, image.vertResolution, &area.x, &area.y, &area.width,
			&area.height);
	if (e.HelpStretch)
	{
		HelpStretch(image.horzResolution, e.ProcHorzResolution, image.width, area.x, area.width);
		HelpStretch(image.vertResolution, e.ProcVertResolution, image.height, area.y, area.height);
	}
	return N_OK;
}

// One bit for each sub-record beyond the main one, which needs none: 7 adds three and 31 all five.
// Any size other than 0, 64 and 128 counts as the largest.
NByte PresenceOf(NInt32 templateSize) noexcept
{
	switch (templateSize)
	{
	case 0: return 0;
	case 64: return 1;
	case 128: return 7;
	default: return 31;
	}
}

// The area on a processing grid. The passes get the coordinate limit less x and y, so a place on
// the grid stays within the limit once these offsets are added back.
struct Grid
{
	NInt32 x;
	NInt32 y;
	NInt32 width;
	NInt32 height;
};

// The half-resolution pass into a second record, whose sub-records 0 and 1
// become the main record's 4 and 5.
NResult LightPass(const NFExtractorData &e, const SourceImage &image, const Area &area, const Grid &half,
	HNFRecord hRecord, NInt32 maxCoordinate, const Grid &full)
{
	FingerImageHolder halfImage;
	N_CHECK(halfImage.Alloc(half.width, half.height));
	N_CHECK(FingerResampleImage(area.x, area.y, area.width, area.height, image.stride, image.pixels, half.width,
		half.height, halfImage.Get()));
	// A scratch record that is never released to the caller; only its minutiae and neighbours are
	// copied out.
	NHalfMadeObject second;
	N_CHECK(NFRecordCreate(static_cast<NUInt16>(image.width), static_cast<NUInt16>(image.height),
		static_cast<NUInt16>(image.horzResolution), static_cast<NUInt16>(image.vertResolution), 0, second.Out()));
	NFRecordData &main = RecordOf(hRecord), &light = RecordOf(second.Get());
	// The settings are taken from the main record before the pass, so that the entries appended to
	// it later are of the same format. Presence 1 adds sub-record 1 to the main one, the two that
	// are copied.
	light.cbeffProductType = main.cbeffProductType;
	light.subRecordPresence = 1;
	light.minutiaFormat = main.minutiaFormat;
	light.ridgeCountsType = main.ridgeCountsType;
	// The limits are those of the full grid, halved to match the half resolution: with a limit of
	// 2047 and full.x at 47, the pass may go up to 1000.
	N_CHECK(FingerExtractFeaturesLight(half.width, half.height, halfImage.Get(), second.Get(), NFalse, e.MaxMinutiaCount,
		e.lightParams, (maxCoordinate - full.x) / 2, (maxCoordinate - full.y) / 2, e.ExtractMinutiaType));
	N_CHECK(AppendSubRecord(main.subRecords[4], light.subRecords[0]));
	return AppendSubRecord(main.subRecords[5], light.subRecords[1]);
}

// The ridge passes, the way back to record units and the returned image.
NResult RunPasses(const NFExtractorData &e, const SourceImage &image, const Area &area, HNFRecord hRecord,
	bool isUpdate, NInt32 templateSize)
{
	Grid full, half;
	FingerScaleGeometry(area.x, area.y, area.width, area.height, image.horzResolution, image.vertResolution,
		e.ProcHorzResolution, e.ProcVertResolution, &full.x, &full.y, &full.width, &full.height);
	// Whole-number halves: 500 gives 250, and 501 gives 250 as well.
	const NInt32 halfHorz = e.ProcHorzResolution / 2, halfVert = e.ProcVertResolution / 2;
	FingerScaleGeometry(area.x, area.y, area.width, area.height, image.horzResolution, image.vertResolution, halfHorz,
		halfVert, &half.x, &half.y, &half.width, &half.height);
	// An update brings the stored features onto the grids first, so that they and the new image
	// share one coordinate system. The product type is checked before any coordinate is changed.
	if (isUpdate)
	{
		if (RecordOf(hRecord).cbeffProductType != extractorProductType) return NSetError(N_E_ARGUMENT);
		FingerRecordToProcessingCoords(hRecord, e.ProcHorzResolution, e.ProcVertResolution, full.x, full.y, halfHorz,
			halfVert, half.x, half.y);
	}
	// Such a new record keeps no minutiae, which ExtractCore reports as nfesTooFewMinutiae
	// whenever MinMinutiaCount is above 0.
	if (full.width < minimumGrid || full.height < minimumGrid)
	{
		// No pass runs; an updated record's features go back to record units.
		if (isUpdate)
			FingerRecordToStandardCoords(hRecord, full.x, full.y, e.ProcHorzResolution, e.ProcVertResolution, half.x,
				half.y, halfHorz, halfVert);
		else
			RecordOf(hRecord).quality = 0;
		return N_OK;
	}
	FingerImageHolder processing;
	N_CHECK(processing.Alloc(full.width, full.height));
	N_CHECK(FingerResampleImage(area.x, area.y, area.width, area.height, image.stride, image.pixels, full.width,
		full.height, processing.Get()));
	// Palms get the wider coordinate range. With full.x at 100 a finger's features may reach 1947
	// on the grid, which is 2047 once the offset is added.
	const NInt32 maxCoordinate = e.IsPalm ? 16383 : 2047;
	N_CHECK(FingerExtractFeatures(full.width, full.height, processing.Get(), e.ReturnedImage == 2, hRecord,
		isUpdate ? NTrue : NFalse, e.ExtractSingularPoints, e.MaxMinutiaCount, e.MaxCoreCount, e.MaxDeltaCount,
		e.MaxDoubleCoreCount, e.params, maxCoordinate - full.x, maxCoordinate - full.y, e.ExtractMinutiaType));
	// Has to run before the coordinates are converted, since that call converts the half-grid
	// sub-records too, and before the image is rendered, since it resamples the source pixels
	// again. An update passes template size 0 and so never gets here.
	if (templateSize == 256) N_CHECK(LightPass(e, image, area, half, hRecord, maxCoordinate, full));
	FingerRecordToStandardCoords(hRecord, full.x, full.y, e.ProcHorzResolution, e.ProcVertResolution, half.x, half.y,
		halfHorz, halfVert);
	if (e.ReturnedImage == 0) return N_OK;
	// Overwrites the caller's pixels from the processing buffer, in which the full pass left the
	// print. ExtractCore judges minutia count and quality later, so the image is changed even when
	// no record comes out.
	return FingerRenderReturnedImage(full.width, full.height, processing.Get(), area.x, area.y, area.width,
		area.height, image.width, image.height, image.stride, image.pixels, 255);
}

// For a new record *phRecord must be NULL and pStatus is required; for an update *phRecord is the
// record to change and pStatus is not used. Too few minutiae or too low a quality is a status with
// N_OK, not an error.
NResult ExtractCore(HNImage hImage, HNFExtractor hExtractor, HNFRecord *phRecord, NFPosition position,
	NFImpressionType impressionType, bool isUpdate, NFExtractionStatus *pStatus)
{
	N_CHECK_TYPE(hExtractor, NFExtractorTypeOf);
	N_CHECK_NULL(phRecord);
	if (!isUpdate) N_CHECK_NULL(pStatus);
	if (isUpdate && !*phRecord) return NSetError(N_E_ARGUMENT, "phRecord points to NULL", "phRecord");
	if (!isUpdate && *phRecord) return NSetError(N_E_ARGUMENT, "phRecord points to non-NULL", "phRecord");
	const NFExtractorData &e = ExtractorOf(hExtractor);
	// An update is never rated, whatever the parameters say.
	const bool rate = !isUpdate && (e.UseQuality || e.UseSubRecordQualities);

	SourceImage image;
	N_CHECK(ReadImage(hImage, image));
	NHalfMadeObject created;
	HNFRecord hRecord = *phRecord;
	if (!isUpdate)
	{
		N_CHECK(NFRecordCreate(static_cast<NUInt16>(image.width), static_cast<NUInt16>(image.height),
			static_cast<NUInt16>(image.horzResolution), static_cast<NUInt16>(image.vertResolution), 0, created.Out()));
		hRecord = created.Get();
		N_CHECK(NFRecordSetPosition(hRecord, position));
		N_CHECK(NFRecordSetImpressionType(hRecord, impressionType));
	}
	Area area;
	N_CHECK(FindPrintArea(e, image, hRecord, isUpdate, area));
	NFRecordData &record = RecordOf(hRecord);
	NInt32 templateSize = 0;
	if (!isUpdate)
	{
		// Rating needs all six sub-records, whatever is kept.
		templateSize = rate && e.TemplateSize == 0 ? 256 : e.TemplateSize;
		N_CHECK(NFRecordSetCbeffProductType(hRecord, extractorProductType));
		record.subRecordPresence = PresenceOf(templateSize);
		// The three switches form a bit set: Gs and qualities without curvatures give 4 + 1 = 5.
		N_CHECK(NFRecordSetMinutiaFormat(hRecord, static_cast<NFMinutiaFormat>((e.ExtractGs ? 4 : 0) |
			(e.ExtractCurvatures ? 2 : 0) | (e.ExtractQualities ? 1 : 0))));
		// The passes and the rating work with eight neighbours; the type asked for is set only at
		// the end.
		N_CHECK(NFRecordSetRidgeCountsType(hRecord, nfrctEightNeighbors));
	}
	N_CHECK(RunPasses(e, image, area, hRecord, isUpdate, templateSize));
	if (!isUpdate)
	{
		*pStatus = nfesRecordCreated;
		// Counts the main sub-record alone, and a count equal to the minimum is enough. The record
		// is not released, so *phRecord stays NULL.
		if (record.subRecords[0].minutiae.count < e.MinMinutiaCount)
		{
			*pStatus = nfesTooFewMinutiae;
			return N_OK;
		}
	}
	if (rate)
	{
		N_CHECK(ExtractorRateRecord(hExtractor, hRecord));
		// Rating may have needed more sub-records than are wanted. With TemplateSize 0 the bits go
		// from 31 back to 0, which leaves the main one.
		record.subRecordPresence = PresenceOf(e.TemplateSize);
	}
	if (isUpdate) record.subRecordPresence = 0;
	// A quality that was not asked for is set to 255, even where the rating has just computed it
	// for the other switch.
	if (!e.UseSubRecordQualities || isUpdate)
	{
		for (NFSubRecordData &subRecord : record.subRecords) subRecord.quality = 255;
	}
	// An unrated record gets 255, which no byte threshold exceeds, so QualityThreshold has an
	// effect only with UseQuality on.
	if (!e.UseQuality || isUpdate) record.quality = 255;
	if (!isUpdate && record.quality < e.QualityThreshold)
	{
		*pStatus = nfesQualityTooLow;
		return N_OK;
	}
	N_CHECK(NFRecordSetRidgeCountsType(hRecord, static_cast<NFRidgeCountsType>(e.ExtractedRidgeCounts)));
	// The last step, so every earlier return leaves the new record with its holder.
	if (!isUpdate) created.Release(phRecord);
	return N_OK;
}

} // namespace

NResult NFExtractorExtract(HNFExtractor hExtractor, HNImage hImage, NFPosition position,
	NFImpressionType impressionType, NFExtractionStatus *pExtractionStatus, HNFRecord *phRecord) noexcept
{
	// Cleared before any check, so that each failure leaves NULL and ExtractCore finds the empty
	// slot it insists on.
	if (phRecord) *phRecord = nullptr;
	N_CHECK_TYPE(hExtractor, NFExtractorTypeOf);
	N_CHECK_NULL(pExtractionStatus);
	N_CHECK_NULL(phRecord);
	const bool isPalm = ExtractorOf(hExtractor).IsPalm;
	if (isPalm ? !NFImpressionTypeIsValidPalm(impressionType) : !NFImpressionTypeIsValidFinger(impressionType))
		return NSetError(N_E_ARGUMENT,
			"The specified impressionType is non-palm and the specified hExtractor is palm or vice versa");
	// The impression type has just been matched to the extractor's kind, so tying the position to
	// the impression type ties it to that kind as well.
	if (!(NFPositionIsSingleFinger(position) || NFPositionIsPalm(position)) ||
		!NFPositionIsCompatibleWithImpressionType(position, impressionType))
		return NSetError(N_E_ARGUMENT, "position is invalid", "position");
	return ExtractCore(hImage, hExtractor, phRecord, position, impressionType, false, pExtractionStatus);
}

NResult NFExtractorUpdate(HNFExtractor hExtractor, HNImage hImage, HNFRecord hRecord) noexcept
{
	N_CHECK_TYPE(hExtractor, NFExtractorTypeOf);
	N_CHECK_TYPE(hRecord, NFRecordTypeOf);
	NFImpressionType impressionType;
	NFPosition position;
	N_CHECK(NFRecordGetImpressionType(hRecord, &impressionType));
	N_CHECK(NFRecordGetPosition(hRecord, &position));
	// Each side is negated to make it a plain true or false, so two nonzero values that differ
	// still count as equal.
	if (!NFImpressionTypeIsPalm(impressionType) != !ExtractorOf(hExtractor).IsPalm)
		return NSetError(N_E_ARGUMENT,
			"The specified hRecord is non-palm and the specified hExtractor is palm or vice versa");
	// Passes the address of the local handle, so the caller's handle cannot be replaced. Position
	// and impression type stay as the record has them.
	return ExtractCore(hImage, hExtractor, &hRecord, position, impressionType, true, nullptr);
}
