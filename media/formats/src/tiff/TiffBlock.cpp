#include "tiff/TiffBlock.h"

#include "codecs/Ccitt.h"
#include "codecs/CodecFailure.h"
#include "codecs/TiffLzw.h"

#include <NByteOrder.h>

#include <algorithm>
#include <cstring>

using NMediaCodecs::Check;
using NMediaCodecs::Fail;

namespace
{

// The core's row functions count in 32 bits: longer runs go in pieces.
constexpr NSizeType pieceLength = NSizeType{1} << 30;

void ReverseBits(NByte *p, NSizeType size)
{
	for (NSizeType done = 0; done < size; done += pieceLength)
		NReverseBitsBuffer(p + done, p + done, static_cast<NUInt32>(std::min(size - done, pieceLength)));
}

void SwapBytes(NByte *p, NSizeType count, NUInt32 size)
{
	NResult (*const swap)(void *, const void *, NInt) = size == 2 ? NSwapRowBytes16
		: size == 4 ? NSwapRowBytes32 : size == 8 ? NSwapRowBytes64 : nullptr;
	if (!swap) return;
	for (NSizeType done = 0; done < count; done += pieceLength)
		swap(p + done * size, p + done * size, static_cast<NInt>(std::min(count - done, pieceLength)));
}

// Horizontal differencing undone: each sample adds the one a pixel to its
// left, wrapping at the sample size.
template <typename T>
void AccumulateSamples(NByte *pRow, NSizeType count, NUInt32 samplesPerPixel)
{
	for (NSizeType k = samplesPerPixel; k < count; k++)
	{
		T left, value;
		memcpy(&left, pRow + (k - samplesPerPixel) * sizeof(T), sizeof(T));
		memcpy(&value, pRow + k * sizeof(T), sizeof(T));
		value = static_cast<T>(value + left);
		memcpy(pRow + k * sizeof(T), &value, sizeof(T));
	}
}

template <>
void AccumulateSamples<NByte>(NByte *pRow, NSizeType count, NUInt32 samplesPerPixel)
{
	for (NSizeType k = samplesPerPixel; k < count; k++) pRow[k] = static_cast<NByte>(pRow[k] + pRow[k - samplesPerPixel]);
}

void UndoHorizontalPredictor(NByte *pRow, NSizeType count, NUInt32 bits, NUInt32 samplesPerPixel)
{
	switch (bits)
	{
	case 8: AccumulateSamples<NByte>(pRow, count, samplesPerPixel); break;
	case 16: AccumulateSamples<NUInt16>(pRow, count, samplesPerPixel); break;
	case 32: AccumulateSamples<NUInt32>(pRow, count, samplesPerPixel); break;
	case 64: AccumulateSamples<NUInt64>(pRow, count, samplesPerPixel); break;
	default: break;
	}
}

// The floating-point predictor: the row's bytes are byte planes (most
// significant first) of all its values, differenced bytewise per channel.
// The planes span the whole decoded row, so a right-edge tile is undone at
// its full width before its visible values are taken.
void UndoFloatPredictor(NByte *pRow, NSizeType valueCount, NUInt32 bytesPerValue, NUInt32 samplesPerPixel,
	NByte *pDst, NSizeType visibleValues)
{
	const NSizeType rowBytes = valueCount * bytesPerValue;
	for (NSizeType k = samplesPerPixel; k < rowBytes; k++)
		pRow[k] = static_cast<NByte>(pRow[k] + pRow[k - samplesPerPixel]);
	const bool littleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
	for (NSizeType i = 0; i < visibleValues; i++)
		for (NUInt32 b = 0; b < bytesPerValue; b++)
		{
			const NUInt32 significance = littleEndianHost ? bytesPerValue - 1 - b : b;
			pDst[i * bytesPerValue + b] = pRow[significance * valueCount + i];
		}
}

void Decompress(const NTiff::BlockJob &job, const NByte *pData, NSizeType length, NByte *pBuffer, NSizeType size,
	NSizeType decodedRowBytes)
{
	switch (job.compression)
	{
	case 3:
		// Coded rows are as wide as the block, whatever part of it shows.
		Check(CcittG3Decode(pData, length, job.blockWidth, decodedRowBytes, job.ccittOptions, pBuffer, size));
		break;
	case 4:
		Check(CcittG4Decode(pData, length, job.blockWidth, decodedRowBytes, job.ccittOptions, pBuffer, size));
		break;
	case 5:
		Check(TiffDecodeLzw(pData, length, pBuffer, size));
		break;
	case 32773:
		Check(TiffDecodePackBits(pData, length, pBuffer, size));
		break;
	default:
		Fail(N_E_NOT_IMPLEMENTED);
	}
}

} // namespace

