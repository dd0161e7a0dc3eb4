#ifndef LV_LINE_WALKER_H_INCLUDED
#define LV_LINE_WALKER_H_INCLUDED

// Integer line stepping (Bresenham) from one pixel towards another: each
// Next gives the following pixel, never the start, and the end pixel last.
// The feature code walks its rays with the same rule.

#include <cstdlib>

namespace Tessivar::Lumivane::Internal
{

struct LineWalker
{
	int x = 0, y = 0;   // current pixel
	int x1 = 0, y1 = 0; // end pixel
	int dx = 0, dy = 0;
	int sx = 1, sy = 1;
	int err = 0;

	void Init(int fromX, int fromY, int toX, int toY) noexcept
	{
		x = fromX;
		y = fromY;
		x1 = toX;
		y1 = toY;
		dx = std::abs(toX - fromX);
		dy = std::abs(toY - fromY);
		sx = fromX < toX ? 1 : -1;
		sy = fromY < toY ? 1 : -1;
		err = dx - dy;
	}

	// False, with the outputs untouched, once the end pixel was reached.
	bool Next(int &outX, int &outY) noexcept
	{
		if (x == x1 && y == y1) return false;
		const int e2 = 2 * err;
		if (e2 > -dy)
		{
			err -= dy;
			x += sx;
		}
		if (e2 < dx)
		{
			err += dx;
			y += sy;
		}
		outX = x;
		outY = y;
		return true;
	}
};

}

#endif
