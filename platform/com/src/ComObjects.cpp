/*
 * Creates objects and monikers through factories and parsers kept in one process-wide registry.
 * Registration appends an entry under the registry's mutex; CoCreateInstance and
 * MkParseDisplayName copy the matching function out under the same mutex and call it after
 * unlocking. A class or prefix must therefore be registered before it is asked for. Monikers made
 * by NComCreateMoniker carry their own name, properties and binder, and hand out property bags
 * that hold a separate copy of the properties.
 */
#include "NPlatformComObjects.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace
{

struct Registry
{
	std::mutex mutex;
	std::vector<std::pair<CLSID, NComClassFactory>> classes;
	std::vector<std::pair<std::u16string, NComMonikerParser>> parsers;
};

// Built on first use, so libraries can register from their static initialisers in any order. It is
// never deleted, which keeps it usable while other statics are destroyed at exit.
Registry &TheRegistry()
{
	static Registry *registry = new Registry;
	return *registry;
}

LPWSTR TaskCopy(const std::u16string &text)
{
	auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
	if (!copy) return nullptr;
	std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
	return copy;
}

class BindCtx final : public NComObject<IBindCtx>
{
};

class PropertyBag final : public NComObject<IPropertyBag>
{
public:
	explicit PropertyBag(const std::map<std::u16string, std::u16string> &properties) : properties_(properties) {}

	HRESULT STDMETHODCALLTYPE Read(LPCOLESTR pszPropName, VARIANT *pVar, IErrorLog *) override
	{
		if (!pszPropName || !pVar) return E_POINTER;
		auto it = properties_.find(pszPropName);
		if (it == properties_.end()) return E_INVALIDARG;
		BSTR value = SysAllocString(it->second.c_str());
		if (!value) return E_OUTOFMEMORY;
		// Clearing reads the type already in the variant, so the caller must have initialised it.
		// It happens only once the new string exists, so a failed read leaves the old value in
		// place.
		VariantClear(pVar);
		pVar->vt = VT_BSTR;
		pVar->pwszVal = value;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT *) override { return E_NOTIMPL; }

private:
	std::map<std::u16string, std::u16string> properties_;
};

class Moniker final : public NComObject<IMoniker>
{
public:
	Moniker(const std::u16string &name, const std::map<std::u16string, std::u16string> &properties,
		NComMonikerBinder binder)
		: name_(name), properties_(properties), binder_(std::move(binder))
	{
	}

	HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx *, IMoniker *, const IID &riid, void **ppv) override
	{
		if (!ppv) return E_POINTER;
		*ppv = nullptr;
		// The moniker caches nothing: each bind calls the binder again, and without one no
		// interface can be had.
		return binder_ ? binder_(riid, ppv) : E_NOINTERFACE;
	}
	HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx *, IMoniker *, const IID &riid, void **ppv) override
	{
		if (!ppv) return E_POINTER;
		*ppv = nullptr;
		if (riid != IPropertyBag::iid) return E_NOINTERFACE;
		auto *bag = new (std::nothrow) PropertyBag(properties_);
		if (!bag) return E_OUTOFMEMORY;
		*ppv = static_cast<IPropertyBag *>(bag);
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx *, IMoniker *, LPOLESTR *ppsz) override
	{
		if (!ppsz) return E_POINTER;
		*ppsz = TaskCopy(name_);
		return *ppsz ? S_OK : E_OUTOFMEMORY;
	}

private:
	std::u16string name_;
	std::map<std::u16string, std::u16string> properties_;
	NComMonikerBinder binder_;
};

}

// The string ends at its first null character and is plain task memory with no length prefix, so
// it can be freed by CoTaskMemFree.
BSTR SysAllocString(const OLECHAR *psz) noexcept
{
	return psz ? TaskCopy(psz) : nullptr;
}

void SysFreeString(BSTR bstrString) noexcept
{
	CoTaskMemFree(bstrString);
}

void VariantInit(VARIANT *pvarg) noexcept
{
	if (pvarg) PropVariantInit(pvarg);
}

HRESULT VariantClear(VARIANT *pvarg) noexcept
{
	if (!pvarg) return E_POINTER;
	// PropVariantClear has no case for VT_BSTR and would drop the pointer without freeing the
	// string.
	if (pvarg->vt == VT_BSTR)
	{
		SysFreeString(pvarg->pwszVal);
		PropVariantInit(pvarg);
		return S_OK;
	}
	return PropVariantClear(pvarg);
}

HRESULT CoCreateInstance(const CLSID &rclsid, IUnknown *pUnkOuter, DWORD, const IID &riid, LPVOID *ppv) noexcept
{
	if (!ppv) return E_POINTER;
	*ppv = nullptr;
	if (pUnkOuter) return E_NOTIMPL;
	NComClassFactory factory;
	{
		// The lock ends with this block, before the factory runs: a factory that itself creates or
		// registers a class would otherwise lock the non-recursive mutex twice.
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		// The loop runs to the end, so the latest registration of a class wins.
		for (auto &entry : registry.classes)
			if (entry.first == rclsid) factory = entry.second;
	}
	if (!factory) return REGDB_E_CLASSNOTREG;
	return factory(riid, ppv);
}

HRESULT CreateBindCtx(DWORD reserved, IBindCtx **ppbc) noexcept
{
	if (!ppbc) return E_POINTER;
	*ppbc = nullptr;
	if (reserved) return E_INVALIDARG;
	auto *context = new (std::nothrow) BindCtx;
	if (!context) return E_OUTOFMEMORY;
	*ppbc = context;
	return S_OK;
}

HRESULT MkParseDisplayName(IBindCtx *pbc, LPCOLESTR szUserName, ULONG *pchEaten, IMoniker **ppmk) noexcept
{
	if (!pbc || !szUserName || !pchEaten || !ppmk) return E_INVALIDARG;
	*ppmk = nullptr;
	*pchEaten = 0;
	std::u16string name(szUserName);
	NComMonikerParser parser;
	{
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		// The latest matching registration wins, not the longest prefix: with "ab" registered
		// first and "a" second, "abc" goes to the parser for "a".
		for (auto &entry : registry.parsers)
			if (name.compare(0, entry.first.size(), entry.first) == 0) parser = entry.second;
	}
	if (!parser) return MK_E_SYNTAX;
	HRESULT hr = parser(name, ppmk);
	// A parser takes the whole name or fails, so success on a 12-character name reports 12 and
	// failure leaves 0.
	if (SUCCEEDED(hr)) *pchEaten = static_cast<ULONG>(name.size());
	return hr;
}

void NComRegisterClass(const CLSID &clsid, NComClassFactory factory) noexcept
{
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	registry.classes.emplace_back(clsid, std::move(factory));
}

void NComRegisterMonikerParser(const std::u16string &prefix, NComMonikerParser parser) noexcept
{
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	registry.parsers.emplace_back(prefix, std::move(parser));
}

HRESULT NComCreateMoniker(const std::u16string &displayName, const std::map<std::u16string, std::u16string> &properties,
	NComMonikerBinder binder, IMoniker **ppmk) noexcept
{
	if (!ppmk) return E_POINTER;
	*ppmk = new (std::nothrow) Moniker(displayName, properties, std::move(binder));
	return *ppmk ? S_OK : E_OUTOFMEMORY;
}
