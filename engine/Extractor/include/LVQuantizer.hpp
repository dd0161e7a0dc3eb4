#ifndef LV_QUANTIZER_HPP_INCLUDED
#define LV_QUANTIZER_HPP_INCLUDED

// The engine's codebook: every keypoint descriptor of a template is replaced
// by the index of its nearest codeword, and the template receives the
// normalised histogram of those indices (a bag of visual words).  The
// engine loads the built-in codebook once and only reads it afterwards, so
// any number of threads may quantise at once.

#include <LVObject.hpp>
#include <LVParallel.hpp>

namespace Tessivar::Lumivane::Internal
{

class FtrTemplateNMSF;

class LVQuantizer : public LVObject
{
public:
	// Holds the built-in codebook.
	LVQuantizer();
	~LVQuantizer() override;

	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override;
	void GetSize(NUInt32 *pSize) const override;

	NUInt32 GetCodebookSize() const noexcept { return codewordCount_; }
	NUInt32 GetDescriptorLength() const noexcept { return descriptorLength_; }
	const NInt32 *GetCodeword(NUInt32 index) const noexcept
	{
		return pCodebook_ + static_cast<NSizeType>(index) * descriptorLength_;
	}

	// The codeword with the smallest sum of squared differences to the
	// descriptor's bytes (the lowest index on ties), or -1 without codewords.
	NInt32 FindNearest(const NByte *pDescriptor) const noexcept;
	// pDescriptors: the template's keypoint count of full descriptors, one
	// after another.  Fills the template's codes, weights (1) and histogram,
	// which the caller has sized for its keypoint count and this codebook.
	// The descriptors are looked up in bands on pRunner's workers when given.
	void Quantize(const NByte *pDescriptors, FtrTemplateNMSF *pTemplate, LVParallelRunner *pRunner = nullptr) const;

private:
	NInt32 *pCodebook_ = nullptr;
	NUInt32 descriptorLength_ = 0;
	NUInt32 codewordCount_ = 0;
};

}

#endif
