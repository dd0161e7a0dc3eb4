/*
 * Makes media samples and the memory they carry. A sample holds an ordered list of buffers plus
 * flags, a time and a duration; a buffer owns a block of bytes, sized when it is made, and a
 * current length that says how much of the block counts as data. The picture buffer adds a view by
 * rows over the same bytes. The MFCreate functions at the end build these objects, and a caller
 * fills a buffer, sets its length and adds it to a sample.
 */
#include "MfObjects.h"

#include <cstdlib>

namespace NMf
{

namespace
{

// Buffer bytes are left as they come: the producer writes every byte, and a
// picture is too large to clear for nothing.
template <typename T>
struct UninitialisedAllocator : std::allocator<T>
{
	// The vector asks for its allocator through rebind. Without this member, the one inherited
	// from std::allocator could give a plain std::allocator, and the construct functions below
	// would be lost.
	template <typename U>
	struct rebind
	{
		using other = UninitialisedAllocator<U>;
	};
	// Runs when the vector is sized without a value, as in Bytes(n). "U" without parentheses
	// default-initialises, which writes nothing for a BYTE; "U()" would clear it.
	template <typename U>
	void construct(U *p) noexcept
	{
		::new (static_cast<void *>(p)) U;
	}
	// Elements that do have a value, such as those ConvertToContiguousBuffer inserts, come through
	// here and are copied as usual.
	template <typename U, typename... Args>
	void construct(U *p, Args &&...args)
	{
		::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
	}
};
using Bytes = std::vector<BYTE, UninitialisedAllocator<BYTE>>;

// The bytes of a buffer; Interfaces... start with IMFMediaBuffer.
template <typename... Interfaces>
class BufferBase : public NComObject<Interfaces...>
{
public:
	BufferBase(Bytes bytes, DWORD currentLength)
		: bytes_(std::move(bytes)), currentLength_(currentLength)
	{
	}

	// Gives out the vector's own memory and counts no locks, so Unlock has nothing to release. The
	// pointer stays good for the life of the buffer because bytes_ is not resized after
	// construction. The two lengths are optional.
	HRESULT Lock(BYTE **ppbBuffer, DWORD *pcbMaxLength, DWORD *pcbCurrentLength) override
	{
		if (!ppbBuffer) return E_POINTER;
		*ppbBuffer = bytes_.data();
		if (pcbMaxLength) *pcbMaxLength = static_cast<DWORD>(bytes_.size());
		if (pcbCurrentLength) *pcbCurrentLength = currentLength_;
		return S_OK;
	}
	HRESULT Unlock() override { return S_OK; }
	HRESULT GetCurrentLength(DWORD *pcbCurrentLength) override
	{
		if (!pcbCurrentLength) return E_POINTER;
		*pcbCurrentLength = currentLength_;
		return S_OK;
	}
	// Whoever writes through the locked pointer must call this afterwards: a new memory buffer has
	// length 0, and joining or totalling a sample goes by this length. It may equal the block's
	// size but not exceed it.
	HRESULT SetCurrentLength(DWORD cbCurrentLength) override
	{
		if (cbCurrentLength > bytes_.size()) return E_INVALIDARG;
		currentLength_ = cbCurrentLength;
		return S_OK;
	}
	HRESULT GetMaxLength(DWORD *pcbMaxLength) override
	{
		if (!pcbMaxLength) return E_POINTER;
		*pcbMaxLength = static_cast<DWORD>(bytes_.size());
		return S_OK;
	}

protected:
	Bytes bytes_;
	// Bytes of bytes_ that hold data, from 0 up to bytes_.size().
	DWORD currentLength_;
};

using MemoryBuffer = BufferBase<IMFMediaBuffer>;

// Rows of a picture, top-down or bottom-up in memory; the plain lock sees
// the rows in memory order.
class PictureBuffer : public BufferBase<IMFMediaBuffer, IMF2DBuffer>
{
public:
	// A picture counts as full from the start: its current length is all rows, not 0 as in a new
	// memory buffer.
	PictureBuffer(Bytes bytes, DWORD rowBytes, DWORD height, bool bottomUp)
		: BufferBase<IMFMediaBuffer, IMF2DBuffer>(std::move(bytes), rowBytes * height), rowBytes_(rowBytes),
		  height_(height), bottomUp_(bottomUp)
	{
	}

