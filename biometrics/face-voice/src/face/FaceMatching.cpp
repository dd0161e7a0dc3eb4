/*
 * Compares a probe face record with gallery records one at a time. A FaceMatchData holds both
 * records and the chosen bit counter: create it, set the probe once, then call FaceMatchNext for
 * each gallery record. Each call counts equal bits for pairs of blocks, keeps the largest counts,
 * and turns the k-th largest into a score through a calibration curve.
 */
#include <NCheck.h>
#include <NMemory.h>
#include <NProcessorInfo.h>

#include "face/FaceMatching.h"
#include "features/NLRecordData.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Face record comparison.  Scores come from calibration tables that bind the
// scale the matcher's thresholds expect.

using namespace Biometrics;

namespace
{

// Only the gallery record gets recordBorrowedStorage. The probe keeps its own storage, whose
// alignment the vector counter wants.
constexpr NUInt32 probeFlags = recordMatchingForm;
constexpr NUInt32 galleryFlags = recordMatchingForm | recordBorrowedStorage;
constexpr double epsilon = 2.220446049250313e-16;
// More kept maximums than the parameter allows cannot be asked for.
constexpr NInt32 maximumsLimit = 16;

// The score is a s^2 + b s + c, rounded, for a similarity s from threshold up, and 0 below it.
// Each curve has its lowest point below its threshold, so the score rises with s; the first
// compact curve turns near 8707 and starts at 9177.
struct ScoreCurve
{
	double a, b, c;
	NUInt32 threshold;
};

// Indexed by 3 x (probe count class) + (gallery count class).
constexpr ScoreCurve compactCurves[9] = {
	{6.878256e-05, -1.197829, 5199.84, 9177}, {6.618445e-05, -1.142465, 4903.445, 9268},
	{7.042593e-05, -1.225535, 5307.983, 9281}, {6.618445e-05, -1.142465, 4903.445, 9268},
	{4.701382e-05, -0.7557945, 2965.261, 9278}, {5.144451e-05, -0.8418115, 3379.421, 9300},
	{7.042593e-05, -1.225535, 5307.983, 9281}, {5.144451e-05, -0.8418115, 3379.421, 9300},
	{4.699677e-05, -0.7616379, 3016.191, 9321},
};
constexpr ScoreCurve generalCurves[9] = {
	{4.092723e-05, -1.276867, 9948.822, 16100}, {4.064965e-05, -1.265541, 9832.323, 16226},
	{4.049626e-05, -1.261952, 9813.043, 16253}, {4.064965e-05, -1.265541, 9832.323, 16226},
	{3.663594e-05, -1.116977, 8477.088, 16245}, {3.622565e-05, -1.105294, 8393.096, 16279},
	{4.049626e-05, -1.261952, 9813.043, 16253}, {3.622565e-05, -1.105294, 8393.096, 16279},
	{3.329618e-05, -1.011381, 7638.351, 16310},
};
constexpr NUInt32 compactBlockSize = 2268;

// 1 block: class 0; 2 to 5: class 1; 6 and more: class 2.  Ten or more
// blocks (a very large template has 25) are scored as the largest class:
// left raw, their similarity would pass every threshold.
int CountClass(NInt32 count) noexcept
{
	return count <= 1 ? 0 : count <= 5 ? 1 : 2;
}

NUInt32 BlockSize(HNLRecord hRecord) noexcept
{
	return FaceRecordOf(hRecord).subrecordSize;
}

NInt32 BlockCount(HNLRecord hRecord) noexcept
{
	return static_cast<NInt32>(FaceRecordOf(hRecord).subrecords.count);
}

const NByte *Block(HNLRecord hRecord, NInt32 index) noexcept
{
	return SubrecordsOf(FaceRecordOf(hRecord))[index].pData;
}

// The K largest similarities so far, in descending order; ties keep the
// earlier value first.
struct Maximums
{
	NUInt32 values[maximumsLimit];
	NInt32 held = 0;
	NInt32 k;

	// Insertion into a short sorted list. With k = 2 and values 9, 5, offering 7 drops the 5 and
	// gives 9, 7. Needs k from 1 to maximumsLimit.
	void Offer(NUInt32 s) noexcept
	{
		// Once the list is full, this also ensures that the insert position below stays under k.
		if (held == k && s <= values[k - 1]) return;
		NInt32 position = 0;
		while (position < held && values[position] >= s) ++position;
		const NInt32 last = std::min(held, k - 1);
		for (NInt32 i = last; i > position; --i) values[i] = values[i - 1];
		values[position] = s;
		if (held < k) ++held;
	}

	// With fewer than k values it falls back to the smallest one held.
	NUInt32 Kth() const noexcept { return held == 0 ? 0 : values[std::min(k, held) - 1]; }
};

} // namespace

NResult Biometrics::FaceMatchDataCreate(FaceMatchData **ppData) noexcept
{
	N_CHECK_NULL(ppData);
	*ppData = nullptr;
	void *pBlock = nullptr;
	N_CHECK(NCAlloc(sizeof(FaceMatchData), &pBlock));
	FaceMatchData *pData = static_cast<FaceMatchData *>(pBlock);
	NResult result = NLRecordCreate(probeFlags, &pData->hProbe);
	if (N_SUCCEEDED(result)) result = NLRecordCreate(galleryFlags, &pData->hGallery);
	// The table counter is the default and takes a null context; the SSE2 counter replaces it only
	// when the processor supports it and its table could be built.
	pData->pCompare = EqualBitsCount;
	NBool sse2 = NFalse;
	if (N_SUCCEEDED(result)) result = NProcessorInfoIsSse2Supported(&sse2);
	if (N_SUCCEEDED(result) && sse2)
	{
		result = EqualBitsSse2TableCreate(&pData->pSse2Table);
		if (N_SUCCEEDED(result))
		{
			pData->pCompare = EqualBitsCountSse2;
			pData->pCompareContext = pData->pSse2Table;
		}
	}
	if (N_FAILED(result))
	{
		// The struct may be only part built here, which is why it is allocated zeroed: fields not
		// reached yet are null.
		FaceMatchDataFree(pData);
		return NPassError(result);
	}
	*ppData = pData;
	return N_OK;
}

