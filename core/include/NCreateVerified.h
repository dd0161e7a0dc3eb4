#ifndef N_CREATE_VERIFIED_H_INCLUDED
#define N_CREATE_VERIFIED_H_INCLUDED

// The shape every creating function shares: create an object of a type,
// make sure it really is one (-3 for none, -18 for another type), let the
// caller set it up, and hand it out.  Exported from NCore for every
// library's creating functions.  On any failure *phObject is NULL and
// the half-made object is freed, which releases whatever setUp stored.

#include <NScoped.hpp>

#include <NCheck.h>

N_CLASS_EXPORT NResult NObjectCreateVerified(HNType hType, HNObject *phObject) noexcept;

template <typename TSetUp>
NResult NCreateVerified(HNType hType, HNObject *phObject, TSetUp setUp) noexcept
{
	*phObject = nullptr;
	NHalfMadeObject object;
	NResult result = NObjectCreateVerified(hType, object.Out());
	if (N_SUCCEEDED(result)) result = setUp(object.Get());
	if (N_FAILED(result)) return result;
	object.Release(phObject);
	return N_OK;
}

#endif
