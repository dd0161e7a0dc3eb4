/*
 * Supplies the attribute store on which media types, descriptors and topology objects are built,
 * and declares the functions that create types and sources. The typed getters and setters of
 * Attributes all pass through the private Get and Set, which hold the lock and check the type.
 * Operations on two stores, copying and comparing, first take a snapshot and then talk to the
 * other store only through its interface, with no lock held here. INMfBackendSource is the way
 * from a media source back to the file behind it.
 */
#ifndef N_MF_OBJECTS_H_INCLUDED
#define N_MF_OBJECTS_H_INCLUDED

// The objects of the media framework stand-in, shared by mfplat and mf.

#include "NPlatformMediaFoundation.h"
#include "NMediaBackend.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Keeps a function visible to other shared libraries even when the build hides symbols by default.
#define N_MF_EXPORT __attribute__((visibility("default")))

namespace NMf
{

// Orders GUIDs by their raw bytes. The order has no meaning beyond giving the map a consistent key
// order; a GUID has no padding, so equal GUIDs have equal bytes.
struct GuidLess
{
	bool operator()(const GUID &a, const GUID &b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// One stored value. Only the field that belongs to type counts, the rest keep their defaults.
struct AttributeValue
{
	MF_ATTRIBUTE_TYPE type = MF_ATTRIBUTE_UINT32;
	// Holds both 32-bit and 64-bit integers; type tells which getter may read it.
	UINT64 integer = 0;
	double real = 0;
	GUID guid = {};
	std::u16string text;
	NComPtr<IUnknown> unknown;
};

// An attribute store under one lock; every attribute interface of the
// framework is made of it.
template <typename Interface>
class Attributes : public NComObject<Interface>
{
public:
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		// Interface derives from IMFAttributes, so that request is answered here and the others go
		// on to the base class.
		if (ppv && riid == IID_IMFAttributes)
		{
			*ppv = static_cast<IMFAttributes *>(this);
			this->AddRef();
			return S_OK;
		}
		return NComObject<Interface>::QueryInterface(riid, ppv);
	}

	HRESULT GetItemType(const GUID &key, MF_ATTRIBUTE_TYPE *pType) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = items_.find(key);
		// A missing key is reported before a null pType, so a caller may pass null merely to ask
		// whether the key exists: E_POINTER then means that it does.
		if (it == items_.end()) return MF_E_ATTRIBUTENOTFOUND;
		if (!pType) return E_POINTER;
		*pType = it->second.type;
		return S_OK;
	}
	HRESULT GetUINT32(const GUID &key, UINT32 *p) override
	{
		return Get(key, MF_ATTRIBUTE_UINT32, p, [](const AttributeValue &v) { return static_cast<UINT32>(v.integer); });
	}
	HRESULT GetUINT64(const GUID &key, UINT64 *p) override
	{
		return Get(key, MF_ATTRIBUTE_UINT64, p, [](const AttributeValue &v) { return v.integer; });
	}
	HRESULT GetDouble(const GUID &key, double *p) override
	{
		return Get(key, MF_ATTRIBUTE_DOUBLE, p, [](const AttributeValue &v) { return v.real; });
	}
	HRESULT GetGUID(const GUID &key, GUID *p) override
	{
		return Get(key, MF_ATTRIBUTE_GUID, p, [](const AttributeValue &v) { return v.guid; });
	}
	HRESULT GetStringLength(const GUID &key, UINT32 *p) override
	{
		// Counts UTF-16 units without the terminating null.
		return Get(key, MF_ATTRIBUTE_STRING, p, [](const AttributeValue &v) { return static_cast<UINT32>(v.text.size()); });
	}
	HRESULT GetString(const GUID &key, LPWSTR pwszValue, UINT32 cchBufSize, UINT32 *pcchLength) override
	{
		// Copied out under the lock, so the checks and the copy to the caller work on text that no
		// other thread can change.
		std::u16string text;
		HRESULT hr = Get(key, MF_ATTRIBUTE_STRING, &text, [](const AttributeValue &v) { return v.text; });
		if (FAILED(hr)) return hr;
		if (!pwszValue) return E_POINTER;
		// Room for the terminating null is required: a text of 3 units needs cchBufSize of at
		// least 4.
		if (cchBufSize < text.size() + 1) return HRESULT_FROM_WIN32(122u);
		std::memcpy(pwszValue, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
		if (pcchLength) *pcchLength = static_cast<UINT32>(text.size());
		return S_OK;
	}
	HRESULT GetAllocatedString(const GUID &key, LPWSTR *ppwszValue, UINT32 *pcchLength) override
	{
		if (!ppwszValue || !pcchLength) return E_POINTER;
		std::u16string text;
		HRESULT hr = Get(key, MF_ATTRIBUTE_STRING, &text, [](const AttributeValue &v) { return v.text; });
		if (FAILED(hr)) return hr;
		// The caller owns this buffer and must release it with CoTaskMemFree.
		auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
		if (!copy) return E_OUTOFMEMORY;
		std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
		*ppwszValue = copy;
		*pcchLength = static_cast<UINT32>(text.size());
		return S_OK;
	}
	HRESULT GetUnknown(const GUID &key, const IID &riid, void **ppv) override
	{
		// Takes its own reference under the lock. QueryInterface then runs unlocked, so the object
		// may call back into this store without a deadlock.
		NComPtr<IUnknown> unknown;
		HRESULT hr = Get(key, MF_ATTRIBUTE_IUNKNOWN, &unknown, [](const AttributeValue &v) { return v.unknown; });
		if (FAILED(hr)) return hr;
		return unknown->QueryInterface(riid, ppv);
	}
	HRESULT SetUINT32(const GUID &key, UINT32 value) override
	{
		AttributeValue v;
		v.type = MF_ATTRIBUTE_UINT32;
		v.integer = value;
		return Set(key, std::move(v));
	}
	HRESULT SetUINT64(const GUID &key, UINT64 value) override
	{
		AttributeValue v;
		v.type = MF_ATTRIBUTE_UINT64;
		v.integer = value;
		return Set(key, std::move(v));
	}
	HRESULT SetDouble(const GUID &key, double value) override
	{
		AttributeValue v;
		v.type = MF_ATTRIBUTE_DOUBLE;
		v.real = value;
		return Set(key, std::move(v));
	}
	HRESULT SetGUID(const GUID &key, const GUID &value) override
	{
		AttributeValue v;
		v.type = MF_ATTRIBUTE_GUID;
		v.guid = value;
		return Set(key, std::move(v));
	}
	HRESULT SetString(const GUID &key, LPCWSTR value) override
	{
		if (!value) return E_POINTER;
		AttributeValue v;
		v.type = MF_ATTRIBUTE_STRING;
		v.text = value;
		return Set(key, std::move(v));
	}
	HRESULT SetUnknown(const GUID &key, IUnknown *value) override
	{
		AttributeValue v;
		v.type = MF_ATTRIBUTE_IUNKNOWN;
		v.unknown = NComPtr<IUnknown>::Share(value);
		return Set(key, std::move(v));
	}
	HRESULT DeleteItem(const GUID &key) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Deleting a key that is not there also succeeds.
		items_.erase(key);
		return S_OK;
	}
	HRESULT DeleteAllItems() override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		items_.clear();
		return S_OK;
	}
	HRESULT GetCount(UINT32 *pcItems) override
	{
		if (!pcItems) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		*pcItems = static_cast<UINT32>(items_.size());
		return S_OK;
	}
	HRESULT CopyAllItems(IMFAttributes *pDest) override
	{
		if (!pDest) return E_POINTER;
		// The snapshot lets the lock go before pDest is called. std::mutex is not recursive, so
		// holding it would deadlock if pDest were this same store; as it is, such a copy clears
		// the store and fills it again.
		std::map<GUID, AttributeValue, GuidLess> items;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			items = items_;
		}
		// The destination is replaced, not merged: items it had before are gone.
		pDest->DeleteAllItems();
		for (const auto &[key, v] : items)
		{
			switch (v.type)
			{
			case MF_ATTRIBUTE_UINT32: pDest->SetUINT32(key, static_cast<UINT32>(v.integer)); break;
			case MF_ATTRIBUTE_UINT64: pDest->SetUINT64(key, v.integer); break;
			case MF_ATTRIBUTE_DOUBLE: pDest->SetDouble(key, v.real); break;
			case MF_ATTRIBUTE_GUID: pDest->SetGUID(key, v.guid); break;
			case MF_ATTRIBUTE_STRING: pDest->SetString(key, v.text.c_str()); break;
			case MF_ATTRIBUTE_IUNKNOWN: pDest->SetUnknown(key, v.unknown.Get()); break;
			}
		}
		return S_OK;
	}

	// Tells whether the items of one store are found with equal values in the other; MatchType
	// says whose items are looked up.
	HRESULT Compare(IMFAttributes *pTheirs, MF_ATTRIBUTES_MATCH_TYPE MatchType, BOOL *pbResult) override
	{
		if (!pTheirs || !pbResult) return E_POINTER;
		// The same question with the roles exchanged.
		if (MatchType == MF_ATTRIBUTES_MATCH_THEIR_ITEMS) return pTheirs->Compare(this, MF_ATTRIBUTES_MATCH_OUR_ITEMS, pbResult);
		// Equality is tested as inclusion both ways. With A and B here and A, B and C there, the
		// first pass gives TRUE, the second meets C and gives FALSE.
		if (MatchType == MF_ATTRIBUTES_MATCH_ALL_ITEMS)
		{
			HRESULT hr = Compare(pTheirs, MF_ATTRIBUTES_MATCH_OUR_ITEMS, pbResult);
			// Once one direction fails, the other cannot change the answer.
			if (FAILED(hr) || !*pbResult) return hr;
			return pTheirs->Compare(this, MF_ATTRIBUTES_MATCH_OUR_ITEMS, pbResult);
		}
		if (MatchType != MF_ATTRIBUTES_MATCH_OUR_ITEMS) return E_INVALIDARG;
		// A snapshot again, because HasEqual calls the other store, which may be this one.
		std::map<GUID, AttributeValue, GuidLess> items;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			items = items_;
		}
		*pbResult = TRUE;
		// With no items of our own the loop does not run and the result stays TRUE.
		for (const auto &[key, v] : items)
		{
			if (!HasEqual(pTheirs, key, v))
			{
				*pbResult = FALSE;
				break;
			}
		}
		return S_OK;
	}

