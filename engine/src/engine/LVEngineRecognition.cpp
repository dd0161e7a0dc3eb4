// One recognition pass: follow the object found before with the tracker
// when that is allowed, else extract the image's features, match them
// against every node of every model on the workers, aggregate the matches
// per model and turn the aggregated instances that score high enough into
// results placed in the image.

#include "engine/LVEngine.h"

#include <NExceptions.hpp>
#include <NScoped.hpp>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

#include "engine/RecognitionWorkers.h"
#include "engine/ResultRules.h"
#include "geometry/Homography.h"
#include "geometry/ImageHelpers.h"
#include "geometry/MaskOutline.h"
#include "geometry/Similarity.h"
#include "media/ImageMedia.h"
#include "models/LVModel.h"

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

// recSpeed "Low": tracking allowed, matchers in their thorough mode.
constexpr NInt32 SpeedLow = 256;
// With this value the tracker is never consulted, the matchers and the aggregator get their
// explore-all-peaks argument as 1, and texture may change a result's score.
constexpr NInt32 SpeedHigh = 0;

struct ImageSize
{
	NInt32 width, height;
};

ImageSize SizeOf(HNImage hImage)
{
	NUInt32 width = 0, height = 0;
	Check(NImageGetWidth(hImage, &width));
	Check(NImageGetHeight(hImage, &height));
	return {static_cast<NInt32>(width), static_cast<NInt32>(height)};
}

// Truncated towards zero, as sizes are scaled everywhere in the engine.
NInt32 ScaledSide(NInt32 side, double factor)
{
	// The fraction is dropped, so a side of 333 at factor 0.5 gives 166.5 and then 166. The
	// negated test also turns away a factor that is no number, and the upper bound of 2^31 keeps
	// the cast within NInt32.
	const double scaled = static_cast<double>(side) * factor;
	if (!(scaled >= 0.0) || scaled >= 2147483648.0) ThrowArgumentException(u"factor");
	return static_cast<NInt32>(scaled);
}

// The cast is unchecked: the caller has to name the details type that the list really holds and
// keep node below its Count().
template <typename TDetails>
TDetails &DetailsAt(const NodeMatchingDetails &list, NInt32 node)
{
	return *static_cast<TDetails *>(list[node]);
}

// Every pair must name points that exist on both sides; the matchers made
// them from these templates, so a failure here is an engine fault.
void CheckPairs(const SimilarityInstance &hypothesis, NInt32 fromCount, NInt32 toCount)
{
	for (NInt32 p = 0; p < hypothesis.pairs.count; p++)
	{
		const MatchedPair &pair = hypothesis.pairs[p];
		// Test indexes count in the image's points and model indexes in the node's, so the two
		// limits must not be swapped. PartMatch later hands on bare coordinate arrays without
		// lengths, which makes this the place where a bad index is stopped.
		if (pair.testIndex < 0 || pair.testIndex >= fromCount || pair.modelIndex < 0 || pair.modelIndex >= toCount)
			ThrowInvalidOperationException(u"Match refers to a point that does not exist");
	}
}

}

// Gives back a new image of the same pixel format, which the caller owns. Learning sends its masks
// through here as well as its images.
HNImage LVEngine::RescaleImage(HNImage hImage, double factor)
{
	NPixelFormat pixelFormat = 0;
	Check(NImageGetPixelFormat(hImage, &pixelFormat));
	const ImageSize size = SizeOf(hImage);
	NHalfMadeObject scaled;
	Check(NImageCreate(pixelFormat, static_cast<NUInt32>(ScaledSide(size.width, factor)),
		static_cast<NUInt32>(ScaledSide(size.height, factor)), 0, 0, reinterpret_cast<HNImage *>(scaled.Out())));
	cv::Mat source, destination;
	NImageToCvMat(hImage, &source);
	NImageToCvMat(scaled.Get(), &destination);
	// The destination already has the requested size and the source's type, so cv::resize writes
	// into it instead of allocating another matrix, which would leave the returned image unfilled.
	cv::resize(source, destination, destination.size(), 0.0, 0.0, cv::INTER_CUBIC);
	HNObject hResult = nullptr;
	// Until this hand-over the holder frees the image if a step above throws.
	scaled.Release(&hResult);
	return hResult;
}

