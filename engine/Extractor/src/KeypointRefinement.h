#ifndef KEYPOINT_REFINEMENT_H_INCLUDED
#define KEYPOINT_REFINEMENT_H_INCLUDED

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

// Solves h · offset = -gradient (order: scale, row, column) in single
// precision by Gaussian elimination with partial pivoting, the first row of
// largest magnitude winning.  False for a singular system, or one whose
// offset is not finite: such a candidate has no position.
bool SolveRefinement(const float h[3][3], const float gradient[3], float offset[3]) noexcept;

}

#endif
