#ifndef LV_LINEAR_SOLVER_H_INCLUDED
#define LV_LINEAR_SOLVER_H_INCLUDED

// Solves A X = B by LU decomposition over caller arrays of doubles (rows
// continuous).  Non-zero when solved; a singular A gives 0 and an X of
// zeros.

namespace Tessivar::Lumivane::Internal
{

int SolveLinearSystem(double *a, int rowsA, int colsA, double *b, int rowsB, int colsB, double *x, int rowsX,
	int colsX);

}

#endif
