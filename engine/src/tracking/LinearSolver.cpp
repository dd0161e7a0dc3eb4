#include "tracking/LinearSolver.h"

#include <opencv2/core.hpp>

namespace Tessivar::Lumivane::Internal
{

int SolveLinearSystem(double *a, int rowsA, int colsA, double *b, int rowsB, int colsB, double *x, int rowsX,
	int colsX)
{
	const cv::Mat matA(rowsA, colsA, CV_64FC1, a);
	const cv::Mat matB(rowsB, colsB, CV_64FC1, b);
	cv::Mat matX(rowsX, colsX, CV_64FC1, x);
	const bool solved = cv::solve(matA, matB, matX, cv::DECOMP_LU);
	// The result must land in the caller's array, never in a fresh one.
	CV_Assert(matX.data == reinterpret_cast<uchar *>(x));
	return solved ? 1 : 0;
}

}
