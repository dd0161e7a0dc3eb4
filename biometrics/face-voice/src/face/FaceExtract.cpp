/*
 * Builds one record by running a series of checks and then a loop over poses. FaceExtractRecord
 * settles the eye positions, turns down those out of reach, deinterlaces at most once and hands
 * the same working image to ExtractVariant for each enabled pose, which appends its blocks to the
 * shared record. Errors come back as the NResult, while a refused face comes back as N_OK with the
 * reason in *pStatus. Grading happens in variant 0 alone, which runs first so that a refusal comes
 * before any block is appended.
 */
#include <NCheck.h>
#include <NMemory.h>
#include <NScoped.hpp>

#include "face/FaceEncode.h"
#include "face/FaceExtractor.h"
#include "face/FaceFeatures.h"
#include "face/FaceGabor.h"
#include "face/FaceIntegral.h"
#include "face/FaceInterlace.h"
#include "face/FaceNormalize.h"
#include "face/FacePhotometric.h"
#include "face/FaceQuality.h"
#include "features/NLRecordData.h"

#include <algorithm>
#include <cmath>

// One face record from an image and the eyes (or the face box) found in
// it: the face is warped into the eye frame in up to nine poses, graded,
// freed of illumination, sampled by the Gabor banks and encoded.

using namespace Biometrics;

