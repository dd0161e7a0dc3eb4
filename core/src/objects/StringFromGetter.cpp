/*
 * Turns a getter that fills a caller's buffer into a newly allocated string. Each public function
 * wraps its getter in a lambda that binds the leading arguments and leaves only buffer and size
 * open. StringFromGetter calls that lambda twice, first with a NULL buffer to learn the length,
 * then to fill the block. On success the block passes to the caller.
 */
#include <NMemory.h>
#include "NCheck.h"

// Measures with the getter, allocates length + 1 characters and fills them.
// getString(szValue, valueSize) calls the caller's getter with its own
// leading arguments.  *pszValue is NULL after any failure.
template <typename TChar, typename TGetString>
static NInt StringFromGetter(bool hasGetter, TGetString getString, TChar **pszValue) noexcept
{
	// The lambda exists even when the getter it wraps is NULL, so the pointer's state comes in
	// separately and is tested before the first call.
	if (!hasGetter) return NSetErrorArgNull("pGetString");
	N_CHECK_NULL(pszValue);
	*pszValue = nullptr;
	const NInt length = getString(nullptr, 0);
	if (N_FAILED(length)) return NPassError(length);
	// The buffer size handed back to the getter counts the terminator too.
	if (length == N_INT_MAX) return NSetError(N_E_OVERFLOW);
	void *pBlock;
	// A length of 5 allocates 6 characters and passes 6 as the size; a length of 0 still allocates
	// one.
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(length) + 1, sizeof(TChar), &pBlock));
	TChar *szValue = static_cast<TChar *>(pBlock);
	const NInt written = getString(szValue, length + 1);
	if (N_FAILED(written))
	{
		// The block has not reached the caller yet, so it is released here.
		NFree(szValue);
		return NPassError(written);
	}
	*pszValue = szValue;
	// The count comes from the second call, so it describes the text actually written, even if
	// that is shorter than the measured length.
	return written;
}

NInt NStrFromGetStringNoParamA(NGetStringNoParamProcA pGetString, NAChar **pszValue) noexcept
{
	return StringFromGetter<NAChar>(pGetString, [=](NAChar *sz, NInt size) { return pGetString(sz, size); }, pszValue);
}

NInt NStrFromGetStringNoParamW(NGetStringNoParamProcW pGetString, NWChar **pszValue) noexcept
{
	return StringFromGetter<NWChar>(pGetString, [=](NWChar *sz, NInt size) { return pGetString(sz, size); }, pszValue);
}

NInt NStrFromGetStringA(NGetStringProcA pGetString, void *pArg, NAChar **pszValue) noexcept
{
	return StringFromGetter<NAChar>(pGetString, [=](NAChar *sz, NInt size) { return pGetString(pArg, sz, size); }, pszValue);
}

NInt NStrFromGetStringW(NGetStringProcW pGetString, void *pArg, NWChar **pszValue) noexcept
{
	return StringFromGetter<NWChar>(pGetString, [=](NWChar *sz, NInt size) { return pGetString(pArg, sz, size); }, pszValue);
}

NInt NStrFromGetStringWithParamA(NGetStringProcA pGetString, void *pArg, NAChar **pszValue) noexcept
{
	return NStrFromGetStringA(pGetString, pArg, pszValue);
}

NInt NStrFromGetStringWithParamW(NGetStringProcW pGetString, void *pArg, NWChar **pszValue) noexcept
{
	return NStrFromGetStringW(pGetString, pArg, pszValue);
}

NInt NStrFromGetStringWithParamsA(NGetStringWithParamsProcA pGetString, void *pFirst, void *pSecond,
	NAChar **pszValue) noexcept
{
	return StringFromGetter<NAChar>(pGetString,
		[=](NAChar *sz, NInt size) { return pGetString(pFirst, pSecond, sz, size); }, pszValue);
}

NInt NStrFromGetStringWithParamsW(NGetStringWithParamsProcW pGetString, void *pFirst, void *pSecond,
	NWChar **pszValue) noexcept
{
	return StringFromGetter<NWChar>(pGetString,
		[=](NWChar *sz, NInt size) { return pGetString(pFirst, pSecond, sz, size); }, pszValue);
}
