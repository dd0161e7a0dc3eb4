#ifndef IRIS_WORK_H_INCLUDED
#define IRIS_WORK_H_INCLUDED

// What every iris stage shares: owned work arrays, the pixels of an 8-bit
// image, and the segment parameters of the iris extractor.

#include <NCheck.h>
#include <NImage.h>
#include <NMemory.h>

namespace Biometrics
{

// A work array freed on every way out of a stage.
template <typename T>
class IrisArray
{
public:
	IrisArray() = default;
	IrisArray(const IrisArray &) = delete;
	IrisArray &operator=(const IrisArray &) = delete;
	~IrisArray() { NFree(items_); }

	// Zeroed unless cleared is false; the old contents are dropped.
	NResult Alloc(NSizeType count, bool cleared = true) noexcept
	{
		NFree(items_);
		items_ = nullptr;
		void *block = nullptr;
		N_CHECK(cleared ? NCAllocRowRaw(count + 1, sizeof(T), &block) : NAllocRowRaw(count + 1, sizeof(T), &block));
		items_ = static_cast<T *>(block);
		return N_OK;
	}
	T *Get() const noexcept { return items_; }
	T &operator[](NSizeType i) const noexcept { return items_[i]; }

private:
	T *items_ = nullptr;
};

// The pixels of an 8-bit grayscale image.
struct IrisPixels
{
	NInt32 width = 0;
	NInt32 height = 0;
	NSizeType stride = 0;
	NByte *pixels = nullptr;

	NByte *Row(NInt32 y) const noexcept { return pixels + static_cast<NSizeType>(y) * stride; }
	NByte &At(NInt32 x, NInt32 y) const noexcept { return Row(y)[x]; }
	NSizeType Count() const noexcept { return static_cast<NSizeType>(width) * static_cast<NSizeType>(height); }
	bool Inside(NInt32 x, NInt32 y) const noexcept { return x >= 0 && y >= 0 && x < width && y < height; }
};

NResult IrisPixelsOf(HNImage hImage, IrisPixels *pPixels) noexcept;

// The Segment group of the iris extractor's parameters, fields in order.
struct IrisSegmentParameters
{
	NBool Deinterlace;
	NInt32 InnerBoundaryFrom;
	NInt32 InnerBoundaryTo;
	NInt32 OuterBoundaryFrom;
	NInt32 OuterBoundaryTo;
	NBool PreciseInnerBoundary;
	NFloat PibLeavePercent;
	NBool UseSnakes;
	NBool UseEyelids;
	NInt32 Circle0;
	NInt32 Circle1;
	NInt32 Circle2;
};

// Parameter ids of the Segment group (10000).
enum IrisSegmentParameterId : NUInt32
{
	irisSegmentGroup = 10000,
	irisDeinterlace = 10001,
	irisInnerBoundaryFrom = 10002,
	irisInnerBoundaryTo = 10003,
	irisOuterBoundaryFrom = 10004,
	irisOuterBoundaryTo = 10005,
	irisUseSnakes = 10006,
	irisCircle0 = 10007,
	irisCircle1 = 10008,
	irisCircle2 = 10009,
	irisUseEyelids = 10010,
	irisPreciseInnerBoundary = 10011,
	irisPibLeavePercent = 10012
};

// Round half away from zero.
inline NInt32 IrisRound(double value) noexcept
{
	return static_cast<NInt32>(value < 0 ? value - 0.5 : value + 0.5);
}

}

#endif
