#ifndef LV_API_FRAME_H_INCLUDED
#define LV_API_FRAME_H_INCLUDED

// The frame of every engine handle API function:
//
//     NResult LVShapeIsValid(HLVShape hShape, NBool *pIsValid) noexcept
//     {
//         return LVApiFrame([&] {
//             CheckPointer(pIsValid, u"pIsValid");
//             LVShape &shape = HandleToObject<LVShape>(hShape, u"hShape");
//             const NBool isValid = shape.IsValid();
//             *pIsValid = isValid;
//         });
//     }
//
// In the body: first the pointers the function requires, in argument order;
// then the handles, from the last handle argument back to the first; then
// the one engine operation; the out values only after it returned.  A load
// function sets its optional pSize to 0 as the body's first statement.
//
// The caller's old error is discarded at entry, so after a successful call
// the thread has no current error and after a failing one only that call's.
// Out-handles are never cleared, neither at entry nor on failure.

#include <NErrorBoundary.hpp>
#include <NExceptions.hpp>
#include <NNativeObject.hpp>
#include <NObjectClass.hpp>
#include <exception>
#include <type_traits>

#include "api/ComError.h"

namespace Tessivar::Lumivane::Internal
{

// Each records a caught exception in the thread's error record, appends the
// empty call-site frame and returns the recorded code.
NResult SetErrorFromNException(NException *pException) noexcept;
NResult SetErrorFromComError(const ComError &error) noexcept;
NResult SetErrorFromStdException(const std::exception &exception) noexcept;
// An exception of no known kind: -96 with the fixed message.  Only from
// inside a catch clause.
NResult SetErrorFromUnknownException() noexcept;

// Runs body (returning a result code, or nothing for N_OK) and turns
// whatever it throws into the thread's error record and a result code,
// through the four clauses every engine border uses.  The engine's
// parameter procedures and recognition workers run in it directly.
template <typename TBody>
NResult LVCatchAll(TBody &&body) noexcept
{
	try
	{
		if constexpr (std::is_void_v<decltype(body())>)
		{
			body();
			return N_OK;
		}
		else
			return body();
	}
	catch (NException *pException)
	{
		NExceptionPtr adopted(pException);
		return SetErrorFromNException(pException);
	}
	catch (const ComError &error)
	{
		return SetErrorFromComError(error);
	}
	catch (const std::exception &exception)
	{
		return SetErrorFromStdException(exception);
	}
	catch (...)
	{
		return SetErrorFromUnknownException();
	}
}

// A handle API function: the caller's old error discarded, then the body.
template <typename TBody>
NResult LVApiFrame(TBody &&body) noexcept
{
	NErrorClear();
	return LVCatchAll(static_cast<TBody &&>(body));
}

// -11 "<name> is NULL" for a NULL required pointer.
inline void CheckPointer(const void *pValue, const NChar *szName)
{
	if (!pValue) ThrowArgumentNullException(szName);
}

// The class object behind a handle of TClass's type (or a type derived from
// it): -11 for NULL, -10 "<name> type is not the one that is expected" for
// another type; a failing type test is raised again as it was recorded.
// TClass derives from NNativeObject and names its type getter as TypeOf.
template <typename TClass>
TClass &HandleToObject(HNObject handle, const NChar *szName)
{
	static_assert(std::is_base_of_v<Tessivar::Internal::NNativeObject, TClass>);
	if (!handle) ThrowArgumentNullException(szName);
	NBool isInstance = NFalse;
	Tessivar::Internal::Check(NTypeIsInstance(TClass::TypeOf(), handle, &isInstance));
	if (!isInstance) ThrowArgumentTypeException(szName);
	return *static_cast<TClass *>(Tessivar::Internal::NNativeObject::FromHandle(handle));
}

}

#endif
