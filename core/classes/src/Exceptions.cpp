/*
 * Holds the constructors of the base exceptions and the texts they give as details. The NException
 * constructors all end in the one that takes a code and a message, which fills in the default
 * message and checks the code. The Create functions share one signature so that NExceptionCreate
 * can call them alike, and ignore what their class has no use for.
 */
#include <NExceptions.hpp>
#include "errors/DefaultMessages.h"

namespace Tessivar
{

namespace
{

// The default messages are static texts of the core, so an exception
// without a message of its own allocates nothing for it.
NWString MessageOrDefault(NResult code, const NChar *message)
{
	// An empty message counts as none, since NExceptionFromError passes an empty string when the
	// record has no text.
	return message && *message ? NWString(message) : NWString::Static(NErrorDefaultMessageOf(code));
}

}

NException::NException(const NChar *message, NException *inner) : NException(N_E_FAILED, message, inner)
{
}

NException::NException(NResult code, const NChar *message, NException *inner)
	: inner_(inner), code_(code), message_(MessageOrDefault(code, message))
{
	// Rejects a code of 0 or more, so no exception can carry a success code.
	CheckErrorCode(code);
}

NException::NException(NResult code, NException *inner) : NException(code, nullptr, inner)
{
}

NWString NException::GetDetails() const
{
	return NWString();
}

NException *NException::Create(const NChar *message, const NChar *, NInt, NException *inner)
{
	return Internal::NewWithInner<NException>(inner, message);
}

NWString NExternalException::GetDetails() const
{
	// An external error of 5 gives "ErrorCode: 5"; 0 means there is none to show.
	return errorCode_ == 0 ? NCoreException::GetDetails() : NWString(u"ErrorCode: ").Append(NWString::FromInt(errorCode_));
}

NException *NExternalException::Create(const NChar *message, const NChar *, NInt externalError, NException *inner)
{
	return Internal::NewWithInner<NExternalException>(inner, externalError, message);
}

NWString TessivarException::GetDetails() const
{
	return NWString(u"Code: ").Append(NWString::FromInt(GetCode()));
}

}
