#ifndef N_BIOMETRICS_GEOMETRY_TABLES_H_INCLUDED
#define N_BIOMETRICS_GEOMETRY_TABLES_H_INCLUDED

// The fixed geometry tables of the fingerprint code, built once by rule on
// first use and shared by neighbour lists, orientation fields and minutia
// matching:
//   distance and angle of a vector by |dy| (row) and |dx| (column), 0..255:
//     high byte min(255, round(sqrt(dx^2 + dy^2))) (255: too far),
//     low byte round(atan2(|dy|, |dx|) * 128 / pi), 0..64; (0, 0) is 0x0040;
//   sine and cosine of i * pi / 128 in Q14: round(16384 * sin), 256 entries.
// Angles are bytes of 256 steps to a full turn, from +x toward +y with y
// growing downwards.

#include <NTypes.h>

namespace Biometrics
{

struct GeometryTables
{
	NUInt16 distanceAngle[256][256];
	NInt16 sinQ14[256];
	NInt16 cosQ14[256];
};

const GeometryTables &Geometry() noexcept;

inline constexpr NUInt16 distanceAngleOutOfRange = 0xFF00;

// The full-turn angle of (dx, dy) from its first-quadrant angle a (the low
// byte of the table at |dy|, |dx|): a for dx > 0 and dy >= 0, -a for dx > 0
// and dy < 0, 128 - a for dx <= 0 and dy > 0, a - 128 (= a + 128) for both
// not positive; a zero vector gives 192.  Written without branches, as
// the signs of neighbouring minutiae are unpredictable.
inline NUInt8 FullTurnAngle(NInt32 dx, NInt32 dy, NInt32 a) noexcept
{
	const bool mirrored = dx > 0 ? dy < 0 : dy > 0;
	const NInt32 half = dx > 0 ? 0 : 128;
	return static_cast<NUInt8>(half + (mirrored ? -a : a));
}

}

#endif
