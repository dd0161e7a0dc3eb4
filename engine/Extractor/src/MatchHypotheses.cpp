/*
 * Finds groups of correspondences that agree on one rotation, scale and shift between a model and
 * a test template. Run votes for angles, then each Try method copies the list of the level above,
 * transforms its records, adds their squared misfit to the cost and proposes candidates for the
 * next level. TryShiftY completes a hypothesis and keeps, for each record, the cheapest one in
 * best_; GroupHypotheses then collects the records by hypothesis. initial_ must be filled before
 * Run. peaks_ and the histograms are scratch shared by all levels, while each level's candidates
 * have a vector of their own.
 */
#include <MatchHypotheses.hpp>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2 * Pi;
constexpr NInt32 AngleBins = 360;
constexpr NInt32 ScaleBins = 201;
// Bin 100 stands for equal scales and each bin is a step of 0.05. Bin 120 means the test scale is
// twice the record's (1 + 20 * 0.05), bin 80 that it is half, and the end bins 0 and 200 are
// factors of 1/6 and 6.
constexpr NInt32 ScaleCentreBin = 100;
constexpr float ScaleStep = 0.05f;
// The widest shift histogram: far beyond any image, small enough to
// allocate.
constexpr NInt32 MaxShiftExtent = 1 << 20;

// The vote strength of a record: its weight, more for a small misfit.
double VoteStrength(const Correspondence &record) noexcept
{
	// Zero cost is tested first to avoid a division by zero. The cap makes all costs up to 0.1
	// vote alike: weight 2 gives 4 at cost 0.5 but 20 at cost 0.05 and at 0.
	return record.weight * (record.cost == 0.0 ? 10.0 : std::min(1.0 / record.cost, 10.0));
}

// Corrects by one turn at most, so the input must lie within a turn of the range 0 to TwoPi. Run's
// angles lie from -Pi up to just below Pi, which keeps a direction in that range minus such an
// angle within reach.
double WrapDirection(double direction) noexcept
{
	if (direction < 0) direction += TwoPi;
	else if (direction > TwoPi) direction -= TwoPi;
	return direction;
}

// Callers take entry 0 as the strongest peak and may stop at the first weak one, so both rely on
// this order.
void SortPeaks(SimpleVector<HistogramPeak> &peaks)
{
	// Highest first; equal heights by bin, so that runs are repeatable.
	std::stable_sort(peaks.data, peaks.data + peaks.count, [](const HistogramPeak &a, const HistogramPeak &b) {
		return a.value > b.value || (a.value == b.value && a.bin < b.bin);
	});
}

void AddPeak(SimpleVector<HistogramPeak> &peaks, NInt32 bin, double value)
{
	peaks.Resize(peaks.count + 1);
	peaks[peaks.count - 1] = HistogramPeak{bin, value, 1};
}

void AddCandidate(SimpleVector<double> &candidates, double value)
{
	candidates.Resize(candidates.count + 1);
	candidates[candidates.count - 1] = value;
}

}

