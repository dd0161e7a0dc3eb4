/*
 * Gives pins their connection handshake, allocator handling and default answers. Connect on one
 * pin picks candidate types and tries them in AttemptConnection, which calls ReceiveConnection on
 * the other. On the output side CompleteConnect then sets up the allocator that GetDeliveryBuffer
 * draws on once Active has committed it. Connections are made and undone under the lock passed to
 * the constructor, and while the filter is stopped.
 */
#include "NDirectShowBaseClasses.h"
#include "Enumerators.h"

#include <cstring>

// The lock is borrowed and must outlive the pin. It has to be recursive: Connect holds it while
// EnumMediaTypes takes it again.
CBasePin::CBasePin(CBaseFilter *filter, std::recursive_mutex *lock, const std::u16string &name, PIN_DIRECTION direction)
	: filter_(filter), lock_(lock), name_(name), direction_(direction)
{
}

CBasePin::~CBasePin()
{
	if (connected_) connected_->Release();
}

HRESULT CBasePin::QueryInterface(const IID &riid, void **ppv)
{
	if (!ppv) return E_POINTER;
	*ppv = nullptr;
	if (riid == IID_IUnknown || riid == IPin::iid) *ppv = static_cast<IPin *>(this);
	if (!*ppv) return E_NOINTERFACE;
	AddRef();
	return S_OK;
}

// A reference to the pin is one to its filter, so that holding a pin keeps the whole filter alive.
ULONG CBasePin::AddRef()
{
	return filter_->AddRef();
}

ULONG CBasePin::Release()
{
	return filter_->Release();
}

