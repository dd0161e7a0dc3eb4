#ifndef N_PLATFORM_COM_OBJECTS_H_INCLUDED
#define N_PLATFORM_COM_OBJECTS_H_INCLUDED

/* Object creation by class identifier, monikers with their display names,
   bind contexts, property bags and the variants they hold.  A library that
   offers classes or moniker kinds registers them when it is loaded. */

#include "NPlatformCom.h"

#include <functional>
#include <map>
#include <string>

#define CLSCTX_INPROC_SERVER 0x1u
#define VT_BSTR 8
#define MK_E_SYNTAX ((HRESULT)0x800401E4)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)

typedef WCHAR OLECHAR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
typedef OLECHAR *BSTR;
/* The automation variant shares the property variant's shape here. */
typedef PROPVARIANT VARIANT;

N_WIN_API BSTR SysAllocString(const OLECHAR *psz) N_WIN_NOEXCEPT;
N_WIN_API void SysFreeString(BSTR bstrString) N_WIN_NOEXCEPT;
N_WIN_API void VariantInit(VARIANT *pvarg) N_WIN_NOEXCEPT;
N_WIN_API HRESULT VariantClear(VARIANT *pvarg) N_WIN_NOEXCEPT;

struct IBindCtx : IUnknown
{
	static constexpr IID iid = {0x0000000E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
};

struct IErrorLog;

struct IPropertyBag : IUnknown
{
	static constexpr IID iid = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
	/* E_INVALIDARG when the bag has no such property. */
	virtual HRESULT STDMETHODCALLTYPE Read(LPCOLESTR pszPropName, VARIANT *pVar, IErrorLog *pErrorLog) = 0;
	virtual HRESULT STDMETHODCALLTYPE Write(LPCOLESTR pszPropName, VARIANT *pVar) = 0;
};

struct IMoniker : IUnknown
{
	static constexpr IID iid = {0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
	virtual HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx *pbc, IMoniker *pmkToLeft, const IID &riidResult,
		void **ppvResult) = 0;
	virtual HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx *pbc, IMoniker *pmkToLeft, const IID &riid,
		void **ppvObj) = 0;
	/* The name is allocated with CoTaskMemAlloc. */
	virtual HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx *pbc, IMoniker *pmkToLeft,
		LPOLESTR *ppszDisplayName) = 0;
};

struct IEnumMoniker : IUnknown
{
	static constexpr IID iid = {0x00000102, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
	virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, IMoniker **rgelt, ULONG *pceltFetched) = 0;
	virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
	virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
	virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker **ppenum) = 0;
};

N_WIN_API HRESULT CoCreateInstance(const CLSID &rclsid, IUnknown *pUnkOuter, DWORD dwClsContext, const IID &riid,
	LPVOID *ppv) N_WIN_NOEXCEPT;
N_WIN_API HRESULT CreateBindCtx(DWORD reserved, IBindCtx **ppbc) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MkParseDisplayName(IBindCtx *pbc, LPCOLESTR szUserName, ULONG *pchEaten,
	IMoniker **ppmk) N_WIN_NOEXCEPT;

// Registration by the libraries that offer classes and moniker kinds.
// A factory answers a new object for the interface asked for.
using NComClassFactory = std::function<HRESULT(const IID &riid, void **ppv)>;
N_WIN_API void NComRegisterClass(const CLSID &clsid, NComClassFactory factory) N_WIN_NOEXCEPT;
// A parser turns a display name that starts with prefix into a moniker.
using NComMonikerParser = std::function<HRESULT(const std::u16string &displayName, IMoniker **ppmk)>;
N_WIN_API void NComRegisterMonikerParser(const std::u16string &prefix, NComMonikerParser parser) N_WIN_NOEXCEPT;

// A moniker that names an object by a display name, carries a property bag
// of text properties, and binds to objects through a factory.
using NComMonikerBinder = std::function<HRESULT(const IID &riid, void **ppv)>;
N_WIN_API HRESULT NComCreateMoniker(const std::u16string &displayName,
	const std::map<std::u16string, std::u16string> &properties, NComMonikerBinder binder,
	IMoniker **ppmk) N_WIN_NOEXCEPT;

#endif
