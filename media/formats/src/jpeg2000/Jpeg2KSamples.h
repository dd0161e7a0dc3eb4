#ifndef JPEG2K_SAMPLES_H_INCLUDED
#define JPEG2K_SAMPLES_H_INCLUDED

// Decoded components into image planes: each value rescaled from its
// precision to the image's bits per channel, a subsampled component
// repeated over the pixels it covers, and sYCC turned into RGB.

#include <NTypes.h>

namespace Jpeg2K
{

// One component's (or palette column's) values to the image's depth.
class Rescale
{
public:
	// targetBits must be 8, 16 or 32 and sourcePrecision 1 to 32.
	Rescale(NUInt32 sourcePrecision, bool sourceSigned, NUInt32 targetBits, bool targetSigned) noexcept;

	bool IsIdentity() const noexcept { return identity_; }

	NInt64 operator()(NInt64 value) const noexcept
	{
		if (identity_) return value;
		NInt64 u = value + offset_;
		if (u < 0) u = 0;
		if (u > static_cast<NInt64>(maxIn_)) u = static_cast<NInt64>(maxIn_);
		return static_cast<NInt64>((static_cast<NUInt64>(u) * maxOut_ + maxIn_ / 2) / maxIn_) - shift_;
	}

private:
	bool identity_;
	NInt64 offset_;
	NUInt64 maxIn_, maxOut_;
	NInt64 shift_;
};

// -5 unless bits is 8, 16 or 32.
NResult CheckTargetBits(NUInt32 bits) noexcept;

struct ComponentView
{
	const NInt32 *pData;
	NUInt32 width, height; // of the component
	NUInt32 dx, dy;
};

struct PlaneView
{
	NByte *pPixels;
	NSizeType stride;
	NUInt32 width, height;
	NUInt32 bytesPerSample; // 1, 2 or 4
};

namespace Detail
{

template <typename TSample, typename TMap>
void Fill(const ComponentView &c, const PlaneView &plane, TMap map) noexcept
{
	for (NUInt32 cy = 0, y = 0; cy < c.height && y < plane.height; cy++)
	{
		TSample *row = reinterpret_cast<TSample *>(plane.pPixels + static_cast<NSizeType>(y) * plane.stride);
		const NInt32 *src = c.pData + static_cast<NSizeType>(cy) * c.width;
		if (c.dx == 1)
		{
			const NUInt32 n = c.width < plane.width ? c.width : plane.width;
			for (NUInt32 x = 0; x < n; x++) row[x] = static_cast<TSample>(map(src[x]));
		}
		else
		{
			for (NUInt32 cx = 0, x = 0; cx < c.width && x < plane.width; cx++)
			{
				const TSample value = static_cast<TSample>(map(src[cx]));
				for (NUInt32 k = 0; k < c.dx && x < plane.width; k++, x++) row[x] = value;
			}
		}
		y++;
		const NSizeType rowBytes = static_cast<NSizeType>(plane.width) * sizeof(TSample);
		for (NUInt32 k = 1; k < c.dy && y < plane.height; k++, y++)
			__builtin_memcpy(plane.pPixels + static_cast<NSizeType>(y) * plane.stride, row, rowBytes);
	}
}

}

// Writes map(sample) of every component sample into the plane.
template <typename TMap>
void FillPlane(const ComponentView &component, const PlaneView &plane, TMap map) noexcept
{
	switch (plane.bytesPerSample)
	{
	case 1: Detail::Fill<NByte>(component, plane, map); break;
	case 2: Detail::Fill<NUInt16>(component, plane, map); break;
	default: Detail::Fill<NUInt32>(component, plane, map); break;
	}
}

// Y, Cb, Cr in place to R, G, B: count samples of bytesPerSample bytes at
// the three pointers, step samples apart.
void SyccToRgb(NByte *pY, NByte *pCb, NByte *pCr, NSizeType count, NSizeType step, NUInt32 bytesPerSample,
	NUInt32 bits, bool isSigned) noexcept;

}

#endif
