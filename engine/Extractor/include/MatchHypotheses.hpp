#ifndef MATCH_HYPOTHESES_HPP_INCLUDED
#define MATCH_HYPOTHESES_HPP_INCLUDED

// The voting pipeline that both feature matchers use to place a model in the
// test image.  Each test feature is paired with its nearest model feature;
// the pairs vote for a rotation, then (for every rotation tried) for a
// scale, then for a shift in x and in y.  Every combination of peaks tried
// is a hypothesis; each pair remembers the hypothesis under which it fitted
// best, and the pairs that share a hypothesis become one matched instance.
// All storage is kept between matches and only grows.

#include <LVContainers.hpp>

namespace Tessivar::Lumivane::Internal
{

// Maps a model point into the test image: rotation by angle about the
// truncated centre, then scaling about the origin, then the shift.
struct HypothesisTransform
{
	double centreX, centreY, angle, scale, shiftX, shiftY;
};

struct Correspondence
{
	NInt32 testIndex;
	NInt32 modelIndex;
	double weight; // descriptor similarity in (0, 1]
	double cost;   // squared misfit under the hypothesis being tried
	float x, y, direction, scale; // the model feature, transformed step by step
};

struct CorrespondenceList
{
	SimpleVector<Correspondence> records;
	HypothesisTransform transform{};

	void CopyFrom(const CorrespondenceList &other);
};

struct BestAssignment
{
	double cost;
	NInt32 hypothesisId;
	HypothesisTransform transform;
};

struct MatchHyp
{
	NInt32 id = 0;
	SimpleVector<NInt32> members; // indices into the initial list
};

struct HistogramPeak
{
	NInt32 bin;
	double value;
	NInt32 type;
};

struct FeatureRect
{
	NInt32 x, y, width, height;
};

// The features of one template as the pipeline reads them; direction2 and
// direction3 only for shape features (NULL for keypoints).
struct FeatureView
{
	NInt32 count = 0;
	const float *x = nullptr;
	const float *y = nullptr;
	const float *direction = nullptr;
	const float *scale = nullptr;
	const float *direction2 = nullptr;
	const float *direction3 = nullptr;
};

struct PipelineParameters
{
	double translationTolerance;
	double angleTolerance;
	double scaleTolerance;
	NInt32 minInliers;
};

// The bounding rectangle of count points, coordinates truncated.
FeatureRect BoundingRect(const float *pX, const float *pY, NInt32 count) noexcept;

// The angle in [0, pi] between two directions.
double AngleDistance(double p, double q) noexcept;

class HypothesisPipeline
{
public:
	HypothesisPipeline() = default;
	HypothesisPipeline(const HypothesisPipeline &) = delete;
	HypothesisPipeline &operator=(const HypothesisPipeline &) = delete;

	// The matcher fills the initial list (transform centre included) before
	// Run.
	CorrespondenceList &InitialList() noexcept { return initial_; }

	// Votes and tries hypotheses, then groups the pairs by their best
	// hypothesis with one pair per model feature.  After it, the accepted
	// hypotheses (at least minInliers inliers) are GetHypothesis(i) for
	// i < GetHypothesisCount(); their members are the inliers.
	void Run(const FeatureView &test, const FeatureView &model, const FeatureRect &testRect,
		const PipelineParameters &parameters, bool exploreAllPeaks);

	NInt32 GetHypothesisCount() const noexcept { return hypotheses_.count; }
	const MatchHyp &GetHypothesis(NInt32 index) const noexcept { return *hypotheses_[index]; }
	const BestAssignment &GetBest(NInt32 correspondence) const noexcept { return best_[correspondence]; }
	const Correspondence &GetCorrespondence(NInt32 index) const noexcept { return initial_.records[index]; }

	// The histogram steps, exposed for their tests.
	static void SmoothCircular(const double *pIn, double *pOut, NInt32 count, NInt32 halfWidth) noexcept;
	static void SmoothCut(const double *pIn, double *pOut, NInt32 count, NInt32 halfWidth) noexcept;
	// Maxima of a circular histogram, highest first.
	static void FindCircularPeaks(const double *pHistogram, NInt32 count, SimpleVector<HistogramPeak> &peaks);
	// Strict maxima of a linear histogram (ends included), highest first.
	static void FindLinearPeaks(const double *pHistogram, NInt32 count, SimpleVector<HistogramPeak> &peaks);
	// Adds v at position p split between trunc(p) and the next bin; a share
	// past the last bin is dropped.
	static void Vote(double *pHistogram, NInt32 count, float position, double v) noexcept;

private:
	void TryAngle(double angle);
	void TryScale(double scale);
	void TryShiftX(double shiftX);
	void TryShiftY(double shiftY);
	// Shift candidates of list along x (horizontal) or y.
	void ShiftCandidates(const CorrespondenceList &list, bool horizontal, SimpleVector<double> &candidates);
	void GroupHypotheses();

	// The inputs of the running match.
	FeatureView test_{};
	FeatureView model_{};
	FeatureRect testRect_{};
	PipelineParameters parameters_{};
	bool exploreAllPeaks_ = false;

	CorrespondenceList initial_;
	CorrespondenceList angleList_;
	CorrespondenceList scaleList_;
	CorrespondenceList shiftXList_;
	CorrespondenceList shiftYList_;
	SimpleVector<BestAssignment> best_;
	NInt32 hypothesisCounter_ = 0;

	double angleHistogram_[360] = {};
	double angleSmoothed_[360] = {};
	double scaleHistogram_[201] = {};
	double scaleSmoothed_[201] = {};
	SimpleVector<double> shiftHistogram_;
	SimpleVector<double> shiftSmoothed_;
	SimpleVector<HistogramPeak> peaks_;
	SimpleVector<double> angles_;
	SimpleVector<double> scales_;
	SimpleVector<double> shiftsX_;
	SimpleVector<double> shiftsY_;

	GrowablePtrVector<MatchHyp> hypotheses_;
	SimpleVector<NInt32> modelMember_; // per model feature: its member in the hypothesis at hand
};

}

#endif
