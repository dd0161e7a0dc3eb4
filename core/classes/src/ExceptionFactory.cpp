/*
 * Builds exception objects from result codes and error records, the reverse of the error boundary.
 * ThrowLastError goes through NExceptionFromCode, which uses the error record if it fits the code,
 * and NExceptionCreate then picks the class by code. The texts of a record are read by one
 * measure-then-fetch helper. The objects are created on the heap and thrown by pointer, so whoever
 * catches one has to delete it.
 */
#include <NExceptionClasses.hpp>
#include "AllocationFailure.h"
#include <NMemory.h>

namespace Tessivar
{

namespace
{

// Measures with a NULL buffer, then fetches into length + 1 characters;
// false, leaving text empty, when a query fails.
template <typename TRead>
bool TryReadText(TRead read, NWString &text)
{
	// Clearing first is what leaves the text empty on each failing return below.
	text = NWString();
	const NResult length = read(nullptr, 0);
	// The result is a length when it is not negative: 0 is a success with an empty text, a
	// negative value is an error and gives false.
	if (length <= 0) return N_SUCCEEDED(length);
	// The block frees the buffer on each way out, also when building the NWString throws.
	struct Block
	{
		void *p = nullptr;
		~Block() { NFree(p); }
	} block;
	const NResult result = NAllocRowRaw(static_cast<NSizeType>(length) + 1, sizeof(NChar), &block.p);
	if (N_FAILED(result)) Internal::ThrowAllocationFailure(result);
	NChar *pBuffer = static_cast<NChar *>(block.p);
	if (N_FAILED(read(pBuffer, length + 1))) return false;
	text = NWString(pBuffer, static_cast<NSizeType>(length));
	return true;
}

// A failed query and an empty text look the same to the caller; code that must tell them apart
// uses TryReadText.
template <typename TRead>
NWString ReadText(TRead read)
{
	NWString text;
	TryReadText(read, text);
	return text;
}

// "   at <function>[ in <file>:line <line>]" and a line end.
bool AppendFrame(HNError hError, NInt index, NWString &text)
{
	NWString function, file;
	if (!TryReadText([&](NChar *p, NInt size) { return NErrorGetFrameFunctionW(hError, index, p, size); }, function)
		|| !TryReadText([&](NChar *p, NInt size) { return NErrorGetFrameFileW(hError, index, p, size); }, file))
		return false;
	text.Append(u"   at ").Append(function);
	if (!file.IsEmpty())
	{
		NInt line = 0;
		if (N_FAILED(NErrorGetFrameLine(hError, index, &line))) return false;
		text.Append(u" in ").Append(file).Append(u":line ").Append(NWString::FromInt(line));
	}
	text.Append(u"\n");
	return true;
}

}

NException *NExceptionCreate(NResult code, const NChar *message, const NChar *param, NInt externalError,
	NException *inner)
{
	NException *pException = nullptr;
	// Visit calls the lambda with the class that belongs to the code. If it returns false,
	// TessivarException stands in and keeps the code itself.
	if (!NExceptionCodeClasses::Visit(code,
			[&]<typename TClass>() { pException = TClass::Create(message, param, externalError, inner); }))
		pException = Internal::NewWithInner<TessivarException>(inner, code, message);
	return pException;
}

}

namespace Tessivar
{

NException *NExceptionFromError(HNError hError)
{
	if (!hError) return nullptr;
	HNError hInnerError = nullptr;
	if (N_FAILED(NErrorGetInnerError(hError, &hInnerError))) hInnerError = nullptr;
	// Builds the chain from the inside out; the null handle after the last inner error ends the
	// recursion.
	NException *pInner = NExceptionFromError(hInnerError);
	NWString param, message;
	try
	{
		param = NErrorGetParamString(hError);
		message = NErrorGetMessageString(hError);
	}
	catch (...)
	{
		// Nothing else owns the inner exception until NExceptionCreate is given it, so it would
		// leak here.
		delete pInner;
		throw;
	}
	NInt externalError = 0;
	if (N_FAILED(NErrorGetExternalError(hError, &externalError))) externalError = 0;
	NResult code = 0;
	if (N_FAILED(NErrorGetCode(hError, &code))) code = 0;
	// The guard deletes the new exception if reading the stack trace throws; release then hands it
	// to the caller.
	NExceptionPtr exception(NExceptionCreate(code, message.GetBuffer(), param.GetBuffer(), externalError, pInner));
	exception->stackTrace_ = NErrorGetStackTraceString(hError);
	return exception.release();
}

NException *NExceptionFromCode(NResult code, HNError hError)
{
	if (code >= 0) return nullptr;
	// The record is used only if it carries the same code, as it may stem from another failure.
	// Otherwise the null message makes the exception take the default text of its code.
	if (hError && NErrorCode(hError) == code) return NExceptionFromError(hError);
	return NExceptionCreate(code, nullptr, nullptr, 0, nullptr);
}

void ThrowLastError(NResult code)
{
	// For a code of 0 or more NExceptionFromCode returns null, and a null pointer would be thrown;
	// this check throws a proper exception first.
	CheckErrorCode(code);
	throw NExceptionFromCode(code, NErrorGetLast());
}

void CheckErrorCode(NResult code)
{
	if (code >= 0) throw new NArgumentOutOfRangeException(u"code", u"error is greater than or equal to zero");
}

NWString NErrorGetMessageString(HNError hError)
{
	return ReadText([=](NChar *p, NInt size) { return NErrorGetMessageW(hError, p, size); });
}

NWString NErrorGetParamString(HNError hError)
{
	return ReadText([=](NChar *p, NInt size) { return NErrorGetParamW(hError, p, size); });
}

NWString NErrorGetDefaultMessageString(NResult code)
{
	return ReadText([=](NChar *p, NInt size) { return NErrorGetDefaultMessageW(code, p, size); });
}

// All or nothing: if the call stack or one of the frames cannot be read, the result is empty
// rather than a trace cut short.
NWString NErrorGetStackTraceString(HNError hError)
{
	NWString text;
	if (!TryReadText([=](NChar *p, NInt size) { return NErrorGetCallStackW(hError, p, size); }, text))
		return NWString();
	if (!text.IsEmpty()) text.Append(u"\n");
	NInt frameCount = 0;
	if (N_FAILED(NErrorGetFrameCount(hError, &frameCount))) return NWString();
	for (NInt i = 0; i < frameCount; ++i)
		if (!AppendFrame(hError, i, text)) return NWString();
	return text;
}

}