namespace
{

constexpr double degree = 0.017453292519943295;
constexpr NInt64 farOutside = 65535;

struct PoseVariant
{
	NInt32 FaceExtractParams::*translationType;
	int yawSign;
	int pitchSign;
};

// Row order is the order in which blocks enter the record, and row 0 is the unturned pose that
// gets graded. The loop in FaceExtractRecord counts to a fixed 9, so it has to change together
// with this table.
constexpr PoseVariant poseVariants[] = {{&FaceExtractParams::CenterTranslType, 0, 0},
	{&FaceExtractParams::SideTranslType, 1, 0}, {&FaceExtractParams::SideTranslType, 0, 1},
	{&FaceExtractParams::SideTranslType, -1, 0}, {&FaceExtractParams::SideTranslType, 0, -1},
	{&FaceExtractParams::CornerTranslType, 1, 1}, {&FaceExtractParams::CornerTranslType, -1, -1},
	{&FaceExtractParams::CornerTranslType, -1, 1}, {&FaceExtractParams::CornerTranslType, 1, -1}};

double EyeDistance(const FacePoint &a, const FacePoint &b) noexcept
{
	const double dx = static_cast<double>(b.X) - a.X, dy = static_cast<double>(b.Y) - a.Y;
	return std::sqrt(dx * dx + dy * dy);
}

// Caller-given eyes are outside input: far outside the image every later
// size (face box, margins) would overflow.
bool EyeWithinReach(const FacePoint &eye, NUInt32 width, NUInt32 height) noexcept
{
	// The NInt64 bound takes the unsigned width and height into signed arithmetic, so a negative
	// coordinate stays negative. For a width of 640, X may run from -65535 to 66175.
	return eye.X >= -farOutside && eye.X <= width + farOutside && eye.Y >= -farOutside && eye.Y <= height + farOutside;
}

bool EyeAwayFromBorder(const FacePoint &eye, double margin, NUInt32 width, NUInt32 height) noexcept
{
	// The lower edge needs five margins because the face extends well below the eyes. With a
	// margin of 15 in a 640 x 480 image, Y may run from 15 to 405.
	return eye.X >= margin && eye.X <= width - margin && eye.Y >= margin && eye.Y <= height - 5 * margin;
}

NInt32 QualityRefusal(const FaceQualityDetails &quality, NByte threshold) noexcept
{
	// Used once Overall is under the threshold. Sharpness is what remains when the other two pass,
	// and is not compared itself.
	if (quality.GrayLevels < threshold) return faceStatusGrayLevelQualityLow;
	if (quality.FlatArea < threshold) return faceStatusFlatAreaQualityLow;
	return faceStatusSharpnessQualityLow;
}

// A clone without interlacing when the face region shows the comb; else the
// image itself.
NResult Deinterlaced(HNImage hImage, const DetectedFace &box, NBool columns, NHalfMadeObject &clone,
	HNImage *phWork) noexcept
{
	*phWork = hImage;
	NInt32 pairDifference = 0;
	N_CHECK(FaceImageLinePairDifference(hImage, box.X, box.Y, box.Width, box.Height, &pairDifference, columns));
	if (pairDifference < 10) return N_OK;
	NFloat measure = 0;
	N_CHECK(FaceImageInterlaceMeasure(hImage, box.X, box.Y, box.Width, box.Height, &measure, columns));
	// The negated test also keeps the image as it is when the measure is NaN.
	if (!(measure > 0.5f)) return N_OK;
	// Deinterlacing changes the image in place, so it works on a clone and the caller's image
	// stays as it was. The clone's holder must outlive *phWork.
	N_CHECK(NObjectClone(hImage, clone.Out()));
	N_CHECK(FaceImageDeinterlace(clone.Get(), columns));
	*phWork = clone.Get();
	return N_OK;
}

// Frees the buffer on every way out of ExtractVariant, including the early returns inside N_CHECK.
struct Responses
{
	double *p = nullptr;
	~Responses() { NFree(p); }
};

// One pose variant: warp, grade (variant 0), normalise, sample, encode.
NResult ExtractVariant(const FaceExtractParams &params, HNImage hImage, const FacePoint &left, const FacePoint &right,
	int variant, NInt32 type, NInt32 *pStatus, HNLRecord hRecord) noexcept
{
	const PoseVariant &pose = poseVariants[variant];
	const NUInt32 width = static_cast<NUInt32>(params.NormalizedWidth);
	const NUInt32 height = static_cast<NUInt32>(params.NormalizedHeight);
	NHalfMadeObject warped;
	N_CHECK(NImageCreate(npfGrayscale, width, height, width, 0, warped.Out()));
	N_CHECK(FaceNormalizeByEyes(hImage, warped.Get(), &left, &right, pose.yawSign * params.YawAngle * degree,
		pose.pitchSign * params.PitchAngle * degree));
	NLRecordData &record = FaceRecordOf(hRecord);
	if (variant == 0)
	{
		// Recorded as it stands when the quality check is off.
		NByte quality = 255;
		if (params.CheckFaceQuality)
		{
			FaceQualityDetails details{};
			// Graded before photometric normalisation, which would change the gray levels being
			// judged.
			N_CHECK(FaceGetQualityDetails(warped.Get(), &details));
			if (details.Overall < params.FaceQualityThreshold)
			{
				*pStatus = QualityRefusal(details, params.FaceQualityThreshold);
				return N_OK;
			}
			quality = details.Overall;
		}
		record.quality = quality;
	}
	NHalfMadeObject normalized;
	HNImage hFace = warped.Get();
	if (params.UsePhotometricNormalization)
	{
		N_CHECK(NImageCreate(npfGrayscale, width, height, width, 0, normalized.Out()));
		N_CHECK(FacePhotometricNormalize(warped.Get(), normalized.Get(), &params));
		hFace = normalized.Get();
	}
	const FaceFilterBank *pBank = type == 0 ? params.CoarseBank : params.DenseBank;
	if (!pBank) return NSetError(N_E_INVALID_OPERATION);
	Responses responses;
	// One extra value per grid point leaves room for the norm that leads each vector: 9 scales by
	// 16 orientations take 145 values. The casts come first so that the products are formed in
	// NSizeType.
	const NSizeType values = static_cast<NSizeType>(pBank->XCount) * pBank->YCount *
		(static_cast<NSizeType>(params.ScaleCount) * params.OrientationCount + 1);
	N_CHECK(NAllocRowRaw(values, sizeof(double), reinterpret_cast<void **>(&responses.p)));
	N_CHECK(FaceFilterBankGetResponses(hFace, pBank, responses.p));
	record.extraByte = 1;
	if (type == 0) return FaceEncodeCoarseBlock(&params, responses.p, hRecord);
	return FaceEncodeTranslatedBlocks(&params, responses.p, type, hRecord);
}

} // namespace

