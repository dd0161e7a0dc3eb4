/*
 * Keeps a pool of media samples with their buffers. SetProperties fixes count and size, Commit
 * builds the pool, GetBuffer lends a sample out with one reference, and the sample's last Release
 * brings it back through ReleaseBuffer. all_ holds the whole pool and free_ the samples not lent
 * out, so unequal lengths mean some are still in use. The allocator's mutex guards these lists and
 * the committed state; the setters of a lent sample take no lock.
 */
#include "NDirectShowBaseClasses.h"

#include <algorithm>
#include <cstdlib>
#include <new>

CMediaSample::CMediaSample(CMemAllocator *allocator, BYTE *buffer, long size)
	: allocator_(allocator), buffer_(buffer), size_(size)
{
}

CMediaSample::~CMediaSample()
{
	if (type_) DeleteMediaType(type_);
}

// start_, end_ and decodeTime_ keep their old values, which the cleared flags hide; the buffer's
// bytes are not cleared either.
void CMediaSample::Reset()
{
	actual_ = 0;
	timeValid_ = endValid_ = sync_ = preroll_ = discontinuity_ = false;
	skipStart_ = discardEnd_ = 0;
	decodeTimeValid_ = decodeTimeOnly_ = false;
	if (type_) DeleteMediaType(type_);
	type_ = nullptr;
}

HRESULT CMediaSample::QueryInterface(const IID &riid, void **ppv)
{
	if (!ppv) return E_POINTER;
	*ppv = nullptr;
	if (riid == IMediaSampleTrim::iid)
		*ppv = static_cast<IMediaSampleTrim *>(this);
	else if (riid == IMediaSampleDecodeTime::iid)
		*ppv = static_cast<IMediaSampleDecodeTime *>(this);
	else if (riid == IID_IUnknown || riid == IMediaSample::iid)
		*ppv = static_cast<IMediaSample *>(this);
	else
		return E_NOINTERFACE;
	AddRef();
	return S_OK;
}

HRESULT CMediaSample::SetTrim(DWORD skipStart, DWORD discardEnd)
{
	skipStart_ = skipStart;
	discardEnd_ = discardEnd;
	return S_OK;
}

HRESULT CMediaSample::GetTrim(DWORD *pSkipStart, DWORD *pDiscardEnd)
{
	if (!pSkipStart || !pDiscardEnd) return E_POINTER;
	*pSkipStart = skipStart_;
	*pDiscardEnd = discardEnd_;
	return S_OK;
}

HRESULT CMediaSample::SetDecodeTime(REFERENCE_TIME time, BOOL only)
{
	decodeTime_ = time;
	decodeTimeValid_ = true;
	decodeTimeOnly_ = only != FALSE;
	return S_OK;
}

HRESULT CMediaSample::GetDecodeTime(REFERENCE_TIME *pTime, BOOL *pOnly)
{
	if (!pTime || !pOnly) return E_POINTER;
	// S_FALSE passes SUCCEEDED() and leaves both outputs unset, so callers have to compare with
	// S_OK.
	if (!decodeTimeValid_) return S_FALSE;
	*pTime = decodeTime_;
	*pOnly = decodeTimeOnly_ ? TRUE : FALSE;
	return S_OK;
}

ULONG CMediaSample::AddRef()
{
	return ++references_;
}

ULONG CMediaSample::Release()
{
	ULONG left = --references_;
	// At zero the sample goes back to the pool instead of being deleted. That can also free the
	// allocator and this sample with it, hence the local copy of the count.
	if (left == 0) allocator_->ReleaseBuffer(this);
	return left;
}

HRESULT CMediaSample::GetPointer(BYTE **ppBuffer)
{
	if (!ppBuffer) return E_POINTER;
	*ppBuffer = buffer_;
	return S_OK;
}

long CMediaSample::GetSize()
{
	return size_;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
	if (!pTimeStart || !pTimeEnd) return E_POINTER;
	if (!timeValid_) return VFW_E_SAMPLE_TIME_NOT_SET;
	*pTimeStart = start_;
	// Without an end, a start of 1000 gives an end of 1001, with a success code that tells the two
	// cases apart.
	if (!endValid_)
	{
		*pTimeEnd = start_ + 1;
		return VFW_S_NO_STOP_TIME;
	}
	*pTimeEnd = end_;
	return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd)
{
	// An end without a start does not count: both flags become false.
	timeValid_ = pTimeStart != nullptr;
	endValid_ = pTimeStart && pTimeEnd;
	if (pTimeStart) start_ = *pTimeStart;
	if (pTimeEnd) end_ = *pTimeEnd;
	return S_OK;
}

HRESULT CMediaSample::IsSyncPoint()
{
	return sync_ ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
	sync_ = bIsSyncPoint != FALSE;
	return S_OK;
}

