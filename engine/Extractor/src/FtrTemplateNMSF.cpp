/*
 * Holds a keypoint set in one aligned block, with separately allocated codeword arrays beside it,
 * and converts it to and from its serialized forms. Allocate lays out the block and aims the
 * coordinate and descriptor pointers into it, so it runs before a copy or load fills them.
 * CopyFrom keeps the packed descriptors, while CopyExpanded spreads them to one nibble per byte.
 * Load tells the tagged form from the untagged one by its first three bytes and empties the
 * template if reading fails.
 */
#include <FtrTemplateNMSF.hpp>
#include <LVBlob.hpp>
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <cstdint>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag TemplateTag = LVMakeTag('S', 'T', 'N', 2, 0);
constexpr NUInt16 TemplateHeaderSize = 18;
constexpr NSizeType BlockHeaderSize = 12;

// Bytes of the block of count keypoints of descriptorLength bytes.
NUInt64 BlockTotal(NUInt64 count, NUInt64 descriptorLength)
{
	// Each keypoint takes four floats and its descriptor: 100 keypoints of 64 bytes need 100 * 80
	// + 16 = 8016 bytes.
	return count * (descriptorLength + 16) + 16;
}

template <typename T>
T *CopyArray(const T *pSource, NSizeType count)
{
	T *pCopy = LVAllocateArray<T>(count);
	if (count > 0) std::memcpy(pCopy, pSource, count * sizeof(T));
	return pCopy;
}

void ReadFloats(LVBlobReader &reader, float *pValues, NInt32 count)
{
	for (NInt32 i = 0; i < count; i++) pValues[i] = reader.ReadFloat();
}

}

void PackDescriptor(const NByte *pFull, NInt32 packedLength, NByte *pPacked) noexcept
{
	// Keeps the high nibble of each byte and puts two in one, the even byte's in the low half:
	// 0xAB, 0xCD become 0xCA.
	for (NInt32 k = 0; k < packedLength; k++)
		pPacked[k] = static_cast<NByte>((pFull[2 * k + 1] & 0xF0) | (pFull[2 * k] >> 4));
}

FtrTemplateNMSF::FtrTemplateNMSF() noexcept : IFtrTemplate(&TemplateTag)
{
}

FtrTemplateNMSF::~FtrTemplateNMSF()
{
	Release();
}

NInt32 FtrTemplateNMSF::GetKeypointCount() const noexcept
{
	// The count lives in the block's header, so a template without a block has none.
	return pBlock_ ? static_cast<NInt32>(Header()[1]) : 0;
}

NInt32 FtrTemplateNMSF::GetDescriptorLength() const noexcept
{
	return pBlock_ ? static_cast<NInt32>(Header()[2]) : 0;
}

// The pointers are nulled and not just freed, because Save and the matcher take null to mean that
// there are no codewords.
void FtrTemplateNMSF::FreeCodewordArrays() noexcept
{
	LVFree(codes);
	LVFree(histogram);
	LVFree(weights);
	codes = nullptr;
	histogram = nullptr;
	weights = nullptr;
	codebookSize = 0;
}

void FtrTemplateNMSF::Release() noexcept
{
	// pBlock_ and the arrays point inside this allocation, so they are reset with it and never
	// freed themselves.
	LVFreeAligned(pAllocation_);
	pAllocation_ = nullptr;
	pBlock_ = nullptr;
	capacity_ = 0;
	x = y = direction = scale = nullptr;
	descriptors = nullptr;
	meanEdgeMeasure = 0.0f;
	pairCount = 0;
	FreeCodewordArrays();
}

void FtrTemplateNMSF::Allocate(NInt32 count, NInt32 descriptorLength)
{
	if (count < 0) ThrowArgumentLessThanZeroException(u"count");
	if (descriptorLength < 0) ThrowArgumentLessThanZeroException(u"descriptorLength");
	const NUInt64 total = BlockTotal(static_cast<NUInt64>(count), static_cast<NUInt64>(descriptorLength));
	// The header stores the total in 32 bits.
	if (total > UINT32_MAX) throw new NOverflowException();
	// A block that is large enough is reused. The codeword arrays survive if the count is
	// unchanged, so callers that bring in new keypoints must replace or free them.
	if (total > capacity_)
	{
		// This also zeroes meanEdgeMeasure and pairCount, so callers set those after Allocate. If
		// the allocation below throws, the template is left empty.
		Release();
		// The block starts 4 bytes past a 16-byte boundary, so that x (at 12)
		// is aligned.
		pAllocation_ = static_cast<NByte *>(LVAllocateAligned(static_cast<NSizeType>(total) + 16, 1));
		pBlock_ = pAllocation_ + 4;
		capacity_ = static_cast<NSizeType>(total);
	}
	else if (count != GetKeypointCount())
		FreeCodewordArrays();
	NUInt32 *pHeader = Header();
	pHeader[0] = static_cast<NUInt32>(total);
	pHeader[1] = static_cast<NUInt32>(count);
	pHeader[2] = static_cast<NUInt32>(descriptorLength);
	float *pFloats = reinterpret_cast<float *>(pBlock_ + BlockHeaderSize);
	const NSizeType n = static_cast<NSizeType>(count);
	// With 100 keypoints x starts at byte 12, y at 412, direction at 812, scale at 1212 and the
	// descriptors at 1612.
	x = pFloats;
	y = pFloats + n;
	direction = pFloats + 2 * n;
	scale = pFloats + 3 * n;
	descriptors = reinterpret_cast<NByte *>(pFloats + 4 * n);
}