// Takes the size before rescaling and keeps it at the recognition scale, since Recognize compares
// it with the rescaled image. With a factor of 0.5, 640 x 480 is kept as 320 x 240. ScaledSide
// serves here and in RescaleImage, so both truncate alike and the sizes can match exactly.
void LVEngine::SetTrackingImageSize(NInt32 width, NInt32 height)
{
	const NInt32 scaledWidth = ScaledSide(width, recImageRescaleFactor);
	const NInt32 scaledHeight = ScaledSide(height, recImageRescaleFactor);
	if (scaledWidth == 0 || scaledHeight == 0) ThrowArgumentException(u"value");
	// Setting the same size again must not disturb the tracker, or an object being followed would
	// have to be found anew.
	if (trackingSizeSet && trackingImageSize.width == scaledWidth && trackingImageSize.height == scaledHeight) return;
	trackingState.SetImageSize(scaledWidth, scaledHeight);
	trackingImageSize = {scaledWidth, scaledHeight};
	trackingSizeSet = 1;
	// The next Recognize has to match in full before the tracker can be started at the new size.
	trackerNeedsInit = 1;
}

// Reports the size at the recognition scale, not the one passed to SetTrackingImageSize.
void LVEngine::GetTrackingImageSize(NInt32 *pWidth, NInt32 *pHeight) const noexcept
{
	*pWidth = trackingImageSize.width;
	*pHeight = trackingImageSize.height;
}

// The answer depends on the results held at the moment. Recognize therefore asks twice: before
// tracking, about the previous pass, and after matching, about the results just made.
bool LVEngine::CanTrack() const noexcept
{
	return models.size() == 1 && results.count == 1 && recSpeed == SpeedLow && useTracking == 1;
}

