#include <FtrExtractorNMSF.hpp>
#include <LVMedia.hpp>
#include <LVMemory.hpp>
#include <LVQuantizer.hpp>
#include <NExceptions.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag ExtractorTag = LVMakeTag('S', 'E', 'N', 1, 0);
// 2.56 as the detector's contrast threshold.
constexpr float ExtractionContrastBase = 10.24f;
// With a mask, the best 70 % are kept once there are at least this many.
constexpr NSizeType MaskedKeepFloor = 200;
constexpr NUInt32 TemplateKeypointCapacity = 3000;

struct RankedKeypoint
{
	const Keypoint *pKeypoint;
	float score;
};

// Rows per band of the conversion worth handing to another worker.
constexpr NInt32 MinimumConvertBand = 32;

bool InsideMask(const cv::Mat &mask, float x, float y)
{
	const long row = std::lround(y), col = std::lround(x);
	if (row < 0 || col < 0 || row >= mask.rows || col >= mask.cols) return false;
	return mask.ptr<unsigned char>(static_cast<int>(row))[col] != 0;
}

}

FtrExtractorNMSF::FtrExtractorNMSF() : IExtractor(&ExtractorTag)
{
}

FtrExtractorNMSF::~FtrExtractorNMSF()
{
	ReleaseFloatImage(pInput_);
	LVFree(pDescriptors_);
}

NInt32 FtrExtractorNMSF::DescriptorGridLength() const noexcept
{
	return detector_.gridSize * detector_.binsPerCell * detector_.gridSize / 2;
}

void FtrExtractorNMSF::GetTemplateSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = TemplateKeypointCapacity * static_cast<NUInt32>(DescriptorGridLength() + 16) + 16;
}

void FtrExtractorNMSF::Extract(LVObject *pMedia, IFtrTemplate *pTemplate, NInt32 *pExtracted)
{
	if (!pExtracted) ThrowArgumentNullException(u"pExtracted");
	if (!pMedia) ThrowArgumentNullException(u"pMedia");
	if (!pTemplate) ThrowArgumentNullException(u"pTemplate");
	*pExtracted = 0;
	if (!pTemplate->HasLetters("STN")) ThrowArgumentException(u"pTemplate");
	const bool withMask = pMedia->HasLetters("SIA");
	if (!withMask && !pMedia->HasLetters("SIM")) ThrowArgumentException(u"pMedia");
	const IMedia *pImageMedia = static_cast<const IMedia *>(pMedia);
	cv::Mat image, mask;
	pImageMedia->GetImageAsCvImage(&image);
	if (withMask) pImageMedia->GetMaskAsCvImage(&mask);
	ExtractFromImage(image, withMask ? &mask : nullptr, static_cast<FtrTemplateNMSF *>(pTemplate), pExtracted);
}

