#ifndef WX_N_EXCEPTIONS_H_INCLUDED
#define WX_N_EXCEPTIONS_H_INCLUDED

// The exceptions of the GUI wrappers: one toolkit class per class of the
// kit's exception layer, thrown as pointers that the catcher deletes with
// their inner chain.  Each holds the kit exception it stands for, so codes,
// default texts, details and the records made from it are the kit's own;
// this layer adds the toolkit class records and the display text.

#include <NExceptionClasses.hpp>
#include <wxNText.h>
#include <wx/object.h>
#include <exception>
#include <type_traits>

namespace Tessivar
{

class N_CLASS_EXPORT wxNException : public wxObject
{
public:
	// Code -1.  An empty message stands for the code's default text.
	explicit wxNException(const wxString &message = wxString(), wxNException *inner = nullptr);
	~wxNException() override;
	wxNException(const wxNException &) = delete;
	wxNException &operator=(const wxNException &) = delete;

	NResult GetCode() const noexcept { return core_->GetCode(); }
	wxString GetMessage() const { return wxNToString(core_->GetMessage()); }
	wxString GetStackTrace() const { return wxNToString(core_->GetStackTrace()); }
	wxNException *GetInnerException() const noexcept { return inner_; }
	// Extra information for display, empty when the class has none.
	virtual wxString GetDetails() const { return wxNToString(core_->GetDetails()); }

	// Class name, message, details, the inner chain and the stack trace.
	wxString ToString() const { return ToString(this); }
	// The same; a NULL exception throws for "pObject".
	static wxString ToString(const wxNException *pObject);

	// The kit exception this one stands for; its inner chain is the one the
	// inner exceptions stand for.
	const NException &GetCore() const noexcept { return *core_; }

	// Wraps a kit exception and its inner chain in the classes of their
	// codes, taking ownership of it.  NULL gives NULL.
	static wxNException *FromCore(NException *pCore);

	// Runs body and throws any kit exception that leaves it as the toolkit
	// exception of its code.
	template <typename TBody>
	static decltype(auto) Translate(TBody &&body)
	{
		try
		{
			return body();
		}
		catch (NException *pCore)
		{
			throw FromCore(pCore);
		}
	}

protected:
	// Takes the kit exception made by makeCore, which receives the kit side
	// of inner (or NULL) as its inner exception; inner belongs to the new
	// exception from the call on, also when the construction fails.
	struct MakeCore
	{
	};
	template <typename TMakeCore>
	wxNException(MakeCore, TMakeCore &&makeCore, wxNException *inner)
		: wxNException(Adopt(makeCore, inner), inner, true)
	{
	}
	// A view of pCore and its chain (owned: it is deleted with this one).
	struct WrapCore
	{
	};
	wxNException(WrapCore, NException *pCore, bool owned);

	template <typename TCore>
	const TCore &Core() const noexcept
	{
		return static_cast<const TCore &>(*core_);
	}

private:
	friend wxNException *CreateException(NInt externalError, const wxString &message, wxNException *inner,
		NResult code, const wxString &text);
	template <typename TMakeCore>
	static NException *Adopt(TMakeCore &&makeCore, wxNException *inner)
	{
		NException *pInnerCore = inner ? inner->DetachCore() : nullptr;
		try
		{
			return Translate([&] { return makeCore(pInnerCore); });
		}
		catch (...)
		{
			delete inner;
			throw;
		}
	}
	wxNException(NException *pCore, wxNException *inner, bool owned);
	static wxNException *Wrap(NException *pCore, bool owned);
	// Hands the kit exception to whoever makes it an inner exception; this
	// object becomes a view of it.
	NException *DetachCore() noexcept;

	NException *core_;
	bool ownsCore_;
	wxNException *inner_;