private:
	std::mutex mutex_;
	std::map<GUID, AttributeValue, GuidLess> items_;

	// Uses the typed getters, so a key that is missing there or holds another type counts as
	// different: a UINT32 of 5 does not equal a UINT64 of 5.
	static bool HasEqual(IMFAttributes *theirs, const GUID &key, const AttributeValue &v)
	{
		UINT32 u32 = 0;
		UINT64 u64 = 0;
		double real = 0;
		GUID guid = {};
		switch (v.type)
		{
		case MF_ATTRIBUTE_UINT32: return SUCCEEDED(theirs->GetUINT32(key, &u32)) && u32 == v.integer;
		case MF_ATTRIBUTE_UINT64: return SUCCEEDED(theirs->GetUINT64(key, &u64)) && u64 == v.integer;
		case MF_ATTRIBUTE_DOUBLE: return SUCCEEDED(theirs->GetDouble(key, &real)) && real == v.real;
		case MF_ATTRIBUTE_GUID: return SUCCEEDED(theirs->GetGUID(key, &guid)) && guid == v.guid;
		case MF_ATTRIBUTE_STRING:
		{
			LPWSTR text = nullptr;
			UINT32 length = 0;
			if (FAILED(theirs->GetAllocatedString(key, &text, &length))) return false;
			bool same = std::u16string(text, length) == v.text;
			// GetAllocatedString handed over the buffer, so it is freed before either result is
			// returned.
			CoTaskMemFree(text);
			return same;
		}
		case MF_ATTRIBUTE_IUNKNOWN:
		{
			// The same object: the same IUnknown pointer.
			NComPtr<IUnknown> unknown, ours;
			// COM promises a stable pointer only for IUnknown itself, so both sides are asked for
			// it before the pointers are compared. A null object on our side equals nothing.
			return SUCCEEDED(theirs->GetUnknown(key, IID_IUnknown, reinterpret_cast<void **>(unknown.Put()))) &&
				v.unknown && SUCCEEDED(v.unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(ours.Put()))) &&
				unknown.Get() == ours.Get();
		}
		}
		return false;
	}

	template <typename T, typename Read>
	HRESULT Get(const GUID &key, MF_ATTRIBUTE_TYPE type, T *out, Read read)
	{
		// The lock covers both lookup and read, so the value copied to out is whole. A missing key
		// is reported first, then a wrong type, then a null out; no conversion between types takes
		// place.
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = items_.find(key);
		if (it == items_.end()) return MF_E_ATTRIBUTENOTFOUND;
		if (it->second.type != type) return MF_E_INVALIDTYPE;
		if (!out) return E_POINTER;
		*out = read(it->second);
		return S_OK;
	}
	HRESULT Set(const GUID &key, AttributeValue value)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Replaces an existing item together with its type, so a key can change from a number to a
		// string.
		items_[key] = std::move(value);
		return S_OK;
	}
};