void FtrTemplateNMSF::CopyFrom(const FtrTemplateNMSF &other)
{
	// Copying onto itself would free the codeword arrays before they are read.
	if (&other == this) return;
	const NInt32 count = other.GetKeypointCount();
	Allocate(count, other.GetDescriptorLength());
	// Copies the header too; it matches what Allocate wrote, as count and length are the same.
	if (other.pBlock_) std::memcpy(pBlock_, other.pBlock_, other.Header()[0]);
	meanEdgeMeasure = other.meanEdgeMeasure;
	pairCount = other.pairCount;
	// Arrays the other template lacks are dropped rather than kept from an
	// earlier keypoint set.
	FreeCodewordArrays();
	const NSizeType n = static_cast<NSizeType>(count);
	if (other.codes) codes = CopyArray(other.codes, n);
	if (other.histogram) histogram = CopyArray(other.histogram, other.codebookSize);
	if (other.weights) weights = CopyArray(other.weights, n);
	// Set last: if a copy above throws, the size is still the 0 left by FreeCodewordArrays.
	codebookSize = other.codebookSize;
}

void FtrTemplateNMSF::CopyExpanded(const FtrTemplateNMSF &other)
{
	// Allocate would lay this block out anew while it is still the source.
	if (&other == this) ThrowArgumentException(u"other");
	const NInt32 count = other.GetKeypointCount();
	const NInt32 length = other.GetDescriptorLength();
	// The header then holds the doubled length, which GetDescriptorLength reports and the matcher
	// compares with twice the model's.
	Allocate(count, 2 * length);
	const NSizeType n = static_cast<NSizeType>(count);
	if (n > 0)
	{
		// The four float arrays lie back to back in both blocks, so one copy starting at x moves
		// them all.
		std::memcpy(x, other.x, 4 * n * sizeof(float));
		const NSizeType packed = static_cast<NSizeType>(length);
		// The loop below writes whole groups of 16 only, so clearing first gives any output bytes
		// after them a defined value.
		std::memset(descriptors, 0, n * 2 * packed);
		for (NSizeType i = 0; i < n; i++)
		{
			const NByte *pIn = other.descriptors + i * packed;
			NByte *pOut = descriptors + i * 2 * packed;
			for (NSizeType group = 0; group + 16 <= packed; group += 16)
				for (NSizeType b = 0; b < 16; b++)
				{
					// Each group of 16 packed bytes becomes 16 low nibbles followed by 16 high
					// ones: 0xCA at byte 3 gives 0x0A at output 3 and 0x0C at output 19.
					pOut[2 * group + b] = static_cast<NByte>(pIn[group + b] & 15);
					pOut[2 * group + 16 + b] = static_cast<NByte>(pIn[group + b] >> 4);
				}
		}
	}
	meanEdgeMeasure = other.meanEdgeMeasure;
	pairCount = other.pairCount;
	FreeCodewordArrays();
	if (other.codes) codes = CopyArray(other.codes, n);
	if (other.histogram) histogram = CopyArray(other.histogram, other.codebookSize);
	if (other.weights) weights = CopyArray(other.weights, n);
	codebookSize = other.codebookSize;
}

void FtrTemplateNMSF::LoadKeypointBlock(const void *pBlock)
{
	if (!pBlock) ThrowArgumentNullException(u"bin");
	NUInt32 header[3];
	// Copied out rather than read in place, as the caller's block need not be aligned.
	std::memcpy(header, pBlock, sizeof(header));
	// The total is used as the copy length below, so it must agree with the count and length that
	// size the block. No buffer size is passed: the caller must supply that many readable bytes.
	if (header[0] != BlockTotal(header[1], header[2])) LVThrowBadBlob();
	Allocate(static_cast<NInt32>(header[1]), static_cast<NInt32>(header[2]));
	std::memcpy(pBlock_, pBlock, header[0]);
	FreeCodewordArrays();
}