void Biometrics::FaceMatchDataFree(FaceMatchData *pData) noexcept
{
	if (!pData) return;
	NObjectFree(pData->hGallery);
	NObjectFree(pData->hProbe);
	EqualBitsSse2TableFree(pData->pSse2Table);
	NFree(pData);
}

NResult Biometrics::FaceMatchSetProbe(FaceMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	HNLMatchingDetails *phMatchingDetails) noexcept
{
	N_CHECK(NLRecordLoadFromMemory(pData->hProbe, pBuffer, bufferSize, 0, nullptr));
	if (phMatchingDetails) N_CHECK(NLMatchingDetailsCreate(phMatchingDetails));
	return N_OK;
}

NResult Biometrics::FaceMatchNext(FaceMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	const FaceMatchParams *pParams) noexcept
{
	// Cleared first, so a gallery record that fails to load does not keep the previous one's
	// score.
	pData->kthSimilarity = 0;
	pData->score = 0;
	N_CHECK(NLRecordLoadFromMemory(pData->hGallery, pBuffer, bufferSize, 0, nullptr));
	const NInt32 pc = std::min(pParams->LimitProbeSubrecordCountTo, BlockCount(pData->hProbe));
	const NInt32 gc = std::min(pParams->LimitGallerySubrecordCountTo, BlockCount(pData->hGallery));
	Maximums maximums;
	// Without a requested count, a single block on either side leaves few pairs, so the best one
	// decides; otherwise the fourth best does.
	maximums.k = pParams->MaximumsCount > 0 ? std::min(pParams->MaximumsCount, maximumsLimit) : pc == 1 || gc == 1 ? 1 : 4;
	// Blocks of different sizes are compared over the shorter length.
	const NUInt32 n = std::min(BlockSize(pData->hProbe), BlockSize(pData->hGallery));
	if (n == 0) return N_OK;
	// The ratio becomes a whole number of bits: 2268 bytes at 0.51 is 9253.44, hence 9253.
	const double reject = std::floor(8.0 * n * pParams->QuickRejectRatio + 0.5);
	bool stop = false;
	for (NInt32 i = 0; i < pc && !stop; ++i)
	{
		for (NInt32 j = 0; j < gc && !stop; ++j)
		{
			// The probe's own storage is aligned, as the vector counter wants;
			// a block it cannot take goes to the table counter inside it.
			const NInt32 s = pData->pCompare(Block(pData->hProbe, i), Block(pData->hGallery, j), n, pData->pCompareContext);
			maximums.Offer(static_cast<NUInt32>(s));
			// The best value never falls, so only the first pair can end the search: 9000 against
			// a limit of 9253 stops it, 9300 lets every pair run. What was found so far is still
			// scored.
			stop = maximums.values[0] < reject;
		}
	}
	pData->kthSimilarity = maximums.Kth();
	FaceMatchScore(pData, gc, &pData->score, pParams, pData->kthSimilarity, pc);
	return N_OK;
}

void Biometrics::FaceMatchScore(const FaceMatchData *pData, NInt32 galleryCount, NInt32 *pScore,
	const FaceMatchParams *pParams, NUInt32 kthSimilarity, NInt32 probeCount) noexcept
{
	const auto raw = [&]() noexcept {
		*pScore = static_cast<NInt32>(std::min<NUInt32>(kthSimilarity, std::numeric_limits<NInt32>::max()));
	};
	// Without normalization, or with no blocks to compare, the similarity itself is the score,
	// capped at the largest NInt32.
	if (!pParams->Normalization.Use || probeCount < 1 || galleryCount < 1) return raw();
	const NUInt32 n = std::min(BlockSize(pData->hProbe), BlockSize(pData->hGallery));
	// One probe block against four gallery blocks gives 3 * 0 + 1 = entry 1. Entry 3 is equal to
	// it, and the other mirrored entries match too, so swapping probe and gallery picks the same
	// curve.
	const ScoreCurve &curve =
		(n == compactBlockSize ? compactCurves : generalCurves)[3 * CountClass(probeCount) + CountClass(galleryCount)];
	if (kthSimilarity < curve.threshold)
	{
		*pScore = 0;
		return;
	}
	const double a = kthSimilarity;
	// On the first compact curve a similarity of 10000 gives 6878.26 - 11978.29 + 5199.84, about
	// 99.81, which rounds to 100.
	const double h = (curve.a * a + curve.b) * a + curve.c;
	// Written as a negation so that a NaN also ends as 0.
	if (!(h >= epsilon))
	{
		*pScore = 0;
		return;
	}
	// The limit is tested on the double, since converting an out-of-range value to an integer is
	// undefined.
	const double rounded = std::floor(h + 0.5);
	*pScore = rounded >= std::numeric_limits<NInt32>::max() ? std::numeric_limits<NInt32>::max()
															: static_cast<NInt32>(rounded);
}
