#include "fingerprint/FingerMatchData.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The neighbourhood similarity on eight 16-bit lanes, one per neighbour
// slot: the lanes decide which slots count and sum their differences, the
// weighing of the sums is the same as in the plain form.

namespace Biometrics
{

#ifdef __SSE2__

namespace
{

inline __m128i Load(const NInt16 (&values)[minutiaDescriptorSlots]) noexcept
{
	return _mm_load_si128(reinterpret_cast<const __m128i *>(values));
}

// The sum of the eight lanes.
inline NInt64 LaneSum(__m128i lanes) noexcept
{
	const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
	const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
	const __m128i total = _mm_add_epi32(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
	return _mm_cvtsi128_si32(total);
}

// A tolerance as a lane limit: differences of 16-bit values are never
// negative here, and no larger than the largest 16-bit value.
inline __m128i LaneLimit(NInt64 tolerance) noexcept
{
	return _mm_set1_epi16(static_cast<NInt16>(tolerance < -1 ? -1 : (tolerance > 32767 ? 32767 : tolerance)));
}

} // namespace

NInt32 MinutiaSimilaritySse2(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe, bool typesKnown,
	bool sameType, int slots, const FingerMatchParams &params) noexcept
{
	const NInt64 central = MinutiaCentralCloseness(gallery, probe, params);
	if (central == 0) return 0;
	const NInt64 maxDistance = params.MaxNeighborDistDiff, maxAngle = params.MaxNeighborAngleDiff;

	const __m128i zero = _mm_setzero_si128();
	const __m128i slotMask = slots >= 8 ? _mm_set1_epi16(-1) : _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
	const __m128i gDistance = Load(gallery.distance), pDistance = Load(probe.distance);
	__m128i keep = _mm_and_si128(slotMask,
		_mm_and_si128(_mm_cmpgt_epi16(gDistance, _mm_set1_epi16(-1)), _mm_cmpgt_epi16(pDistance, _mm_set1_epi16(-1))));
	const __m128i distanceDiff =
		_mm_sub_epi16(_mm_max_epi16(gDistance, pDistance), _mm_min_epi16(gDistance, pDistance));
	keep = _mm_andnot_si128(_mm_cmpgt_epi16(distanceDiff, LaneLimit(maxDistance)), keep);
	const __m128i turn = _mm_and_si128(_mm_sub_epi16(Load(gallery.angle), Load(probe.angle)), _mm_set1_epi16(0xFF));
	const __m128i angleDiff = _mm_min_epi16(turn, _mm_sub_epi16(_mm_set1_epi16(256), turn));
	keep = _mm_andnot_si128(_mm_cmpgt_epi16(angleDiff, LaneLimit(maxAngle)), keep);

	const __m128i typesBothKnown = _mm_and_si128(Load(gallery.neighborTypeKnown), Load(probe.neighborTypeKnown));
	const __m128i typesEqual =
		_mm_and_si128(typesBothKnown, _mm_cmpeq_epi16(Load(gallery.neighborType), Load(probe.neighborType)));
	if (typesKnown && !sameType) keep = _mm_andnot_si128(_mm_andnot_si128(typesEqual, typesBothKnown), keep);
	const __m128i sameSlot = sameType ? typesEqual : zero;
	const __m128i gCount = Load(gallery.ridgeCount), pCount = Load(probe.ridgeCount);
	const __m128i countsKnown = _mm_and_si128(Load(gallery.ridgeCountKnown), Load(probe.ridgeCountKnown));
	const __m128i countDiff = _mm_sub_epi16(_mm_max_epi16(gCount, pCount), _mm_min_epi16(gCount, pCount));
	// Same-type slots allow no difference, the others one.
	const __m128i countLimit = _mm_add_epi16(_mm_set1_epi16(1), sameSlot);
	keep = _mm_andnot_si128(_mm_and_si128(countsKnown, _mm_cmpgt_epi16(countDiff, countLimit)), keep);
	const __m128i same = _mm_and_si128(keep, sameSlot);

	// Closeness sums as counts times the tolerance less the differences.
	const NInt64 kept = -LaneSum(keep), sameKept = -LaneSum(same);
	MinutiaSlotSums sums;
	sums.distance = kept * (maxDistance + 1) - LaneSum(_mm_and_si128(keep, distanceDiff));
	sums.angle = kept * (maxAngle + 1) - LaneSum(_mm_and_si128(keep, angleDiff));
	sums.sameDistance = sameKept * (maxDistance + 1) - LaneSum(_mm_and_si128(same, distanceDiff));
	sums.sameAngle = sameKept * (maxAngle + 1) - LaneSum(_mm_and_si128(same, angleDiff));
	return MinutiaWeighSlots(central, sums, slots, params);
}

#else

NInt32 MinutiaSimilaritySse2(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe, bool typesKnown,
	bool sameType, int slots, const FingerMatchParams &params) noexcept
{
	return MinutiaSimilarity(gallery, probe, typesKnown, sameType, slots, params);
}

#endif

}
