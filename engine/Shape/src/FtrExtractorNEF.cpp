/*
 * Checks a media object and a template object by their type letters, reduces the image to 8-bit
 * grey and has ExtractNefFeatures fill the template. Extract unpacks the image and the optional
 * mask, then passes them to ExtractFromImage, which checks formats and sizes and can also be
 * called directly with OpenCV images.
 */
#include <FtrExtractorNEF.hpp>
#include <LVMedia.hpp>
#include <NExceptions.hpp>

#include <opencv2/imgproc.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag ExtractorTag = LVMakeTag('S', 'E', 'E', 1, 0);

}

FtrExtractorNEF::FtrExtractorNEF() : IExtractor(&ExtractorTag) {}

FtrExtractorNEF::~FtrExtractorNEF() = default;

// Does nothing: the caller's value stays as it was.
void FtrExtractorNEF::GetTemplateSize(NUInt32 *) const {}

void FtrExtractorNEF::Extract(LVObject *pMedia, IFtrTemplate *pTemplate, NInt32 *pExtracted)
{
	if (!pExtracted) ThrowArgumentNullException(u"pExtracted");
	if (!pMedia) ThrowArgumentNullException(u"pMedia");
	if (!pTemplate) ThrowArgumentNullException(u"pTemplate");
	*pExtracted = 0;
	if (!pTemplate->HasLetters("STE")) ThrowArgumentException(u"pTemplate");
	// The letters decide the casts below: SIA media bring a mask, SIM media only an image.
	const bool withMask = pMedia->HasLetters("SIA");
	if (!withMask && !pMedia->HasLetters("SIM")) ThrowArgumentException(u"pMedia");
	const IMedia *pImageMedia = static_cast<const IMedia *>(pMedia);
	cv::Mat image, mask;
	if (withMask)
	{
		pImageMedia->GetMaskAsCvImage(&mask);
		if (mask.channels() != 1) ThrowArgumentException(u"pMedia");
	}
	pImageMedia->GetImageAsCvImage(&image);
	ExtractFromImage(image, withMask ? &mask : nullptr, static_cast<FtrTemplateNEF *>(pTemplate), pExtracted);
}

void FtrExtractorNEF::ExtractFromImage(const cv::Mat &image, const cv::Mat *pMask, FtrTemplateNEF *pTemplate,
	NInt32 *pExtracted)
{
	if (!pExtracted) ThrowArgumentNullException(u"pExtracted");
	if (!pTemplate) ThrowArgumentNullException(u"pTemplate");
	*pExtracted = 0;
	if (image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3) || image.dims != 2)
		ThrowArgumentException(u"Not supported image format");
	// Key point positions are looked up in the mask at full resolution: a
	// mask of another size would be read out of its bounds.
	if (pMask && (pMask->type() != CV_8UC1 || pMask->rows != image.rows || pMask->cols != image.cols))
		ThrowArgumentException(u"pMedia");
	// This shares the pixels of the input. The conversion leaves them unchanged, because a
	// one-channel result does not fit the three-channel buffer and gets its own.
	cv::Mat grey = image;
	// The bytes are converted as stored, whatever their channel order:
	// learned templates depend on these weights.
	if (image.channels() == 3) cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
	// An empty matrix stands for no mask. The result is 1 when the template holds at least one
	// shape template afterwards, including any it held before.
	ExtractNefFeatures(parameters, edges_, grey, *pTemplate, pMask ? *pMask : cv::Mat());
	*pExtracted = pTemplate->GetTemplateCount() > 0 ? 1 : 0;
}

}
