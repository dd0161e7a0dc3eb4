#ifndef FINGER_ORIENTED_KERNELS_H_INCLUDED
#define FINGER_ORIENTED_KERNELS_H_INCLUDED

// Line kernels along each ridge orientation m = 0..127: a centre weight and
// pairs of taps, each applied at (x + dx, y + dy) and (x - dx, y - dy) with
// the same weight.  Every row of a kernel sums to the kernel's total.  The
// rows are generated (tools/kernels/).

#include <NTypes.h>

namespace Biometrics
{

struct OrientedKernelTap
{
	NInt8 dx;
	NInt8 dy;
	NInt32 weight;
};

struct OrientedKernelRow
{
	NInt32 centre;
	NInt32 count;
	OrientedKernelTap taps[15];
};

// 11 x 1 band, total 112211, taps reach 6 pixels.
extern const OrientedKernelRow fingerMainKernel[128];
// 5 x 1/2 band, total 25755, taps reach 3 pixels.
extern const OrientedKernelRow fingerLightKernel[128];

inline constexpr NInt32 fingerMainKernelTotal = 112211;
inline constexpr NInt32 fingerLightKernelTotal = 25755;
inline constexpr NInt32 fingerMainKernelReach = 6;
inline constexpr NInt32 fingerLightKernelReach = 3;

}

#endif