void FtrExtractorNMSF::ExtractFromImage(const cv::Mat &image, const cv::Mat *pMask, FtrTemplateNMSF *pTemplate,
	NInt32 *pExtracted)
{
	if (!pExtracted) ThrowArgumentNullException(u"pExtracted");
	if (!pTemplate) ThrowArgumentNullException(u"pTemplate");
	*pExtracted = 0;
	if (!pQuantizer_) ThrowInvalidOperationException(u"The extractor has no codebook");
	if (image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3) || image.dims != 2)
		ThrowArgumentException(u"Not supported image format");
	// A mask must cover exactly the image: a smaller one would be read out of
	// its bounds.
	if (pMask && (pMask->type() != CV_8UC1 || pMask->rows != image.rows || pMask->cols != image.cols))
		ThrowArgumentException(u"pMedia");

	cv::Mat grey = image;
	// The bytes are converted as stored, whatever their channel order: learned
	// templates depend on these weights.
	if (image.channels() == 3) cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);

	// The input image is kept for the next image of its size: a new one
	// would cost its page faults on every pass.
	if (!pInput_ || pInput_->rows != grey.rows || pInput_->cols != grey.cols)
	{
		FloatImage *pNew = CreateFloatImage(grey.rows, grey.cols);
		ReleaseFloatImage(pInput_);
		pInput_ = pNew;
	}
	RunBands(detector_.pRunner, grey.rows, MinimumConvertBand, 1, [&](NInt32, NInt32 first, NInt32 last) {
		for (int row = first; row < last; row++)
		{
			const unsigned char *pIn = grey.ptr<unsigned char>(row);
			float *pOut = pInput_->Row(row);
			for (int col = 0; col < grey.cols; col++) pOut[col] = pIn[col] / 255.0f;
		}
	});
	detector_.Prepare(grey.cols, grey.rows);
	detector_.contrastBase = ExtractionContrastBase;
	const Keypoint *pLast = detector_.Detect(pInput_);

	std::vector<RankedKeypoint> ranked;
	for (const Keypoint *p = pLast; p; p = p->previous)
		if (!pMask || InsideMask(*pMask, p->x, p->y))
			ranked.push_back({p, p->edgeMeasure / 21.0f + std::fabs(p->response) / 47.0f});
	if (ranked.empty()) return;
	// Stable, so that equal scores keep the detector's order run after run.
	std::stable_sort(ranked.begin(), ranked.end(),
		[](const RankedKeypoint &a, const RankedKeypoint &b) { return a.score > b.score; });
	NSizeType used = ranked.size();
	if (pMask && used >= MaskedKeepFloor) used = std::max(MaskedKeepFloor, 7 * used / 10);

	const NSizeType fullLength =
		static_cast<NSizeType>(detector_.gridSize) * detector_.gridSize * static_cast<NSizeType>(detector_.binsPerCell);
	const NInt32 packedLength = static_cast<NInt32>(fullLength / 2);
	if (used * fullLength > descriptorCapacity_)
	{
		NByte *pBuffer = LVAllocateArray<NByte>(used * fullLength);
		LVFree(pDescriptors_);
		pDescriptors_ = pBuffer;
		descriptorCapacity_ = used * fullLength;
	}
	const NInt32 count = static_cast<NInt32>(used);
	pTemplate->Allocate(count, packedLength);
	float meanEdge = 0.0f;
	for (NInt32 i = 0; i < count; i++)
	{
		const Keypoint &keypoint = *ranked[static_cast<NSizeType>(i)].pKeypoint;
		pTemplate->x[i] = keypoint.x;
		pTemplate->y[i] = keypoint.y;
		pTemplate->scale[i] = keypoint.scale;
		pTemplate->direction[i] = keypoint.angle;
		meanEdge += keypoint.edgeMeasure;
		NByte *pFull = pDescriptors_ + static_cast<NSizeType>(i) * fullLength;
		std::copy(keypoint.descriptor, keypoint.descriptor + fullLength, pFull);
		PackDescriptor(pFull, packedLength,
			pTemplate->descriptors + static_cast<NSizeType>(i) * static_cast<NSizeType>(packedLength));
	}
	pTemplate->meanEdgeMeasure = meanEdge / static_cast<float>(count);

	const NUInt32 codewords = pQuantizer_->GetCodebookSize();
	// The new arrays are made before the old ones go, so that a failure
	// leaves the template's arrays consistent.
	NInt32 *pCodes = LVAllocateArray<NInt32>(used);
	double *pHistogram = nullptr;
	NInt32 *pWeights = nullptr;
	try
	{
		pHistogram = LVAllocateArray<double>(codewords);
		pWeights = LVAllocateArray<NInt32>(used);
	}
	catch (...)
	{
		LVFree(pCodes);
		LVFree(pHistogram);
		throw;
	}
	LVFree(pTemplate->codes);
	LVFree(pTemplate->histogram);
	LVFree(pTemplate->weights);
	pTemplate->codes = pCodes;
	pTemplate->histogram = pHistogram;
	pTemplate->weights = pWeights;
	pTemplate->codebookSize = codewords;
	pQuantizer_->Quantize(pDescriptors_, pTemplate, detector_.pRunner);
	*pExtracted = 1;
}

}
