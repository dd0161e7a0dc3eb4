#ifndef N_PLATFORM_COM_H_INCLUDED
#define N_PLATFORM_COM_H_INCLUDED

/* The component object model the media stand-ins speak: IUnknown as a C++
   interface with the Windows method order, result codes, identifiers,
   PROPVARIANT, the task allocator and per-thread initialisation.  Objects
   count their references; the last Release deletes them. */

#include "NPlatformKernel32.h"

#ifdef __cplusplus
#include <atomic>
#include <cstring>
#endif

#define STDMETHODCALLTYPE

#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_HANDLE ((HRESULT)0x80070006)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)
#define HRESULT_FROM_WIN32(x) \
	((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x) & 0x0000FFFFu) | (7u << 16) | 0x80000000u))

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

/* Variant types of PROPVARIANT that the stand-ins use. */
#define VT_EMPTY 0
#define VT_I4 3
#define VT_R8 5
#define VT_ERROR 10
#define VT_UI4 19
#define VT_I8 20
#define VT_UI8 21
#define VT_LPWSTR 31
#define VT_UNKNOWN 13
#define VT_CLSID 72

#ifdef __cplusplus
struct IUnknown;
#else
typedef struct IUnknown IUnknown;
#endif

typedef struct tagPROPVARIANT
{
	WORD vt;
	WORD wReserved1;
	WORD wReserved2;
	WORD wReserved3;
	union
	{
		LONG lVal;
		ULONG ulVal;
		LONGLONG hVal;
		ULONGLONG uhVal;
		double dblVal;
		LPWSTR pwszVal;
		GUID *puuid;
		IUnknown *punkVal;
	};
} PROPVARIANT;

N_WIN_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) N_WIN_NOEXCEPT;
N_WIN_API void CoUninitialize(void) N_WIN_NOEXCEPT;
N_WIN_API LPVOID CoTaskMemAlloc(SIZE_T cb) N_WIN_NOEXCEPT;
N_WIN_API void CoTaskMemFree(LPVOID pv) N_WIN_NOEXCEPT;
N_WIN_API void PropVariantInit(PROPVARIANT *pvar) N_WIN_NOEXCEPT;
/* Frees what the variant owns (strings, identifiers, interfaces). */
N_WIN_API HRESULT PropVariantClear(PROPVARIANT *pvar) N_WIN_NOEXCEPT;
N_WIN_API HRESULT PropVariantCopy(PROPVARIANT *pvarDest, const PROPVARIANT *pvarSrc) N_WIN_NOEXCEPT;

#ifdef __cplusplus

inline bool IsEqualGUID(const GUID &a, const GUID &b)
{
	return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(const GUID &a, const GUID &b)
{
	return IsEqualGUID(a, b);
}
inline bool operator!=(const GUID &a, const GUID &b)
{
	return !IsEqualGUID(a, b);
}

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown
{
	virtual HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppvObject) = 0;
	virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
	virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
	~IUnknown() = default;
};

// Interfaces name their identifier once, as a static member, so that
// templates can ask for it.
template <typename Interface>
inline const IID &IIDOf()
{
	return Interface::iid;
}
template <>
inline const IID &IIDOf<IUnknown>()
{
	return IID_IUnknown;
}

// The reference count and IUnknown of an object implementing Interfaces...
// (each derives from IUnknown); QueryInterface answers each of them.
template <typename... Interfaces>
class NComObject : public Interfaces...
{
public:
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppvObject) override
	{
		if (!ppvObject) return E_POINTER;
		*ppvObject = nullptr;
		if (riid == IID_IUnknown)
		{
			*ppvObject = static_cast<IUnknown *>(static_cast<First *>(this));
		}
		else
		{
			(void)((riid == IIDOf<Interfaces>() ? (*ppvObject = static_cast<Interfaces *>(this), true) : false) ||
				...);
		}
		if (!*ppvObject) return E_NOINTERFACE;
		AddRef();
		return S_OK;
	}
	ULONG STDMETHODCALLTYPE AddRef() override
	{
		return ++references_;
	}
	ULONG STDMETHODCALLTYPE Release() override
	{
		ULONG left = --references_;
		if (left == 0) delete this;
		return left;
	}

protected:
	virtual ~NComObject() = default;

private:
	template <typename T, typename...>
	struct FirstOf
	{
		using Type = T;
	};
	using First = typename FirstOf<Interfaces...>::Type;
	std::atomic<ULONG> references_{1};
};

// One reference held for its scope.
template <typename T>
class NComPtr
{
public:
	NComPtr() = default;
	NComPtr(T *p) : p_(p) {}
	NComPtr(const NComPtr &other) : p_(other.p_)
	{
		if (p_) p_->AddRef();
	}
	NComPtr(NComPtr &&other) noexcept : p_(other.p_)
	{
		other.p_ = nullptr;
	}
	NComPtr &operator=(NComPtr other) noexcept
	{
		T *old = p_;
		p_ = other.p_;
		other.p_ = old;
		return *this;
	}
	~NComPtr()
	{
		if (p_) p_->Release();
	}
	// A new reference to p.
	static NComPtr Share(T *p)
	{
		if (p) p->AddRef();
		return NComPtr(p);
	}
	T *Get() const { return p_; }
	T *operator->() const { return p_; }
	explicit operator bool() const { return p_ != nullptr; }
	// For out parameters: releases what is held first.
	T **Put()
	{
		if (p_) p_->Release();
		p_ = nullptr;
		return &p_;
	}
	T *Detach()
	{
		T *p = p_;
		p_ = nullptr;
		return p;
	}
	template <typename U>
	HRESULT As(NComPtr<U> &other) const
	{
		return p_ ? p_->QueryInterface(IIDOf<U>(), reinterpret_cast<void **>(other.Put())) : E_POINTER;
	}

private:
	T *p_ = nullptr;
};

#endif

#endif
