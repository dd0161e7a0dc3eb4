#ifndef FTR_EXTRACTOR_NEF_HPP_INCLUDED
#define FTR_EXTRACTOR_NEF_HPP_INCLUDED

// Makes the edge-pair template of an image (and mask) with its own edge
// extractor, which keeps its images between calls of the same size.

#include <FtrTemplateNEF.hpp>
#include <LVInterfaces.hpp>
#include <NefFeatures.hpp>

namespace Tessivar::Lumivane::Internal
{

class FtrExtractorNEF : public IExtractor
{
public:
	FtrExtractorNEF();
	~FtrExtractorNEF() override;

	// pMedia is an IMedia of the kind "SIM" or "SIA"; pTemplate an
	// FtrTemplateNEF, normally empty.  *pExtracted is 1 when the template
	// holds a shape template afterwards.
	void Extract(LVObject *pMedia, IFtrTemplate *pTemplate, NInt32 *pExtracted) override;
	// The same from an 8-bit image of one channel (grey) or three, and an
	// optional 8-bit mask of its size.
	void ExtractFromImage(const cv::Mat &image, const cv::Mat *pMask, FtrTemplateNEF *pTemplate, NInt32 *pExtracted);
	// The edge kind has no fixed template size: *pSize is left unchanged.
	void GetTemplateSize(NUInt32 *pSize) const override;

	// The engine sets extraLevels before every extraction.
	NefParameters parameters;

private:
	EdgeExtractor edges_;
};

}

#endif
