#ifndef N_EXCEPTIONS_HPP_INCLUDED
#define N_EXCEPTIONS_HPP_INCLUDED

// The exception classes of the class layer: one per result code.  They are
// thrown as pointers (NException *) and whoever catches one owns it: adopt
// it in an NExceptionPtr, which deletes it with its whole inner chain.
// Texts are wide; a NULL or empty message stands for the code's default
// message.

#include <NErrors.h>
#include <NObjectBase.hpp>
#include <NWString.hpp>
#include <memory>

namespace Tessivar
{

class NException;
using NExceptionPtr = std::unique_ptr<NException>;
N_CLASS_EXPORT NResult NErrorFromException(NException *pException) noexcept;
N_CLASS_EXPORT NException *NExceptionFromError(HNError hError);

class N_CLASS_EXPORT NException : public NObjectBase
{
public:
	static constexpr NResult ClassCode = N_E_FAILED;

	explicit NException(const NChar *message = nullptr, NException *inner = nullptr);
	N_CLASS_INFO_DECLARE

	// Extra information for display, empty when the class has none.
	virtual NWString GetDetails() const;

	NResult GetCode() const noexcept { return code_; }
	const NWString &GetMessage() const noexcept { return message_; }
	const NWString &GetStackTrace() const noexcept { return stackTrace_; }
	NException *GetInnerException() const noexcept { return inner_.get(); }

	// The class that the factory picks for a code, created with the
	// factory's arguments (each class takes what it has a field for).
	static NException *Create(const NChar *message, const NChar *param, NInt externalError, NException *inner);

protected:
	// These constructors take ownership of inner at once, also when they
	// throw.  A code that is not negative is refused by CheckErrorCode.
	NException(NResult code, const NChar *message, NException *inner);
	NException(NResult code, NException *inner);

	// What an error record made from this exception carries as parameter
	// name and external error number.
	virtual const NWString *GetRecordParam() const noexcept { return nullptr; }
	virtual NInt GetRecordExternalError() const noexcept { return 0; }

private:
	friend NException *NExceptionFromError(HNError hError);
	friend NResult NErrorFromException(NException *pException) noexcept;

