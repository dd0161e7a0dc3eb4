#include "api/LVApiFrame.h"

#include <NExternalErrors.h>
#include <cxxabi.h>
#include <stdlib.h>
#include <string>
#include <typeinfo>

namespace Tessivar::Lumivane::Internal
{

namespace
{

NResult WithCallSite(NResult code) noexcept
{
	NErrorAppendW(nullptr, nullptr, 0);
	return code;
}

// What the platform's run-time type information calls the class.
std::u16string RuntimeTypeName(const std::type_info &type)
{
	int status = 0;
	char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
	const std::string name = status == 0 && demangled ? demangled : type.name();
	free(demangled);
	return std::u16string(name.begin(), name.end());
}

}

NResult SetErrorFromNException(NException *pException) noexcept
{
	return WithCallSite(NErrorFromException(pException));
}

NResult SetErrorFromStdException(const std::exception &exception) noexcept
{
	return WithCallSite(NErrorFromStdException(exception));
}

NResult SetErrorFromComError(const ComError &error) noexcept
{
	const std::u16string &description = error.Description();
	try
	{
		std::u16string message = RuntimeTypeName(typeid(error));
		if (!description.empty()) message.append(u": ").append(description);
		NErrorSetLastW(N_E_CLASS, message.c_str(), nullptr, 0, nullptr, NFalse);
	}
	catch (...)
	{
		NErrorSetLastW(N_E_CLASS, nullptr, nullptr, 0, nullptr, NFalse);
	}
	// An empty description lets the core put the system's text for the
	// number in its place.
	return WithCallSite(NErrorSetComW(error.Error(), description.c_str(), nullptr,
		error.Source().empty() ? nullptr : error.Source().c_str(), NTrue));
}

NResult SetErrorFromUnknownException() noexcept
{
	// Called from the frame's last catch clause only: the class layer's
	// boundary records the exception being handled, which is of no known
	// kind here, with the kit's one message for it.
	return NErrorFromCurrentException();
}

}
