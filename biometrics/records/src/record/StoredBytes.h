#ifndef STORED_BYTES_H_INCLUDED
#define STORED_BYTES_H_INCLUDED

// Little-endian cursors over stored record bytes.  The writer measures when
// it has no buffer, so one walk both sizes and writes a record; the reader
// never moves past its end and answers in 64 bits whether a length fits.

#include <NCheck.h>
#include <NTypes.h>

namespace Biometrics
{

struct StoredWriter
{
	NByte *pBuffer; // null: measure only
	NSizeType position;

	void Byte(NUInt32 value) noexcept
	{
		if (pBuffer) pBuffer[position] = static_cast<NByte>(value);
		++position;
	}
	void U16(NUInt32 value) noexcept
	{
		Byte(value);
		Byte(value >> 8);
	}
	void U32(NUInt32 value) noexcept
	{
		U16(value);
		U16(value >> 16);
	}
	void Zeros(NSizeType count) noexcept
	{
		for (NSizeType i = 0; i < count; ++i) Byte(0);
	}
	void Bytes(const NByte *p, NSizeType count) noexcept
	{
		for (NSizeType i = 0; i < count; ++i) Byte(p[i]);
	}
};

struct StoredReader
{
	const NByte *pBuffer;
	NSizeType size;
	NSizeType position;

	NSizeType Left() const noexcept { return size - position; }
	bool Has(NUInt64 count) const noexcept { return count <= static_cast<NUInt64>(Left()); }
	const NByte *Here() const noexcept { return pBuffer + position; }
	// The callers check Has first.
	NByte Byte() noexcept { return pBuffer[position++]; }
	NUInt16 U16() noexcept
	{
		NUInt16 value = static_cast<NUInt16>(pBuffer[position] | pBuffer[position + 1] << 8);
		position += 2;
		return value;
	}
	NUInt32 U32() noexcept
	{
		NUInt32 low = U16();
		return low | static_cast<NUInt32>(U16()) << 16;
	}
	void Skip(NSizeType count) noexcept { position += count; }
};

// Malformed content (-29, with the part's message where it has one), and a
// buffer shorter than its header or size promises (-15, no message).
inline NResult StoredMalformed(const char *message = nullptr) noexcept
{
	return NSetError(N_E_FILE_FORMAT, message);
}

inline NResult StoredShort() noexcept
{
	return NSetError(N_E_END_OF_STREAM);
}

inline NUInt16 LoadU16(const NByte *p) noexcept
{
	return static_cast<NUInt16>(p[0] | p[1] << 8);
}

inline NUInt32 LoadU32(const NByte *p) noexcept
{
	return LoadU16(p) | static_cast<NUInt32>(LoadU16(p + 2)) << 16;
}

}

#endif
