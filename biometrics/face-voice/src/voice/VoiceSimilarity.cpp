/*
 * Scores how alike two phrases or two records are. VoiceCorrelSim walks the prepared covariances,
 * inverses and diagonal roots of both phrases two items at a time and averages a profile term with
 * a trace-based one. VoiceBinSim scores interior gallery frames against probe frames through a
 * sign table and runs a forward and a reverse best-path recursion over a work area that the caller
 * keeps between calls. Both write their score last, so a failed call leaves it as it was.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "features/NSRecordData.h"
#include "voice/VoiceAnalysis.h"
#include "voice/VoicePhrases.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

// The two similarity measures of voice matching: the correlation profile
// and sphericity of two phrases' covariances, and the alignment of two
// records' binary words.

namespace Biometrics
{

namespace
{

const double *Item(const NList &list, NInt item, NInt stride) noexcept
{
	return static_cast<const double *>(list.items) + static_cast<NSizeType>(item) * stride;
}

// tr(XY) of packed symmetric X and Y, from a tiny start.
double TraceOfProduct(const double *x, const double *y, NInt m) noexcept
{
	double sum = 9.999999960041972e-12;
	for (NInt i = 0; i < m; ++i)
	{
		sum += x[PackedIndex(i, i)] * y[PackedIndex(i, i)];
		// The packed form holds one triangle, so an off-diagonal product stands for two entries of
		// the full matrices.
		for (NInt j = 0; j < i; ++j) sum += 2 * x[PackedIndex(i, j)] * y[PackedIndex(i, j)];
	}
	return sum;
}

// How closely the blocks of neighbouring rows of one covariance follow the
// other's: 2 for each equal block.
double BlockTerm(const double *g, const double *p, NInt r) noexcept
{
	const double g1 = g[PackedIndex(r - 1, r - 1)], g2 = g[PackedIndex(r, r - 1)], g3 = g[PackedIndex(r, r)];
	const double p1 = p[PackedIndex(r - 1, r - 1)], p2 = p[PackedIndex(r, r - 1)], p3 = p[PackedIndex(r, r)];
	// With g and p both (2, 1, 2) this is (4 - 2 + 4) / sqrt(3 * 3) = 2.
	return (p3 * g1 - 2 * p2 * g2 + p1 * g3) / std::sqrt((p1 * p3 - p2 * p2) * (g1 * g3 - g2 * g2));
}

NResult CheckBinaryRecord(const NSRecordData &record) noexcept
{
	// VoiceBinSim reads the rows of subrecords 0 and 1 without a further check.
	if (record.usedSubrecordCount < 2 || record.subrecords.count < 2)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count");
	if (static_cast<NInt>(record.featureDimension) != voiceMatchDimension) return NSetError(N_E_INVALID_OPERATION);
	return N_OK;
}

// Index 0x0701 has three significant coefficients, one of them with opposite signs, and gives 2 -
// 1 = 1. Sign differences outside the significant bits count for nothing, so entries lie between
// -8 and 8.
std::array<NSByte, 65536> MakeSignTable() noexcept
{
	std::array<NSByte, 65536> table{};
	for (NUInt32 a = 0; a < 256; ++a)
		for (NUInt32 b = 0; b < 256; ++b)
			table[a << 8 | b] = static_cast<NSByte>(std::popcount(a & ~b & 255u) - std::popcount(a & b));
	return table;
}

// Bits 0 to 23 of a word hold the signs and bits 24 to 47 the significance, taken here eight
// coefficients at a time. Two equal words score their number of significant coefficients, 24 at
// most.
NInt WordSimilarity(const NSByte *table, NUInt64 g, NUInt64 p) noexcept
{
	const NUInt32 la = static_cast<NUInt32>(g & p), lx = static_cast<NUInt32>(g ^ p);
	const NUInt32 ha = static_cast<NUInt32>((g & p) >> 32);
	return table[(la >> 24) << 8 | (lx & 255)] + table[(ha & 255) << 8 | ((lx >> 8) & 255)]
		+ table[(ha & 0xff00) | ((lx >> 16) & 255)];
}

} // namespace

const NSByte *VoiceSignTable() noexcept
{
	// The table is filled on the first call; the language makes that initialisation happen once
	// even when threads race for it.
	static const std::array<NSByte, 65536> table = MakeSignTable();
	return table.data();
}

NResult VoiceCorrelSim(const VoicePhrase *pProbePhrase, const VoicePhrase *pGalleryPhrase, double *pCorrelSim) noexcept
{
	N_CHECK_NULL(pProbePhrase);
	N_CHECK_NULL(pGalleryPhrase);
	N_CHECK_NULL(pCorrelSim);
	const VoicePhrase &G = *pGalleryPhrase, &P = *pProbePhrase;
	// The items are taken in pairs, so fewer than two leave nothing to compare.
	if (G.c != P.c || G.items != P.items || G.c == 0 || G.items < 2) return NSetError(N_E_NOT_SUPPORTED);
	const NInt m = G.m, c = G.c;
	double denominator = 1e-11, numerator = 0.0;
	double D = 0.0, X = 0.0, M0 = 0.0, M1 = 0.0, B = 0.0;
	for (NInt pair = 0; pair + 1 < G.items; pair += 2)
	{
		for (NInt k = 0; k < 2; ++k)
		{
			const double a = TraceOfProduct(Item(G.inverse, pair + k, c), Item(P.mean, pair + k, c), m);
			const double b = TraceOfProduct(Item(P.inverse, pair + k, c), Item(G.mean, pair + k, c), m);
			// For equal phrases a and b are both about m, so a pair of items adds 2 * m * m here
			// and to the numerator, and sphericity comes out near 1.
			denominator += a * b;
			for (NInt r = 1; r < m; ++r) B += BlockTerm(Item(G.mean, pair + k, c), Item(P.mean, pair + k, c), r);
		}
		numerator += 2.0 * m * m;
		const double *g0 = Item(G.mean, pair, c), *g1 = Item(G.mean, pair + 1, c);
		const double *p0 = Item(P.mean, pair, c), *p1 = Item(P.mean, pair + 1, c);
		const double *rootG0 = Item(G.roots, pair, m), *rootG1 = Item(G.roots, pair + 1, m);
		const double *rootP0 = Item(P.roots, pair, m), *rootP1 = Item(P.roots, pair + 1, m);
		for (NInt r = 1; r < m; ++r)
			for (NInt s = 0; s < r; ++s)
			{
				const NSizeType at = PackedIndex(r, s);
				// Dividing by the roots of both diagonal entries turns covariances into
				// correlations, which do not depend on the scale of the coefficients.
				const double rG0 = g0[at] / (rootG0[r] * rootG0[s]), rG1 = g1[at] / (rootG1[r] * rootG1[s]);
				const double rP0 = p0[at] / (rootP0[r] * rootP0[s]), rP1 = p1[at] / (rootP1[r] * rootP1[s]);
				// D compares the two phrases item by item, while X compares the two items of a
				// pair within one phrase.
				D += std::fabs(rG0 - rP0) + std::fabs(rG1 - rP1);
				X += std::fabs(rG0 - rG1) + std::fabs(rP0 - rP1);
				M0 += std::fabs(rG0) + std::fabs(rP0);
				M1 += std::fabs(rG1) + std::fabs(rP1);
			}
	}
	const double sphericity = numerator / denominator;
	// Equal phrases put the root's argument at 0, and rounding can take it
	// just below.
	const double spread = std::max(0.0, 1.0 - (4.0 * m - 4.0) / B);
	const double profile = 0.5 * ((1.0 - (2.0 * D - X) / (M0 + M1) + 1.0) - std::sqrt(spread));
	*pCorrelSim = (profile + sphericity) / 2.0;
	return N_OK;
}

NResult VoiceBinSim(HNSRecord pGalRecord, HNSRecord pProbeRecord, NInt frameStep, NInt **ppBinSimWrk,
	NInt *pBinSimWrkLengthAllocated, double *pBinSim) noexcept
{
	N_CHECK_NULL(pGalRecord);
	N_CHECK_NULL(pProbeRecord);
	N_CHECK_NULL(pBinSim);
	N_CHECK_NULL(ppBinSimWrk);
	N_CHECK_NULL(pBinSimWrkLengthAllocated);
	const NSRecordData &gallery = VoiceRecordOf(pGalRecord), &probe = VoiceRecordOf(pProbeRecord);
	N_CHECK(CheckBinaryRecord(gallery));
	N_CHECK(CheckBinaryRecord(probe));
	if (frameStep < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "frameStep is less than one", "frameStep");
	const NInt64 ng = gallery.rowCount, np = probe.rowCount;
	// Five rows of one entry per probe frame: current and previous forward, current and previous
	// reverse, and the local scores.
	const NSizeType area = 5 * static_cast<NSizeType>(np);
	if (!*ppBinSimWrk || static_cast<NSizeType>(*pBinSimWrkLengthAllocated) < area)
	{
		NFree(*ppBinSimWrk);
		*ppBinSimWrk = nullptr;
		*pBinSimWrkLengthAllocated = 0;
		N_CHECK(VoiceGrow(*ppBinSimWrk, *pBinSimWrkLengthAllocated, area));
	}
	else
		std::fill_n(*ppBinSimWrk, *pBinSimWrkLengthAllocated, 0);
	const NInt64 h = frameStep;
	// Scoring reads the frames before and after i, so both ends are left out. With ng = 100 and h
	// = 4 this is 96 and i runs from 4 to 92; J gives the same last frame for a probe of that
	// length.
	const NInt64 galleryEnd = h * ((ng - 1) / h);
	const NInt64 J = h * ((np - 1) / h - 1);
	const NUInt64 *G[2] = {SubrecordsOf(gallery)[0].pRows, SubrecordsOf(gallery)[1].pRows};
	const NUInt64 *P[2] = {SubrecordsOf(probe)[0].pRows, SubrecordsOf(probe)[1].pRows};
	const NSByte *table = VoiceSignTable();
	NInt *forwardPrevious = *ppBinSimWrk, *forward = forwardPrevious + np;
	NInt *reversePrevious = forward + np, *reverse = reversePrevious + np, *local = reverse + np;
	// Both best scores start at 0, so without aligned frames the result is 0 / 1 + 1 = 1.
	NInt64 best = 0, bestReverse = 0, probeFrames = 0, galleryFrames = 0;
	for (NInt64 i = h; i < galleryEnd && J >= h; i += h)
	{
		++galleryFrames;
		for (NInt64 j = h; j <= J; j += h)
		{
			NInt score = 0;
			for (NInt s = 0; s < 2; ++s)
				score += WordSimilarity(table, G[s][i - 1], P[s][j - 1]) + 2 * WordSimilarity(table, G[s][i], P[s][j])
					+ WordSimilarity(table, G[s][i + 1], P[s][j + 1]);
			local[j] = score;
			if (galleryFrames == 1) ++probeFrames;
		}
		// A path reaches (i, j) from the previous gallery frame or the previous probe frame, and
		// entry 0 stays at zero as the edge.
		for (NInt64 j = h; j <= J; j += h) forward[j] = std::max(forwardPrevious[j], forward[j - h]) + local[j];
		// The same recursion from the last probe frame down, with entry J + h as its zero edge.
		for (NInt64 j = J; j >= h; j -= h) reverse[j] = std::max(reversePrevious[j], reverse[j + h]) + local[j];
		best = std::max<NInt64>(best, forward[J]);
		bestReverse = std::max<NInt64>(bestReverse, reverse[h]);
		// The row just filled becomes the previous one for the next gallery frame.
		std::swap(forward, forwardPrevious);
		std::swap(reverse, reversePrevious);
	}
	// Without probe frames no gallery frame is aligned either.
	if (J < h) galleryFrames = 0;
	*pBinSim = static_cast<double>(best - bestReverse) / std::max<NInt64>(32 * (probeFrames + galleryFrames), 1) + 1.0;
	return N_OK;
}

}