	HRESULT Lock2D(BYTE **ppbScanline0, LONG *plPitch) override { return GetScanline0AndPitch(ppbScanline0, plPitch); }
	HRESULT Unlock2D() override { return S_OK; }
	// Points at the top row of the picture and gives the step to the row below it. Bottom-up
	// pictures have their top row last in memory, so the step is negative: with 3 rows of 8 bytes,
	// scanline 0 is at offset 16 and the pitch is -8, leading to offsets 8 and 0.
	HRESULT GetScanline0AndPitch(BYTE **pbScanline0, LONG *plPitch) override
	{
		if (!pbScanline0 || !plPitch) return E_POINTER;
		*pbScanline0 = bottomUp_ ? bytes_.data() + static_cast<size_t>(height_ - 1) * rowBytes_ : bytes_.data();
		*plPitch = bottomUp_ ? -static_cast<LONG>(rowBytes_) : static_cast<LONG>(rowBytes_);
		return S_OK;
	}
	HRESULT IsContiguousFormat(BOOL *pfIsContiguous) override
	{
		if (!pfIsContiguous) return E_POINTER;
		*pfIsContiguous = TRUE;
		return S_OK;
	}
	HRESULT GetContiguousLength(DWORD *pcbLength) override
	{
		if (!pcbLength) return E_POINTER;
		*pcbLength = static_cast<DWORD>(bytes_.size());
		return S_OK;
	}
	// Copies the whole block in memory order, so a bottom-up picture stays bottom-up in the
	// destination. The row padding is copied too.
	HRESULT ContiguousCopyTo(BYTE *pbDestBuffer, DWORD cbDestBuffer) override
	{
		if (!pbDestBuffer) return E_POINTER;
		if (cbDestBuffer < bytes_.size()) return MF_E_BUFFERTOOSMALL;
		std::memcpy(pbDestBuffer, bytes_.data(), bytes_.size());
		return S_OK;
	}
	// Takes the rows in this buffer's own memory order and does not flip them. A longer source is
	// accepted and its extra bytes are ignored.
	HRESULT ContiguousCopyFrom(const BYTE *pbSrcBuffer, DWORD cbSrcBuffer) override
	{
		if (!pbSrcBuffer) return E_POINTER;
		if (cbSrcBuffer < bytes_.size()) return E_INVALIDARG;
		std::memcpy(bytes_.data(), pbSrcBuffer, bytes_.size());
		return S_OK;
	}

private:
	DWORD rowBytes_;
	DWORD height_;
	bool bottomUp_;
};

class Sample : public Attributes<IMFSample>
{
public:
	HRESULT GetSampleFlags(DWORD *pdwSampleFlags) override
	{
		if (!pdwSampleFlags) return E_POINTER;
		*pdwSampleFlags = flags_;
		return S_OK;
	}
	HRESULT SetSampleFlags(DWORD dwSampleFlags) override
	{
		flags_ = dwSampleFlags;
		return S_OK;
	}
	HRESULT GetSampleTime(LONGLONG *phnsSampleTime) override
	{
		if (!phnsSampleTime) return E_POINTER;
		// Zero is a valid time, so a separate flag tells whether one was set. The duration works
		// the same way.
		if (!hasTime_) return MF_E_NO_SAMPLE_TIMESTAMP;
		*phnsSampleTime = time_;
		return S_OK;
	}
	HRESULT SetSampleTime(LONGLONG hnsSampleTime) override
	{
		time_ = hnsSampleTime;
		hasTime_ = true;
		return S_OK;
	}
	HRESULT GetSampleDuration(LONGLONG *phnsSampleDuration) override
	{
		if (!phnsSampleDuration) return E_POINTER;
		if (!hasDuration_) return MF_E_NO_SAMPLE_DURATION;
		*phnsSampleDuration = duration_;
		return S_OK;
	}
	HRESULT SetSampleDuration(LONGLONG hnsSampleDuration) override
	{
		duration_ = hnsSampleDuration;
		hasDuration_ = true;
		return S_OK;
	}
	HRESULT GetBufferCount(DWORD *pdwBufferCount) override
	{
		if (!pdwBufferCount) return E_POINTER;
		*pdwBufferCount = static_cast<DWORD>(buffers_.size());
		return S_OK;
	}
	HRESULT GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer **ppBuffer) override
	{
		if (!ppBuffer) return E_POINTER;
		if (dwIndex >= buffers_.size()) return E_INVALIDARG;
		*ppBuffer = NComPtr<IMFMediaBuffer>::Share(buffers_[dwIndex].Get()).Detach();
		return S_OK;
	}
	// Joins the current lengths of the buffers, in list order, into one new buffer that then
	// replaces them in the sample. Buffers of 100 and 50 bytes become one with both lengths at
	// 150. A single buffer is returned as it is, without a copy, and a sample with none gives
	// E_UNEXPECTED.
	HRESULT ConvertToContiguousBuffer(IMFMediaBuffer **ppBuffer) override
	{
		if (!ppBuffer) return E_POINTER;
		*ppBuffer = nullptr;
		if (buffers_.empty()) return E_UNEXPECTED;
		if (buffers_.size() == 1) return GetBufferByIndex(0, ppBuffer);
		Bytes joined;
		for (const auto &buffer : buffers_)
		{
			BYTE *data = nullptr;
			DWORD length = 0;
			HRESULT hr = buffer->Lock(&data, nullptr, &length);
			if (FAILED(hr)) return hr;
			joined.insert(joined.end(), data, data + length);
			buffer->Unlock();
		}
		// Read before the move below, which takes the bytes out of joined.
		DWORD length = static_cast<DWORD>(joined.size());
		NComPtr<IMFMediaBuffer> one(new (std::nothrow) MemoryBuffer(std::move(joined), length));
		if (!one) return E_OUTOFMEMORY;
		// The old buffers go only now that the new one exists, so a failed Lock or allocation
		// above leaves the list as it was.
		buffers_.clear();
		buffers_.push_back(one);
		*ppBuffer = one.Detach();
		return S_OK;
	}
	HRESULT AddBuffer(IMFMediaBuffer *pBuffer) override
	{
		if (!pBuffer) return E_POINTER;
		buffers_.push_back(NComPtr<IMFMediaBuffer>::Share(pBuffer));
		return S_OK;
	}
	HRESULT RemoveAllBuffers() override
	{
		buffers_.clear();
		return S_OK;
	}
	// Adds up the current lengths, not the capacities, so buffers that were made but not yet
	// filled count as 0.
	HRESULT GetTotalLength(DWORD *pcbTotalLength) override
	{
		if (!pcbTotalLength) return E_POINTER;
		DWORD total = 0;
		for (const auto &buffer : buffers_)
		{
			DWORD length = 0;
			buffer->GetCurrentLength(&length);
			total += length;
		}
		*pcbTotalLength = total;
		return S_OK;
	}

private:
	DWORD flags_ = 0;
	LONGLONG time_ = 0;
	LONGLONG duration_ = 0;
	bool hasTime_ = false;
	bool hasDuration_ = false;
	std::vector<NComPtr<IMFMediaBuffer>> buffers_;
};

}

}

