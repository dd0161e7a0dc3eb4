#include "geometry/GeometryTables.h"

#include <math.h>

namespace Biometrics
{

namespace
{

// Rounds half up; none of the table values lies on a half.
NInt32 RoundHalfUp(double value) noexcept
{
	return static_cast<NInt32>(floor(value + 0.5));
}

void Fill(GeometryTables &tables) noexcept
{
	for (NInt32 dy = 0; dy < 256; ++dy)
	{
		for (NInt32 dx = 0; dx < 256; ++dx)
		{
			NInt32 distance = RoundHalfUp(sqrt(static_cast<double>(dx * dx + dy * dy)));
			if (distance > 255) distance = 255;
			const NInt32 angle = dx == 0 && dy == 0 ? 64 : RoundHalfUp(atan2(dy, dx) * 128.0 / M_PI);
			tables.distanceAngle[dy][dx] = static_cast<NUInt16>(distance << 8 | angle);
		}
	}
	for (NInt32 i = 0; i < 256; ++i)
	{
		tables.sinQ14[i] = static_cast<NInt16>(RoundHalfUp(16384.0 * sin(i * M_PI / 128.0)));
		tables.cosQ14[i] = static_cast<NInt16>(RoundHalfUp(16384.0 * cos(i * M_PI / 128.0)));
	}
}

}

const GeometryTables &Geometry() noexcept
{
	// Filled in place, once, under the guard of the local static.
	static GeometryTables tables;
	static const bool filled = (Fill(tables), true);
	(void)filled;
	return tables;
}

}
