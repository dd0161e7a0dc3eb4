#ifndef FINGER_POSITION_CHECK_H_INCLUDED
#define FINGER_POSITION_CHECK_H_INCLUDED

// The check of a finger or palm impression type and position, in the
// order every operation that takes the pair makes it.

#include <NBiometricTypes.h>

namespace Biometrics
{

NResult FingerCheckImpressionAndPosition(NFImpressionType impressionType, NFPosition position) noexcept;

}

#endif