HRESULT MFCreateSample(IMFSample **ppIMFSample) noexcept
{
	if (!ppIMFSample) return E_POINTER;
	*ppIMFSample = new (std::nothrow) NMf::Sample;
	return *ppIMFSample ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer **ppBuffer) noexcept
{
	if (!ppBuffer) return E_POINTER;
	*ppBuffer = nullptr;
	// The vector's allocation and the plain new both report failure by throwing, which must not
	// leave a noexcept function.
	try
	{
		*ppBuffer = new NMf::MemoryBuffer(NMf::Bytes(cbMaxLength), 0);
	}
	catch (const std::bad_alloc &)
	{
		return E_OUTOFMEMORY;
	}
	return S_OK;
}

HRESULT MFCreate2DMediaBuffer(DWORD dwWidth, DWORD dwHeight, DWORD dwFourCC, BOOL fBottomUp,
	IMFMediaBuffer **ppBuffer) noexcept
{
	if (!ppBuffer) return E_POINTER;
	*ppBuffer = nullptr;
	if (dwFourCC != 20 || dwWidth == 0 || dwHeight == 0) return MF_E_INVALIDMEDIATYPE;
	// Three bytes a pixel, rounded up to a multiple of 4: a width of 5 gives 15 + 3 = 18, cut to
	// 16, while a width of 4 gives 15, cut to 12, with no padding.
	uint64_t rowBytes = (static_cast<uint64_t>(dwWidth) * 3 + 3) & ~uint64_t{3};
	if (rowBytes * dwHeight > 0x7FFFFFFFu) return E_INVALIDARG;
	try
	{
		NMf::Bytes bytes(static_cast<size_t>(rowBytes * dwHeight));
		*ppBuffer = static_cast<IMFMediaBuffer *>(
			new NMf::PictureBuffer(std::move(bytes), static_cast<DWORD>(rowBytes), dwHeight, fBottomUp != FALSE));
	}
	catch (const std::bad_alloc &)
	{
		return E_OUTOFMEMORY;
	}
	return S_OK;
}
