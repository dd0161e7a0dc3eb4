/*
 * Works on a local augmented copy, so the inputs stay untouched, reducing it to an upper triangle
 * and then solving from the last unknown back to the first.
 */
#include "KeypointRefinement.h"
#include <cmath>
#include <utility>

namespace Tessivar::Lumivane::Internal
{

bool SolveRefinement(const float h[3][3], const float gradient[3], float offset[3]) noexcept
{
	float a[3][4];
	for (int i = 0; i < 3; i++)
	{
		for (int j = 0; j < 3; j++) a[i][j] = h[i][j];
		a[i][3] = -gradient[i];
	}
	for (int col = 0; col < 3; col++)
	{
		int pivot = col;
		for (int i = col + 1; i < 3; i++)
			if (std::fabs(a[i][col]) > std::fabs(a[pivot][col])) pivot = i;
		// A NaN pivot passes this test; dividing by it makes the offset NaN, which the final check
		// rejects.
		if (!(a[pivot][col] != 0.0f)) return false;
		if (pivot != col)
			for (int j = 0; j < 4; j++) std::swap(a[col][j], a[pivot][j]);
		for (int i = col + 1; i < 3; i++)
		{
			const float f = a[i][col] / a[col][col];
			for (int j = col; j < 4; j++) a[i][j] -= f * a[col][j];
		}
	}
	offset[2] = a[2][3] / a[2][2];
	offset[1] = (a[1][3] - a[1][2] * offset[2]) / a[1][1];
	offset[0] = (a[0][3] - a[0][1] * offset[1] - a[0][2] * offset[2]) / a[0][0];
	return std::isfinite(offset[0]) && std::isfinite(offset[1]) && std::isfinite(offset[2]);
}

}