// Expects the lock held and the pin unconnected, as Connect ensures. connected_ is set before the
// hooks run, so they can reach the other pin.
HRESULT CBasePin::AttemptConnection(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt)
{
	if (CheckMediaType(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
	connected_ = pReceivePin;
	connected_->AddRef();
	HRESULT hr = SetMediaType(pmt);
	if (SUCCEEDED(hr)) hr = pReceivePin->ReceiveConnection(this, pmt);
	if (SUCCEEDED(hr))
	{
		hr = CompleteConnect(pReceivePin);
		// The other pin has already accepted here and would stay connected. When ReceiveConnection
		// itself fails, CBasePin's version has undone its own half.
		if (FAILED(hr)) pReceivePin->Disconnect();
	}
	if (FAILED(hr))
	{
		// On an output pin this may be the second call, after the one in CompleteConnect, so
		// BreakConnect has to bear repeating.
		BreakConnect();
		connected_->Release();
		connected_ = nullptr;
		mt_.Clear();
	}
	return hr;
}

// pmt serves as a filter by major type; its subtype and format are not compared. The first type to
// connect ends the search.
HRESULT CBasePin::TryMediaTypes(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt, IEnumMediaTypes *pEnum)
{
	AM_MEDIA_TYPE *type = nullptr;
	while (pEnum->Next(1, &type, nullptr) == S_OK)
	{
		bool wanted = !pmt || pmt->majortype == GUID_NULL || pmt->majortype == type->majortype;
		HRESULT hr = wanted ? AttemptConnection(pReceivePin, type) : VFW_E_TYPE_NOT_ACCEPTED;
		DeleteMediaType(type);
		if (SUCCEEDED(hr)) return hr;
	}
	return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt)
{
	if (!pReceivePin) return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	if (connected_) return VFW_E_ALREADY_CONNECTED;
	if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
	// A complete type gets one attempt, with no fallback to the lists.
	if (pmt && pmt->majortype != GUID_NULL && pmt->subtype != GUID_NULL && pmt->formattype != GUID_NULL)
		return AttemptConnection(pReceivePin, pmt);
	// Our own types first, then those the receiving pin offers.
	IEnumMediaTypes *types = nullptr;
	HRESULT hr = EnumMediaTypes(&types);
	if (SUCCEEDED(hr))
	{
		hr = TryMediaTypes(pReceivePin, pmt, types);
		types->Release();
		if (SUCCEEDED(hr)) return hr;
	}
	if (SUCCEEDED(pReceivePin->EnumMediaTypes(&types)))
	{
		hr = TryMediaTypes(pReceivePin, pmt, types);
		types->Release();
	}
	return hr;
}

HRESULT CBasePin::ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt)
{
	if (!pConnector || !pmt) return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	if (connected_) return VFW_E_ALREADY_CONNECTED;
	if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
	if (CheckMediaType(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
	connected_ = pConnector;
	connected_->AddRef();
	HRESULT hr = SetMediaType(pmt);
	if (SUCCEEDED(hr)) hr = CompleteConnect(pConnector);
	if (FAILED(hr))
	{
		BreakConnect();
		connected_->Release();
		connected_ = nullptr;
		mt_.Clear();
	}
	return hr;
}

// Undoes this end alone; the other pin needs its own Disconnect.
HRESULT CBasePin::Disconnect()
{
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	if (!connected_) return S_FALSE;
	if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
	// Runs while connected_ is still held, so an override can use it.
	BreakConnect();
	connected_->Release();
	connected_ = nullptr;
	mt_.Clear();
	return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin **pPin)
{
	if (!pPin) return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	*pPin = connected_;
	if (!connected_) return VFW_E_NOT_CONNECTED;
	connected_->AddRef();
	return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE *pmt)
{
	if (!pmt) return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	if (!connected_)
	{
		// Zeroed, so the caller finds no format block to free.
		std::memset(pmt, 0, sizeof *pmt);
		return VFW_E_NOT_CONNECTED;
	}
	return CopyMediaType(pmt, &mt_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO *pInfo)
{
	if (!pInfo) return E_POINTER;
	pInfo->pFilter = filter_;
	filter_->AddRef();
	pInfo->dir = direction_;
	// achName holds 128 units; a longer name is cut to 127 to leave room for the terminator.
	size_t length = std::min<size_t>(name_.size(), 127);
	std::memcpy(pInfo->achName, name_.data(), length * sizeof(WCHAR));
	pInfo->achName[length] = 0;
	return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION *pPinDir)
{
	if (!pPinDir) return E_POINTER;
	*pPinDir = direction_;
	return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR *Id)
{
	if (!Id) return E_POINTER;
	*Id = SysAllocString(name_.c_str());
	return *Id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE *pmt)
{
	if (!pmt) return E_POINTER;
	return CheckMediaType(pmt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes **ppEnum)
{
	if (!ppEnum) return E_POINTER;
	std::vector<CMediaType> types;
	{
		std::lock_guard<std::recursive_mutex> lock(*lock_);
		// Indexes are asked for from 0 until GetMediaType answers other than S_OK, so an override
		// must refuse some index. The enumerator gets this snapshot.
		for (int i = 0;; ++i)
		{
			CMediaType type;
			if (GetMediaType(i, &type) != S_OK) break;
			types.push_back(type);
		}
	}
	auto *enumerator = new (std::nothrow) MediaTypeEnumerator(std::move(types));
	if (!enumerator) return E_OUTOFMEMORY;
	*ppEnum = enumerator;
	return S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin **, ULONG *)
{
	return E_NOTIMPL;
}

HRESULT CBasePin::EndOfStream()
{
	return S_OK;
}

HRESULT CBasePin::BeginFlush()
{
	return S_OK;
}

HRESULT CBasePin::EndFlush()
{
	return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
	return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType *)
{
	return S_FALSE;
}

HRESULT CBasePin::SetMediaType(const AM_MEDIA_TYPE *pmt)
{
	mt_ = *pmt;
	return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin *)
{
	return S_OK;
}

HRESULT CBasePin::BreakConnect()
{
	return S_OK;
}

HRESULT CBasePin::Active()
{
	return S_OK;
}

HRESULT CBasePin::Inactive()
{
	return S_OK;
}

CBaseOutputPin::CBaseOutputPin(CBaseFilter *filter, std::recursive_mutex *lock, const std::u16string &name)
	: CBasePin(filter, lock, name, PINDIR_OUTPUT)
{
}

// The pin uses its own allocator and does not ask the receiving pin for one. DecideBufferSize
// comes before NotifyAllocator, so that the receiver is told of an allocator already sized.
HRESULT CBaseOutputPin::CompleteConnect(IPin *pReceivePin)
{
	HRESULT hr = pReceivePin->QueryInterface(IMemInputPin::iid, reinterpret_cast<void **>(&input_));
	if (FAILED(hr)) return VFW_E_NO_ALLOCATOR;
	hr = CMemAllocator::Create(&allocator_);
	ALLOCATOR_PROPERTIES request{};
	if (SUCCEEDED(hr)) hr = DecideBufferSize(allocator_, &request);
	if (SUCCEEDED(hr)) hr = input_->NotifyAllocator(allocator_, FALSE);
	if (FAILED(hr)) BreakConnect();
	return hr;
}

HRESULT CBaseOutputPin::BreakConnect()
{
	if (allocator_)
	{
		// Decommit wakes a thread waiting for a sample in GetDeliveryBuffer; releasing alone would
		// leave it waiting.
		allocator_->Decommit();
		allocator_->Release();
		allocator_ = nullptr;
	}
	if (input_)
	{
		input_->Release();
		input_ = nullptr;
	}
	return S_OK;
}

// An unconnected pin fails here, while Inactive counts it as success.
HRESULT CBaseOutputPin::Active()
{
	return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive()
{
	return allocator_ ? allocator_->Decommit() : S_OK;
}

// Waits until a sample is free or the allocator is decommitted; the caller owns one reference to
// what it gets.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample **ppSample)
{
	if (!allocator_) return VFW_E_NO_ALLOCATOR;
	return allocator_->GetBuffer(ppSample, nullptr, nullptr, 0);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample *pSample)
{
	return input_ ? input_->Receive(pSample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
	return connected_ ? connected_->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
	return connected_ ? connected_->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
	return connected_ ? connected_->EndFlush() : VFW_E_NOT_CONNECTED;
}

CBaseInputPin::CBaseInputPin(CBaseFilter *filter, std::recursive_mutex *lock, const std::u16string &name)
	: CBasePin(filter, lock, name, PINDIR_INPUT)
{
}

CBaseInputPin::~CBaseInputPin()
{
	if (allocator_) allocator_->Release();
}

HRESULT CBaseInputPin::QueryInterface(const IID &riid, void **ppv)
{
	if (ppv && riid == IMemInputPin::iid)
	{
		*ppv = static_cast<IMemInputPin *>(this);
		AddRef();
		return S_OK;
	}
	return CBasePin::QueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator **ppAllocator)
{
	if (!ppAllocator) return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	if (!allocator_)
	{
		HRESULT hr = CMemAllocator::Create(&allocator_);
		if (FAILED(hr)) return hr;
	}
	*ppAllocator = allocator_;
	allocator_->AddRef();
	return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator *pAllocator, BOOL)
{
	if (!pAllocator) return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	// Taken before the old one is released, so that passing the same allocator again cannot
	// destroy it.
	pAllocator->AddRef();
	if (allocator_) allocator_->Release();
	allocator_ = pAllocator;
	return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *)
{
	return E_NOTIMPL;
}

// An override should go on just for S_OK: during a flush the answer is S_FALSE, which SUCCEEDED()
// lets through.
HRESULT CBaseInputPin::Receive(IMediaSample *pSample)
{
	if (!pSample) return E_POINTER;
	if (filter_->State() == State_Stopped) return VFW_E_WRONG_STATE;
	if (flushing_) return S_FALSE;
	return S_OK;
}

HRESULT CBaseInputPin::BeginFlush()
{
	flushing_ = true;
	return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
	flushing_ = false;
	return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
	if (allocator_)
	{
		// No Decommit here: the output pin does that in its own BreakConnect.
		allocator_->Release();
		allocator_ = nullptr;
	}
	return S_OK;
}
