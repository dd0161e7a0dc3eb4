#include <wxNExceptions.h>
#include <memory>

namespace Tessivar
{

// The toolkit class of a kit exception's code around it.
wxNException *wxNException::Wrap(NException *pCore, bool owned)
{
	std::unique_ptr<NException> guard(owned ? pCore : nullptr);
	wxNException *pException = nullptr;
	if (!NExceptionCodeClasses::Visit(pCore->GetCode(),
			[&]<typename TCore>() { pException = new wxNExceptionClassOf<TCore>(WrapCore(), pCore, owned); }))
		pException = new wxTessivarException(WrapCore(), pCore, owned);
	guard.release();
	return pException;
}

wxNException::wxNException(const wxString &message, wxNException *inner)
	: wxNException(MakeCore(),
		[&](NException *pInner) { return Internal::NewWithInner<NException>(pInner, wxNToKit(message).GetBuffer()); },
		inner)
{
}

wxNException::wxNException(NException *pCore, wxNException *inner, bool owned)
	: core_(pCore), ownsCore_(owned), inner_(inner)
{
}

wxNException::wxNException(WrapCore, NException *pCore, bool owned) : core_(pCore), ownsCore_(false), inner_(nullptr)
{
	// Owned only once the inner views exist, so that a failure leaves
	// pCore to the caller.
	if (NException *pInner = pCore->GetInnerException()) inner_ = Wrap(pInner, false);
	ownsCore_ = owned;
}

wxNException::~wxNException()
{
	delete inner_;
	if (ownsCore_) delete core_;
}

NException *wxNException::DetachCore() noexcept
{
	ownsCore_ = false;
	return core_;
}

wxNException *wxNException::FromCore(NException *pCore)
{
	return pCore ? Wrap(pCore, true) : nullptr;
}

wxString wxNException::ToString(const wxNException *pObject)
{
	if (!pObject) RaiseArgumentNull(wxS("pObject"));
	const wxClassInfo *pClass = pObject->GetClassInfo();
	if (!pClass) RaiseArgumentNull(wxS("pClass"));
	wxString text = wxString(pClass->GetClassName()) + wxS(": ") + pObject->GetMessage();
	const wxString details = pObject->GetDetails();
	if (!details.empty()) text << wxS("\n") << details;
	if (const wxNException *pInner = pObject->GetInnerException())
		text << wxS(" ---> ") << ToString(pInner) << wxS("\n   --- End of inner exception stack trace ---");
	const wxString stackTrace = pObject->GetStackTrace();
	if (!stackTrace.empty()) text << wxS("\n") << stackTrace;
	return text;
}

wxNException *CreateException(NInt externalError, const wxString &message, wxNException *inner, NResult code,
	const wxString &text)
{
	NException *pCore = wxNException::Adopt([&](NException *pInner)
		{ return NExceptionCreate(code, wxNToKit(message).GetBuffer(), wxNToKit(text).GetBuffer(), externalError,
			pInner); }, inner);
	// The new exception makes its own views of the inner chain.
	delete inner;
	return wxNException::FromCore(pCore);
}

}