namespace NTiff
{

void TiffDecodeBlock(Cursor &cursor, const BlockJob &job, std::vector<NByte> &buffer, std::vector<NByte> &data)
{
	const NUInt32 s = job.samplesPerPixel;
	const NSizeType outputRowBytes = static_cast<NSizeType>(RowBytesOf(job.bits, s, job.visibleColumns));
	const NSizeType decodedRowBytes = static_cast<NSizeType>(RowBytesOf(job.bits, s, job.blockWidth));
	const NSizeType size = decodedRowBytes * job.decodedRows;
	NByte *pBuffer = nullptr;

	if (job.compression == 1)
	{
		// The stated and present sizes first: the buffer is made only for
		// data that is there.
		if (job.byteCount != 0 && job.byteCount != size) Fail(N_E_FILE_FORMAT);
		if (cursor.Remaining() < size) Fail(N_E_END_OF_STREAM);
		if (buffer.size() < size) buffer.resize(size);
		pBuffer = buffer.data();
		cursor.Read(pBuffer, size);
		if (job.fillOrder == 2) ReverseBits(pBuffer, size);
	}
	else
	{
		// A byte count past the end of the file is cut there.
		const NSizeType length = static_cast<NSizeType>(std::min<NUInt64>(job.byteCount, cursor.Remaining()));
		if (data.size() < length) data.resize(length);
		cursor.Read(data.data(), length);
		if (job.fillOrder == 2) ReverseBits(data.data(), length);
		if (buffer.size() < size) buffer.resize(size);
		pBuffer = buffer.data();
		// Rows the data does not reach stay zero rather than keep the
		// previous block's bytes.
		memset(pBuffer, 0, size);
		Decompress(job, data.data(), length, pBuffer, size, decodedRowBytes);
	}

	const bool swap = cursor.NeedsSwap();
	const NUInt32 bytesPerSample = job.bits / 8;
	const NSizeType visibleValues = static_cast<NSizeType>(job.visibleColumns) * s;
	NByte *pDst = job.pDst;
	for (NUInt32 row = 0; row < job.visibleRows; row++, pDst += job.dstStride)
	{
		NByte *pRow = pBuffer + static_cast<NSizeType>(row) * decodedRowBytes;
		if (job.sampleFormat == 1 || job.sampleFormat == 2)
		{
			if (swap && job.bits >= 16) SwapBytes(pRow, visibleValues, bytesPerSample);
			if (job.predictor == 2) UndoHorizontalPredictor(pRow, visibleValues, job.bits, s);
		}
		else if (job.sampleFormat == 3)
		{
			if (job.predictor == 3)
			{
				UndoFloatPredictor(pRow, static_cast<NSizeType>(job.blockWidth) * s, bytesPerSample, s, pDst,
					visibleValues);
				continue;
			}
			if (swap) SwapBytes(pRow, visibleValues, bytesPerSample);
		}
		else Fail(N_E_NOT_IMPLEMENTED);
		memcpy(pDst, pRow, outputRowBytes);
	}
}

}

NResult TiffDecodePackBits(const NByte *pSrc, NSizeType srcLength, NByte *pDst, NSizeType dstSize) noexcept
{
	if (!pSrc && srcLength != 0) return NSetErrorArgNull("pSrc");
	if (!pDst && dstSize != 0) return NSetErrorArgNull("pDst");
	const NByte *p = pSrc;
	const NByte *const end = pSrc + srcLength;
	NSizeType written = 0;
	while (p < end)
	{
		const NInt n = static_cast<NSByte>(*p++);
		if (n == -128) continue;
		if (n >= 0)
		{
			const NSizeType count = static_cast<NSizeType>(n) + 1;
			if (count > static_cast<NSizeType>(end - p) || count > dstSize - written) break;
			memcpy(pDst + written, p, count);
			p += count;
			written += count;
		}
		else
		{
			const NSizeType count = static_cast<NSizeType>(1 - n);
			if (p == end || count > dstSize - written) break;
			memset(pDst + written, *p++, count);
			written += count;
		}
	}
	return N_OK;
}
