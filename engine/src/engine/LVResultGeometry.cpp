// The geometry of a result: the transform between the matched node's model
// coordinates and the image, and the node's outline mapped by it.  Read
// from what the engine's last pass left (the aggregated match, the
// hypothesis's point pairs, the image's keypoints), so only while the
// engine still holds that pass for this result.

#include "engine/LVRecognitionDetails.h"

#include <NExceptions.hpp>
#include <NScoped.hpp>
#include <opencv2/core.hpp>

#include "engine/LVEngine.h"
#include "engine/ResultRules.h"
#include "geometry/Homography.h"
#include "geometry/Similarity.h"
#include "models/LVModel.h"

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Auto asks more of a match here than recognition's own placement does:
// the caller is choosing a transform after the fact, from the final score.
constexpr double AutoPerspectiveScoreLimit = 100000.0;
constexpr NInt32 AutoPerspectiveMinPairs = 10;

// The match behind the result, with the two point sets of its pairs.
struct Match
{
	LVEngine::ResultMatch result;
	const FtrTemplateNMSF *pImageSide = nullptr;
	const FtrTemplateNMSF *pModelSide = nullptr;
	const SimilarityInstance &Hypothesis() const { return *result.pHypothesis; }
};

// Both transforms of a result as 3 x 3 single-precision matrices.
struct Transform
{
	cv::Mat modelToImage;
	cv::Mat imageToModel;
	bool perspective = false;
};

[[noreturn]] void ThrowOutOfDate()
{
	ThrowInvalidOperationException(u"Recognition details are out of date");
}

bool ChoosesPerspective(NInt32 type, const Match &match, double score)
{
	if (type == LVRecognitionDetails::TransformPerspective) return true;
	if (type != 0) return false;
	const SimilarityInstance &hypothesis = match.Hypothesis();
	if (hypothesis.pairs.count < AutoPerspectiveMinPairs || !(score >= AutoPerspectiveScoreLimit)) return false;
	const cv::RotatedRect ellipse = FitEllipseToPairs(*match.pModelSide, hypothesis.pairs.data, hypothesis.pairs.count);
	return IsRoundEnoughForPerspective(ellipse.size.width, ellipse.size.height);
}

cv::Mat WithBottomRow(const cv::Mat &affine)
{
	cv::Mat full = cv::Mat::eye(3, 3, CV_32F);
	affine.copyTo(full.rowRange(0, 2));
	return full;
}

Transform SimilarityTransform(const SimilarityInstance &h)
{
	Transform transform;
	cv::Mat forward, inverse;
	SimilarityMatrix(&forward, h.angle, h.centreX, h.centreY, h.scale, h.shiftX, h.shiftY);
	InverseSimilarityMatrix(&inverse, h.angle, h.centreX, h.centreY, h.scale, h.shiftX, h.shiftY);
	transform.modelToImage = WithBottomRow(forward);
	transform.imageToModel = WithBottomRow(inverse);
	return transform;
}

// The homography from the image side onto the model side and its inverse;
// points that fix no perspective (or an estimate that cannot be inverted)
// place by the similarity, as recognition itself does.
Transform ComputeResultTransform(const Match &match, bool perspective)
{
	const SimilarityInstance &h = match.Hypothesis();
	if (perspective)
	{
		Transform transform;
		if (EstimateHomography(&transform.imageToModel, *match.pImageSide, *match.pModelSide, h.pairs.data,
				h.pairs.count) &&
			cv::invert(transform.imageToModel, transform.modelToImage, cv::DECOMP_LU) != 0.0)
		{
			transform.perspective = true;
			return transform;
		}
	}
	return SimilarityTransform(h);
}

void WriteMatrix(const cv::Mat &matrix, double *pTransMat)
{
	for (int r = 0; r < 3; r++)
		for (int c = 0; c < 3; c++) pTransMat[r * 3 + c] = static_cast<double>(matrix.at<float>(r, c));
}

// The engine's pass data behind this result: -7 for a tracked result and
// for one that no longer describes the data (GetResultMatch says which).
Match MatchOf(LVRecognitionDetails &details)
{
	if (details.tracked) ThrowInvalidOperationException(u"Operation can not be performed on the tracked object");
	auto *pEngine = dynamic_cast<LVEngine *>(details.GetOwner());
	if (!pEngine) ThrowOutOfDate();
	Match match;
	match.result = pEngine->GetResultMatch(details);
	match.pImageSide = &pEngine->nmsfTestTemplate;
	match.pModelSide = match.result.pNode->keypointTemplate;
	if (!match.pModelSide) ThrowOutOfDate();
	// A later pass over an image without keypoints keeps the results but
	// not the keypoints they were matched on.
	const SimilarityInstance &h = match.Hypothesis();
	for (NInt32 i = 0; i < h.pairs.count; i++)
		if (h.pairs[i].testIndex >= match.pImageSide->GetKeypointCount()) ThrowOutOfDate();
	return match;
}

NInt32 StoredType(const LVRecognitionDetails &details)
{
	return details.transformType == LVRecognitionDetails::TransformPerspective
		? LVRecognitionDetails::TransformPerspective
		: LVRecognitionDetails::TransformSimilarity;
}

}

void LVRecognitionDetails::GetTransformMatrix(double *pTransMat)
{
	GetTransformMatrixEx(StoredType(*this), pTransMat);
}

void LVRecognitionDetails::GetInverseTransformMatrix(double *pTransMat)
{
	GetInverseTransformMatrixEx(StoredType(*this), pTransMat);
}

void LVRecognitionDetails::GetTransformMatrixEx(NInt32 type, double *pTransMat)
{
	if (!pTransMat) ThrowArgumentNullException(u"pTransMat");
	const Match match = MatchOf(*this);
	WriteMatrix(ComputeResultTransform(match, ChoosesPerspective(type, match, score)).modelToImage, pTransMat);
}

void LVRecognitionDetails::GetInverseTransformMatrixEx(NInt32 type, double *pTransMat)
{
	if (!pTransMat) ThrowArgumentNullException(u"pTransMat");
	const Match match = MatchOf(*this);
	WriteMatrix(ComputeResultTransform(match, ChoosesPerspective(type, match, score)).imageToModel, pTransMat);
}

void LVRecognitionDetails::GetTransformedShape(NInt32 type, HLVShape *phShape)
{
	if (!phShape) ThrowArgumentNullException(u"phShape");
	const Match match = MatchOf(*this);
	const Transform transform = ComputeResultTransform(match, ChoosesPerspective(type, match, score));
	auto *pShape = new LVShape();
	NHalfMadeObject made;
	*made.Out() = pShape->GetHandle();
	LVShape::Copy(match.result.pNode->outline, pShape);
	// An outline point on the perspective's vanishing line has no image;
	// the similarity still places the whole outline.
	if (!transform.perspective || !TransformShapePerspective(transform.modelToImage, pShape))
	{
		const SimilarityInstance &h = match.Hypothesis();
		TransformShapeSimilarity(h.angle, h.centreX, h.centreY, h.scale, h.shiftX, h.shiftY, pShape);
	}
	made.Release(phShape);
}

}