void LVEngine::Recognize(HNImage hImage, const double *pThreshold, NBool *pRecognized)
{
	if (!hImage) ThrowArgumentNullException(u"hImage");
	if (!pRecognized) ThrowArgumentNullException(u"pRecognized");
	RequireGreyOrColourImage(hImage);
	workers.workerCount = GetWorkerCount();
	NHalfMadeObject rescaled;
	HNImage hWork = hImage;
	if (recImageRescaleFactor != 1.0)
	{
		*rescaled.Out() = RescaleImage(hImage, recImageRescaleFactor);
		hWork = rescaled.Get();
	}
	*pRecognized = NFalse;
	// A null pThreshold selects the engine's own setting. Tracking does not use this value; it has
	// its own floor.
	const double threshold = pThreshold ? *pThreshold : recognitionThreshold;

	if (useTracking == 1 && recSpeed == SpeedLow)
	{
		// This is checked even when the tracker will not run in this call, because a successful
		// match further down may start it on this image.
		if (!trackingSizeSet) ThrowInvalidOperationException(u"LVRecSetTrackingImageSize have not been called");
		const ImageSize size = SizeOf(hWork);
		if (size.width != trackingImageSize.width || size.height != trackingImageSize.height)
			ThrowArgumentException(u"Input image size is different from size set by LVRecSetTrackingImageSize");
	}

	if (CanTrack() && trackerNeedsInit == 0)
	{
		const float score = trackingState.Track(hWork);
		LVRecognitionDetails &result = *results[0];
		// A score that is no number counts as lost, never as followed.
		if (!(score >= trackingScoreFloor))
		{
			// Raising this flag also opens the matching block below, so a lost object is searched
			// for in the same image and the same call.
			trackerNeedsInit = 1;
			// If the image then turns out to have no features, this old result stays in the list
			// and must not pass for a followed one.
			result.tracked = 0;
		}
		else
		{
			// Following renews just the outline and the tracked flag; score, model and transform
			// type stay as the last full match left them.
			LVShape::Copy(&trackingState.TrackedShape(), &result.outline);
			result.tracked = 1;
			*pRecognized = NTrue;
		}
	}

	if (recSpeed == SpeedHigh || useTracking == 0 || trackerNeedsInit == 1)
	{
		ImageMedia media;
		media.image = hWork;
		NInt32 keypointsFound = 0, edgesFound = 0;
		if (recFeatureType & KeypointFeatures) nmsfExtractor.Extract(&media, &nmsfTestTemplate, &keypointsFound);
		if (recFeatureType & EdgeFeatures)
		{
			nefTestTemplate.Clear();
			// Learning sets the same extractor to its own level count, so recognition has to put
			// its value back before each extraction.
			nefExtractor.parameters.extraLevels = recShapeScalingLevel;
			nefExtractor.Extract(&media, &nefTestTemplate, &edgesFound);
		}
		// A featureless image leaves the previous results as they were.
		if (!keypointsFound && !edgesFound) return;
		// A kind that found nothing would match what the template kept from
		// an earlier image.
		MatchModels(keypointsFound ? &nmsfTestTemplate : nullptr, edgesFound ? &nefTestTemplate : nullptr, hWork,
			threshold, pRecognized);
		if (*pRecognized && CanTrack())
		{
			// CanTrack has just confirmed one model and one result, so model 0 exists and its
			// candidate list is not empty.
			const MatchHypAgregator::AgregatorDetailsInstance &first = *aggregator.GetCandidates(0)[0];
			// The edge score counts half. An edge score of 90 against a keypoint score of 40 gives
			// 45 > 40 and contour mode; with 80 it is 40 > 40, which fails, and point mode is
			// taken.
			trackingState.SetMode(0.5 * first.bestNefScore > first.bestNmsfScore ? LVTrackingState::kContourMode
																				 : LVTrackingState::kPointMode);
			trackingState.Initialize(results[0]->outline, hWork);
			trackerNeedsInit = 0;
		}
	}
}

// Workers share the test templates, but each takes the matchers at its own index and writes to the
// detail lists of the models it is given. Two workers must therefore never receive the same index
// or the same model.
void LVEngine::RunRecognitionWorker(NInt32 worker, NInt32 workerCount, FtrTemplateNMSF *pNmsfTest,
	FtrTemplateNEF *pNefTest)
{
	const bool matchKeypoints = (recFeatureType & KeypointFeatures) && pNmsfTest;
	const bool matchEdges = (recFeatureType & EdgeFeatures) && pNefTest;
	FtrMatcherNMSF &keypointMatcher = nmsfMatchers[worker];
	FtrMatcherNEF &edgeMatcher = nefMatchers[worker];
	if (matchKeypoints)
	{
		keypointMatcher.SetTestTemplate(pNmsfTest);
		// Learning turns these two switches off on matcher 0 and afterwards restores what it
		// found, so recognition sets them itself on each pass.
		keypointMatcher.sameCodewordOnly = 1;
		keypointMatcher.weightedScore = 1;
	}
	if (matchEdges) edgeMatcher.SetTestTemplate(pNefTest);
	const NInt32 exploreAllPeaks = recSpeed == SpeedHigh ? 1 : 0;

	ForEachModelOfWorker(worker, workerCount, GetModelCount(), [&](NInt32 m) {
		const LVModel &model = *models[static_cast<size_t>(m)];
		const NodeMatchingDetails &keypointDetails = nmsfModelDetails[static_cast<size_t>(m)];
		const NodeMatchingDetails &edgeDetails = nefModelDetails[static_cast<size_t>(m)];
		// All nodes' lists are emptied first, including those that will not be matched. A node
		// without a template, or a feature kind missing from this image, would otherwise pass an
		// earlier image's matches to the aggregator.
		for (NInt32 n = 0; n < keypointDetails.Count(); n++) DetailsAt<MatchingDetailsNMSF>(keypointDetails, n).Clear();
		for (NInt32 n = 0; n < edgeDetails.Count(); n++) DetailsAt<MatchingDetailsNEF>(edgeDetails, n).Clear();
		for (NInt32 n = 0; n < model.nodes.count; n++)
		{
			const LVNode &node = *model.nodes[n];
			IMatchingDetails *pFound = nullptr;
			// A node beyond the end of the detail list has nowhere to put its matches and is
			// passed over.
			if (matchKeypoints && node.keypointTemplate && n < keypointDetails.Count())
			{
				keypointMatcher.exploreAllPeaks = exploreAllPeaks;
				keypointMatcher.Match(node.keypointTemplate, &pFound);
				// The matches are copied out before the same matcher runs again for the next node.
				keypointDetails[n]->CopyFrom(pFound);
			}
			if (matchEdges && node.edgeTemplate && n < edgeDetails.Count())
			{
				edgeMatcher.exploreAllPeaks = static_cast<NByte>(exploreAllPeaks);
				edgeMatcher.Match(node.edgeTemplate, &pFound);
				edgeDetails[n]->CopyFrom(pFound);
			}
		}
	});

	if (matchKeypoints) keypointMatcher.EndMatching();
	if (matchEdges) edgeMatcher.EndMatching();
}

