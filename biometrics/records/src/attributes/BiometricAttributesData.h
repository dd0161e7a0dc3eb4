#ifndef N_BIOMETRIC_ATTRIBUTES_DATA_H_INCLUDED
#define N_BIOMETRIC_ATTRIBUTES_DATA_H_INCLUDED

// The instances of the attributes types.  The finger and iris attributes
// derive from NBiometricAttributesData as well.

#include <NBiometricAttributes.h>

struct NBiometricAttributesData
{
	NObject header;
	NInt32 biometricType;
	NInt32 status;
	NByte quality;
};

struct NSAttributesData
{
	NBiometricAttributesData base;
	NInt32 phraseId;
};

struct NLAttributesData
{
	NBiometricAttributesData base;
};

#endif