	NExceptionPtr inner_; // first, so that it is released whatever member fails
	NResult code_;
	NWString message_;
	NWString stackTrace_;
};

namespace Internal
{

// Allocates and constructs T, owning inner from the call on: when the
// allocation fails inner is deleted here, and a constructor that fails has
// deleted it already (it is the first member that NException builds).
template <typename T, typename... TArgs>
T *NewWithInner(NException *inner, TArgs &&...args)
{
	void *pBlock;
	try
	{
		pBlock = T::operator new(sizeof(T));
	}
	catch (...)
	{
		delete inner;
		throw;
	}
	try
	{
		return ::new (pBlock) T(static_cast<TArgs &&>(args)..., inner);
	}
	catch (...)
	{
		T::operator delete(pBlock);
		throw;
	}
}

}

// Classes whose public constructor takes (message, inner).
#define N_EXCEPTION_PLAIN(Name, Base, code) \
	class N_CLASS_EXPORT Name : public Base \
	{ \
	public: \
		static constexpr NResult ClassCode = code; \
		explicit Name(const NChar *message = nullptr, NException *inner = nullptr) : Base(code, message, inner) {} \
		N_CLASS_INFO_DECLARE \
		static NException *Create(const NChar *message, const NChar *, NInt, NException *inner) \
		{ \
			return Internal::NewWithInner<Name>(inner, message); \
		} \
	protected: \
		Name(NResult derivedCode, const NChar *message, NException *inner) : Base(derivedCode, message, inner) {} \
	};

// The public constructor of a class with a text field, by argument order.
#define N_EXCEPTION_CONSTRUCTOR_MessageFirst(Name, code) \
	explicit Name(const NChar *message = nullptr, const NChar *text = nullptr, NException *inner = nullptr) \
		: Name(code, message, text, inner) {}
#define N_EXCEPTION_CONSTRUCTOR_TextFirst(Name, code) \
	explicit Name(const NChar *text = nullptr, const NChar *message = nullptr, NException *inner = nullptr) \
		: Name(code, message, text, inner) {}

// Classes that add one text field, shown by GetDetails as the label and the
// text when the text is not empty (else the base class's details); the
// field is what an error record made from the exception names as parameter.
#define N_EXCEPTION_WITH_TEXT(Name, Base, code, Field, label, Order) \
	class N_CLASS_EXPORT Name : public Base \
	{ \
	public: \
		static constexpr NResult ClassCode = code; \
		N_EXCEPTION_CONSTRUCTOR_##Order(Name, code) \
		N_CLASS_INFO_DECLARE \
		const NWString &Get##Field() const noexcept { return text_; } \
		NWString GetDetails() const override \
		{ \
			return text_.IsEmpty() ? Base::GetDetails() : NWString(label).Append(text_); \
		} \
		static NException *Create(const NChar *message, const NChar *param, NInt, NException *inner) \
		{ \
			return Internal::NewWithInner<Name>(inner, code, message, param); \
		} \
	protected: \
		Name(NResult derivedCode, const NChar *message, NException *inner) : Base(derivedCode, message, inner) {} \
		Name(NResult derivedCode, const NChar *message, const NChar *text, NException *inner) \
			: Base(derivedCode, message, inner), text_(text) {} \
		const NWString *GetRecordParam() const noexcept override { return &text_; } \
	private: \
		template <typename T, typename... TArgs> \
		friend T *Internal::NewWithInner(NException *inner, TArgs &&...args); \
		NWString text_; \
	};

// Subclasses of the argument family, whose constructor takes
// (paramName, message, inner).
#define N_EXCEPTION_PARAM_FIRST(Name, Base, code) \
	class N_CLASS_EXPORT Name : public Base \
	{ \
	public: \
		static constexpr NResult ClassCode = code; \
		explicit Name(const NChar *paramName = nullptr, const NChar *message = nullptr, NException *inner = nullptr) \
			: Base(code, message, paramName, inner) {} \
		N_CLASS_INFO_DECLARE \
		static NException *Create(const NChar *message, const NChar *param, NInt, NException *inner) \
		{ \
			return Internal::NewWithInner<Name>(inner, param, message); \
		} \
	};

N_EXCEPTION_PLAIN(NCoreException, NException, N_E_CORE)
N_EXCEPTION_PLAIN(NNullReferenceException, NCoreException, N_E_NULL_REFERENCE)
N_EXCEPTION_PLAIN(NOutOfMemoryException, NCoreException, N_E_OUT_OF_MEMORY)
N_EXCEPTION_PLAIN(NNotImplementedException, NCoreException, N_E_NOT_IMPLEMENTED)
N_EXCEPTION_PLAIN(NNotSupportedException, NCoreException, N_E_NOT_SUPPORTED)
N_EXCEPTION_PLAIN(NInvalidOperationException, NCoreException, N_E_INVALID_OPERATION)
N_EXCEPTION_PLAIN(NArithmeticException, NCoreException, N_E_ARITHMETIC)
N_EXCEPTION_PLAIN(NOverflowException, NArithmeticException, N_E_OVERFLOW)
N_EXCEPTION_PLAIN(NIndexOutOfRangeException, NCoreException, N_E_INDEX_OUT_OF_RANGE)
N_EXCEPTION_WITH_TEXT(NArgumentException, NCoreException, N_E_ARGUMENT, ParamName, u"ParamName: ", MessageFirst)
N_EXCEPTION_PARAM_FIRST(NArgumentNullException, NArgumentException, N_E_ARGUMENT_NULL)
N_EXCEPTION_PARAM_FIRST(NArgumentOutOfRangeException, NArgumentException, N_E_ARGUMENT_OUT_OF_RANGE)
N_EXCEPTION_PARAM_FIRST(NInvalidEnumArgumentException, NArgumentException, N_E_INVALID_ENUM_ARGUMENT)
N_EXCEPTION_WITH_TEXT(NFormatException, NCoreException, N_E_FORMAT, ParamName, u"ParamName: ", TextFirst)
N_EXCEPTION_PLAIN(NInvalidCastException, NCoreException, N_E_INVALID_CAST)
N_EXCEPTION_WITH_TEXT(NBadImageFormatException, NCoreException, N_E_BAD_MODULE_FORMAT, FileName, u"FileName: ",
	MessageFirst)
N_EXCEPTION_WITH_TEXT(NDllNotFoundException, NCoreException, N_E_MODULE_NOT_FOUND, FileName, u"FileName: ",
	MessageFirst)
N_EXCEPTION_WITH_TEXT(NEntryPointNotFoundException, NCoreException, N_E_ENTRY_POINT_NOT_FOUND, SymbolName,
	u"SymbolName: ", MessageFirst)
N_EXCEPTION_PLAIN(NTimeoutException, NCoreException, N_E_TIMEOUT)
N_EXCEPTION_PLAIN(NParameterException, NCoreException, N_E_PARAMETER)
N_EXCEPTION_PLAIN(NParameterReadOnlyException, NParameterException, N_E_PARAMETER_READ_ONLY)

namespace IO
{
N_EXCEPTION_PLAIN(NIOException, NCoreException, N_E_IO)
N_EXCEPTION_PLAIN(NEndOfStreamException, NIOException, N_E_END_OF_STREAM)
N_EXCEPTION_WITH_TEXT(NDirectoryNotFoundException, NIOException, N_E_DIRECTORY_NOT_FOUND, Path, u"Path: ",
	MessageFirst)
N_EXCEPTION_WITH_TEXT(NDriveNotFoundException, NIOException, N_E_DRIVE_NOT_FOUND, Path, u"Path: ", MessageFirst)
N_EXCEPTION_WITH_TEXT(NFileNotFoundException, NIOException, N_E_FILE_NOT_FOUND, FileName, u"FileName: ",
	MessageFirst)
N_EXCEPTION_WITH_TEXT(NFileLoadException, NIOException, N_E_FILE_LOAD, FileName, u"FileName: ", MessageFirst)
N_EXCEPTION_WITH_TEXT(NPathTooLongException, NIOException, N_E_PATH_TOO_LONG, Path, u"Path: ", MessageFirst)
// Its ParamName stays empty.
N_EXCEPTION_WITH_TEXT(NFileFormatException, NFormatException, N_E_FILE_FORMAT, FileName, u"FileName: ",
	MessageFirst)
}

namespace Security
{
N_EXCEPTION_PLAIN(NSecurityException, NCoreException, N_E_SECURITY)
}

namespace Threading
{
N_EXCEPTION_PLAIN(NAbandonedMutexException, NCoreException, N_E_ABANDONED_MUTEX)
}

namespace Net
{
N_EXCEPTION_PLAIN(NSocketException, IO::NIOException, N_E_SOCKET)
}

// Failures of another system, with that system's error number (0: none).
class N_CLASS_EXPORT NExternalException : public NCoreException
{
public:
	static constexpr NResult ClassCode = N_E_EXTERNAL;