void LVEngine::MatchModels(FtrTemplateNMSF *pNmsfTest, FtrTemplateNEF *pNefTest, HNImage hImage, double threshold,
	NBool *pRecognized)
{
	*pRecognized = NFalse;
	// Old results go before the check for models, so an empty model set ends with no results and
	// nothing recognized.
	results.Resize(0);
	resultsSetVersion = recognitionSetVersion;
	if (models.empty()) return;

	// Worker 0 gives keypoint matcher 0 this image's template in place of
	// a reference model's.
	if ((recFeatureType & KeypointFeatures) && pNmsfTest) hasReferenceModel = 0;
	const NInt32 workerCount = GetWorkerCount();
	// The lambda holds references to locals and the aggregation below reads what the workers
	// wrote, so Run must not return before all of them are done.
	workers.Run(workerCount, [&](NInt32 worker) { RunRecognitionWorker(worker, workerCount, pNmsfTest, pNefTest); });

	const size_t modelCount = models.size();
	// Entry m of these arrays and of aggregationSlots belongs to models[m]. BuildResults depends
	// on that order when it reads candidate list l as that of models[l].
	std::vector<ModelMatchingDetails> keypointDetails(modelCount), edgeDetails(modelCount);
	for (size_t m = 0; m < modelCount; m++)
	{
		keypointDetails[m] = nmsfModelDetails[m].ForAggregation();
		edgeDetails[m] = nefModelDetails[m].ForAggregation();
		aggregationSlots[m] = models[m];
	}
	aggregator.Aggregate(keypointDetails.data(), edgeDetails.data(), aggregationSlots.data(),
		static_cast<NInt32>(modelCount), recSpeed == SpeedHigh ? 1 : 0);

	BuildResults(pNmsfTest, pNefTest, hImage, threshold);
	*pRecognized = results.count > 0 ? NTrue : NFalse;
}

