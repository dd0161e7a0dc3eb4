#ifndef MATCHER_PARAMETERS_H_INCLUDED
#define MATCHER_PARAMETERS_H_INCLUDED

// The matcher's parameter tree and parts as its type hands them to the core.

#include <NObject.h>

namespace Biometrics
{

extern const NTypePart matcherParts[];
extern const NInt32 matcherPartCount;
extern const NTypeParameters matcherTypeParameters;

}

#endif
