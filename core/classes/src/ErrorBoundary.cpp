/*
 * Turns C++ exceptions into the thread's error record and a result code.
 * NErrorFromCurrentException rethrows the exception in flight and sorts it: an NException pointer
 * goes to NErrorFromException, a std::exception to NErrorFromStdException, and the rest get a
 * fixed text. Causes are recorded before what they caused, innermost first. It has to be called
 * while an exception is being handled, since a bare throw without one ends the program.
 */
#include <NErrorBoundary.hpp>
#include <cxxabi.h>
#include <ios>
#include <new>
#include <stdexcept>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <typeinfo>

namespace Tessivar
{

namespace
{

constexpr NChar unknownExceptionMessage[] = u"An exception of an unknown class was thrown";

NResult CodeOfStdException(const std::exception &e) noexcept
{
	const std::type_info &type = typeid(e);
	// typeid gives the dynamic type, so this matches a plain std::exception only; a class derived
	// from it goes on to the tests below.
	if (type == typeid(std::exception)) return N_E_FAILED;
	if (dynamic_cast<const std::bad_alloc *>(&e)) return N_E_OUT_OF_MEMORY;
	if (dynamic_cast<const std::bad_cast *>(&e)) return N_E_INVALID_CAST;
	if (dynamic_cast<const std::runtime_error *>(&e))
	{
		// A plain runtime_error is told apart from an unlisted subclass: the first gives N_E_CORE,
		// while std::regex_error, for example, falls through to N_E_CLASS.
		if (type == typeid(std::runtime_error)) return N_E_CORE;
		if (dynamic_cast<const std::overflow_error *>(&e)) return N_E_OVERFLOW;
		if (dynamic_cast<const std::range_error *>(&e) || dynamic_cast<const std::underflow_error *>(&e))
			return N_E_ARITHMETIC;
		if (dynamic_cast<const std::ios_base::failure *>(&e)) return N_E_IO;
		return N_E_CLASS;
	}
	if (dynamic_cast<const std::logic_error *>(&e))
	{
		if (type == typeid(std::logic_error)) return N_E_CORE;
		if (dynamic_cast<const std::invalid_argument *>(&e) || dynamic_cast<const std::domain_error *>(&e))
			return N_E_ARGUMENT;
		if (dynamic_cast<const std::out_of_range *>(&e)) return N_E_ARGUMENT_OUT_OF_RANGE;
		return N_E_CLASS;
	}
	return N_E_CLASS;
}

// "<class name>: <text>", or the class name alone for an empty text.
void SetClassRecord(const std::exception &e) noexcept
{
	const char *what = e.what();
	int status = 0;
	// The demangled name comes from malloc, hence the free below; on failure the mangled name is
	// used instead.
	char *demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
	const char *name = status == 0 && demangled ? demangled : typeid(e).name();
	const size_t nameLength = strlen(name), whatLength = what ? strlen(what) : 0;
	// The 3 extra bytes are for ": " and the terminator: "std::logic_error" (16) with "bad" (3)
	// takes 22.
	char *text = static_cast<char *>(malloc(nameLength + whatLength + 3));
	if (text)
	{
		memcpy(text, name, nameLength);
		size_t length = nameLength;
		if (whatLength)
		{
			memcpy(text + length, ": ", 2);
			memcpy(text + length + 2, what, whatLength);
			length += 2 + whatLength;
		}
		text[length] = 0;
	}
	NErrorSetLastA(N_E_CLASS, text ? text : name, nullptr, 0, nullptr, NFalse);
	free(text);
	free(demangled);
}

}

NResult NErrorFromException(NException *pException) noexcept
{
	if (!pException) return NErrorSetLastA(N_E_ARGUMENT_NULL, "pException is NULL", "pException", 0, nullptr, NFalse);
	NException *pInner = pException->GetInnerException();
	// The recursion records the innermost exception first, so each outer one is set after its
	// cause.
	if (pInner) NErrorFromException(pInner);
	const NWString *pParam = pException->GetRecordParam();
	return NErrorSetLastW(pException->GetCode(), pException->GetMessage().GetBuffer(),
		pParam ? pParam->GetBuffer() : nullptr, pException->GetRecordExternalError(),
		pException->GetStackTrace().GetBuffer(), pInner ? NTrue : NFalse);
}

NResult NErrorFromStdException(const std::exception &e) noexcept
{
	const NResult code = CodeOfStdException(e);
	SetClassRecord(e);
	// A std::out_of_range with the text "i" first gets the class record "std::out_of_range: i",
	// then a second one with N_E_ARGUMENT_OUT_OF_RANGE and "i". For N_E_CLASS the class record is
	// already the whole answer.
	if (code != N_E_CLASS) NErrorSetLastA(code, e.what(), nullptr, 0, nullptr, NTrue);
	return code;
}

NResult NErrorFromCurrentException() noexcept
{
	NResult result;
	try
	{
		throw;
	}
	catch (NException *pException)
	{
		// Exceptions of this family are thrown by pointer, so the handler has to delete them; the
		// guard does so after the record is made.
		NExceptionPtr adopted(pException);
		result = NErrorFromException(pException);
	}
	catch (const std::exception &e)
	{
		result = NErrorFromStdException(e);
	}
	catch (...)
	{
		result = NErrorSetLastW(N_E_CLASS, unknownExceptionMessage, nullptr, 0, nullptr, NFalse);
	}
	if (N_FAILED(result)) NErrorAppendW(nullptr, nullptr, 0);
	return result;
}

}
