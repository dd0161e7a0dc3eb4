#ifndef FTR_TEMPLATE_NMSF_HPP_INCLUDED
#define FTR_TEMPLATE_NMSF_HPP_INCLUDED

// The keypoint features of one image: position, direction, scale and a
// packed 4-bit descriptor per keypoint, each keypoint's codeword and the
// normalised codeword histogram.  The keypoint arrays share one block, laid
// out as
//   0        total = N · (D + 16) + 16, N, D (u32 each)
//   12       x[N], y[N], direction[N], scale[N] (floats; x on 16 bytes)
//   12 + 16N descriptors, D bytes per keypoint
//   ...      4 spare bytes
// which GetBuffer hands out and the matcher reads.  The codeword arrays are
// separate: codes[N], weights[N] and histogram[codebookSize]; they are NULL
// until a codebook has quantised the keypoints (or a stored template brought
// them), and never outlive a change of the keypoint count.

#include <LVInterfaces.hpp>

namespace Tessivar::Lumivane::Internal
{

class FtrTemplateNMSF : public IFtrTemplate
{
public:
	float *x = nullptr;
	float *y = nullptr;
	float *direction = nullptr;
	float *scale = nullptr;
	float meanEdgeMeasure = 0.0f;
	// Kept up by model generalisation; copied, saved and loaded.
	NUInt32 pairCount = 0;
	NByte *descriptors = nullptr;
	NInt32 *codes = nullptr;
	NUInt32 codebookSize = 0;
	double *histogram = nullptr;
	NInt32 *weights = nullptr;

	FtrTemplateNMSF() noexcept;
	~FtrTemplateNMSF() override;

	// Makes room for count keypoints of descriptorLength bytes and writes the
	// block's header.  A block that is large enough is reused; the codeword
	// arrays are dropped when the count changes.
	void Allocate(NInt32 count, NInt32 descriptorLength);
	// Frees every buffer; all fields 0.
	void Release() noexcept;
	void CopyFrom(const FtrTemplateNMSF &other);
	// A copy whose descriptors hold one 4-bit component per byte (twice the
	// length), the even components of each 32 first, then the odd ones.
	void CopyExpanded(const FtrTemplateNMSF &other);
	// Takes the keypoints of a block laid out as GetBuffer's; the codeword
	// arrays are dropped.
	void LoadKeypointBlock(const void *pBlock);

	NInt32 GetKeypointCount() const noexcept;
	NInt32 GetDescriptorLength() const noexcept;
	const NByte *GetDescriptor(NInt32 index) const noexcept
	{
		return descriptors + static_cast<NSizeType>(index) * static_cast<NSizeType>(GetDescriptorLength());
	}

	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override;
	void GetSize(NUInt32 *pSize) const override;
	void GetValue(NInt32 *pValue) const override;
	void GetBuffer(void **ppBuffer) const override;
	void GetCount(NInt32 *pCount) const;
	void GetKeypoint(NInt32 index, float *pX, float *pY, float *pDirection, float *pScale) const;

private:
	void FreeCodewordArrays() noexcept;
	void LoadTagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize);
	void LoadUntagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize);
	NUInt32 *Header() const noexcept { return reinterpret_cast<NUInt32 *>(pBlock_); }

	NByte *pAllocation_ = nullptr;
	NByte *pBlock_ = nullptr;
	NSizeType capacity_ = 0;
};

// Packs a full descriptor of 2 · packedLength bytes: byte k holds the upper
// nibbles of elements 2k (low) and 2k + 1 (high).
void PackDescriptor(const NByte *pFull, NInt32 packedLength, NByte *pPacked) noexcept;

}

#endif
