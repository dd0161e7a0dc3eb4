/*
 * Scores a comparison from totals and fits the movement between paired minutiae, in two
 * independent entry points. The score path weighs the set sizes by quality, divides the
 * consistency sum by them, compresses the result with a power, then mixes in the candidate gain
 * and the per-thousand factors if the parameters ask. The geometry path fits centre, rotation and
 * translation in that order, each step using the rounded result of the one before. Neither keeps
 * state between calls.
 */
#include "fingerprint/MinutiaMatchScore.h"

#include "geometry/GeometryTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Biometrics
{

namespace
{

constexpr NByte unknownQuality = 255;

// A minutia count weighed by its set's quality.
NInt64 WeighedCount(NInt64 count, NInt64 quality) noexcept
{
	// Rounds count * quality / 255 to nearest: 40 minutiae at quality 128 give 10495 / 510 = 20.
	return (2 * quality * count + 255) / 510;
}

// The sum per hundred minutiae squared, for sets of ten or more.
long double PerSetSize(NInt64 sum, NInt64 count) noexcept
{
	// At ten minutiae the divisor equals the factor 100, so both branches agree there. The limit
	// also keeps a count weighed down to zero out of the division.
	return count >= 10 ? static_cast<long double>(sum * 100 / (count * count)) : static_cast<long double>(sum);
}

bool IsFourNeighbors(NInt32 ridgeCountsType) noexcept
{
	return ridgeCountsType == 1 || ridgeCountsType == 5;
}

NInt32 RidgeCountsK(const MinutiaMatchTotals &totals, const FingerMatchParams &params) noexcept
{
	// Four neighbours on either side take precedence over eight on the other.
	if (!params.UseNeighborRidgeCounts || totals.probeRidgeCountsType == 0 || totals.galleryRidgeCountsType == 0)
		return params.NoneRidgeCountsK;
	if (IsFourNeighbors(totals.probeRidgeCountsType) || IsFourNeighbors(totals.galleryRidgeCountsType))
		return params.FourNeighborsRidgeCountsK;
	return params.EightNeighborsRidgeCountsK;
}

// The mean of count values summing to sum, rounded half away from zero.
NInt32 RoundedMean(NInt64 sum, NInt64 count) noexcept
{
	// Needs count > 0. A sum of -5 over 2 gives (-10 - 2) / 4 = -3.
	return static_cast<NInt32>((2 * sum + (sum < 0 ? -count : count)) / (2 * count));
}

} // namespace

NInt32 MinutiaMatchScore(const MinutiaMatchTotals &totals, const FingerMatchParams &params) noexcept
{
	NInt64 probeCount = totals.probeCount, galleryCount = totals.galleryCount;
	const bool qualitiesKnown = totals.probeQuality != unknownQuality && totals.galleryQuality != unknownQuality;
	if (qualitiesKnown)
	{
		probeCount = WeighedCount(probeCount, totals.probeQuality);
		galleryCount = WeighedCount(galleryCount, totals.galleryQuality);
	}
	const long double product =
		PerSetSize(totals.consistencySum, probeCount) * PerSetSize(totals.consistencySum, galleryCount);
	// With a consistency sum of 1000 and ten minutiae in both sets the product is 1000000, whose
	// 0.3 power is 63.1, so the score is 63.
	NInt64 score = static_cast<NInt64>(std::pow(product, 0.3L) + 0.5L);
	if (params.UseEerGain)
	{
		long double gain = std::sqrt(static_cast<long double>(totals.candidateSum)) * params.EerGainWeight;
		// The counts here are the weighed ones, and small sets keep the unscaled gain.
		if (probeCount * galleryCount >= 100) gain = gain * 100 / static_cast<long double>(probeCount * galleryCount);
		score = (static_cast<NInt64>(gain) + score + 1) / 2;
	}
	if (params.NormalizeScore || params.SubRecordNormalizeScore)
	{
		const NInt64 qualityK = qualitiesKnown ? 1000 : params.NoSubRecordQualitiesK;
		const NInt64 ridgeK = RidgeCountsK(totals, params);
		// Each factor is in thousandths and is rounded before the next applies, so reordering them
		// can change the score. A score of 63 with factors 1000, 1000 and 2000 becomes 126.
		score = ((ridgeK * ((score * qualityK + 500) / 1000) + 500) / 1000 * params.K + 500) / 1000;
	}
	return static_cast<NInt32>(std::clamp<NInt64>(score, 0, N_INT32_MAX));
}

MinutiaMatchGeometry MinutiaPairsGeometry(const NFMinutia *arProbe, const NFMinutia *arGallery,
	const MinutiaPairIndexes *arPairs, NInt32 count) noexcept
{
	const GeometryTables &geometry = Geometry();
	MinutiaMatchGeometry result{};
	NInt64 sumX = 0, sumY = 0, sumSin = 0, sumCos = 0;
	for (NInt32 i = 0; i < count; ++i)
	{
		const NFMinutia &probe = arProbe[arPairs[i].probe];
		const NFMinutia &gallery = arGallery[arPairs[i].gallery];
		sumX += gallery.X;
		sumY += gallery.Y;
		// The cast wraps the difference into one turn: 10 against 250 gives 16. Summing sines and
		// cosines instead of angles keeps turns on both sides of zero from averaging to a half
		// turn.
		const NByte turn = static_cast<NByte>(probe.Direction - gallery.Direction);
		sumSin += geometry.sinQ14[turn];
		sumCos += geometry.cosQ14[turn];
	}
	result.centerX = static_cast<NInt32>((count + 2 * sumX) / (2 * count));
	result.centerY = static_cast<NInt32>((count + 2 * sumY) / (2 * count));

	// The sums' magnitudes are brought into the table's range, signs kept.
	NInt64 sinSize = std::llabs(sumSin), cosSize = std::llabs(sumCos);
	const NInt64 largest = std::max(sinSize, cosSize);
	if (largest >= 256)
	{
		// The larger sum becomes 255 and the other keeps its ratio: 300 and 100 become 255 and 85.
		sinSize = (sinSize * 510 + largest) / (2 * largest);
		cosSize = (cosSize * 510 + largest) / (2 * largest);
	}
	const NInt32 firstQuadrant = geometry.distanceAngle[sinSize][cosSize] & 0xFF;
	result.rotation = FullTurnAngle(sumCos > 0 ? 1 : 0, sumSin > 0 ? 1 : (sumSin < 0 ? -1 : 0), firstQuadrant);

	const NInt64 cosine = geometry.cosQ14[result.rotation], sine = geometry.sinQ14[result.rotation];
	NInt64 moveX = 0, moveY = 0;
	for (NInt32 i = 0; i < count; ++i)
	{
		const NFMinutia &probe = arProbe[arPairs[i].probe];
		const NFMinutia &gallery = arGallery[arPairs[i].gallery];
		const NInt64 dx = gallery.X - result.centerX, dy = gallery.Y - result.centerY;
		// The 14-bit fraction is rounded off after turning. Because the rounded centre and
		// rotation are used, the translation takes up part of their rounding error.
		moveX += probe.X - ((dx * cosine - dy * sine + 8192) >> 14) - result.centerX;
		moveY += probe.Y - ((dx * sine + dy * cosine + 8192) >> 14) - result.centerY;
	}
	result.translationX = RoundedMean(moveX, count);
	result.translationY = RoundedMean(moveY, count);
	return result;
}

}