// The hypothesis behind an instance's strongest part, with the image's and
// the node's points its pairs index.
LVEngine::PartMatch LVEngine::MatchOfPart(NInt32 model, const InstanceRef &ref, bool keypointPart,
	const FtrTemplateNMSF *pNmsfTest, const FtrTemplateNEF *pNefTest) const
{
	const LVNode &node = *models[static_cast<size_t>(model)]->nodes[ref.nodeIndex];
	PartMatch match;
	if (keypointPart)
	{
		match.pHypothesis = static_cast<const SimilarityInstance *>(
			nmsfModelDetails[static_cast<size_t>(model)][ref.nodeIndex]->GetInstance(ref.instanceIndex));
		if (!pNmsfTest || !node.keypointTemplate) ThrowInvalidOperationException(nullptr);
		// Checked before the arrays are handed out; they point into the templates and hold good
		// only while those stay unchanged.
		CheckPairs(*match.pHypothesis, pNmsfTest->GetKeypointCount(), node.keypointTemplate->GetKeypointCount());
		match.fromX = pNmsfTest->x;
		match.fromY = pNmsfTest->y;
		match.toX = node.keypointTemplate->x;
		match.toY = node.keypointTemplate->y;
		return match;
	}
	const auto &edgeHypothesis = *static_cast<const MatchingDetailsNEFInstance *>(
		nefModelDetails[static_cast<size_t>(model)][ref.nodeIndex]->GetInstance(ref.instanceIndex));
	const auto *pNodeEdges = static_cast<const FtrTemplateNEF *>(node.edgeTemplate);
	if (!pNefTest || !pNodeEdges) ThrowInvalidOperationException(nullptr);
	// An edge template is made of several templates, and the hypothesis names the one used on each
	// side. Its pair indexes count within those two, not within the whole.
	const ShapeFeatureTemplate &from = pNefTest->GetTemplate(edgeHypothesis.testTemplateIndex);
	const ShapeFeatureTemplate &to = pNodeEdges->GetTemplate(edgeHypothesis.modelTemplateIndex);
	CheckPairs(edgeHypothesis, from.Count(), to.Count());
	match.pHypothesis = &edgeHypothesis;
	match.fromX = from.x;
	match.fromY = from.y;
	match.toX = to.x;
	match.toY = to.y;
	return match;
}

// The result's outline (the node's, in model coordinates) moves into the
// image: by a perspective when the setting, the match and the spread of
// the matched model points allow one and it can be fixed, else by the
// hypothesis's similarity.  The transform type says which.
void LVEngine::PlaceResult(LVRecognitionDetails &result, const PartMatch &match) const
{
	const SimilarityInstance &hypothesis = *match.pHypothesis;
	const NInt32 pairCount = hypothesis.pairs.count;
	// Set first, so that it stands whenever one of the perspective steps below gives up.
	result.transformType = LVRecognitionDetails::TransformSimilarity;
	if (MayPlaceWithPerspective(recTransformType, pairCount, static_cast<float>(result.score)))
	{
		// The ellipse is fitted to the model-side points. Points lying nearly on a line give a
		// flat ellipse and would fix a perspective poorly.
		const cv::RotatedRect ellipse =
			FitEllipseToPairsFromArrays(match.toX, match.toY, hypothesis.pairs.data, pairCount);
		if (IsRoundEnoughForPerspective(ellipse.size.width, ellipse.size.height))
		{
			// The estimate runs from image to model, while the outline has to go the other way,
			// hence the inversion. With DECOMP_LU cv::invert returns 0 for a singular matrix, and
			// the similarity is used instead.
			cv::Mat imageToModel, modelToImage;
			if (EstimateHomographyFromArrays(&imageToModel, match.fromX, match.fromY, match.toX, match.toY,
					hypothesis.pairs.data, pairCount) &&
				cv::invert(imageToModel, modelToImage, cv::DECOMP_LU) != 0.0 &&
				TransformShapePerspective(modelToImage, &result.outline))
			{
				result.transformType = LVRecognitionDetails::TransformPerspective;
				return;
			}
		}
	}
	TransformShapeSimilarity(hypothesis.angle, hypothesis.centreX, hypothesis.centreY, hypothesis.scale,
		hypothesis.shiftX, hypothesis.shiftY, &result.outline);
}

