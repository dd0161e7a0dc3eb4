// The WAV image of a sound buffer: a RIFF/WAVE file with a 40-byte
// WAVE_FORMAT_EXTENSIBLE format chunk, a "fact" chunk with the number of
// sample frames and the samples as stored.  No channel positions are given
// (mask 0), and no pad byte follows an odd-sized data chunk.

#include "sound/SoundBufferRecord.h"

#include "MediaCheck.h"
#include "sound/SoundFormatRules.h"

#include <string.h>

using namespace NMediaSound;

namespace
{

constexpr NUInt64 headerSize = 80;
constexpr NUInt16 waveFormatExtensible = 0xFFFE;
constexpr NUInt32 subFormatPcm = 1;
constexpr NUInt32 subFormatIeeeFloat = 3;
// The bytes that follow the code in the sub-format GUID
// {0000000c-0000-0010-8000-00AA00389B71}.
constexpr NByte subFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The sub-format code and the image's size, or -6 for channels WAV does not
// hold (unsigned above 8 bits, signed 8 bits) and -7 for images above 4 GB.
NResult WavLayout(const NSoundBufferInstance &buffer, NUInt32 &subFormat, NUInt64 &size) noexcept
{
	const NUInt32 bits = NSampleFormatGetBitsPerChannel(buffer.soundFormat);
	switch (NSampleFormatGetChannelFormat(buffer.soundFormat))
	{
	case ncfUnsigned:
		if (bits > 8) return NSetError(N_E_NOT_SUPPORTED);
		subFormat = subFormatPcm;
		break;
	case ncfSigned:
		if (bits <= 8) return NSetError(N_E_NOT_SUPPORTED);
		subFormat = subFormatPcm;
		break;
	default: subFormat = subFormatIeeeFloat; break;
	}
	size = headerSize + SamplesBytes(buffer.soundFormat, buffer.length);
	if (size > N_UINT32_MAX) return NSetError(N_E_INVALID_OPERATION, "Buffer is too large for saving to wav file.");
	return N_OK;
}

class LittleEndianWriter
{
public:
	explicit LittleEndianWriter(NByte *p) noexcept : p_(p) {}
	void Bytes(const void *pData, NSizeType count) noexcept
	{
		if (count != 0) memcpy(p_, pData, count);
		p_ += count;
	}
	void Tag(const char (&tag)[5]) noexcept { Bytes(tag, 4); }
	void U16(NUInt32 value) noexcept
	{
		const NByte bytes[2] = {static_cast<NByte>(value), static_cast<NByte>(value >> 8)};
		Bytes(bytes, 2);
	}
	void U32(NUInt64 value) noexcept
	{
		const NByte bytes[4] = {static_cast<NByte>(value), static_cast<NByte>(value >> 8),
			static_cast<NByte>(value >> 16), static_cast<NByte>(value >> 24)};
		Bytes(bytes, 4);
	}

private:
	NByte *p_;
};

void WriteWav(const NSoundBufferInstance &buffer, NUInt32 subFormat, NUInt64 size, NByte *pBuffer) noexcept
{
	const NSoundFormat format = buffer.soundFormat;
	const NUInt32 bytesPerSample = NSampleFormatGetBytesPerSample(format);
	const NUInt64 dataSize = SamplesBytes(format, buffer.length);
	LittleEndianWriter out(pBuffer);
	out.Tag("RIFF");
	out.U32(size - 8);
	out.Tag("WAVE");
	out.Tag("fmt ");
	out.U32(40);
	out.U16(waveFormatExtensible);
	out.U16(NSampleFormatGetChannelCount(format));
	out.U32(static_cast<NUInt32>(buffer.sampleRate));
	out.U32(static_cast<NUInt64>(bytesPerSample) * static_cast<NUInt32>(buffer.sampleRate));
	out.U16(bytesPerSample);
	out.U16(NSampleFormatGetBytesPerChannel(format) * 8);
	out.U16(22);
	out.U16(NSampleFormatGetBitsPerChannel(format));
	out.U32(0);
	out.U32(subFormat);
	out.Bytes(subFormatTail, sizeof(subFormatTail));
	out.Tag("fact");
	out.U32(4);
	out.U32(static_cast<NUInt32>(buffer.length));
	out.Tag("data");
	out.U32(dataSize);
	out.Bytes(buffer.samples, static_cast<NSizeType>(dataSize));
}

} // namespace

NResult NSoundBufferGetWavSize(HNSoundBuffer hSoundBuffer, NSizeType *pValue) noexcept
{
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	N_CHECK_NULL(pValue);
	NUInt32 subFormat;
	NUInt64 size;
	N_CHECK(WavLayout(SoundBufferOf(hSoundBuffer), subFormat, size));
	*pValue = static_cast<NSizeType>(size);
	return N_OK;
}

NResult NSoundBufferSaveWav(HNSoundBuffer hSoundBuffer, void *pBuffer, NSizeType bufferLength, NUInt32 flags,
	NSizeType *pSize) noexcept
{
	NErrorClear();
	if (pSize) *pSize = 0;
	N_CHECK_TYPE(hSoundBuffer, NSoundBufferTypeOf);
	if (flags != 0) return NSetError(N_E_ARGUMENT, "flags is invalid", "flags");
	const NSoundBufferInstance &buffer = SoundBufferOf(hSoundBuffer);
	NUInt32 subFormat;
	NUInt64 size;
	N_CHECK(WavLayout(buffer, subFormat, size));
	if (!pBuffer) return N_OK;
	if (bufferLength < size) return NSetError(N_E_ARGUMENT, "Insufficient buffer length.", "pBuffer");
	WriteWav(buffer, subFormat, size, static_cast<NByte *>(pBuffer));
	if (pSize) *pSize = static_cast<NSizeType>(size);
	return N_OK;
}
