/*
 * Turns a picture, or the square region under its mask, into a texture template with one value per
 * scale and orientation. Extract checks its arguments, converts the picture to grey and chooses
 * the region; Build crops it, and BuildFromImage resizes it and runs the filter bank. The bank is
 * set up once in the constructor and holds the outcome of the last Apply until GetResult reads it,
 * so the two calls belong together.
 */
#include <FtrExtractorTexture.hpp>
#include "media/ImageMedia.h"
#include <NExceptions.hpp>
#include <NImage.h>
#include <NObjectClass.hpp>
#include <NScoped.hpp>
#include <NPixelFormat.h>
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

constexpr LVTypeTag ExtractorTag = LVMakeTag('S', 'E', 'T', 1, 0);

}

FtrExtractorTexture::FtrExtractorTexture() : IExtractor(&ExtractorTag)
{
	bank.Initialize(orientationCount, scaleCount, ImageSide, ImageSide);
}

NInt32 FtrExtractorTexture::WindowSize(NInt32 scale) noexcept
{
	// This equals 2 to the power scale / 4 + 2, cut to an integer: scales 0 to 4 give windows of
	// 4, 4, 5, 6 and 8.
	const float wavelength = static_cast<float>(2.0 / std::pow(2.0, -(scale * 0.25 + 1.0)));
	return static_cast<NInt32>(wavelength);
}

void FtrExtractorTexture::GetTemplateSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = 12 + 4 * FtrTemplateTexture::Capacity;
}

void FtrExtractorTexture::BuildFromImage(FtrTemplateTexture *pTextureTemplate, HNImage hImage)
{
	if (!pTextureTemplate) ThrowArgumentNullException(u"textureTemplate");
	BuildFromImage(pTextureTemplate, CvMatOf(hImage));
}

void FtrExtractorTexture::BuildFromImage(FtrTemplateTexture *pTextureTemplate, const cv::Mat &grey)
{
	if (!pTextureTemplate) ThrowArgumentNullException(u"textureTemplate");
	if (grey.type() != CV_8UC1 || grey.dims != 2 || grey.empty()) ThrowArgumentException(u"Not supported image format");
	if (!pTextureTemplate->values) throw new NOutOfMemoryException();
	cv::Mat resized, values;
	// The sides are scaled independently, so a picture that is not square gets stretched; the
	// masked path avoids this by cropping a square first.
	cv::resize(grey, resized, cv::Size(ImageSide, ImageSide), 0, 0, cv::INTER_LINEAR);
	resized.convertTo(values, CV_32S);
	bank.Apply(values.ptr<NInt32>(), ImageSide, ImageSide);
	// Values are stored scale by scale: with 8 orientations, scale 2 and orientation 3 would land
	// at index 19.
	for (NInt32 i = 0; i < scaleCount; i++)
	{
		const NInt32 window = WindowSize(i);
		for (NInt32 j = 0; j < orientationCount; j++)
			bank.GetResult(j, i, window, window, &pTextureTemplate->values[i * orientationCount + j]);
	}
}

void FtrExtractorTexture::Build(FtrTemplateTexture *pTextureTemplate, HNImage hImage, NInt32 x, NInt32 y,
	NInt32 width, NInt32 height)
{
	if (!pTextureTemplate) ThrowArgumentNullException(u"textureTemplate");
	const cv::Mat source = CvMatOf(hImage);
	NHalfMadeObject region;
	Check(NImageCreate(npfGrayscale, static_cast<NUInt32>(width), static_cast<NUInt32>(height), 0, 0, region.Out()));
	cv::Mat destination = CvMatOf(region.Get());
	// The destination already has the size of the rectangle and must also have the source's pixel
	// type; otherwise copyTo would allocate new pixels and leave the region image unfilled.
	source(cv::Rect(x, y, width, height)).copyTo(destination);
	BuildFromImage(pTextureTemplate, region.Get());
}

