#ifndef WSQ_BYTES_H_INCLUDED
#define WSQ_BYTES_H_INCLUDED

// Big-endian byte output and bounded byte input of the WSQ stream layer.

#include <NErrors.h>
#include <NMemory.h>

#include "MediaCheck.h"

#include <string.h>

namespace Wsq
{

// A growable output buffer.  Writes after a failed growth are dropped and
// the failure is kept for Result(), so encoders test once at the end.
class ByteSink
{
public:
	ByteSink() noexcept = default;
	ByteSink(const ByteSink &) = delete;
	ByteSink &operator=(const ByteSink &) = delete;
	~ByteSink() { NFree(pData_); }

	void PutByte(NByte value) noexcept
	{
		if (size_ == capacity_ && !Grow(1)) return;
		pData_[size_++] = value;
	}
	void PutUInt16(NUInt16 value) noexcept
	{
		PutByte(static_cast<NByte>(value >> 8));
		PutByte(static_cast<NByte>(value));
	}
	void PutUInt32(NUInt32 value) noexcept
	{
		PutUInt16(static_cast<NUInt16>(value >> 16));
		PutUInt16(static_cast<NUInt16>(value));
	}
	void PutBytes(const void *pBytes, NSizeType count) noexcept
	{
		if (count == 0) return;
		if (capacity_ - size_ < count && !Grow(count)) return;
		memcpy(pData_ + size_, pBytes, count);
		size_ += count;
	}
	// Records a failure of its own (the first one is kept).
	void Fail(NResult result) noexcept
	{
		if (N_SUCCEEDED(result_)) result_ = result;
	}

	NResult Result() const noexcept { return result_; }
	NSizeType Size() const noexcept { return size_; }
	const NByte *Data() const noexcept { return pData_; }
	// Hands the bytes (freed with NFree) to the caller.
	NByte *Release() noexcept
	{
		NByte *p = pData_;
		pData_ = nullptr;
		size_ = capacity_ = 0;
		return p;
	}

private:
	bool Grow(NSizeType extra) noexcept
	{
		if (N_FAILED(result_)) return false;
		NSizeType wanted = capacity_ < 4096 ? 4096 : capacity_ * 2;
		if (wanted - size_ < extra) wanted = size_ + extra;
		void *p = pData_;
		const NResult result = NReAlloc(&p, wanted);
		if (N_FAILED(result))
		{
			result_ = result;
			return false;
		}
		pData_ = static_cast<NByte *>(p);
		capacity_ = wanted;
		return true;
	}

	NByte *pData_ = nullptr;
	NSizeType size_ = 0;
	NSizeType capacity_ = 0;
	NResult result_ = N_OK;
};

// Reads from bytes in memory; reading past the end fails with -15.
class ByteSource
{
public:
	ByteSource(const NByte *pData, NSizeType size) noexcept : pData_(pData), size_(size) {}

	NResult ReadByte(NByte *pValue) noexcept
	{
		if (position_ >= size_) return EndOfStream();
		*pValue = pData_[position_++];
		return N_OK;
	}
	NResult ReadUInt16(NUInt16 *pValue) noexcept
	{
		if (size_ - position_ < 2 || position_ > size_) return EndOfStream();
		*pValue = static_cast<NUInt16>((pData_[position_] << 8) | pData_[position_ + 1]);
		position_ += 2;
		return N_OK;
	}
	NResult ReadUInt32(NUInt32 *pValue) noexcept
	{
		if (size_ - position_ < 4 || position_ > size_) return EndOfStream();
		const NByte *p = pData_ + position_;
		*pValue = (static_cast<NUInt32>(p[0]) << 24) | (static_cast<NUInt32>(p[1]) << 16) |
			(static_cast<NUInt32>(p[2]) << 8) | p[3];
		position_ += 4;
		return N_OK;
	}
	// The next count bytes, in place.
	NResult ReadBytes(NSizeType count, const NByte **ppBytes) noexcept
	{
		if (size_ - position_ < count || position_ > size_) return EndOfStream();
		*ppBytes = pData_ + position_;
		position_ += count;
		return N_OK;
	}

	NSizeType Position() const noexcept { return position_; }
	NSizeType Remaining() const noexcept { return size_ - position_; }

private:
	static NResult EndOfStream() noexcept
	{
		return NSetError(N_E_END_OF_STREAM, "Unexpected end of stream");
	}

	const NByte *pData_;
	NSizeType size_;
	NSizeType position_ = 0;
};

}

#endif
