#ifndef FINGER_MINUTIA_BEST_PAIRS_H_INCLUDED
#define FINGER_MINUTIA_BEST_PAIRS_H_INCLUDED

// Mutual best pairs of a similarity matrix: a gallery minutia (row) and a
// probe minutia (column) pair when each is the other's most similar, the
// first one winning ties.  Only candidate positions are read; every other
// position counts as 0.  Selection may run on one matrix and report the
// values of another (the parts' consistency matrix selects, the similarity
// matrix is reported).

#include "fingerprint/MinutiaPairConsistency.h"

namespace Biometrics
{

// Column work of one selection, one entry per matrix column.
struct MinutiaColumnBest
{
	NInt32 row;
	NInt32 value;
};

// arRows lists the rows to scan in increasing order; forEachCandidate(row,
// visit) calls visit(column) for the row's candidates in candidate order.
// arColumns has rowLength entries and arPairs room for rowCount pairs.
// Returns the sum of every positive value scanned.
template <typename TCandidates>
NInt64 MinutiaMutualBestPairs(const NInt32 *pSelect, const NInt32 *pValues, NInt rowLength, const NInt32 *arRows,
	NInt32 rowCount, TCandidates forEachCandidate, MinutiaColumnBest *arColumns, NInt32 *arRowBest,
	MinutiaCandidatePair *arPairs, NInt32 *pPairCount) noexcept
{
	for (NInt column = 0; column < rowLength; ++column) arColumns[column] = {-1, 0};
	NInt64 candidateSum = 0;
	for (NInt32 i = 0; i < rowCount; ++i)
	{
		const NInt32 row = arRows[i];
		const NInt32 *pRow = pSelect + static_cast<NInt>(row) * rowLength;
		NInt32 bestColumn = -1, bestValue = 0;
		forEachCandidate(row, [&](NInt32 column) noexcept {
			const NInt32 value = pRow[column];
			if (value <= 0) return;
			candidateSum += value;
			if (value > bestValue)
			{
				bestValue = value;
				bestColumn = column;
			}
			if (value > arColumns[column].value) arColumns[column] = {row, value};
		});
		arRowBest[i] = bestColumn;
	}
	NInt32 pairCount = 0;
	for (NInt32 i = 0; i < rowCount; ++i)
	{
		const NInt32 column = arRowBest[i];
		if (column < 0 || arColumns[column].row != arRows[i]) continue;
		arPairs[pairCount++] = {column, arRows[i], pValues[static_cast<NInt>(arRows[i]) * rowLength + column]};
	}
	*pPairCount = pairCount;
	return candidateSum;
}

}

#endif
