/*
 * Maps byte descriptors to their nearest codewords and builds a template's normalized histogram of
 * them. The codebook is one flat array of 32-bit integers, descriptorLength_ values per codeword,
 * owned by the quantizer. The constructor loads a built-in blob through the same Load that callers
 * use to replace it. Save writes the layout Load expects: frame, two lengths, then the values.
 */
#include "BuiltInCodebook.h"
#include <FtrTemplateNMSF.hpp>
#include <LVBlob.hpp>
#include <LVMemory.hpp>
#include <LVQuantizer.hpp>
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Descriptors per band worth handing to another worker.
constexpr NInt32 MinimumQuantizeBand = 16;

}

namespace
{

constexpr LVTypeTag QuantizerTag = LVMakeTag('S', 'Q', 'U', 1, 0);
constexpr NUInt16 QuantizerHeaderSize = 10;
// The 10-byte frame plus two 4-byte lengths; the codebook values follow.
constexpr NSizeType QuantizerFixedSize = 18;

}

// The initial lengths are replaced by those in the blob once Load succeeds.
LVQuantizer::LVQuantizer() : LVObject(&QuantizerTag), descriptorLength_(128), codewordCount_(110)
{
	NUInt32 size;
	Load(LVBuiltInCodebookBlob, LVBuiltInCodebookSize, &size);
}

LVQuantizer::~LVQuantizer()
{
	LVFree(pCodebook_);
}

void LVQuantizer::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = static_cast<NUInt32>(QuantizerFixedSize + 4 * static_cast<NSizeType>(descriptorLength_) * codewordCount_);
}

void LVQuantizer::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	// Checked ahead of the shared argument check, so a null pSize is reported before a null
	// pBuffer.
	if (!pSize) ThrowArgumentNullException(u"pSize");
	NUInt32 size;
	GetSize(&size);
	LVCheckSaveArguments(pBuffer, bufferSize, pSize, size);
	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteFrame(QuantizerTag, QuantizerHeaderSize, size);
	writer.WriteUInt32(descriptorLength_);
	writer.WriteUInt32(codewordCount_);
	const NSizeType values = static_cast<NSizeType>(descriptorLength_) * codewordCount_;
	for (NSizeType i = 0; i < values; i++) writer.WriteInt32(pCodebook_[i]);
	LVFinishSave(writer, size, pSize);
}

// Members and *pSize change only after the blob has been checked and read, so a rejected blob
// leaves the current codebook in use.
void LVQuantizer::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	if (bufferSize < LVBlobFrameSize) LVThrowEngineError();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if (p[0] != 'S' || p[1] != 'Q' || p[2] != 'U' || (p[3] >> 4) != 1) LVThrowBadBlob();

	LVBlobReader frameReader(pBuffer, bufferSize);
	const LVBlobFrame frame = frameReader.ReadFrame();
	if (frame.headerSize < QuantizerHeaderSize) LVThrowBadBlob();
	if (bufferSize < frame.headerSize) throw new IO::NEndOfStreamException();
	if (frame.totalSize < QuantizerFixedSize) LVThrowEngineError();
	// The lengths sit in the payload; a total of at least 18 bytes within the
	// buffer is needed to read them.
	if (bufferSize < QuantizerFixedSize) throw new IO::NEndOfStreamException();
	LVBlobReader reader(p + LVBlobFrameSize, bufferSize - LVBlobFrameSize);
	const NUInt32 descriptorLength = reader.ReadUInt32();
	const NUInt32 codewordCount = reader.ReadUInt32();
	const NUInt64 values = static_cast<NUInt64>(descriptorLength) * codewordCount;
	// The total must match the lengths exactly: 2 codewords of 3 values need 18 + 4 * 6 = 42
	// bytes. The product is taken in 64 bits because two 32-bit lengths can exceed 32.
	if (frame.totalSize != QuantizerFixedSize + 4 * values) throw new NFormatException();
	if (bufferSize < frame.totalSize) throw new IO::NEndOfStreamException();

	NInt32 *pCodebook = LVAllocateArray<NInt32>(static_cast<NSizeType>(values));
	for (NUInt64 i = 0; i < values; i++) pCodebook[i] = reader.ReadInt32();
	// The old table is freed only now, so a failed allocation above does not lose it.
	LVFree(pCodebook_);
	pCodebook_ = pCodebook;
	descriptorLength_ = descriptorLength;
	codewordCount_ = codewordCount;
	*pSize = frame.totalSize;
}

// Full search by squared distance. The strict comparison gives ties to the lowest index, and an
// empty codebook gives -1.
NInt32 LVQuantizer::FindNearest(const NByte *pDescriptor) const noexcept
{
	NInt32 best = -1;
	NInt64 bestDistance = 0;
	for (NUInt32 k = 0; k < codewordCount_; k++)
	{
		const NInt32 *pCodeword = GetCodeword(k);
		NInt64 distance = 0;
		for (NUInt32 j = 0; j < descriptorLength_; j++)
		{
			// Widened before subtracting, since a codeword may use the full 32-bit range.
			const NInt64 difference = static_cast<NInt64>(pDescriptor[j]) - pCodeword[j];
			distance += difference * difference;
		}
		if (best < 0 || distance < bestDistance)
		{
			best = static_cast<NInt32>(k);
			bestDistance = distance;
		}
	}
	return best;
}

// Expects descriptorLength_ bytes per keypoint, packed in keypoint order. Earlier codes, weights
// and histogram values in the template are overwritten.
void LVQuantizer::Quantize(const NByte *pDescriptors, FtrTemplateNMSF *pTemplate, LVParallelRunner *pRunner) const
{
	if (!pDescriptors) ThrowArgumentNullException(u"pDescriptors");
	if (!pTemplate) ThrowArgumentNullException(u"pTemplate");
	// Keeps FindNearest from returning -1, which would index before the histogram.
	if (codewordCount_ == 0) ThrowInvalidOperationException(u"The codebook is empty");
	const NInt32 count = pTemplate->GetKeypointCount();
	// Equal codebook sizes keep each code within the histogram.
	if (count <= 0 || !pTemplate->codes || !pTemplate->weights || !pTemplate->histogram ||
		pTemplate->codebookSize != codewordCount_)
		ThrowArgumentException(u"pTemplate");
	// Bands write separate code entries, so they need no locking. The counting below stays serial
	// because different bands may hit the same bin.
	RunBands(pRunner, count, MinimumQuantizeBand, 1, [&](NInt32, NInt32 first, NInt32 last) {
		for (NInt32 i = first; i < last; i++)
			pTemplate->codes[i] = FindNearest(pDescriptors + static_cast<NSizeType>(i) * descriptorLength_);
	});
	for (NUInt32 k = 0; k < codewordCount_; k++) pTemplate->histogram[k] = 0.0;
	for (NInt32 i = 0; i < count; i++)
	{
		pTemplate->weights[i] = 1;
		pTemplate->histogram[pTemplate->codes[i]] += 1.0;
	}
	// Turns counts into shares that sum to about 1: codes 2, 0, 2, 1 give 0.25, 0.25, 0.5.
	for (NUInt32 k = 0; k < codewordCount_; k++) pTemplate->histogram[k] /= count;
}

}
