/*
 * Throws this layer's exceptions and converts between them and the kit's error codes and records.
 * Some raisers call the kit's own throwing helpers inside wxNException::Translate, which turns
 * what they throw into a toolkit class; the others throw a toolkit exception directly. Exceptions
 * travel as pointers to heap objects, so whoever catches one must delete it, as
 * ErrorFromCurrentException does.
 */
#include <wxNExceptions.h>
#include <NErrorBoundary.hpp>
#include <memory>

// The raising operations and the translation to and from error records go
// through the kit's class layer, whose exceptions leave here as their
// toolkit classes.

namespace Tessivar
{

namespace
{

// The callable must throw: if it returned, control would reach the unreachable mark, which is
// undefined behaviour.
template <typename TRaise>
[[noreturn]] void RaiseThroughKit(TRaise &&raise)
{
	wxNException::Translate(raise);
	__builtin_unreachable(); // raise always throws
}

}

wxNException *ExceptionFromError(HNError hError)
{
	return wxNException::Translate([&] { return wxNException::FromCore(NExceptionFromError(hError)); });
}

wxNException *ExceptionFromCode(HNError hError, NResult code)
{
	return wxNException::Translate([&] { return wxNException::FromCore(NExceptionFromCode(code, hError)); });
}

void RaiseError(NResult code)
{
	RaiseThroughKit([&] { ThrowLastError(code); });
}

void RaiseArgumentNull(const wxString &paramName)
{
	// The converted name is a temporary that lives until the end of the full expression, so its
	// buffer stays valid throughout the kit call.
	RaiseThroughKit([&] { ThrowArgumentNullException(wxNToKit(paramName).GetBuffer()); });
}

void RaiseArgumentNotNull(const wxString &paramName)
{
	RaiseThroughKit([&] { ThrowArgumentNotNullException(wxNToKit(paramName).GetBuffer()); });
}

void RaiseArgument(const wxString &message, const wxString &paramName)
{
	throw new wxNArgumentException(message, paramName);
}

void RaiseArgumentOutOfRange(const wxString &paramName)
{
	RaiseThroughKit([&] { ThrowArgumentLessThanZeroException(wxNToKit(paramName).GetBuffer()); });
}

void RaiseArgumentOutOfRange(const wxString &paramName, const wxString &message)
{
	throw new wxNArgumentOutOfRangeException(paramName, message);
}

void RaiseInvalidOperation(const wxString &message)
{
	throw new wxNInvalidOperationException(message);
}

void RaiseNullReference()
{
	throw new wxNNullReferenceException();
}

void RaiseNotImplemented()
{
	throw new wxNNotImplementedException();
}

void RaiseNotSupported()
{
	throw new wxNNotSupportedException();
}

NResult ErrorFromException(const wxNException *pException) noexcept
{
	// A null exception is passed on as a null kit pointer. The const_cast is there only because
	// the kit's function takes a non-const pointer.
	return NErrorFromException(pException ? const_cast<NException *>(&pException->GetCore()) : nullptr);
}

NResult ErrorFromException(const std::exception &e) noexcept
{
	return NErrorFromStdException(e);
}

NResult ErrorFromCurrentException() noexcept
{
	try
	{
		// Rethrowing lets the handlers below sort the exception by type. With no exception being
		// handled, this statement would end the program through std::terminate.
		throw;
	}
	catch (wxNException *pException)
	{
		// Takes ownership of the thrown pointer, so it is deleted on return.
		const std::unique_ptr<wxNException> adopted(pException);
		// The code is saved before the append, so the append's own outcome cannot change what is
		// returned.
		const NResult result = ErrorFromException(pException);
		NErrorAppendW(nullptr, nullptr, 0);
		return result;
	}
	catch (...)
	{
		return NErrorFromCurrentException();
	}
}

}
