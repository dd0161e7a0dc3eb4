#ifndef N_CREATE_VERIFIED_H_INCLUDED
#define N_CREATE_VERIFIED_H_INCLUDED

// The shape every creating function shares: create an object of a type,
// make sure it really is one (-3 for none, -18 for another type), let the
// caller set it up, and hand it out.  On any failure *phObject is NULL and
// the half-made object is freed, which releases whatever setUp stored.

#include "NCheck.h"

NResult NObjectCreateVerified(HNType hType, HNObject *phObject) noexcept;

template <typename TSetUp>
NResult NCreateVerified(HNType hType, HNObject *phObject, TSetUp setUp) noexcept
{
	HNObject hObject = nullptr;
	NResult result = NObjectCreateVerified(hType, &hObject);
	if (N_SUCCEEDED(result)) result = setUp(hObject);
	if (N_FAILED(result))
	{
		NObjectFree(hObject);
		*phObject = nullptr;
		return result;
	}
	*phObject = hObject;
	return N_OK;
}

#endif
