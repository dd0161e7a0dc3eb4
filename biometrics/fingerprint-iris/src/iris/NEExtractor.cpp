/*
 * Turns an eye image into an iris record and holds the parameters that steer it. The exported
 * calls check handles and images, then Extract cleans and shrinks the image, Segment finds the two
 * boundaries at the small scale, and the results are multiplied back to full size. Unwrap then
 * samples the ring from the full-size image, and the polar image and its mask feed the iris code
 * and the quality. The segment limits inside the extractor object are changed while an extraction
 * runs and put back at its end, so one extractor must not serve two threads at once. A search that
 * finds no iris is not an error: it returns N_OK with a failure status and no record.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NParameters.h>
#include <NPixelFormat.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "iris/IrisCode.h"
#include "iris/IrisContour.h"
#include "iris/IrisExtraction.h"
#include "iris/IrisUnwrap.h"

#include "features/NERecordData.h"
#include "module/ParameterBuilders.h"

#include <cmath>
#include <cstddef>
#include <cstring>

// The iris extractor object: its parameters, and extraction from an eye
// image through the boundary search, the contour refinement, the unwrapping
// and the iris code.

using namespace Biometrics;

namespace
{

NType extractorTypeRecord;
HNType hNEExtractorType;

// The values are positional, so they must follow the field order of IrisSegmentParameters; a field
// moved there would shift the defaults here without a compile error wherever the types convert.
constexpr IrisSegmentParameters defaultSegment = {NTrue, 20, 80, 70, 170, NTrue, 0.33f, NTrue, NFalse, -1, -1, -1};

// The boundary limits refuse a From above its To, and a To below its From.
template <NInt32 IrisSegmentParameters::*field, NInt32 IrisSegmentParameters::*partner, bool isFrom>
NResult SetLimit(void *pBase, const void *pValue, NInt) noexcept
{
	// Equal limits pass. The check is made against the partner's current value, so the order of
	// two sets matters: from the default 20 to 80, moving to 90 to 120 needs To set first, while
	// moving to 12 to 15 needs From set first.
	IrisSegmentParameters &segment = *static_cast<IrisSegmentParameters *>(pBase);
	NInt32 value;
	memcpy(&value, pValue, sizeof value);
	if (isFrom ? value > segment.*partner : value < segment.*partner) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE);
	segment.*field = value;
	return N_OK;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Builds a descriptor with the range 10 to 256, then replaces its setter for both character
// variants with the pair check, since a range alone cannot compare two fields.
constexpr NParameterDescriptor Limit(NUInt32 id, const NChar *szName, std::size_t offset,
	NParameterSetValueProc pSet) noexcept
{
	NParameterDescriptor descriptor =
		WithParameterLimits(ParameterField(id, nptInt32, szName, offset), ParameterLimit<NInt32, 10>, ParameterLimit<NInt32, 256>);
	descriptor.pSetValueA = descriptor.pSetValueW = pSet;
	return descriptor;
}

constexpr NParameterDescriptor Size(NUInt32 id, const NChar *szName, std::size_t offset) noexcept
{
	return WithParameterLimits(
		ParameterField(id, nptInt32, szName, offset), ParameterLimit<NInt32, 64>, ParameterLimit<NInt32, 1024>);
}

#define SEG(f) offsetof(IrisSegmentParameters, f)
using S = IrisSegmentParameters;
// Offsets count from the start of the segment block, not of the object; the group adds the rest.
// Rows follow the order of the struct, so the ids are not ascending.
constexpr NParameterDescriptor segmentFields[] = {
	ParameterField(10001, nptBoolean, u"Deinterlace", SEG(Deinterlace)),
	Limit(10002, u"InnerBoundaryFrom", SEG(InnerBoundaryFrom), SetLimit<&S::InnerBoundaryFrom, &S::InnerBoundaryTo, true>),
	Limit(10003, u"InnerBoundaryTo", SEG(InnerBoundaryTo), SetLimit<&S::InnerBoundaryTo, &S::InnerBoundaryFrom, false>),
	Limit(10004, u"OuterBoundaryFrom", SEG(OuterBoundaryFrom), SetLimit<&S::OuterBoundaryFrom, &S::OuterBoundaryTo, true>),
	Limit(10005, u"OuterBoundaryTo", SEG(OuterBoundaryTo), SetLimit<&S::OuterBoundaryTo, &S::OuterBoundaryFrom, false>),
	ParameterField(10011, nptBoolean, u"PreciseInnerBoundary", SEG(PreciseInnerBoundary)),
	ParameterField(10012, nptSingle, u"PibLeavePercent", SEG(PibLeavePercent)),
	ParameterField(10006, nptBoolean, u"UseSnakes", SEG(UseSnakes)),
	ParameterField(10010, nptBoolean, u"UseEyelids", SEG(UseEyelids)),
	ParameterField(10007, nptInt32, u"Circle0", SEG(Circle0)),
	ParameterField(10008, nptInt32, u"Circle1", SEG(Circle1)),
	ParameterField(10009, nptInt32, u"Circle2", SEG(Circle2))};
#undef SEG
// These offsets count from Width, which is where the group begins. Height is reached as the next
// NInt32, so the two fields must stay adjacent and in this order in NEExtractorData.
constexpr NParameterDescriptor extractFields[] = {Size(10101, u"Width", 0), Size(10102, u"Height", sizeof(NInt32))};
constexpr NParameterDescriptor thresholdFields[] = {ParameterField(10201, nptUInt8, u"Threshold", 0)};

// The third argument moves a field table to its place in the object: field address = object +
// group offset + field offset.
constexpr NParameterDescriptor groups[] = {
	ParameterGroup(10000, u"Segment", offsetof(NEExtractorData, segment), segmentFields),
	ParameterGroup(10100, u"Extract", offsetof(NEExtractorData, Width), extractFields),
	ParameterGroup(10200, u"Extract", offsetof(NEExtractorData, Threshold), thresholdFields)};
#pragma GCC diagnostic pop
constexpr NParameterDescriptor root = NParameterRoot(groups);

// The hook has no way to report an error, so the result is dropped; a null handle is accepted by
// the reset itself.
void ResetHook(HNObject hObject) noexcept
{
	NEExtractorResetParameters(hObject);
}

// Copies the four boundary limits and nothing else. They are written directly rather than through
// SetLimit, because a pairwise check could refuse a half-copied state: 90 to 120 copied over 20 to
// 80 would fail at From.
NResult CopyHook(HNObject hDstObject, HNObject hSrcObject) noexcept
{
	N_CHECK(NCheckInstance(hDstObject, NEExtractorTypeOf(), "hDstObject"));
	N_CHECK(NCheckInstance(hSrcObject, NEExtractorTypeOf(), "hSrcObject"));
	IrisSegmentParameters &to = ExtractorOf(hDstObject).segment;
	const IrisSegmentParameters &from = ExtractorOf(hSrcObject).segment;
	to.InnerBoundaryFrom = from.InnerBoundaryFrom;
	to.InnerBoundaryTo = from.InnerBoundaryTo;
	to.OuterBoundaryFrom = from.OuterBoundaryFrom;
	to.OuterBoundaryTo = from.OuterBoundaryTo;
	return N_OK;
}

const NTypeParameters parameters = {&root, ResetHook, nullptr, nullptr, nullptr, nullptr, nullptr, CopyHook};

// A new object gets its values from the same function as a later reset, so the two states cannot
// drift apart.
NResult InitExtractor(HNObject hObject) noexcept
{
	return NEExtractorResetParameters(hObject);
}

void SetExtractorSlots(NType &type) noexcept
{
	type.pInit = InitExtractor;
	type.pParameters = &parameters;
}

// Restores the Segment block on every way out.
class SegmentRestore
{
public:
	// The values are saved at construction, so the guard must be made before anything alters the
	// block. It keeps a reference, so the extractor must outlive it.
	explicit SegmentRestore(IrisSegmentParameters &segment) noexcept : segment_(segment), saved_(segment) {}
	~SegmentRestore() { segment_ = saved_; }
	SegmentRestore(const SegmentRestore &) = delete;
	SegmentRestore &operator=(const SegmentRestore &) = delete;

private:
	IrisSegmentParameters &segment_;
	IrisSegmentParameters saved_;
};

IrisPoint RoundedPoint(double x, double y) noexcept
{
	return {IrisRound(x), IrisRound(y)};
}

// The boundary step: search, refinement, the 32 points per boundary and the
// plausibility checks.
NResult Segment(NEExtractorData &extractor, HNImage hImage, HNImage hMaskImage, HNERecord hRecord,
	NEExtractionDetails &details) noexcept
{
	// Clearing the details first leaves both availability flags at 0 on the early ways out. N_OK
	// alone therefore does not mean that an iris was found; callers have to test the flags.
	details = {};
	N_CHECK(IrisFindBoundaries(hImage, hMaskImage, &details, hRecord, &extractor.segment));
	NERecordData &record = IrisRecordOf(hRecord);
	if (!record.pupilBoundary.present || !record.irisBoundary.present) return N_OK;
	details.innerBoundaryAvailable = details.outerBoundaryAvailable = 1;
	double inner = 0, outer = 0;
	if (extractor.segment.UseSnakes)
	{
		N_CHECK(IrisRefineContours(hImage, hMaskImage, &details, hRecord));
		if (!record.boundaryModel.present)
		{
			// Without a contour model the circles found earlier are withdrawn too, so the record
			// does not keep boundaries that the refinement could not confirm.
			details.innerBoundaryAvailable = details.outerBoundaryAvailable = 0;
			record.pupilBoundary.present = record.irisBoundary.present = 0;
			return N_OK;
		}
		IrisContourModel model;
		memcpy(model.values, record.boundaryModel.values, sizeof model.values);
		for (NInt32 k = 0; k < 32; ++k)
		{
			// Steps of 11.25 degrees, 32 to the full turn. The sine is negated below because image
			// rows grow downwards, so k = 8 points up.
			const double a = k * M_PI / 16;
			IrisPoint *points[2] = {details.innerBoundaryPoints, details.outerBoundaryPoints};
			double *sums[2] = {&inner, &outer};
			const NInt32 starts[2] = {irisInner, irisOuter};
			for (int c = 0; c < 2; ++c)
			{
				// The mean radius is taken from r before the stretch, whereas the stored point is
				// the stretched offset added to the model's centre.
				const double r = IrisContourRadius(model.values + starts[c], a);
				double x, y;
				IrisStretchPoint(model, r * std::cos(a), -r * std::sin(a), &x, &y);
				points[c][k] = RoundedPoint(model.values[irisCentreX] + x, model.values[irisCentreY] + y);
				*sums[c] += r;
			}
		}
		inner /= 32;
		outer /= 32;
	}
	else
	{
		const NEBoundarySquare *boxes[2] = {&record.pupilBoundary, &record.irisBoundary};
		IrisPoint *points[2] = {details.innerBoundaryPoints, details.outerBoundaryPoints};
		double *radii[2] = {&inner, &outer};
		for (int c = 0; c < 2; ++c)
		{
			// The box is read as a square: Width gives the diameter for both axes and Height is
			// not consulted. Working in double keeps half pixels, so Left 100 and Width 41 give
			// the centre 120.5 and the radius 20.5.
			const double d = boxes[c]->Width, cx = boxes[c]->Left + d / 2, cy = boxes[c]->Top + d / 2, r = d / 2;
			for (NInt32 k = 0; k < 32; ++k)
			{
				const double a = k * M_PI / 16;
				points[c][k] = RoundedPoint(cx + r * std::cos(a), cy - r * std::sin(a));
			}
			*radii[c] = r;
		}
	}
	// The outer radius must be at least 1.05 times the inner one, and the inner at least 0.6 of
	// the smallest allowed: with 20 that is 12, and an inner radius of 40 needs an outer of 42.
	// The negated form also rejects a NaN, which 0 / 0 would give. The limit must be in the scale
	// of the searched image. Just the flags are cleared here; the boundaries stay in the record.
	if (!(outer / inner >= 1.05) || !(inner >= 0.6 * extractor.segment.InnerBoundaryFrom))
		details.innerBoundaryAvailable = details.outerBoundaryAvailable = 0;
	return N_OK;
}

NResult Unwrap(const NEExtractorData &extractor, HNImage hImage, HNImage hOriginalImage, HNImage hMaskImage,
	HNERecord hRecord, NEExtractionDetails *pDetails, NByte *pPolarImage, NByte *pPolarMask) noexcept
{
	NHalfMadeObject copy;
	// The unwrapping works on a clone, so whatever it does to its image cannot reach hImage, which
	// is the caller's own image when deinterlacing is off.
	N_CHECK(NObjectClone(hImage, copy.Out()));
	const NERecordData &record = IrisRecordOf(hRecord);
	// The circle route yields no grey-level statistics, so the three contrast and level fields of
	// the details keep what Segment left in them.
	if (!extractor.segment.UseSnakes)
		return IrisUnwrapCircles(copy.Get(), hMaskImage, record.pupilBoundary, record.irisBoundary, extractor.Width,
			extractor.Height, pPolarImage, pPolarMask);
	IrisContourModel model;
	memcpy(model.values, record.boundaryModel.values, sizeof model.values);
	NInt32 irisPupil = 0, scleraIris = 0, levels = 0, masked = 0;
	// Pixels come from the working copy, but the statistics are measured on the image as the
	// caller gave it, before deinterlacing.
	N_CHECK(IrisUnwrapContours(copy.Get(), hOriginalImage, hMaskImage, model, extractor.Width, extractor.Height,
		pPolarImage, pPolarMask, &irisPupil, &scleraIris, &levels, &masked));
	if (pDetails)
	{
		pDetails->irisPupilContrast = static_cast<float>(irisPupil);
		pDetails->scleraIrisContrast = static_cast<float>(scleraIris);
		pDetails->irisGreyLevel = static_cast<float>(levels);
	}
	return N_OK;
}

// Whole-number scaling: with factor 2, Left 60 and Width 41 become 120 and 82, so positions are no
// finer than the factor.
void ScaleUp(NEBoundarySquare &box, NInt32 factor) noexcept
{
	box.Left *= factor;
	box.Top *= factor;
	box.Width *= factor;
	box.Height *= factor;
}

NResult Extract(NEExtractorData &extractor, HNImage hImage, HNImage hMaskImage, NEPosition position,
	NEExtractionDetails &details, NEExtractionStatus *pStatus, HNERecord *phRecord) noexcept
{
	*pStatus = neesRecordCreated;
	// The status is set to success in advance and is meaningful only together with N_OK; the flags
	// are cleared so that the size check below cannot leave old ones standing.
	details.innerBoundaryAvailable = details.outerBoundaryAvailable = 0;
	// The record holds the blocks of a 256 x 32 unwrapped iris only.
	if (extractor.Width != irisCodeWidth || extractor.Height != irisCodeHeight)
		return NSetError(N_E_ARGUMENT, "The iris record holds only a 256 x 32 unwrapped iris", nullptr);
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));

	NHalfMadeObject blankMask, deinterlaced, reduced, record;
	if (!hMaskImage)
	{
		// A missing mask is replaced by one of zeros, which marks no pixel as unusable. Rows are
		// cleared one by one because the stride may be larger than the width.
		N_CHECK(NImageCreate(npfGrayscale, width, height, 0, 0, blankMask.Out()));
		IrisPixels mask;
		N_CHECK(IrisPixelsOf(blankMask.Get(), &mask));
		for (NInt32 y = 0; y < mask.height; ++y) memset(mask.Row(y), 0, static_cast<NSizeType>(mask.width));
		hMaskImage = blankMask.Get();
	}
	HNImage hWorking = hImage;
	if (extractor.segment.Deinterlace)
	{
		// Deinterlacing changes pixels in place, so it gets a clone; the original is still needed
		// for the statistics.
		N_CHECK(NObjectClone(hImage, deinterlaced.Out()));
		N_CHECK(IrisDeinterlace(deinterlaced.Get()));
		hWorking = deinterlaced.Get();
	}
	HNImage hReduced = nullptr;
	NInt32 n = 1;
	N_CHECK(NEExtractorReduceImage(hWorking, &hReduced, &n));
	// The reduction hands back the same handle when there is nothing to shrink. Only a new image
	// may be put under the guard, otherwise an image owned elsewhere would be freed here.
	if (hReduced != hWorking) *reduced.Out() = hReduced;
	NUInt32 reducedHeight = 0;
	N_CHECK(NImageGetHeight(hReduced, &reducedHeight));
	// Derived from the heights: 500 rows reduced to 250 give 2. The inner test prevents a division
	// by zero.
	const NInt32 factor = static_cast<NInt32>(height / (reducedHeight ? reducedHeight : 1));

	// The limits are in full-size pixels, so they are shrunk for the search. The guard stands
	// before that line and covers the error returns as well.
	SegmentRestore restore(extractor.segment);
	if (hReduced != hWorking) IrisReduceSegmentLimits(extractor.segment, factor);
	// The record takes the full image size, not the reduced one, since its boundaries are scaled
	// back below.
	N_CHECK(NERecordCreate(static_cast<NUInt16>(width), static_cast<NUInt16>(height), 0, record.Out()));
	N_CHECK(NERecordSetPosition(record.Get(), position));
	N_CHECK(NERecordSetCbeffProductType(record.Get(), 0x0501));
	N_CHECK(Segment(extractor, hReduced, hMaskImage, record.Get(), details));
	// No iris found: the caller gets N_OK, the failure status and a null record, and the half-made
	// record is freed by its guard.
	if (!details.innerBoundaryAvailable || !details.outerBoundaryAvailable)
	{
		*pStatus = neesSegmentationFailed;
		*phRecord = nullptr;
		return N_OK;
	}
	NERecordData &data = IrisRecordOf(record.Get());
	// The boundaries, the model and the contour points must all be in full-size coordinates before
	// Unwrap, which reads the full-size working image.
	if (hReduced != hWorking)
	{
		ScaleUp(data.pupilBoundary, factor);
		ScaleUp(data.irisBoundary, factor);
		if (data.boundaryModel.present)
		{
			IrisContourModel model;
			memcpy(model.values, data.boundaryModel.values, sizeof model.values);
			IrisContourScale(static_cast<float>(factor), model);
			memcpy(data.boundaryModel.values, model.values, sizeof model.values);
		}
		for (NInt32 k = 0; k < 32; ++k)
			for (IrisPoint *p : {&details.innerBoundaryPoints[k], &details.outerBoundaryPoints[k]})
			{
				p->x *= factor;
				p->y *= factor;
			}
	}
	const NSizeType cells = static_cast<NSizeType>(extractor.Width) * extractor.Height;
	IrisArray<NByte> polar, polarMask;
	N_CHECK(polar.Alloc(cells));
	N_CHECK(polarMask.Alloc(cells));
	N_CHECK(Unwrap(extractor, hWorking, hImage, hMaskImage, record.Get(), &details, polar.Get(), polarMask.Get()));
	N_CHECK(IrisEncode(polar.Get(), polarMask.Get(), extractor.Width, extractor.Height, record.Get()));
	// The quality depends on the mask that Unwrap has filled, so it cannot be computed earlier.
	N_CHECK(NERecordSetQuality(record.Get(), IrisQualityOf(polarMask.Get(), cells)));
	// Ownership passes to the caller only after the last step that can fail; an earlier error
	// frees the record and leaves *phRecord unwritten.
	record.Release(phRecord);
	return N_OK;
}

} // namespace

namespace Biometrics
{

NResult NEExtractorResetParameters(HNObject hObject) noexcept
{
	// Null is quietly accepted, but a handle of another type is an error.
	if (!hObject) return N_OK;
	N_CHECK(NCheckInstance(hObject, NEExtractorTypeOf(), "hObject"));
	NEExtractorData &extractor = ExtractorOf(hObject);
	extractor.segment = defaultSegment;
	extractor.Width = irisCodeWidth;
	// Below the parameter's own minimum: only a set is held to the limits.
	extractor.Height = irisCodeHeight;
	extractor.Threshold = 0;
	return N_OK;
}

// From is rounded down and To up, so the search range never narrows through rounding. With factor
// 3, 20 to 80 becomes 6 to 27 and 70 to 170 becomes 23 to 57. The factor must be positive.
void IrisReduceSegmentLimits(IrisSegmentParameters &segment, NInt32 factor) noexcept
{
	segment.InnerBoundaryFrom /= factor;
	segment.OuterBoundaryFrom /= factor;
	segment.InnerBoundaryTo = (segment.InnerBoundaryTo + factor - 1) / factor;
	segment.OuterBoundaryTo = (segment.OuterBoundaryTo + factor - 1) / factor;
}

// The share of unmasked cells on a scale of 0 to 254, rounded to nearest. Of 8192 cells, 6144
// usable ones give (6144 * 254 + 4096) / 8192 = 191. cells must not be 0.
NByte IrisQualityOf(const NByte *pMask, NSizeType cells) noexcept
{
	NSizeType usable = 0;
	for (NSizeType i = 0; i < cells; ++i) usable += pMask[i] == 0;
	return static_cast<NByte>((usable * 254 + cells / 2) / cells);
}

NResult NEExtractorCheckImage(HNImage hImage) noexcept
{
	// The starting values are ones the test below refuses, so a buffer that was not filled cannot
	// pass as 0 to 255.
	NByte minimum = 1, maximum = 0;
	// The call without a buffer asks for the size of the minimum value; one byte is required,
	// which rules out images with several or wider components.
	const NInt minSize = NImageGetMinValue(hImage, nullptr, 0);
	if (minSize < 0) return NPassError(minSize);
	if (minSize != 1) return NSetError(N_E_ARGUMENT, "The specified hImage has non-default min or max value");
	if (NImageGetMinValue(hImage, &minimum, 1) < 0 || NImageGetMaxValue(hImage, &maximum, 1) < 0)
		return NPassError(N_E_FAILED);
	if (minimum != 0 || maximum != 255)
		return NSetError(N_E_ARGUMENT, "The specified hImage has non-default min or max value");
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	// The sizes are later cast to NUInt16 for the record, and this bound keeps that cast from
	// losing bits.
	if (width > 65535 || height > 65535)
		return NSetError(N_E_ARGUMENT, "The specified hImage width or height is greater than N_USHORT_MAX");
	return N_OK;
}

NResult NEExtractorReduceImage(HNImage hImage, HNImage *phReduced, NInt32 *pFactor) noexcept
{
	IrisPixels image;
	N_CHECK(IrisPixelsOf(hImage, &image));
	// The height divided by 240, rounded to nearest: 359 rows give 1 and 360 give 2. Below 2 the
	// input handle itself is returned, not a new reference to free.
	const NInt32 n = (image.height + 120) / 240;
	*pFactor = n < 2 ? 1 : n;
	*phReduced = hImage;
	if (n < 2) return N_OK;
	NHalfMadeObject reduced;
	// Both sizes are rounded down, so the blocks stay inside the source, and leftover rows or
	// columns are ignored: 481 rows with n = 2 give 240.
	N_CHECK(NImageCreate(npfGrayscale, static_cast<NUInt32>(image.width / n), static_cast<NUInt32>(image.height / n), 0,
		0, reduced.Out()));
	IrisPixels out;
	N_CHECK(IrisPixelsOf(reduced.Get(), &out));
	const NInt64 area = static_cast<NInt64>(n) * n;
	for (NInt32 y = 0; y < out.height; ++y)
		for (NInt32 x = 0; x < out.width; ++x)
		{
			NInt64 sum = 0;
			for (NInt32 j = 0; j < n; ++j)
				for (NInt32 i = 0; i < n; ++i) sum += image.At(x * n + i, y * n + j);
			// The block mean rounded to nearest in whole numbers: for n = 2 and a sum of 7, (4 +
			// 14) / 8 = 2.
			out.At(x, y) = static_cast<NByte>((area + 2 * sum) / (2 * area));
		}
	reduced.Release(phReduced);
	return N_OK;
}

}

HNType NEExtractorTypeOf(void) noexcept
{
	return NTypeDefine<NEExtractorData>(extractorTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NEExtractor", .pSetSlots = SetExtractorSlots,
		.phGlobal = &hNEExtractorType});
}

NResult NEExtractorCreate(HNEExtractor *phExtractor) noexcept
{
	if (!phExtractor) return NSetError(N_E_ARGUMENT, "phExtractor is invalid", "phExtractor");
	// The callback has nothing to add, because InitExtractor has already set the defaults.
	return NCreateVerified(NEExtractorTypeOf(), phExtractor, [](HNObject) noexcept { return N_OK; });
}

NResult NEExtractorExtract(HNEExtractor hExtractor, HNImage hImage, HNImage hMaskImage, NEPosition position,
	NESegmentationDetails *pDetails, NEExtractionStatus *pExtractionStatus, HNERecord *phRecord) noexcept
{
	N_CHECK_TYPE(hExtractor, NEExtractorTypeOf);
	N_CHECK(NEExtractorCheckImage(hImage));
	if (hMaskImage) N_CHECK(NEExtractorCheckImage(hMaskImage));
	// The output pointers are tested before Extract, which writes to the status and the details in
	// its first lines.
	N_CHECK_NULL(pDetails);
	N_CHECK_NULL(pExtractionStatus);
	N_CHECK_NULL(phRecord);
	return Extract(ExtractorOf(hExtractor), hImage, hMaskImage, position, *DetailsOf(pDetails), pExtractionStatus,
		phRecord);
}

NResult NEExtractorExtractFromSegmentation(HNEExtractor hExtractor, HNImage hImage, HNImage hMaskImage,
	HNERecord hRecord, NESegmentationDetails *pDetails) noexcept
{
	N_CHECK_TYPE(hExtractor, NEExtractorTypeOf);
	N_CHECK_TYPE(hRecord, NERecordTypeOf);
	N_CHECK(NEExtractorCheckImage(hImage));
	N_CHECK_NULL(pDetails);
	// Runs the boundary step alone and writes into the caller's record. There is no deinterlacing,
	// reduction or encoding, so the limits apply to the image at its given size, and success has
	// to be read from the flags in the details.
	return Segment(ExtractorOf(hExtractor), hImage, hMaskImage, hRecord, *DetailsOf(pDetails));
}

NResult NEExtractorExtractWithBoundary(HNEExtractor hExtractor, HNImage hImage, NEPosition position,
	NEBoundary *pBoundary, NEExtractionStatus *pExtractionStatus, HNERecord *phRecord) noexcept
{
	NESegmentationDetails details;
	N_CHECK(NEExtractorExtract(hExtractor, hImage, nullptr, position, &details, pExtractionStatus, phRecord));
	if (pBoundary)
	{
		// The points are copied only when the outer boundary was found; otherwise the caller's
		// array keeps its old contents and Found tells so.
		pBoundary->Found = details.OuterFound;
		if (details.OuterFound == 1) memcpy(pBoundary->Points, details.OuterPoints, sizeof pBoundary->Points);
	}
	return N_OK;
}