	explicit NExternalException(NInt errorCode = 0, const NChar *message = nullptr, NException *inner = nullptr)
		: NExternalException(N_E_EXTERNAL, errorCode, message, inner) {}
	N_CLASS_INFO_DECLARE
	NInt GetErrorCode() const noexcept { return errorCode_; }
	NWString GetDetails() const override;
	static NException *Create(const NChar *message, const NChar *param, NInt externalError, NException *inner);

protected:
	NExternalException(NResult code, NInt errorCode, const NChar *message, NException *inner)
		: NCoreException(code, message, inner), errorCode_(errorCode) {}
	NInt GetRecordExternalError() const noexcept override { return errorCode_; }

private:
	template <typename T, typename... TArgs>
	friend T *Internal::NewWithInner(NException *inner, TArgs &&...args);
	NInt errorCode_;
};

// The external classes whose constructor takes (errorCode, message, inner).
#define N_EXCEPTION_EXTERNAL(Name, code) \
	class N_CLASS_EXPORT Name : public NExternalException \
	{ \
	public: \
		static constexpr NResult ClassCode = code; \
		explicit Name(NInt errorCode = 0, const NChar *message = nullptr, NException *inner = nullptr) \
			: NExternalException(code, errorCode, message, inner) {} \
		N_CLASS_INFO_DECLARE \
		static NException *Create(const NChar *message, const NChar *, NInt externalError, NException *inner) \
		{ \
			return Internal::NewWithInner<Name>(inner, externalError, message); \
		} \
	};

N_EXCEPTION_EXTERNAL(NWin32Exception, N_E_WIN32)
N_EXCEPTION_EXTERNAL(NComException, N_E_COM)
N_EXCEPTION_EXTERNAL(NClrException, N_E_CLR)
N_EXCEPTION_EXTERNAL(NSysException, N_E_SYS)
N_EXCEPTION_EXTERNAL(NMacException, N_E_MAC)
// The external classes that never carry an error number; their
// constructor takes (message, inner).
#define N_EXCEPTION_EXTERNAL_WITHOUT_NUMBER(Name, code) \
	class N_CLASS_EXPORT Name : public NExternalException \
	{ \
	public: \
		static constexpr NResult ClassCode = code; \
		explicit Name(const NChar *message = nullptr, NException *inner = nullptr) \
			: NExternalException(code, 0, message, inner) {} \
		N_CLASS_INFO_DECLARE \
		static NException *Create(const NChar *message, const NChar *, NInt, NException *inner) \
		{ \
			return Internal::NewWithInner<Name>(inner, message); \
		} \
	};

N_EXCEPTION_EXTERNAL_WITHOUT_NUMBER(NCppException, N_E_CLASS)
N_EXCEPTION_EXTERNAL_WITHOUT_NUMBER(NJvmException, N_E_JVM)

// Any negative code without a class of its own.
class N_CLASS_EXPORT TessivarException : public NCoreException
{
public:
	explicit TessivarException(NResult code, const NChar *message = nullptr, NException *inner = nullptr)
		: NCoreException(code, message, inner) {}
	N_CLASS_INFO_DECLARE
	NWString GetDetails() const override;
};

// Construction from result codes and error records.
N_CLASS_EXPORT NException *NExceptionCreate(NResult code, const NChar *message, const NChar *param, NInt externalError,
	NException *inner);
N_CLASS_EXPORT NException *NExceptionFromError(HNError hError);
N_CLASS_EXPORT NException *NExceptionFromCode(NResult code, HNError hError);
[[noreturn]] N_CLASS_EXPORT void ThrowLastError(NResult code);
N_CLASS_EXPORT void CheckErrorCode(NResult code);

// Texts of an error record; a failing query gives the empty text.
N_CLASS_EXPORT NWString NErrorGetMessageString(HNError hError);
N_CLASS_EXPORT NWString NErrorGetParamString(HNError hError);
N_CLASS_EXPORT NWString NErrorGetDefaultMessageString(NResult code);
N_CLASS_EXPORT NWString NErrorGetStackTraceString(HNError hError);

// Raise functions.
[[noreturn]] N_CLASS_EXPORT void ThrowArgumentException(const NChar *message, NException *inner = nullptr);
[[noreturn]] N_CLASS_EXPORT void ThrowArgumentException(const NChar *message, const NChar *paramName, NException *inner = nullptr);
[[noreturn]] N_CLASS_EXPORT void ThrowArgumentNullException(const NChar *paramName);
[[noreturn]] N_CLASS_EXPORT void ThrowArgumentNotNullException(const NChar *paramName);
[[noreturn]] N_CLASS_EXPORT void ThrowArgumentTypeException(const NChar *paramName);
[[noreturn]] N_CLASS_EXPORT void ThrowArgumentLessThanZeroException(const NChar *paramName);
[[noreturn]] N_CLASS_EXPORT void ThrowArgumentOutOfRangeException(const NChar *paramName, const NChar *message,
	NException *inner = nullptr);
[[noreturn]] N_CLASS_EXPORT void ThrowInvalidOperationException(const NChar *message, NException *inner = nullptr);
[[noreturn]] N_CLASS_EXPORT void ThrowNullReferenceException();

}

#endif