// The texture under the placed outline, seen in the model's frame, against
// the model's textures: (t - 900000) x 10.
float LVEngine::TextureVoteOf(HNImage hImage, const LVRecognitionDetails &result, const SimilarityInstance &hypothesis,
	const LVModel &model)
{
	// Reads the outline in image coordinates, so PlaceResult must have run on this result before.
	const cv::Rect bounds = OutlineBoundingRect(hImage, result.outline);
	const cv::Rect square = CenterSquareRect(bounds.x, bounds.y, bounds.width, bounds.height);
	// The hypothesis's similarity is undone here even when the outline itself was placed by a
	// perspective.
	cv::Mat toModel;
	InverseSimilarityMatrix(&toModel, hypothesis.angle, hypothesis.centreX, hypothesis.centreY, hypothesis.scale,
		hypothesis.shiftX, hypothesis.shiftY);
	NHalfMadeObject warped;
	*warped.Out() = WarpToGray(hImage, toModel);
	return TextureVote(ComputeTextureScore(warped.Get(), square, model));
}

void LVEngine::BuildResults(const FtrTemplateNMSF *pNmsfTest, const FtrTemplateNEF *pNefTest, HNImage hImage,
	double threshold)
{
	try
	{
		const NInt32 modelCount = std::min(aggregator.GetModelCount(), GetModelCount());
		for (NInt32 l = 0; l < modelCount; l++)
		{
			const LVModel &model = *models[static_cast<size_t>(l)];
			const MatchHypAgregator::CandidateList &candidates = aggregator.GetCandidates(l);
			// The best texture vote is carried from candidate to candidate within one model. After
			// votes of 300 and 100 the second candidate is still scored with 300, and a negative
			// vote counts as 0.
			float bestVote = 0.0f;
			for (NInt32 j = 0; j < candidates.count; j++)
			{
				const MatchHypAgregator::AgregatorDetailsInstance &instance = *candidates[j];
				const bool hasKeypointPart = instance.bestNmsfMember >= 0;
				const bool hasEdgePart = instance.bestNefMember >= 0;
				if (!hasKeypointPart && !hasEdgePart) continue;
				// The keypoint part, when there is one, decides node and placement, even if the
				// edge part scored higher.
				const InstanceRef &ref =
					instance.members[hasKeypointPart ? instance.bestNmsfMember : instance.bestNefMember];
				const LVNode &node = *model.nodes[ref.nodeIndex];
				const float keypointMean =
					hasKeypointPart && node.keypointTemplate ? node.keypointTemplate->meanEdgeMeasure : 0.0f;
				const float score = ResultScore(hasKeypointPart, instance.bestNmsfScore, hasEdgePart,
					instance.bestNefScore, keypointMean);
				// A score equal to the threshold is kept. The texture vote comes later and changes
				// the stored score without deciding again whether the result stays.
				if (static_cast<double>(score) < threshold) continue;

				LVRecognitionDetails *pResult = nullptr;
				results.Add(&pResult);
				pResult->modelIndex = l;
				pResult->instanceIndex = j;
				pResult->tracked = 0;
				// PlaceResult reads this score when it decides on a perspective, so it has to be
				// set before that call.
				pResult->score = score;
				pResult->modelId = modelIds[static_cast<size_t>(l)];
				// PlaceResult moves the outline in place; working on a copy keeps the node's own
				// in model coordinates for the next image.
				LVShape::Copy(node.outline, &pResult->outline);
				const PartMatch match = MatchOfPart(l, ref, hasKeypointPart, pNmsfTest, pNefTest);
				PlaceResult(*pResult, match);

				if (hasKeypointPart && recSpeed == SpeedHigh && node.textureTemplate)
				{
					bestVote = std::max(bestVote, TextureVoteOf(hImage, *pResult, *match.pHypothesis, model));
					// Starts from the untouched local score, so the vote is applied once.
					pResult->score = ScoreWithTexture(bestVote, score);
				}
			}
		}
	}
	catch (...)
	{
		// A failure partway must not leave half-placed results that a later CanTrack would count.
		results.Resize(0);
		throw;
	}
}

}