	wxDECLARE_ABSTRACT_CLASS(wxNException);
};
wxNException *wxNExceptionClassFor(NException *);

// The toolkit class that stands for each kit exception class: every class
// declares (never defines) wxNExceptionClassFor(CoreName *) beside itself,
// which argument-dependent lookup finds from the kit class.
template <typename TCore>
using wxNExceptionClassOf = std::remove_pointer_t<decltype(wxNExceptionClassFor(static_cast<TCore *>(nullptr)))>;

// Declares Name over the kit class CoreName (a class of the code table) with
// the given public constructors; the class record is named after Name.
#define WX_N_EXCEPTION_CLASS_BEGIN(Name, Base, CoreName) \
	class N_CLASS_EXPORT Name : public Base \
	{ \
	public: \
		using CoreClass = CoreName; \
		static constexpr NResult ClassCode = CoreName::ClassCode; \
	protected: \
		template <typename TMakeCore> \
		Name(MakeCore tag, TMakeCore &&makeCore, wxNException *inner) \
			: Base(tag, static_cast<TMakeCore &&>(makeCore), inner) {} \
		Name(WrapCore tag, NException *pCore, bool owned) : Base(tag, pCore, owned) {} \
	private: \
		friend class wxNException; \
		wxDECLARE_ABSTRACT_CLASS(Name); \
	public:

#define WX_N_EXCEPTION_CLASS_END(Name, CoreName) \
	}; \
	Name *wxNExceptionClassFor(CoreName *);

// (message, inner).
#define WX_N_EXCEPTION_PLAIN(Name, Base, CoreName) \
	WX_N_EXCEPTION_CLASS_BEGIN(Name, Base, CoreName) \
	explicit Name(const wxString &message = wxString(), wxNException *inner = nullptr) \
		: Base(MakeCore(), [&](NException *pInner) \
			{ return Internal::NewWithInner<CoreName>(pInner, wxNToKit(message).GetBuffer()); }, inner) {} \
	WX_N_EXCEPTION_CLASS_END(Name, CoreName)

// (message, text, inner), the text being the field Field.
#define WX_N_EXCEPTION_TEXT(Name, Base, CoreName, Field) \
	WX_N_EXCEPTION_CLASS_BEGIN(Name, Base, CoreName) \
	explicit Name(const wxString &message = wxString(), const wxString &text = wxString(), \
		wxNException *inner = nullptr) \
		: Base(MakeCore(), [&](NException *pInner) \
			{ return Internal::NewWithInner<CoreName>(pInner, wxNToKit(message).GetBuffer(), wxNToKit(text).GetBuffer()); }, inner) {} \
	wxString Get##Field() const { return wxNToString(Core<CoreName>().Get##Field()); } \
	WX_N_EXCEPTION_CLASS_END(Name, CoreName)

// (text, message, inner): the argument family's subclasses and the format
// exception name their parameter first.
#define WX_N_EXCEPTION_TEXT_FIRST(Name, Base, CoreName, Field) \
	WX_N_EXCEPTION_CLASS_BEGIN(Name, Base, CoreName) \
	explicit Name(const wxString &text = wxString(), const wxString &message = wxString(), \
		wxNException *inner = nullptr) \
		: Base(MakeCore(), [&](NException *pInner) \
			{ return Internal::NewWithInner<CoreName>(pInner, wxNToKit(text).GetBuffer(), wxNToKit(message).GetBuffer()); }, inner) {} \
	wxString Get##Field() const { return wxNToString(Core<CoreName>().Get##Field()); } \
	WX_N_EXCEPTION_CLASS_END(Name, CoreName)

// (errorCode, message, inner).
#define WX_N_EXCEPTION_EXTERNAL(Name, Base, CoreName) \
	WX_N_EXCEPTION_CLASS_BEGIN(Name, Base, CoreName) \
	explicit Name(NInt errorCode = 0, const wxString &message = wxString(), wxNException *inner = nullptr) \
		: Base(MakeCore(), [&](NException *pInner) \
			{ return Internal::NewWithInner<CoreName>(pInner, errorCode, wxNToKit(message).GetBuffer()); }, inner) {} \
	NInt GetErrorCode() const noexcept { return Core<NExternalException>().GetErrorCode(); } \
	WX_N_EXCEPTION_CLASS_END(Name, CoreName)

WX_N_EXCEPTION_CLASS_BEGIN(wxNCoreException, wxNException, NCoreException)
explicit wxNCoreException(const wxString &message = wxString(), wxNException *inner = nullptr)
	: wxNException(MakeCore(), [&](NException *pInner) { return Internal::NewWithInner<NCoreException>(pInner, wxNToKit(message).GetBuffer()); },
		inner)
{
}
WX_N_EXCEPTION_CLASS_END(wxNCoreException, NCoreException)

WX_N_EXCEPTION_PLAIN(wxNNullReferenceException, wxNCoreException, NNullReferenceException)
WX_N_EXCEPTION_PLAIN(wxNOutOfMemoryException, wxNCoreException, NOutOfMemoryException)
WX_N_EXCEPTION_PLAIN(wxNNotImplementedException, wxNCoreException, NNotImplementedException)
WX_N_EXCEPTION_PLAIN(wxNNotSupportedException, wxNCoreException, NNotSupportedException)
WX_N_EXCEPTION_PLAIN(wxNInvalidOperationException, wxNCoreException, NInvalidOperationException)
WX_N_EXCEPTION_PLAIN(wxNArithmeticException, wxNCoreException, NArithmeticException)
WX_N_EXCEPTION_PLAIN(wxNOverflowException, wxNArithmeticException, NOverflowException)
WX_N_EXCEPTION_PLAIN(wxNIndexOutOfRangeException, wxNCoreException, NIndexOutOfRangeException)
WX_N_EXCEPTION_TEXT(wxNArgumentException, wxNCoreException, NArgumentException, ParamName)
WX_N_EXCEPTION_TEXT_FIRST(wxNArgumentNullException, wxNArgumentException, NArgumentNullException, ParamName)
WX_N_EXCEPTION_TEXT_FIRST(wxNArgumentOutOfRangeException, wxNArgumentException, NArgumentOutOfRangeException,
	ParamName)
WX_N_EXCEPTION_TEXT_FIRST(wxNInvalidEnumArgumentException, wxNArgumentException, NInvalidEnumArgumentException,
	ParamName)
WX_N_EXCEPTION_TEXT_FIRST(wxNFormatException, wxNCoreException, NFormatException, ParamName)
WX_N_EXCEPTION_PLAIN(wxNInvalidCastException, wxNCoreException, NInvalidCastException)
WX_N_EXCEPTION_TEXT(wxNBadImageFormatException, wxNCoreException, NBadImageFormatException, FileName)
WX_N_EXCEPTION_TEXT(wxNDllNotFoundException, wxNCoreException, NDllNotFoundException, FileName)
WX_N_EXCEPTION_TEXT(wxNEntryPointNotFoundException, wxNCoreException, NEntryPointNotFoundException, SymbolName)
WX_N_EXCEPTION_PLAIN(wxNTimeoutException, wxNCoreException, NTimeoutException)
WX_N_EXCEPTION_PLAIN(wxNParameterException, wxNCoreException, NParameterException)
WX_N_EXCEPTION_PLAIN(wxNParameterReadOnlyException, wxNParameterException, NParameterReadOnlyException)

namespace IO
{
WX_N_EXCEPTION_PLAIN(wxNIOException, wxNCoreException, NIOException)
WX_N_EXCEPTION_PLAIN(wxNEndOfStreamException, wxNIOException, NEndOfStreamException)
WX_N_EXCEPTION_TEXT(wxNDirectoryNotFoundException, wxNIOException, NDirectoryNotFoundException, Path)
WX_N_EXCEPTION_TEXT(wxNDriveNotFoundException, wxNIOException, NDriveNotFoundException, Path)
WX_N_EXCEPTION_TEXT(wxNFileNotFoundException, wxNIOException, NFileNotFoundException, FileName)
WX_N_EXCEPTION_TEXT(wxNFileLoadException, wxNIOException, NFileLoadException, FileName)
WX_N_EXCEPTION_TEXT(wxNPathTooLongException, wxNIOException, NPathTooLongException, Path)
// Its ParamName stays empty.
WX_N_EXCEPTION_TEXT(wxNFileFormatException, wxNFormatException, NFileFormatException, FileName)
}

namespace Security
{
WX_N_EXCEPTION_PLAIN(wxNSecurityException, wxNCoreException, NSecurityException)
}

namespace Threading
{
WX_N_EXCEPTION_PLAIN(wxNAbandonedMutexException, wxNCoreException, NAbandonedMutexException)
}

namespace Net
{
WX_N_EXCEPTION_PLAIN(wxNSocketException, IO::wxNIOException, NSocketException)
}

WX_N_EXCEPTION_EXTERNAL(wxNExternalException, wxNCoreException, NExternalException)
WX_N_EXCEPTION_EXTERNAL(wxNWin32Exception, wxNExternalException, NWin32Exception)
WX_N_EXCEPTION_EXTERNAL(wxNComException, wxNExternalException, NComException)
WX_N_EXCEPTION_EXTERNAL(wxNClrException, wxNExternalException, NClrException)
WX_N_EXCEPTION_EXTERNAL(wxNSysException, wxNExternalException, NSysException)
WX_N_EXCEPTION_EXTERNAL(wxNMacException, wxNExternalException, NMacException)

// The two external classes that never carry an error number.
#define WX_N_EXCEPTION_EXTERNAL_WITHOUT_NUMBER(Name, CoreName) \
	WX_N_EXCEPTION_CLASS_BEGIN(Name, wxNExternalException, CoreName) \
	explicit Name(const wxString &message = wxString(), wxNException *inner = nullptr) \
		: wxNExternalException(MakeCore(), [&](NException *pInner) \
			{ return Internal::NewWithInner<CoreName>(pInner, wxNToKit(message).GetBuffer()); }, inner) {} \
	WX_N_EXCEPTION_CLASS_END(Name, CoreName)

WX_N_EXCEPTION_EXTERNAL_WITHOUT_NUMBER(wxNCppException, NCppException)
WX_N_EXCEPTION_EXTERNAL_WITHOUT_NUMBER(wxNJvmException, NJvmException)

// Any negative code without a class of its own.
WX_N_EXCEPTION_CLASS_BEGIN(wxTessivarException, wxNCoreException, TessivarException)
explicit wxTessivarException(NResult code, const wxString &message = wxString(), wxNException *inner = nullptr)
	: wxNCoreException(MakeCore(), [&](NException *pInner)
		{ return Internal::NewWithInner<TessivarException>(pInner, code, wxNToKit(message).GetBuffer()); }, inner)
{
}
WX_N_EXCEPTION_CLASS_END(wxTessivarException, TessivarException)

// Builds the exception of a code: the class of the code (wxTessivarException
// for codes without one), the text given to the class's text field
// (ParamName, FileName, SymbolName or Path; the file name for
// IO::wxNFileFormatException) and the external error number to the external
// classes that carry one.  inner belongs to the result from the call on.
N_CLASS_EXPORT wxNException *CreateException(NInt externalError, const wxString &message, wxNException *inner,
	NResult code, const wxString &text);
// The exception of an error record and its inner records; NULL for NULL.
N_CLASS_EXPORT wxNException *ExceptionFromError(HNError hError);
// NULL for a code that is not negative; the exception of hError when its
// code is code, else the code's class with its default text.
N_CLASS_EXPORT wxNException *ExceptionFromCode(HNError hError, NResult code);
// Throws the exception of a failed result code, built from the calling
// thread's error record (which stays in place).
[[noreturn]] N_CLASS_EXPORT void RaiseError(NResult code);
// Throws the exception of result when it is a failure; returns it otherwise.
inline NResult CheckResult(NResult result)
{
	if (N_FAILED(result)) RaiseError(result);
	return result;
}

// The wrappers' own checks.
[[noreturn]] N_CLASS_EXPORT void RaiseArgumentNull(const wxString &paramName);
[[noreturn]] N_CLASS_EXPORT void RaiseArgumentNotNull(const wxString &paramName);
[[noreturn]] N_CLASS_EXPORT void RaiseArgument(const wxString &message, const wxString &paramName = wxString());
[[noreturn]] N_CLASS_EXPORT void RaiseArgumentOutOfRange(const wxString &paramName);
[[noreturn]] N_CLASS_EXPORT void RaiseArgumentOutOfRange(const wxString &paramName, const wxString &message);
[[noreturn]] N_CLASS_EXPORT void RaiseInvalidOperation(const wxString &message);
[[noreturn]] N_CLASS_EXPORT void RaiseNullReference();
[[noreturn]] N_CLASS_EXPORT void RaiseNotImplemented();
[[noreturn]] N_CLASS_EXPORT void RaiseNotSupported();

// The reverse way, for code called back from the kit: records the exception
// in the calling thread's error record and returns its code.  A toolkit or
// kit exception keeps its inner chain as inner records; a standard exception
// maps to the code of its kind over a -96 record naming its type.
N_CLASS_EXPORT NResult ErrorFromException(const wxNException *pException) noexcept;
N_CLASS_EXPORT NResult ErrorFromException(const std::exception &e) noexcept;
// From a catch block: the exception being handled, whatever it is (toolkit
// and kit exceptions are deleted).
N_CLASS_EXPORT NResult ErrorFromCurrentException() noexcept;

}

#endif
