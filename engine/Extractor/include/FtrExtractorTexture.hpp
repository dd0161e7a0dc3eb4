#ifndef FTR_EXTRACTOR_TEXTURE_HPP_INCLUDED
#define FTR_EXTRACTOR_TEXTURE_HPP_INCLUDED

// Computes the texture template of an image, of the part of it a mask
// selects, or of a rectangle: the region resampled to 112 x 112 grey pixels
// and measured by the filter bank at 16 scales and 6 orientations.

#include <FtrTemplateTexture.hpp>
#include <LVInterfaces.hpp>
#include <NMediaHandles.h>
#include <TextureFilterBank.hpp>
#include <opencv2/core/types.hpp>
#include <opencv2/core/mat.hpp>

namespace Tessivar::Lumivane::Internal
{

class FtrExtractorTexture : public IExtractor
{
public:
	static constexpr NInt32 ImageSide = 112;

	NInt32 orientationCount = 6;
	NInt32 scaleCount = 16;
	NInt32 valueCount = 96;
	TextureFilterBank bank;

	FtrExtractorTexture();

	// pMedia: an IMedia of the kind "SIM" (whole image) or "SIA" (the
	// centred square of the mask's bounding rectangle); pTemplate an
	// FtrTemplateTexture.
	void Extract(LVObject *pMedia, IFtrTemplate *pTemplate, NInt32 *pExtracted) override;
	// 12 + 4 x 96.
	void GetTemplateSize(NUInt32 *pSize) const override;
	// The values of the rectangle (x, y, width, height) of an 8-bit grey
	// image.
	void Build(FtrTemplateTexture *pTextureTemplate, HNImage hImage, NInt32 x, NInt32 y, NInt32 width, NInt32 height);
	// The values of the whole of an 8-bit grey image.
	void BuildFromImage(FtrTemplateTexture *pTextureTemplate, HNImage hImage);
	void BuildFromImage(FtrTemplateTexture *pTextureTemplate, const cv::Mat &grey);

	// The window side of each scale: 4, 4, 5, 6, 8, ... 53.
	static NInt32 WindowSize(NInt32 scale) noexcept;
};

// The region a mask selects for texture: the bounding rectangle of its set
// pixels, (minX, minY, maxX - minX, maxY - minY), or the whole mask when none
// is set (*pBounds), and the largest square centred in it (*pSquare).
void TextureMaskSquare(const cv::Mat &mask, cv::Rect *pBounds, cv::Rect *pSquare);

}

#endif
