/*
 * Splits a fingerprint image into finger segments, wraps each one in an object and cuts upright
 * grayscale images out along them. Creation turns the position and the missing fingers into a list
 * of expected fingers, lets SlapSegmentFingers find them and pairs the results with the list by
 * index. The image calls take the source image again, because a segment keeps only its geometry,
 * position and status. Arrays are built completely before they are handed out, and a failure part
 * way frees what was built.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NErrorBoundary.hpp>
#include <NFSegment.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "finger/SlapImage.h"
#include "finger/SlapSegment.h"

#include <algorithm>
#include <cmath>

// The handle API of slap segmentation: the segments of an image and the
// upright finger images cut out along them.

using namespace Biometrics;
using Tessivar::NErrorBoundary;

namespace
{

// The header must stay first, since a handle is cast straight to this struct. The status is 1 for
// a usable segment and 22 otherwise, and it decides whether GetImage cuts anything out.
struct NFSegmentData
{
	NObject header;
	SlapSegment geometry;
	NInt32 position;
	NInt32 status;
};

NType segmentTypeRecord;
HNType hNFSegmentType;

const NFSegmentData &SegmentOf(HNObject hSegment) noexcept
{
	return *reinterpret_cast<const NFSegmentData *>(hSegment);
}

// Fingers beyond count are 0. The two shifts are limits passed on to SlapSegmentFingers.
struct SlapLayout
{
	NInt32 fingers[4];
	NInt32 count;
	NInt32 minShift;
	NInt32 maxShift;
};

// The shift limits of the two hands mirror each other, -45 to 160 and -160 to 45; thumbs and
// single positions allow the full range both ways. Any position without a case of its own is
// treated as one finger.
SlapLayout LayoutOf(NInt32 position) noexcept
{
	switch (position)
	{
	case nfpPlainRightFourFingers: return {{2, 3, 4, 5}, 4, -45, 160};
	case nfpPlainLeftFourFingers: return {{10, 9, 8, 7}, 4, -160, 45};
	case nfpLeftRightThumbs: return {{6, 1}, 2, -160, 160};
	default: return {{position}, 1, -160, 160};
	}
}

// Frees the first count objects and then the array itself; a null array is accepted.
void FreeHandles(HNObject *arhObjects, NInt count) noexcept
{
	if (!arhObjects) return;
	for (NInt i = 0; i < count; ++i) NObjectFree(arhObjects[i]);
	NFree(arhObjects);
}

// positions must hold at least as many entries as found. The out arguments are written only once
// every segment exists, so a failure leaves them untouched.
NResult MakeSegments(const std::vector<SlapSegment> &found, const NInt32 *positions, HNFSegment **parhSegments,
	NInt *pSegmentCount) noexcept
{
	const NInt count = static_cast<NInt>(found.size());
	HNObject *arhSegments = nullptr;
	N_CHECK(NCAllocRowRaw(found.size(), sizeof(HNObject), reinterpret_cast<void **>(&arhSegments)));
	for (NInt k = 0; k < count; ++k)
	{
		const NResult result = NCreateVerified(NFSegmentTypeOf(), &arhSegments[k], [&](HNObject hSegment) noexcept {
			NFSegmentData &segment = *reinterpret_cast<NFSegmentData *>(hSegment);
			segment.geometry = found[k];
			segment.position = positions[k];
			segment.status = found[k].sizeFlag == slapSizeUsable ? 1 : 22;
			return N_OK;
		});
		if (N_FAILED(result))
		{
			// Slot k holds no finished object, so only the k segments before it are freed.
			FreeHandles(arhSegments, k);
			return result;
		}
	}
	*parhSegments = arhSegments;
	*pSegmentCount = count;
	return N_OK;
}

// The upright image of a segment, each pixel the distance-weighted mean of
// the four source pixels around its place, 255 off the image.
NResult CutSegment(const SlapPixels &source, const SlapSegment &segment, HNImage *phImage)
{
	const NInt32 W = segment.width, H = segment.height;
	std::vector<NByte> pixels(static_cast<std::size_t>(W) * H);
	const double c = std::cos(segment.angle), s = std::sin(segment.angle);
	// The furthest of the four pixels can be the square root of 2 away, which this scale turns
	// into weight 0, so no weight is negative.
	const double weightScale = 1 / std::sqrt(2.0);
	for (NInt32 j = 0; j < H; ++j)
	{
		for (NInt32 i = 0; i < W; ++i)
		{
			// Output offsets from the middle are rotated into the source around the segment's
			// centre. At angle 0 the output pixel (W / 2, H / 2) reads exactly the centre.
			const double u = i - W / 2, v = j - H / 2;
			const double x = segment.centre.X + u * c + v * s, y = segment.centre.Y - u * s + v * c;
			const double x0 = std::floor(x), x1 = std::ceil(x), y0 = std::floor(y), y1 = std::ceil(y);
			NByte &out = pixels[static_cast<std::size_t>(j) * W + i];
			// Written as a negated test so that a coordinate that is not a number also ends up
			// white and never reaches the pixel access.
			if (!(x0 >= 0 && x1 < source.Width() && y0 >= 0 && y1 < source.Height()))
			{
				out = 255;
				continue;
			}
			// On a whole coordinate floor and ceil agree and the same pixel is counted twice,
			// which dividing by the weight sum evens out. At x = 10.5, y = 20 all four weights are
			// about 0.65, giving the plain mean of columns 10 and 11. The nearest pixel weighs at
			// least 0.5, so the sum is never 0.
			double sum = 0, weights = 0;
			for (const double px : {x0, x1})
			{
				for (const double py : {y0, y1})
				{
					const double weight = 1 - std::hypot(px - x, py - y) * weightScale;
					sum += weight * source.At(static_cast<NInt32>(px), static_cast<NInt32>(py));
					weights += weight;
				}
			}
			out = static_cast<NByte>(std::clamp(std::round(sum / weights), 0.0, 255.0));
		}
	}
	return NImageCreateFromDataEx(npfGrayscale, static_cast<NUInt32>(W), static_cast<NUInt32>(H),
		static_cast<NSizeType>(W), static_cast<NSizeType>(W), pixels.data(), pixels.size(), 0, phImage);
}

NResult GetImage(HNImage hImage, const SlapPixels &source, HNObject hSegment, HNImage *phImage) noexcept
{
	N_CHECK_TYPE(hSegment, NFSegmentTypeOf);
	const NFSegmentData &segment = SegmentOf(hSegment);
	NHalfMadeObject image;
	// An unusable segment gives a single white pixel instead of an error, so in NFSegmentGetImages
	// image k still belongs to segment k.
	if (segment.status != 1)
	{
		const NByte white = 255;
		N_CHECK(NImageCreateFromDataEx(npfGrayscale, 1, 1, 1, 1, &white, 1, 0, image.Out()));
	}
	else
		N_CHECK(NErrorBoundary([&] { return CutSegment(source, segment.geometry, image.Out()); }));
	// The cut-out keeps the scale of the source, so it takes over both resolutions; the image is
	// handed out only after they are set.
	NFloat horz, vert;
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	N_CHECK(NImageSetHorzResolution(image.Get(), horz));
	N_CHECK(NImageSetVertResolution(image.Get(), vert));
	image.Release(phImage);
	return N_OK;
}

// The handle is checked before the out pointer. nullIsInvalid picks the error for a null pointer:
// the corner getters report a null argument, position and status an invalid one.
template <typename TValue, typename TGet>
NResult GetValue(HNFSegment hSegment, TValue *pValue, bool nullIsInvalid, TGet get) noexcept
{
	N_CHECK_TYPE(hSegment, NFSegmentTypeOf);
	if (!pValue)
		return nullIsInvalid ? NSetError(N_E_ARGUMENT, "pValue is invalid", "pValue") : NSetErrorArgNull("pValue");
	*pValue = static_cast<TValue>(get(SegmentOf(hSegment)));
	return N_OK;
}

} // namespace

HNType NFSegmentTypeOf(void) noexcept
{
	return NTypeDefine<NFSegmentData>(segmentTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NFSegment", .phGlobal = &hNFSegmentType});
}

NResult NFSegmentCreateFromImageEx(HNImage hImage, NFPosition position, const NFPosition *arMissingFingers,
	NInt missingFingerCount, HNFSegment **parhSegments, NInt *pSegmentCount) noexcept
{
	N_CHECK(SlapCheckImage(hImage));
	if (arMissingFingers && missingFingerCount < 0)
		return NSetError(N_E_ARGUMENT, "missingFingerCount is invalid", "missingFingerCount");
	if (!arMissingFingers && missingFingerCount != 0)
		return NSetError(N_E_ARGUMENT, "arMissingFingers is invalid", "arMissingFingers");
	N_CHECK_NULL(parhSegments);
	N_CHECK_NULL(pSegmentCount);
	if (position < 0 || position > nfpLeftRightThumbs) return NSetError(N_E_ARGUMENT, "position is invalid", "position");

	SlapLayout layout = LayoutOf(position);
	// Each missing finger is struck from the layout with -1. One that is not in the layout, or is
	// given twice, changes nothing.
	for (NInt k = 0; k < missingFingerCount; ++k)
	{
		const NInt32 missing = arMissingFingers[k];
		if (missing < nfpRightThumb || missing > nfpLeftLittle)
			return NSetError(N_E_ARGUMENT, "arMissingFingers is invalid", "arMissingFingers");
		for (NInt32 &finger : layout.fingers)
		{
			if (finger != missing) continue;
			finger = -1;
			break;
		}
	}
	// Closes the gaps while keeping the order, which MakeSegments needs to pair by index. Right
	// four fingers with 3 missing leaves 2, 4, 5 and a count of 3.
	NInt32 expected[4];
	NInt32 count = 0;
	for (NInt32 i = 0; i < layout.count; ++i)
	{
		if (layout.fingers[i] >= 0) expected[count++] = layout.fingers[i];
	}
	// With every finger missing this is a success with no segments. parhSegments is not written
	// then, so callers must go by the count.
	if (count == 0)
	{
		*pSegmentCount = 0;
		return N_OK;
	}
	// The vectors may throw and this function is noexcept, so the work runs inside the boundary,
	// which has to return a result instead.
	return NErrorBoundary([&]() -> NResult {
		std::vector<SlapSegment> found;
		N_CHECK(SlapSegmentFingers(hImage, count, layout.minShift, layout.maxShift, found));
		if (found.empty())
		{
			*pSegmentCount = 0;
			return N_OK;
		}
		return MakeSegments(found, expected, parhSegments, pSegmentCount);
	});
}

NResult NFSegmentCreateFromImage(HNImage hImage, NFPosition position, HNFSegment **parhSegments,
	NInt *pSegmentCount) noexcept
{
	return NFSegmentCreateFromImageEx(hImage, position, nullptr, 0, parhSegments, pSegmentCount);
}

NResult NFSegmentGetImage(HNImage hImage, HNFSegment hSegment, HNImage *phImage) noexcept
{
	// Cleared before any check, so every failure leaves the caller with a null image.
	if (phImage) *phImage = nullptr;
	N_CHECK_TYPE(hSegment, NFSegmentTypeOf);
	N_CHECK_NULL(phImage);
	N_CHECK(SlapCheckImage(hImage));
	SlapPixels source;
	N_CHECK(source.Open(hImage));
	return GetImage(hImage, source, hSegment, phImage);
}

NResult NFSegmentGetImages(HNImage hImage, const HNFSegment *arhSegments, NInt segmentCount,
	HNImage **parhImages) noexcept
{
	N_CHECK_NULL(arhSegments);
	N_CHECK_NULL(parhImages);
	N_CHECK(SlapCheckImage(hImage));
	if (segmentCount < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "segmentCount is less than zero", "segmentCount");
	SlapPixels source;
	// The pixels are opened once and shared by all the cuts.
	N_CHECK(source.Open(hImage));
	HNObject *arhImages = nullptr;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(segmentCount), sizeof(HNObject), reinterpret_cast<void **>(&arhImages)));
	for (NInt k = 0; k < segmentCount; ++k)
	{
		const NResult result = GetImage(hImage, source, arhSegments[k], &arhImages[k]);
		if (N_FAILED(result))
		{
			// One bad segment fails the whole call: the k images made before it are freed and
			// parhImages stays unwritten.
			FreeHandles(arhImages, k);
			return result;
		}
	}
	*parhImages = arhImages;
	return N_OK;
}

NResult NFSegmentGetTopLeft(HNFSegment hSegment, NFSegmentPoint *pValue) noexcept
{
	return GetValue(hSegment, pValue, false, [](const NFSegmentData &s) noexcept { return s.geometry.topLeft; });
}

NResult NFSegmentGetTopRight(HNFSegment hSegment, NFSegmentPoint *pValue) noexcept
{
	return GetValue(hSegment, pValue, false, [](const NFSegmentData &s) noexcept { return s.geometry.topRight; });
}

NResult NFSegmentGetBottomLeft(HNFSegment hSegment, NFSegmentPoint *pValue) noexcept
{
	return GetValue(hSegment, pValue, false, [](const NFSegmentData &s) noexcept { return s.geometry.bottomLeft; });
}

NResult NFSegmentGetBottomRight(HNFSegment hSegment, NFSegmentPoint *pValue) noexcept
{
	return GetValue(hSegment, pValue, false, [](const NFSegmentData &s) noexcept { return s.geometry.bottomRight; });
}

NResult NFSegmentGetPosition(HNFSegment hSegment, NFPosition *pValue) noexcept
{
	return GetValue(hSegment, pValue, true, [](const NFSegmentData &s) noexcept { return s.position; });
}

NResult NFSegmentGetStatus(HNFSegment hSegment, NBiometricStatus *pValue) noexcept
{
	return GetValue(hSegment, pValue, true, [](const NFSegmentData &s) noexcept { return s.status; });
}
