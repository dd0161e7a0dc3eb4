/*
 * Wraps image handles in C++ objects whose class follows the handle's runtime type. FromHandle
 * tests the types and picks the constructor, and CreateFromHandle is its claiming form.
 * Constructors pass false to the base and claim the handle last, so a failed type check throws
 * before the claim.
 */
#include <NImageClasses.hpp>

namespace Tessivar::Images
{

namespace
{

HNType TypeOf(HNObject handle)
{
	HNType hType = nullptr;
	Internal::Check(NObjectGetType(handle, &hType));
	return hType;
}

bool IsInstance(HNType hType, HNObject handle)
{
	NBool result = NFalse;
	Internal::Check(NTypeIsInstance(hType, handle, &result));
	return result != 0;
}

} // namespace

NImage::NImage(HNImage handle, bool claim) : NObject(handle, NImageTypeOf(), false)
{
	// An exact match, unlike IsInstance: a handle of a type derived from NImage is refused here.
	if (TypeOf(handle) != NImageTypeOf()) ThrowArgumentException(u"handle type is not NImage", u"handle");
	if (claim) ClaimHandle();
}

NImage::NImage(HNImage handle, HNType hRequiredType, bool claim) : NObject(handle, hRequiredType, false)
{
	if (claim) ClaimHandle();
}

NImage *NImage::FromHandle(HNImage handle, bool claim)
{
	if (!handle) return nullptr;
	// The most specific pixel layout first.
	if (IsInstance(NMonochromeImageTypeOf(), handle)) return new NMonochromeImage(handle, claim);
	if (IsInstance(NGrayscaleImageTypeOf(), handle)) return new NGrayscaleImage(handle, claim);
	if (IsInstance(NRgbImageTypeOf(), handle)) return new NRgbImage(handle, claim);
	return new NImage(handle, claim);
}

NObject *NImage::CreateFromHandle(HNObject handle)
{
	return FromHandle(handle, true);
}

}