// The eyes may come in either order, as the one with the smaller X anchors the box. Eyes at (100,
// 100) and (160, 100) give d = 60 and a 120 x 120 box at (70, 70).
DetectedFace Biometrics::FaceBoxFromEyes(const FacePoint &first, const FacePoint &second) noexcept
{
	const double d = EyeDistance(first, second);
	const FacePoint &a = first.X < second.X ? first : second;
	DetectedFace face{};
	face.X = static_cast<NInt32>(a.X - d / 2);
	face.Y = static_cast<NInt32>(a.Y - d / 2);
	face.Width = face.Height = static_cast<NInt32>(2 * d);
	face.Confidence = 60.0;
	return face;
}

NResult Biometrics::FaceExtractRecord(const FaceExtractParams *pParams, HNImage hImage,
	const FaceDetectionDetails *pDetails, NInt32 *pStatus, HNLRecord hRecord) noexcept
{
	N_CHECK_NULL(pParams);
	N_CHECK_NULL(pDetails);
	N_CHECK_NULL(pStatus);
	N_CHECK_TYPE(hRecord, NLRecordTypeOf);
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));

	FacePoint left = pDetails->LeftEyeCenter, right = pDetails->RightEyeCenter;
	const DetectedFace &face = pDetails->Face;
	// The box takes precedence over the detected eyes unless UseDetectedEyes is set. The reach
	// check follows, so it covers eyes from either source.
	if (!pParams->UseDetectedEyes && pDetails->FaceAvailable)
		FaceEyesFromFaceBox(&face, face.Angle1, face.Angle2, face.RollAngle, &left, &right);
	if (!EyeWithinReach(left, width, height) || !EyeWithinReach(right, width, height))
		return NSetError(N_E_ARGUMENT, "pDetails eye positions are invalid", "pDetails");
	const double d = EyeDistance(left, right);
	if (pParams->CheckTooCloseToImageBorder)
	{
		const double margin = std::floor(0.25 * d + 0.5);
		if (!EyeAwayFromBorder(left, margin, width, height) || !EyeAwayFromBorder(right, margin, width, height))
		{
			*pStatus = faceStatusEyeTooCloseToBorder;
			return N_OK;
		}
	}
	// The box only tells Deinterlaced where to measure; the poses work from the eyes.
	const DetectedFace box = pDetails->FaceAvailable ? face : FaceBoxFromEyes(left, right);
	NHalfMadeObject clone;
	HNImage hWork = nullptr;
	N_CHECK(Deinterlaced(hImage, box, pParams->DeinterlaceVertically, clone, &hWork));

	for (int variant = 0; variant < 9; ++variant)
	{
		// A negative type switches the pose off. Types 3 for the centre, 0 for the sides and -1
		// for the corners give 9 + 4 x 1 = 13 blocks.
		const NInt32 type = pParams->*poseVariants[variant].translationType;
		if (type < 0) continue;
		NInt32 refusal = 0;
		N_CHECK(ExtractVariant(*pParams, hWork, left, right, variant, type, &refusal, hRecord));
		if (refusal != 0)
		{
			*pStatus = refusal;
			return N_OK;
		}
	}
	NLRecordData &record = FaceRecordOf(hRecord);
	record.cbeffProductType = pParams->TemplateSize == faceTemplateCompact ? 0x302 : 0x303;
	// Eyes within reach can still be more than 65535 apart, so the rounded distance is capped to
	// fit the 16-bit field.
	record.extraValue = static_cast<NUInt16>(std::min(std::floor(d + 0.5), 65535.0));
	*pStatus = faceStatusTemplateExtracted;
	return N_OK;
}