// Coordinates are truncated before comparing, and the size counts both end columns: x from 3.7 to
// 5.2 gives x 3 and width 3. No points give an all-zero rectangle.
FeatureRect BoundingRect(const float *pX, const float *pY, NInt32 count) noexcept
{
	if (count <= 0) return FeatureRect{0, 0, 0, 0};
	NInt32 minX = static_cast<NInt32>(pX[0]), maxX = minX, minY = static_cast<NInt32>(pY[0]), maxY = minY;
	for (NInt32 i = 1; i < count; i++)
	{
		const NInt32 x = static_cast<NInt32>(pX[i]), y = static_cast<NInt32>(pY[i]);
		minX = std::min(minX, x);
		maxX = std::max(maxX, x);
		minY = std::min(minY, y);
		maxY = std::max(maxY, y);
	}
	return FeatureRect{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// Folds the difference into 0 to Pi, the shorter way round: 0.1 and 6.2 differ by 6.1, which
// becomes about 0.18. One turn is taken off at most, so the inputs must differ by less than two
// turns.
double AngleDistance(double p, double q) noexcept
{
	double r = std::fabs(p - q);
	if (r >= TwoPi) r -= TwoPi;
	if (r > Pi) r = TwoPi - r;
	return r;
}

// The two lists must be distinct, because memcpy does not allow overlapping ranges.
void CorrespondenceList::CopyFrom(const CorrespondenceList &other)
{
	records.Resize(other.records.count);
	if (other.records.count > 0)
		std::memcpy(records.data, other.records.data, sizeof(Correspondence) * static_cast<NSizeType>(other.records.count));
	transform = other.transform;
}

// Averages with triangular weights that wrap at the ends. The weights sum to (halfWidth + 1)
// squared: for 7 that is 8 + 2 * (7 + ... + 1) = 64. pIn and pOut must not overlap, since later
// bins still read the unsmoothed input.
void HypothesisPipeline::SmoothCircular(const double *pIn, double *pOut, NInt32 count, NInt32 halfWidth) noexcept
{
	const double norm = static_cast<double>(halfWidth + 1) * (halfWidth + 1);
	for (NInt32 i = 0; i < count; i++)
	{
		double sum = 0.0;
		// The double remainder keeps the index positive: bin 2 with d = -7 gives -5, which becomes
		// 355 of 360.
		for (NInt32 d = -halfWidth; d <= halfWidth; d++)
			sum += (halfWidth + 1 - std::abs(d)) * pIn[((i + d) % count + count) % count];
		pOut[i] = sum / norm;
	}
}

// Divides by the weights that fell inside the array, so bins at the ends are not pulled down. With
// half width 2, bin 0 uses 3 + 2 + 1 = 6 instead of 9. The weight at d = 0 always counts, so the
// divisor is never zero.
void HypothesisPipeline::SmoothCut(const double *pIn, double *pOut, NInt32 count, NInt32 halfWidth) noexcept
{
	for (NInt32 i = 0; i < count; i++)
	{
		double sum = 0.0, weights = 0.0;
		for (NInt32 d = std::max(-halfWidth, -i); d <= halfWidth && i + d < count; d++)
		{
			const double w = halfWidth + 1 - std::abs(d);
			sum += w * pIn[i + d];
			weights += w;
		}
		pOut[i] = sum / weights;
	}
}

// Walks once round the histogram in runs of equal bins and reports one peak, at the middle, for
// each run that is higher than both its neighbours.
void HypothesisPipeline::FindCircularPeaks(const double *pHistogram, NInt32 count, SimpleVector<HistogramPeak> &peaks)
{
	peaks.Clear();
	// Start at the first bin that differs from its predecessor, so that every
	// run of equal bins is seen whole, including one that wraps.
	NInt32 start = -1;
	for (NInt32 i = 0; i < count; i++)
		if (pHistogram[i] != pHistogram[(i + count - 1) % count])
		{
			start = i;
			break;
		}
	if (start < 0) return; // constant: no maximum
	for (NInt32 walked = 0; walked < count;)
	{
		const NInt32 first = (start + walked) % count;
		NInt32 length = 1;
		while (walked + length < count && pHistogram[(first + length) % count] == pHistogram[first]) length++;
		const NInt32 last = first + length - 1; // may pass the end
		const double value = pHistogram[first];
		const double before = pHistogram[(first + count - 1) % count];
		const double after = pHistogram[(last + 1) % count];
		if (before < value && after < value)
		{
			NInt32 middle;
			if (last < count)
				middle = (first + last) / 2;
			else
			{
				// The run wraps, so its middle is taken relative to the end of the array. In 360
				// bins a run from 358 to 363 gives (358 + 3 - 360) / 2 = 0; one from 350 to 361
				// gives -4, which becomes 356.
				middle = (first + (last - count) - count) / 2;
				if (middle < 0) middle += count;
			}
			AddPeak(peaks, middle, value);
		}
		walked += length;
	}
	SortPeaks(peaks);
}

void HypothesisPipeline::FindLinearPeaks(const double *pHistogram, NInt32 count, SimpleVector<HistogramPeak> &peaks)
{
	peaks.Clear();
	if (count == 1)
	{
		AddPeak(peaks, 0, pHistogram[0]);
		return;
	}
	// Both comparisons are strict, so equal neighbours give no peak and an all-zero histogram of
	// several bins gives none at all. An end bin has to beat only its one neighbour.
	for (NInt32 i = 0; i < count; i++)
	{
		const bool aboveLeft = i == 0 || pHistogram[i - 1] < pHistogram[i];
		const bool aboveRight = i == count - 1 || pHistogram[i + 1] < pHistogram[i];
		if (aboveLeft && aboveRight) AddPeak(peaks, i, pHistogram[i]);
	}
	SortPeaks(peaks);
}

// Splits a vote between two neighbouring bins by distance: position 12.25 with v = 4 adds 3 to bin
// 12 and 1 to bin 13. A share past the last bin is lost. The position is converted before the
// range check, so callers must pass a finite value that fits an NInt32.
void HypothesisPipeline::Vote(double *pHistogram, NInt32 count, float position, double v) noexcept
{
	const NInt32 bin = static_cast<NInt32>(position);
	if (bin < 0 || bin >= count) return;
	const double fraction = position - static_cast<float>(bin);
	pHistogram[bin] += (1.0 - fraction) * v;
	if (bin + 1 < count) pHistogram[bin + 1] += fraction * v;
}

void HypothesisPipeline::Run(const FeatureView &test, const FeatureView &model, const FeatureRect &testRect,
	const PipelineParameters &parameters, bool exploreAllPeaks)
{
	test_ = test;
	model_ = model;
	testRect_ = testRect;
	parameters_ = parameters;
	exploreAllPeaks_ = exploreAllPeaks;
	hypotheses_.Clear();

	const NInt32 count = initial_.records.count;
	best_.Resize(count);
	// A record that no hypothesis improves keeps DBL_MAX and so fails the cost limit in
	// GroupHypotheses.
	for (NInt32 k = 0; k < count; k++) best_[k] = BestAssignment{DBL_MAX, -1, HypothesisTransform{}};
	hypothesisCounter_ = 0;
	if (count == 0) return;

	std::fill(std::begin(angleHistogram_), std::end(angleHistogram_), 0.0);
	// Unlike Vote, the share past the last bin goes round to bin 0: 359.75 degrees gives a quarter
	// to bin 359 and three quarters to bin 0.
	auto voteAngle = [this](double difference, double v) {
		float d = static_cast<float>(difference * (180.0 / Pi));
		if (!std::isfinite(d)) return;
		if (d < 0) d += 360.0f;
		// Adding 360 to a tiny negative value can round to exactly 360.0f, which this brings back
		// to 0.
		if (d >= 360.0f) d -= 360.0f;
		const NInt32 bin = static_cast<NInt32>(d);
		if (bin < 0 || bin >= AngleBins) return;
		const double fraction = d - static_cast<float>(bin);
		angleHistogram_[bin] += (1.0 - fraction) * v;
		angleHistogram_[(bin + 1) % AngleBins] += fraction * v;
	};
	for (NInt32 k = 0; k < count; k++)
	{
		const Correspondence &record = initial_.records[k];
		voteAngle(static_cast<double>(record.direction) - test_.direction[record.testIndex], record.weight);
		// The two further directions vote with a third of the weight each, so together they cannot
		// outvote the main direction of the same record.
		if (model_.direction2)
		{
			voteAngle(static_cast<double>(model_.direction2[record.modelIndex]) - test_.direction2[record.testIndex],
				record.weight / 3);
			voteAngle(static_cast<double>(model_.direction3[record.modelIndex]) - test_.direction3[record.testIndex],
				record.weight / 3);
		}
	}
	SmoothCircular(angleHistogram_, angleSmoothed_, AngleBins, 7);
	FindCircularPeaks(angleSmoothed_, AngleBins, peaks_);
	// The angles are copied out of peaks_ because TryAngle and the levels below it overwrite
	// peaks_.
	angles_.Clear();
	for (NInt32 i = 0; i < peaks_.count && (i == 0 || exploreAllPeaks_); i++)
	{
		const NInt32 bin = peaks_[i].bin;
		// Bins from 180 up become negative angles: bin 350 is -10 degrees.
		AddCandidate(angles_, (bin >= 180 ? bin - 360 : bin) / 180.0 * Pi);
	}
	for (NInt32 i = 0; i < angles_.count; i++) TryAngle(angles_[i]);
	GroupHypotheses();
}

// Turns all records by the angle about the centre held in initial_'s transform, charges them for
// the direction misfit that remains, and lets them vote for the scale.
void HypothesisPipeline::TryAngle(double angle)
{
	angleList_.CopyFrom(initial_);
	angleList_.transform.angle = angle;
	// The centre and the offsets from it are cut to whole numbers before turning, so code that
	// repeats this transform must truncate in the same way to reach the same positions.
	const double cx = std::trunc(angleList_.transform.centreX), cy = std::trunc(angleList_.transform.centreY);
	const double cosine = std::cos(angle), sine = std::sin(angle);
	const double angleTolerance = parameters_.angleTolerance;
	std::fill(std::begin(scaleHistogram_), std::end(scaleHistogram_), 0.0);
	for (NInt32 k = 0; k < angleList_.records.count; k++)
	{
		Correspondence &record = angleList_.records[k];
		const double dx = std::trunc(record.x - cx), dy = std::trunc(record.y - cy);
		record.x = static_cast<float>(cx + cosine * dx - sine * dy);
		record.y = static_cast<float>(cy + sine * dx + cosine * dy);
		// The angle was voted as model direction minus test direction, so subtracting it brings
		// the record's direction to the test's.
		record.direction = static_cast<float>(WrapDirection(record.direction - angle));
		const double misfit = AngleDistance(record.direction, test_.direction[record.testIndex]) / angleTolerance;
		// A misfit of 1 is exactly the tolerance. Squares add up over all levels and
		// GroupHypotheses accepts a total of up to 1, so half the tolerance here uses up a quarter
		// of the allowance.
		record.cost += misfit * misfit;
		if (model_.direction2)
		{
			// The further directions get four times the tolerance, so the same error costs a
			// sixteenth as much.
			for (const auto &[pModel, pTest] : {std::pair{model_.direction2, test_.direction2},
					 std::pair{model_.direction3, test_.direction3}})
			{
				const double e = WrapDirection(pModel[record.modelIndex] - angle);
				const double other = AngleDistance(e, pTest[record.testIndex]) / (4 * angleTolerance);
				record.cost += other * other;
			}
		}

		const float s = record.scale, t = test_.scale[record.testIndex];
		// The negated comparisons also turn away NaN. A record skipped here does not vote but
		// stays in the list.
		if (!(s > 0) || !(t > 0)) continue;
		const float q = s < t ? static_cast<float>(t / s - 1.0f) : static_cast<float>(1.0f - s / t);
		const float p = q / ScaleStep + static_cast<float>(ScaleCentreBin);
		if (!std::isfinite(p)) continue;
		// Clamping comes before the conversion because a float too large for NInt32 has no defined
		// result.
		const NInt32 bin = static_cast<NInt32>(std::max(-1.0f, std::min(p, 1000.0f)));
		if (bin < 0 || bin >= ScaleBins) continue;
		const double v = VoteStrength(record);
		// The last bin takes the whole vote, since Vote would drop the share meant for a bin after
		// it.
		if (bin == ScaleBins - 1)
			scaleHistogram_[bin] += v;
		else
			Vote(scaleHistogram_, ScaleBins, p, v);
	}
	SmoothCut(scaleHistogram_, scaleSmoothed_, ScaleBins, 2);
	FindLinearPeaks(scaleSmoothed_, ScaleBins, peaks_);
	scales_.Clear();
	for (NInt32 i = 0; i < peaks_.count && (i == 0 || exploreAllPeaks_); i++)
	{
		const NInt32 b = peaks_[i].bin;
		float p = static_cast<float>(b);
		if (b > 0 && b < ScaleBins - 1)
		{
			const double *h = scaleSmoothed_;
			const double denominator = 2 * h[b] - h[b - 1] - h[b + 1];
			// Refines the peak by a parabola through it and its neighbours: heights 2, 4, 3 around
			// bin 110 give 110 + 0.5 / 3, about 110.17. The end bins lack a neighbour and stay
			// whole.
			if (denominator != 0) p = static_cast<float>(b + (h[b + 1] - h[b - 1]) * 0.5 / denominator);
		}
		const float c = (p - static_cast<float>(ScaleCentreBin)) * ScaleStep;
		// Inverts the mapping used for voting: p = 80 gives c = -1 and scale 0.5, p = 120 gives
		// scale 2.
		AddCandidate(scales_, p < ScaleCentreBin ? 1.0 / (1.0 - c) : 1.0 + c);
	}
	for (NInt32 i = 0; i < scales_.count; i++) TryScale(scales_[i]);
}

// Scales positions about the origin, not the centre of rotation, so the shifts found afterwards
// also make up for that offset. The transform's order is therefore turn, scale, shift.
void HypothesisPipeline::TryScale(double scale)
{
	scaleList_.CopyFrom(angleList_);
	scaleList_.transform.scale = scale;
	const float c = static_cast<float>(scale);
	// The tolerance is given as a factor and must differ from 1. With 1.5, a ratio of 1.25 is a
	// misfit of 0.5 and costs 0.25.
	const double tolerance = parameters_.scaleTolerance - 1;
	for (NInt32 k = 0; k < scaleList_.records.count; k++)
	{
		Correspondence &record = scaleList_.records[k];
		record.x *= c;
		record.y *= c;
		record.scale *= c;
		double ratio = static_cast<double>(test_.scale[record.testIndex]) / record.scale;
		// Inverting small ratios makes too large and too small cost the same.
		if (ratio < 1) ratio = 1 / ratio;
		const double misfit = (ratio - 1) / tolerance;
		record.cost += misfit * misfit;
	}
	ShiftCandidates(scaleList_, true, shiftsX_);
	for (NInt32 i = 0; i < shiftsX_.count; i++) TryShiftX(shiftsX_[i]);
}

void HypothesisPipeline::TryShiftX(double shiftX)
{
	shiftXList_.CopyFrom(scaleList_);
	shiftXList_.transform.shiftX = shiftX;
	const double tolerance = parameters_.translationTolerance;
	for (NInt32 k = 0; k < shiftXList_.records.count; k++)
	{
		Correspondence &record = shiftXList_.records[k];
		record.x = static_cast<float>(record.x + shiftX);
		const double misfit = std::fabs(static_cast<double>(record.x) - test_.x[record.testIndex]) / tolerance;
		record.cost += misfit * misfit;
	}
	// The x misfit is already in the cost, so records that disagree on x vote weakly for the y
	// shift.
	ShiftCandidates(shiftXList_, false, shiftsY_);
	for (NInt32 i = 0; i < shiftsY_.count; i++) TryShiftY(shiftsY_[i]);
}

void HypothesisPipeline::TryShiftY(double shiftY)
{
	shiftYList_.CopyFrom(shiftXList_);
	shiftYList_.transform.shiftY = shiftY;
	const double tolerance = parameters_.translationTolerance;
	for (NInt32 k = 0; k < shiftYList_.records.count; k++)
	{
		Correspondence &record = shiftYList_.records[k];
		record.y = static_cast<float>(record.y + shiftY);
		const double misfit = std::fabs(static_cast<double>(record.y) - test_.y[record.testIndex]) / tolerance;
		record.cost += misfit * misfit;
		// The strict comparison keeps the earliest hypothesis on a tie and never accepts a NaN
		// cost.
		if (record.cost < best_[k].cost)
			best_[k] = BestAssignment{record.cost, hypothesisCounter_, shiftYList_.transform};
	}
	// Raised only after the loop, so that all records improved by this call share one id.
	hypothesisCounter_++;
}

// Votes for the shift from each record to its test feature along one axis. Bin extent stands for
// no shift, and bins below it for negative shifts.
void HypothesisPipeline::ShiftCandidates(const CorrespondenceList &list, bool horizontal,
	SimpleVector<double> &candidates)
{
	candidates.Clear();
	const NInt32 count = list.records.count;
	if (count == 0) return;
	// The records' bounding rectangle, skipping positions that are not
	// finite (possible only with foreign templates).
	NInt64 low = INT64_MAX, high = INT64_MIN;
	for (NInt32 k = 0; k < count; k++)
	{
		const float value = horizontal ? list.records[k].x : list.records[k].y;
		if (!std::isfinite(value) || std::fabs(value) > MaxShiftExtent) continue;
		const NInt64 truncated = static_cast<NInt64>(value);
		low = std::min(low, truncated);
		high = std::max(high, truncated);
	}
	// No record had a usable position, so there are no candidates and this branch of the search
	// ends.
	if (low > high) return;
	const NInt64 testLow = horizontal ? testRect_.x : testRect_.y;
	const NInt64 testHigh = testLow + (horizontal ? testRect_.width : testRect_.height);
	// The span covers both the records and the test rectangle: test 0 to 100 and records 20 to 149
	// give 150, hence 301 bins with zero shift at bin 150.
	const NInt64 extent64 = std::max(testHigh, high + 1) - std::min(low, testLow);
	const NInt32 extent = static_cast<NInt32>(std::min<NInt64>(extent64, MaxShiftExtent));
	const NInt32 bins = 2 * extent + 1;
	shiftHistogram_.Resize(bins);
	shiftSmoothed_.Resize(bins);
	std::fill(shiftHistogram_.data, shiftHistogram_.data + bins, 0.0);
	for (NInt32 k = 0; k < count; k++)
	{
		const Correspondence &record = list.records[k];
		const float value = horizontal ? record.x : record.y;
		const float target = horizontal ? test_.x[record.testIndex] : test_.y[record.testIndex];
		const float p = target - value + static_cast<float>(extent);
		if (!std::isfinite(p) || p < 0 || p >= static_cast<float>(bins)) continue;
		Vote(shiftHistogram_.data, bins, p, VoteStrength(record));
	}
	SmoothCut(shiftHistogram_.data, shiftSmoothed_.data, bins, 7);
	FindLinearPeaks(shiftSmoothed_.data, bins, peaks_);
	for (NInt32 i = 0; i < peaks_.count; i++)
	{
		// The strongest peak is always used. Others need exploreAllPeaks_ and a smoothed height
		// above 1, and since peaks are sorted the first failure ends the loop.
		if (i > 0 && (!exploreAllPeaks_ || !(peaks_[i].value > 1.0))) break;
		AddCandidate(candidates, peaks_[i].bin - extent);
	}
}

// Puts each record into its cheapest hypothesis, removes competing pairs of one model feature, and
// keeps the hypotheses with enough pairs left.
void HypothesisPipeline::GroupHypotheses()
{
	const NInt32 count = initial_.records.count;
	for (NInt32 k = 0; k < count; k++)
	{
		if (!(best_[k].cost <= 1.0)) continue;
		MatchHyp *pHyp = nullptr;
		for (NInt32 h = 0; h < hypotheses_.count; h++)
			if (hypotheses_[h]->id == best_[k].hypothesisId)
			{
				pHyp = hypotheses_[h];
				break;
			}
		if (!pHyp)
		{
			hypotheses_.Add(&pHyp);
			pHyp->members.Clear();
			pHyp->id = best_[k].hypothesisId;
		}
		pHyp->members.Resize(pHyp->members.count + 1);
		pHyp->members[pHyp->members.count - 1] = k;
	}

	modelMember_.Resize(model_.count);
	std::fill(modelMember_.data, modelMember_.data + model_.count, -1);
	NInt32 accepted = 0;
	for (NInt32 h = 0; h < hypotheses_.count; h++)
	{
		MatchHyp &hyp = *hypotheses_[h];
		// One pair per model feature: the lowest cost stays, the first on ties.
		for (NInt32 m = 0; m < hyp.members.count; m++)
		{
			const NInt32 k = hyp.members[m];
			// A reference into the table, so assigning to held records the new holder. -1 means
			// that no pair has claimed the feature yet.
			NInt32 &held = modelMember_[initial_.records[k].modelIndex];
			if (held < 0)
				held = k;
			else if (best_[k].cost < best_[held].cost)
			{
				// A cost of -1 marks a dropped pair for the next loop.
				best_[held].cost = -1;
				held = k;
			}
			else
				best_[k].cost = -1;
		}
		NInt32 inliers = 0;
		for (NInt32 m = 0; m < hyp.members.count; m++)
		{
			const NInt32 k = hyp.members[m];
			// Clears just the entries this hypothesis used, so the next one again starts from a
			// table full of -1.
			modelMember_[initial_.records[k].modelIndex] = -1;
			// Compacts in place, which is possible because inliers never runs ahead of m.
			if (best_[k].cost != -1) hyp.members[inliers++] = k;
		}
		hyp.members.count = inliers;
		if (inliers < parameters_.minInliers) continue;
		// Accepted hypotheses move to the front, in creation order.
		if (accepted != h) std::swap(hypotheses_.items[accepted], hypotheses_.items[h]);
		accepted++;
	}
	// Rejected entries were swapped behind the accepted ones rather than overwritten, so their
	// pointers stay in the array past the count.
	hypotheses_.count = accepted;
}

}