void FtrExtractorTexture::Extract(LVObject *pMedia, IFtrTemplate *pTemplate, NInt32 *pExtracted)
{
	if (!pMedia) ThrowArgumentNullException(u"pMedia");
	if (!pTemplate) ThrowArgumentNullException(u"pTemplate");
	if (!pExtracted) ThrowArgumentNullException(u"pExtracted");
	*pExtracted = 0;
	const bool withMask = pMedia->HasLetters("SIA");
	// The letters alone do not prove the class, so media of another class yields null here and is
	// refused below.
	const ImageMedia *pImageMedia = dynamic_cast<const ImageMedia *>(pMedia);
	if ((!withMask && !pMedia->HasLetters("SIM")) || !pImageMedia)
		ThrowArgumentException(u"pMedia: invalid media type");
	if (!pTemplate->HasLetters("STT")) ThrowArgumentException(u"pTemplate");
	FtrTemplateTexture *pTexture = static_cast<FtrTemplateTexture *>(pTemplate);

	NHalfMadeObject grey;
	Check(NImageCreateFromImage(npfGrayscale, 0, pImageMedia->image, 0, grey.Out()));
	if (!withMask)
		BuildFromImage(pTexture, grey.Get());
	else
	{
		const HNImage hMask = static_cast<const ImageMediaWithMask *>(pImageMedia)->mask;
		NPixelFormat maskFormat = 0;
		// TextureMaskSquare reads one byte per pixel, so other mask formats are refused first.
		Check(NImageGetPixelFormat(hMask, &maskFormat));
		if (maskFormat != npfGrayscale) ThrowArgumentException(u"pMedia: mask image shoud have npfGrayscale pixel format");
		cv::Rect bounds, square;
		// The square is found in mask coordinates and applied to the grey image unchanged, so the
		// mask must line up with the image.
		TextureMaskSquare(CvMatOf(hMask), &bounds, &square);
		Build(pTexture, grey.Get(), square.x, square.y, square.width, square.height);
	}
	if (!pTexture->values || !pTexture->header) throw new NOutOfMemoryException();
	// Twelve header bytes plus four for each value.
	pTexture->header->size = 4 * static_cast<NUInt32>(valueCount) + 12;
	pTexture->ownsValues = 1;
	*pExtracted = 1;
}

void TextureMaskSquare(const cv::Mat &mask, cv::Rect *pBounds, cv::Rect *pSquare)
{
	if (!pBounds) ThrowArgumentNullException(u"pBounds");
	if (!pSquare) ThrowArgumentNullException(u"pSquare");
	if (mask.type() != CV_8UC1) ThrowArgumentException(u"Not supported image format");
	// The minima start above and the maxima below any pixel position, so maxX stays -1 for an
	// empty mask and the whole area is then used.
	int minX = mask.cols, minY = mask.rows, maxX = -1, maxY = -1;
	for (int y = 0; y < mask.rows; y++)
	{
		const NByte *p = mask.ptr<NByte>(y);
		for (int x = 0; x < mask.cols; x++)
			if (p[x])
			{
				minX = std::min(minX, x);
				maxX = std::max(maxX, x);
				minY = std::min(minY, y);
				maxY = std::max(maxY, y);
			}
	}
	// The extent is maxX - minX, one short of the pixels spanned: learned
	// templates were measured on these regions.
	*pBounds = maxX < 0 ? cv::Rect(0, 0, mask.cols, mask.rows) : cv::Rect(minX, minY, maxX - minX, maxY - minY);
	const cv::Rect &r = *pBounds;
	// The square takes the shorter side and is centred along the longer one: a box at (10, 20) of
	// 100 x 60 gives a square at (30, 20) of side 60.
	if (r.width > r.height)
		*pSquare = cv::Rect(r.x + (r.width - r.height) / 2, r.y, r.height, r.height);
	else if (r.height > r.width)
		*pSquare = cv::Rect(r.x, r.y + (r.height - r.width) / 2, r.width, r.width);
	else
		*pSquare = r;
}

}