void FtrTemplateNMSF::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	const NUInt64 n = static_cast<NUInt64>(GetKeypointCount());
	// The fixed 30 bytes are the 18 of the header, the mean, the pair count and the codebook size;
	// a keypoint adds 16 bytes of floats, 4 of code and 4 of weight. 100 keypoints of 64 bytes
	// with 1000 codewords take 16830.
	const NUInt64 size = 30 + 24 * n + n * static_cast<NUInt64>(GetDescriptorLength()) + 8 * NUInt64{codebookSize};
	if (size > UINT32_MAX) throw new NOverflowException();
	*pSize = static_cast<NUInt32>(size);
}

void FtrTemplateNMSF::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	NUInt32 size;
	GetSize(&size);
	LVCheckSaveArguments(pBuffer, bufferSize, pSize, size);
	const NInt32 count = GetKeypointCount();
	const NSizeType n = static_cast<NSizeType>(count);
	const NSizeType descriptorBytes = n * static_cast<NSizeType>(GetDescriptorLength());
	// A template that was never quantised has no codeword arrays to store.
	if ((n > 0 && (!codes || !weights)) || (codebookSize > 0 && !histogram)) ThrowArgumentNullException(u"pSource");

	// The order of the writes is the stored format, and LoadTagged reads the fields in the same
	// order.
	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteFrame(TemplateTag, TemplateHeaderSize, size);
	writer.WriteUInt32(static_cast<NUInt32>(count));
	writer.WriteUInt32(static_cast<NUInt32>(GetDescriptorLength()));
	for (const float *pArray : {x, y, direction, scale})
		for (NSizeType i = 0; i < n; i++) writer.WriteFloat(pArray[i]);
	writer.WriteFloat(meanEdgeMeasure);
	writer.WriteUInt32(pairCount);
	if (descriptorBytes > 0) writer.WriteBytes(descriptors, descriptorBytes);
	writer.WriteUInt32(codebookSize);
	for (NSizeType i = 0; i < n; i++) writer.WriteInt32(codes[i]);
	for (NUInt32 k = 0; k < codebookSize; k++) writer.WriteDouble(histogram[k]);
	for (NSizeType i = 0; i < n; i++) writer.WriteInt32(weights[i]);
	LVFinishSave(writer, size, pSize);
}

void FtrTemplateNMSF::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	try
	{
		// Checked before the first bytes are looked at. The untagged form must begin with the
		// number 2, so it cannot be mistaken for the letters.
		if (bufferSize < TemplateHeaderSize) LVThrowEngineError();
		const NByte *p = static_cast<const NByte *>(pBuffer);
		if (p[0] == 'S' && p[1] == 'T' && p[2] == 'N')
			LoadTagged(pBuffer, bufferSize, pSize);
		else
			LoadUntagged(pBuffer, bufferSize, pSize);
	}
	catch (...)
	{
		// A failure part way leaves an empty template instead of a half-filled one.
		Release();
		throw;
	}
}

