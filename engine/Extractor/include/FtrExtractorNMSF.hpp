#ifndef FTR_EXTRACTOR_NMSF_HPP_INCLUDED
#define FTR_EXTRACTOR_NMSF_HPP_INCLUDED

// Makes the keypoint template of an image (and mask): the detector's
// keypoints, ranked by a mix of their edge measure and contrast, the best of
// them kept when a mask bounds the object, their descriptors packed to 4 bits
// and quantised by the engine's codebook.

#include <FtrTemplateNMSF.hpp>
#include <KeypointDetector.hpp>
#include <LVInterfaces.hpp>
#include <opencv2/core/mat.hpp>

namespace Tessivar::Lumivane::Internal
{

class LVQuantizer;

class FtrExtractorNMSF : public IExtractor
{
public:
	FtrExtractorNMSF();
	~FtrExtractorNMSF() override;

	// The engine's codebook, which the extractor uses but does not own.
	void SetQuantizer(const LVQuantizer *pQuantizer) noexcept { pQuantizer_ = pQuantizer; }

	// pMedia is an IMedia of the kind "SIM" or "SIA"; pTemplate an
	// FtrTemplateNMSF.  Without a keypoint the template keeps its content
	// and *pExtracted stays 0.
	void Extract(LVObject *pMedia, IFtrTemplate *pTemplate, NInt32 *pExtracted) override;
	// The same from an 8-bit image of one channel (grey) or three, and an
	// optional 8-bit mask of its size.
	void ExtractFromImage(const cv::Mat &image, const cv::Mat *pMask, FtrTemplateNMSF *pTemplate,
		NInt32 *pExtracted);

	// The keypoint block size of a template of 3000 keypoints.
	void GetTemplateSize(NUInt32 *pSize) const override;
	// The packed descriptor length in bytes.
	NInt32 DescriptorGridLength() const noexcept;

	KeypointDetector &GetDetector() noexcept { return detector_; }

private:
	KeypointDetector detector_;
	const LVQuantizer *pQuantizer_ = nullptr;
	NByte *pDescriptors_ = nullptr;
	NSizeType descriptorCapacity_ = 0;
	// The image's values as the detector takes them.
	FloatImage *pInput_ = nullptr;
};

}

#endif