// What the media session reads a media source through: the file (or the
// clip of a simulated device) the back end decodes.
N_MF_IID(IID_INMfBackendSource, 100)
struct INMfBackendSource : IUnknown
{
	static constexpr const IID &iid = IID_INMfBackendSource;
	// Empty for a device the back end cannot read.
	virtual const std::string &BackendPath() = 0;
	virtual bool IsLive() = 0;
	// The index in the file of the stream a stream descriptor stands for.
	virtual int BackendStreamIndex(DWORD streamIdentifier) = 0;
};

// Media types for what the back end describes.
N_MF_EXPORT HRESULT CreateVideoMediaType(const NMediaBackend::VideoType &type, IMFMediaType **ppType);
N_MF_EXPORT HRESULT CreateAudioMediaType(const NMediaBackend::AudioType &type, IMFMediaType **ppType);

// A media source over a file, or over a capture device.
N_MF_EXPORT HRESULT CreateFileMediaSource(const std::string &fileName, IMFMediaSource **ppSource);
// A device whose clip cannot be probed, or lacks a stream of the device's kind, still gets a
// source, but its BackendPath is empty.
N_MF_EXPORT HRESULT CreateDeviceMediaSource(const NMediaBackend::Device &device, IMFMediaSource **ppSource);
N_MF_EXPORT HRESULT CreateDeviceActivate(const NMediaBackend::Device &device, IMFActivate **ppActivate);

// Whether MFStartup was called more often than MFShutdown.
N_MF_EXPORT bool IsStarted();

}

#endif