void FtrTemplateNMSF::LoadTagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	const NByte *p = static_cast<const NByte *>(pBuffer);
	// The high four bits must be 2, the major number in TemplateTag; the low four are not
	// compared.
	if ((p[3] >> 4) != 2) LVThrowBadBlob();
	LVBlobReader frameReader(pBuffer, bufferSize);
	const LVBlobFrame frame = frameReader.ReadFrame();
	if (frame.headerSize < TemplateHeaderSize) LVThrowBadBlob();
	if (frame.headerSize > bufferSize) throw new IO::NEndOfStreamException();
	const NUInt64 total = frame.totalSize;
	// Every field lies within the stored total, and the total within the
	// buffer, before anything is allocated.
	if (total > bufferSize) LVThrowBadBlob();
	// A second reader, bounded by the stored total, so that bytes after the template in a larger
	// buffer are not read as part of it.
	LVBlobReader reader(pBuffer, static_cast<NSizeType>(total));
	reader.Skip(LVBlobFrameSize);
	const NUInt64 n = reader.ReadUInt32();
	const NUInt64 d = reader.ReadUInt32();
	// Covers the 18 header bytes, the floats, the descriptors, the mean and the pair count. The
	// later checks add the codebook size, the codes, the histogram and the weights, each before
	// that part is read.
	if (total < 16 * n + n * d + 26) LVThrowBadBlob();
	const NInt32 count = static_cast<NInt32>(n);
	Allocate(count, static_cast<NInt32>(d));
	for (float *pArray : {x, y, direction, scale}) ReadFloats(reader, pArray, count);
	meanEdgeMeasure = reader.ReadFloat();
	pairCount = reader.ReadUInt32();
	if (n * d > 0) reader.ReadBytes(descriptors, static_cast<NSizeType>(n * d));
	if (total < 16 * n + n * d + 30) throw new NFormatException();
	const NUInt64 k = reader.ReadUInt32();
	if (total < 20 * n + n * d + 30) throw new NFormatException();
	// Allocate keeps these arrays when the count is unchanged, so they are freed before new ones
	// are assigned.
	FreeCodewordArrays();
	codes = LVAllocateArray<NInt32>(static_cast<NSizeType>(n));
	for (NUInt64 i = 0; i < n; i++)
	{
		codes[i] = reader.ReadInt32();
		// The matcher looks codes up in the histogram.
		if (codes[i] < 0 || static_cast<NUInt64>(codes[i]) >= k) LVThrowBadBlob();
	}
	if (total < 20 * n + n * d + 30 + 8 * k) throw new NFormatException();
	histogram = LVAllocateArray<double>(static_cast<NSizeType>(k));
	codebookSize = static_cast<NUInt32>(k);
	for (NUInt64 i = 0; i < k; i++) histogram[i] = reader.ReadDouble();
	// The last check asks for equality, so a total with surplus bytes is refused as well.
	if (total != 24 * n + n * d + 30 + 8 * k) throw new NFormatException();
	weights = LVAllocateArray<NInt32>(static_cast<NSizeType>(n));
	for (NUInt64 i = 0; i < n; i++) weights[i] = reader.ReadInt32();
	*pSize = static_cast<NUInt32>(total);
}

void FtrTemplateNMSF::LoadUntagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	// Kept as the older readers reported it.
	if (bufferSize < 20) ThrowArgumentNullException(u"bufferSize");
	LVBlobReader reader(pBuffer, bufferSize);
	const NUInt32 kind = reader.ReadUInt32();
	const NUInt64 total = reader.ReadUInt32();
	const NUInt32 version = reader.ReadUInt32();
	if (kind != 2 || version != 1) LVThrowBadBlob();
	const NUInt64 n = reader.ReadUInt32();
	const NUInt64 d = reader.ReadUInt32();
	// Five 32-bit fields make up the 20 bytes: 100 keypoints of 64 bytes must give exactly 8020.
	if (total > bufferSize || total != 16 * n + n * d + 20) LVThrowBadBlob();
	const NInt32 count = static_cast<NInt32>(n);
	Allocate(count, static_cast<NInt32>(d));
	for (float *pArray : {x, y, direction, scale}) ReadFloats(reader, pArray, count);
	if (n * d > 0) reader.ReadBytes(descriptors, static_cast<NSizeType>(n * d));
	// The older form has no codewords: none are kept from earlier content.
	FreeCodewordArrays();
	*pSize = static_cast<NUInt32>(total);
}

// Yields 1 from 11 keypoints upward and 0 for 10 or fewer.
void FtrTemplateNMSF::GetValue(NInt32 *pValue) const
{
	if (!pValue) ThrowArgumentNullException(u"pValue");
	*pValue = GetKeypointCount() > 10 ? 1 : 0;
}

// The pointer is borrowed and null if there is no block; it becomes invalid once the template is
// released or its block grows.
void FtrTemplateNMSF::GetBuffer(void **ppBuffer) const
{
	if (!ppBuffer) ThrowArgumentNullException(u"ppBuffer");
	*ppBuffer = pBlock_;
}

void FtrTemplateNMSF::GetCount(NInt32 *pCount) const
{
	if (!pCount) ThrowArgumentNullException(u"pCount");
	*pCount = GetKeypointCount();
}

void FtrTemplateNMSF::GetKeypoint(NInt32 index, float *pX, float *pY, float *pDirection, float *pScale) const
{
	if (!pX) ThrowArgumentNullException(u"pX");
	if (!pY) ThrowArgumentNullException(u"pY");
	if (!pDirection) ThrowArgumentNullException(u"pDirection");
	if (!pScale) ThrowArgumentNullException(u"pScale");
	// Comes before any output is written, so a bad index leaves the caller's variables untouched.
	if (index < 0 || index >= GetKeypointCount()) throw new NArgumentOutOfRangeException();
	*pX = x[index];
	*pY = y[index];
	*pDirection = direction[index];
	*pScale = scale[index];
}

}