HRESULT CMediaSample::IsPreroll()
{
	return preroll_ ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetPreroll(BOOL bIsPreroll)
{
	preroll_ = bIsPreroll != FALSE;
	return S_OK;
}

long CMediaSample::GetActualDataLength()
{
	return actual_;
}

HRESULT CMediaSample::SetActualDataLength(long length)
{
	if (length < 0 || length > size_) return E_INVALIDARG;
	actual_ = length;
	return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE **ppMediaType)
{
	if (!ppMediaType) return E_POINTER;
	*ppMediaType = nullptr;
	if (!type_) return S_FALSE;
	*ppMediaType = CreateMediaType(type_);
	return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE *pMediaType)
{
	if (type_) DeleteMediaType(type_);
	type_ = nullptr;
	if (!pMediaType) return S_OK;
	type_ = CreateMediaType(pMediaType);
	return type_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::IsDiscontinuity()
{
	return discontinuity_ ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
	discontinuity_ = bDiscontinuity != FALSE;
	return S_OK;
}

HRESULT CMemAllocator::Create(IMemAllocator **ppAllocator)
{
	if (!ppAllocator) return E_POINTER;
	*ppAllocator = new (std::nothrow) CMemAllocator;
	return *ppAllocator ? S_OK : E_OUTOFMEMORY;
}

CMemAllocator::~CMemAllocator()
{
	FreeSamples();
}

// No sample may be lent out when this runs. SetProperties checks that; in the destructor it
// follows from each lent sample holding a reference to the allocator.
void CMemAllocator::FreeSamples()
{
	for (CMediaSample *sample : all_) delete sample;
	for (BYTE *buffer : buffers_) std::free(buffer);
	all_.clear();
	free_.clear();
	buffers_.clear();
}

HRESULT CMemAllocator::QueryInterface(const IID &riid, void **ppv)
{
	if (!ppv) return E_POINTER;
	*ppv = nullptr;
	if (riid != IID_IUnknown && riid != IMemAllocator::iid) return E_NOINTERFACE;
	*ppv = static_cast<IMemAllocator *>(this);
	AddRef();
	return S_OK;
}

ULONG CMemAllocator::AddRef()
{
	return ++references_;
}

ULONG CMemAllocator::Release()
{
	ULONG left = --references_;
	if (left == 0) delete this;
	return left;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual)
{
	if (!pRequest || !pActual) return E_POINTER;
	if (pRequest->cBuffers <= 0 || pRequest->cbBuffer <= 0 || pRequest->cBuffers > 1024) return E_INVALIDARG;
	std::lock_guard<std::mutex> lock(mutex_);
	if (committed_) return VFW_E_WRONG_STATE;
	if (all_.size() != free_.size()) return VFW_E_WRONG_STATE;
	FreeSamples();
	properties_ = *pRequest;
	// Alignment and prefix requests are overridden, and pActual reports it: a request for cbAlign
	// 16 comes back as 1.
	properties_.cbAlign = 1;
	properties_.cbPrefix = 0;
	*pActual = properties_;
	return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES *pProps)
{
	if (!pProps) return E_POINTER;
	std::lock_guard<std::mutex> lock(mutex_);
	*pProps = properties_;
	return S_OK;
}

HRESULT CMemAllocator::Commit()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (properties_.cBuffers <= 0) return VFW_E_SIZENOTSET;
	// The pool survives Decommit, so committing again just sets the flag.
	if (all_.empty())
	{
		for (long i = 0; i < properties_.cBuffers; ++i)
		{
			auto *buffer = static_cast<BYTE *>(std::malloc(static_cast<size_t>(properties_.cbBuffer)));
			CMediaSample *sample = buffer ? new (std::nothrow) CMediaSample(this, buffer, properties_.cbBuffer) : nullptr;
			if (!sample)
			{
				// This buffer is not in buffers_ yet, so FreeSamples would miss it. It is null
				// when malloc was what failed, which free accepts.
				std::free(buffer);
				FreeSamples();
				return E_OUTOFMEMORY;
			}
			buffers_.push_back(buffer);
			all_.push_back(sample);
			free_.push_back(sample);
		}
	}
	committed_ = true;
	return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
	std::lock_guard<std::mutex> lock(mutex_);
	committed_ = false;
	// Every waiting thread must wake and see the flag; waking one would not do.
	returned_.notify_all();
	return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *, REFERENCE_TIME *, DWORD)
{
	if (!ppBuffer) return E_POINTER;
	*ppBuffer = nullptr;
	std::unique_lock<std::mutex> lock(mutex_);
	returned_.wait(lock, [this] { return !committed_ || !free_.empty(); });
	// Tested before taking a sample: after Decommit none is handed out, even if some are free.
	if (!committed_) return VFW_E_NOT_COMMITTED;
	CMediaSample *sample = free_.back();
	free_.pop_back();
	sample->Reset();
	sample->references_ = 1;
	// An outstanding sample keeps its pool alive.
	AddRef();
	*ppBuffer = sample;
	return S_OK;
}

HRESULT CMediaSample::Grow(long size)
{
	return size <= size_ ? S_OK : allocator_->Regrow(this, size);
}

// The old bytes are not copied, and pointers from GetPointer become invalid. The sample keeps its
// new size when it returns to the pool, while properties_ still names the old one.
HRESULT CMemAllocator::Regrow(CMediaSample *sample, long size)
{
	auto *grown = static_cast<BYTE *>(std::malloc(static_cast<size_t>(size)));
	if (!grown) return E_OUTOFMEMORY;
	std::lock_guard<std::mutex> lock(mutex_);
	// FreeSamples frees what buffers_ lists, so the new block has to replace the old one there;
	// else the old one would be freed twice.
	std::replace(buffers_.begin(), buffers_.end(), sample->buffer_, grown);
	std::free(sample->buffer_);
	sample->buffer_ = grown;
	sample->size_ = size;
	sample->actual_ = 0;
	return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample *pBuffer)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		free_.push_back(static_cast<CMediaSample *>(pBuffer));
		returned_.notify_one();
	}
	// Gives up the reference GetBuffer took. It may delete the allocator, so the mutex must be
	// unlocked first.
	Release();
	return S_OK;
}
