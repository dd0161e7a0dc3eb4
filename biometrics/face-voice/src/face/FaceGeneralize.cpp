/*
 * Merges the records of several face templates into one new template. The public entry gathers the
 * records of all templates into one list, checking type, product type and block size as it goes,
 * then hands the list to FaceGeneralizeRecords. That step looks at the extractor's record limit
 * and either copies the records, votes them all into one, or measures pairwise distances, builds a
 * merge tree, cuts it into as many groups as the limit allows and votes within each group. The
 * tree passes between the linkage and the cut as a flat float array, column after column.
 */
#include <NCheck.h>
#include <NMemory.h>
#include <NScoped.hpp>

#include "face/FaceExtractor.h"
#include "face/ScoreUtilities.h"
#include "features/NLRecordData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

// Several face templates of one person merged into one: records grouped by
// Ward's clustering on the Hamming distance of their bits when there are
// more than the template may hold, each group reduced to its bitwise
// majority.

using namespace Biometrics;

namespace
{

// Written to each record the majority vote fills, even when its group holds a single record. The
// path that copies records whole does not write it.
constexpr NUInt16 generalizedProductType = 0x0303;

NResult OutOfMemory() noexcept
{
	return NSetError(N_E_OUT_OF_MEMORY);
}

// Differing bits summed over the blocks.
float RecordDistance(NLRecordData &a, NLRecordData &b) noexcept
{
	// The counter returns equal bits, so the distance is total bits less equal ones: 3 blocks of 2
	// bytes have 48 bits, and 40 equal ones give 8. Both records need the same block count and
	// size, which FaceGeneralizeRecords checks before it calls this.
	const NSizeType size = a.subrecordSize;
	NInt64 equal = 0;
	for (NInt i = 0; i < a.subrecords.count; ++i)
		equal += EqualBitsCount(SubrecordsOf(a)[i].pData, SubrecordsOf(b)[i].pData, size, nullptr);
	return static_cast<float>(8 * static_cast<NInt64>(size) * a.subrecords.count - equal);
}

// Gives one label to every leaf under a merge node, with an explicit stack in place of recursion.
// Nodes 1 to n are the records; node n + 1 + r is the cluster made by tree row r, so with n = 4
// node 6 is row 1.
void LabelSubtree(NInt32 node, std::vector<NInt32> &stack, NInt32 n, NInt32 label, NInt32 *pLabels,
	const float *pTree) noexcept
{
	const NInt32 rows = n - 1;
	NInt32 top = 0;
	stack[static_cast<size_t>(top++)] = node;
	while (top > 0)
	{
		const NInt32 current = stack[static_cast<size_t>(--top)];
		if (current > n)
		{
			const NInt32 row = current - n - 1;
			// Both children are pushed; they sit in the first and second column of the row, rows
			// entries apart.
			stack[static_cast<size_t>(top++)] = static_cast<NInt32>(pTree[row]);
			stack[static_cast<size_t>(top++)] = static_cast<NInt32>(pTree[rows + row]);
		}
		else
		{
			pLabels[current - 1] = label;
		}
	}
}

// Inner inputs: NULL and a wrong type are faults of the caller's code.
NResult CheckInner(HNObject hObject, HNType hType) noexcept
{
	// Assignability is tested rather than equality, so an object of a derived type passes as well.
	if (!hObject) return NSetError(N_E_NULL_REFERENCE);
	HNType hActual = nullptr;
	NBool fits = NFalse;
	N_CHECK(NObjectGetType(hObject, &hActual));
	N_CHECK(NTypeIsAssignableFrom(hType, hActual, &fits));
	if (!fits) return NSetError(N_E_INVALID_CAST);
	return N_OK;
}

NResult CheckRecord(HNLRecord hRecord) noexcept
{
	return CheckInner(hRecord, NLRecordTypeOf());
}

// A reference value taken from the first record that has one: later
// records must agree with it.
template <typename T>
bool Consistent(T &reference, T value) noexcept
{
	// Zero counts as not yet known only while the reference is still zero. The values 0, 5, 5
	// pass, but 5, 0 fails, because the reference is then 5 and the zero differs from it.
	if (reference == 0) reference = value;
	return reference == 0 || value == reference;
}

} // namespace

// Counts, for one byte of one block, how many records have each bit set. Entry b belongs to the
// bit of weight 1 << b, the order in which the vote puts the byte together again: a byte 0x05
// raises entries 0 and 2.
void Biometrics::FaceCountRecordBits(NSizeType bytePosition, NUInt16 *pCounts, NInt32 blockIndex, NInt32 recordCount,
	const HNLRecord *ppRecords) noexcept
{
	for (int b = 0; b < 8; ++b) pCounts[b] = 0;
	for (NInt32 r = 0; r < recordCount; ++r)
	{
		const NByte byte = SubrecordsOf(FaceRecordOf(ppRecords[r]))[blockIndex].pData[bytePosition];
		for (int b = 0; b < 8; ++b) pCounts[b] = static_cast<NUInt16>(pCounts[b] + ((byte >> b) & 1));
	}
}

// Appends the bitwise majority of n records to hGeneralized as new blocks. All records must match
// the first in block count and size, since the vote reads the same position in each of them.
NResult Biometrics::FaceRecordsMajorityVote(const HNLRecord *ppRecords, HNLRecord hGeneralized, NInt32 n) noexcept
{
	N_CHECK_NULL(ppRecords);
	N_CHECK_TYPE(hGeneralized, NLRecordTypeOf);
	if (n <= 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is out of range", "recordCount");
	NLRecordData &first = FaceRecordOf(ppRecords[0]);
	if (first.subrecords.count <= 0 || first.subrecordSize == 0)
		return NSetError(N_E_ARGUMENT, "ppRecords is invalid", "ppRecords");
	const NInt blocks = first.subrecords.count;
	const NSizeType size = first.subrecordSize;
	for (NInt32 i = 1; i < n; ++i)
	{
		if (!ppRecords[i] || FaceRecordOf(ppRecords[i]).subrecords.count != blocks ||
			FaceRecordOf(ppRecords[i]).subrecordSize != size)
			return NSetError(N_E_ARGUMENT, "ppRecords[i] is invalid", "ppRecords[i]");
	}
	NLRecordData &out = FaceRecordOf(hGeneralized);
	out.subrecordSize = static_cast<NUInt32>(size);
	out.quality = first.quality;
	out.cbeffProductType = generalizedProductType;
	out.extraByte = first.extraByte;
	// Blocks already in the output stay as they are; the vote writes only from this index on.
	const NInt firstNew = out.subrecords.count;
	for (NInt b = 0; b < blocks; ++b)
	{
		// The list takes over the block's storage once the add succeeds; until then it belongs to
		// this loop, which is why a failed add releases it.
		FeatureBlock block{};
		N_CHECK(ReserveBlock(block, size));
		std::fill_n(block.pData, size, NByte{0});
		if (n == 1) std::copy_n(SubrecordsOf(first)[b].pData, size, block.pData);
		const NResult added = NListAdd(&out.subrecords, sizeof(FeatureBlock), &block);
		if (N_FAILED(added))
		{
			ReleaseBlock(block);
			return NPassError(added);
		}
	}
	if (n == 1)
	{
		out.extraValue = first.extraValue;
		return N_OK;
	}
	// Both means round to nearest by adding half the divisor first: qualities 50 and 51 give (1 +
	// 101) / 2 = 51. A zero extraValue counts as absent and is left out of the sum and of the
	// divisor, so it does not pull the mean down.
	NInt64 qualities = 0, distances = 0, withDistance = 0;
	for (NInt32 i = 0; i < n; ++i)
	{
		const NLRecordData &record = FaceRecordOf(ppRecords[i]);
		qualities += record.quality;
		if (record.extraValue == 0) continue;
		distances += record.extraValue;
		++withDistance;
	}
	out.quality = static_cast<NByte>((n / 2 + qualities) / n);
	out.extraValue = withDistance == 0 ? 0 : static_cast<NUInt16>((withDistance / 2 + distances) / withDistance);
	// Ties (even n) alternate 1, 0, 1, ... over the whole record in byte,
	// block, bit order, so neither value is favoured.
	const NInt32 half = n / 2;
	// Kept outside the loops so that the alternation runs on across bytes and blocks. Changing the
	// loop order would change which ties become 1, and so the resulting record.
	bool nextTie = true;
	NUInt16 counts[8];
	for (NSizeType position = 0; position < size; ++position)
	{
		for (NInt b = 0; b < blocks; ++b)
		{
			FaceCountRecordBits(position, counts, static_cast<NInt32>(b), n, ppRecords);
			NByte byte = 0;
			for (int bit = 0; bit < 8; ++bit)
			{
				// With n = 3, half is 1 and a bit needs two votes. With n = 2, a bit set in both
				// records wins outright, and one set in only one of them is a tie.
				bool set = counts[bit] > half;
				if (n % 2 == 0 && counts[bit] == half)
				{
					set = nextTie;
					nextTie = !nextTie;
				}
				if (set) byte = static_cast<NByte>(byte | (1 << bit));
			}
			SubrecordsOf(out)[firstNew + b].pData[position] = byte;
		}
	}
	return N_OK;
}

// Builds the merge tree by Ward's method from the condensed upper triangle of a distance matrix.
// The distances are overwritten as working storage. An incoming *ppTree is freed, so it must be
// null or a block from the same allocator; the new tree belongs to the caller.
NResult Biometrics::ClusterLinkage(float *pDistances, NSizeType distanceCount, float **ppTree,
	NInt32 *pTreeLength) noexcept
{
	N_CHECK_NULL(pDistances);
	N_CHECK_NULL(ppTree);
	N_CHECK_NULL(pTreeLength);
	// Recovers n from n(n - 1) / 2 entries: 6 entries give ceil(3.46) = 4, and 4 * 3 / 2 matches.
	// With 5 entries the root also rounds up to 4, but the check below sees 6 and refuses. Zero
	// entries fail as n < 2.
	const NInt32 n = static_cast<NInt32>(std::ceil(std::sqrt(2.0 * static_cast<double>(distanceCount))));
	if (n < 2 || static_cast<NSizeType>(n) * (n - 1) / 2 != distanceCount)
		return NSetError(N_E_ARGUMENT, "distanceCount is invalid", "distanceCount");
	NFree(*ppTree);
	*ppTree = nullptr;
	const NInt32 rows = n - 1;
	float *pTree = nullptr;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(3 * rows), sizeof(float), reinterpret_cast<void **>(&pTree)));
	std::vector<NInt32> member, size;
	try
	{
		member.resize(static_cast<size_t>(n));
		size.assign(static_cast<size_t>(n), 1);
	}
	catch (const std::bad_alloc &)
	{
		NFree(pTree);
		return OutOfMemory();
	}
	// The update formula further down holds for squared distances; the root is taken again when a
	// merge height is stored.
	for (NSizeType i = 0; i < distanceCount; ++i) pDistances[i] *= pDistances[i];
	// Condensed index of the pair i < j.
	auto at = [n](NInt32 i, NInt32 j) -> NSizeType {
		if (i > j) std::swap(i, j);
		// For n = 4 the order is 01, 02, 03, 12, 13, 23, so the pair (1, 3) gives 4 - 1 + 1 = 4.
		return static_cast<NSizeType>(n) * i - static_cast<NSizeType>(i) * (i + 1) / 2 + (j - i - 1);
	};
	// A slot's member is the node number it currently stands for: first its own record, counted
	// from 1, later the cluster merged into it.
	for (NInt32 i = 0; i < n; ++i) member[static_cast<size_t>(i)] = i + 1;
	for (NInt32 k = 0; k < rows; ++k)
	{
		// The first pair (in row order) of the smallest squared distance.
		NInt32 bi = -1, bj = -1;
		float best = std::numeric_limits<float>::infinity();
		for (NInt32 i = 0; i < n; ++i)
		{
			if (size[static_cast<size_t>(i)] == 0) continue;
			for (NInt32 j = i + 1; j < n; ++j)
			{
				if (size[static_cast<size_t>(j)] == 0) continue;
				const float d = pDistances[at(i, j)];
				// The bi < 0 test accepts the first live pair whatever its distance, so a pair is
				// found even if no distance is below infinity.
				if (bi < 0 || d < best)
				{
					best = d;
					bi = i;
					bj = j;
				}
			}
		}
		const NInt32 a = member[static_cast<size_t>(bi)], b = member[static_cast<size_t>(bj)];
		// The smaller node number goes in the first column, the larger in the second, the merge
		// height in the third.
		pTree[k] = static_cast<float>(std::min(a, b));
		pTree[rows + k] = static_cast<float>(std::max(a, b));
		pTree[2 * rows + k] = std::sqrt(best);
		const float ni = static_cast<float>(size[static_cast<size_t>(bi)]);
		const float nj = static_cast<float>(size[static_cast<size_t>(bj)]);
		for (NInt32 o = 0; o < n; ++o)
		{
			if (o == bi || o == bj || size[static_cast<size_t>(o)] == 0) continue;
			const float no = static_cast<float>(size[static_cast<size_t>(o)]);
			const float di = pDistances[at(o, bi)], dj = pDistances[at(o, bj)];
			// Distance from each other live cluster to the merged one, weighted by sizes. With
			// three single records, squared distances 4 and 9 to the pair and 1 inside it, this is
			// (2 * 4 + 2 * 9 - 1) / 3, about 8.33.
			pDistances[at(o, bi)] = ((no + ni) * di + (no + nj) * dj - no * best) / (no + ni + nj);
		}
		// The merged cluster lives on in slot bi. Size 0 retires slot bj, and the searches above
		// skip it. The sizes may change only after the update loop, which needs the old ones.
		size[static_cast<size_t>(bi)] += size[static_cast<size_t>(bj)];
		size[static_cast<size_t>(bj)] = 0;
		member[static_cast<size_t>(bi)] = n + k + 1;
	}
	*ppTree = pTree;
	*pTreeLength = 3 * rows;
	return N_OK;
}

// Turns the tree into m groups labelled from 1 without gaps. At the extremes no tree walk is
// needed: m >= n gives each record its own label, m <= 1 gives all of them label 1.
NResult Biometrics::ClusterCut(const float *pTree, NInt32 treeLength, NInt32 m, NInt32 *pLabels, NInt32 n) noexcept
{
	N_CHECK_NULL(pTree);
	N_CHECK_NULL(pLabels);
	if (n != treeLength / 3 + 1) return NSetError(N_E_ARGUMENT, "tLength is invalid", "tLength");
	if (m >= n || m <= 1)
	{
		for (NInt32 i = 0; i < n; ++i) pLabels[i] = m >= n ? i + 1 : 1;
		return N_OK;
	}
	std::vector<NInt32> stack;
	try
	{
		stack.resize(static_cast<size_t>(2 * n));
	}
	catch (const std::bad_alloc &)
	{
		return OutOfMemory();
	}
	const NInt32 rows = n - 1;
	NInt32 label = 0;
	// Undoing the last m - 1 merges leaves m groups. With n = 4 and rows (1, 2), (3, 4), (5, 6), a
	// cut at m = 3 opens the last two: records 3 and 4 get labels 1 and 2, and node 5 gets label
	// 3.
	for (NInt32 r = n - m; r <= n - 2; ++r)
	{
		for (const float *pColumn : {pTree, pTree + rows})
		{
			const NInt32 node = static_cast<NInt32>(pColumn[r]);
			// Nodes from 2n - m + 1 up are themselves opened by this loop, so they get no label of
			// their own. In the example above the bound is 6, and node 6 is passed over.
			if (node <= n) pLabels[node - 1] = ++label;
			else if (node < 2 * n - m + 1) LabelSubtree(node, stack, n, ++label, pLabels, pTree);
		}
	}
	return N_OK;
}

// Adds the generalized records to hTemplate. A failure part way leaves the records already added
// in place, so the caller has to drop the template.
NResult Biometrics::FaceGeneralizeRecords(HNLExtractor hExtractor, NInt32 n, const HNLRecord *arhRecords,
	HNLTemplate hTemplate) noexcept
{
	if (n <= 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is out of range", "recordCount");
	N_CHECK(CheckInner(hExtractor, NLExtractorTypeOf()));
	N_CHECK(CheckRecord(arhRecords[0]));
	const NLRecordData &first = FaceRecordOf(arhRecords[0]);
	if (first.subrecords.count == 0) return NSetError(N_E_ARGUMENT, "arhRecords[0] is invalid", "arhRecords[0]");
	for (NInt32 i = 1; i < n; ++i)
	{
		N_CHECK(CheckRecord(arhRecords[i]));
		const NLRecordData &record = FaceRecordOf(arhRecords[i]);
		if (record.subrecords.count != first.subrecords.count || record.subrecordSize != first.subrecordSize)
			return NSetError(N_E_ARGUMENT, "arhRecords[i] is invalid", "arhRecords[i]");
	}
	const NInt32 m = FaceExtractorOf(hExtractor).stream.MaxRecordsPerTemplate;
	if (m >= n)
	{
		for (NInt32 i = 0; i < n; ++i)
		{
			HNLRecord hCopy = nullptr;
			N_CHECK(NLTemplateAddRecordCopy(hTemplate, arhRecords[i], &hCopy));
		}
		return N_OK;
	}
	HNLRecord hGeneralized = nullptr;
	if (m <= 1)
	{
		N_CHECK(NLTemplateAddNewRecord(hTemplate, 0, &hGeneralized));
		return FaceRecordsMajorityVote(arhRecords, hGeneralized, n);
	}
	std::vector<float> distances;
	std::vector<NInt32> labels;
	std::vector<HNLRecord> members;
	try
	{
		// Reserving the full sizes here keeps the later push_back calls from allocating, and so
		// from throwing in a noexcept function.
		distances.reserve(static_cast<size_t>(n) * (n - 1) / 2);
		labels.resize(static_cast<size_t>(n));
		members.reserve(static_cast<size_t>(n));
	}
	catch (const std::bad_alloc &)
	{
		return OutOfMemory();
	}
	// Pairs are pushed row by row, the condensed order that ClusterLinkage indexes.
	for (NInt32 i = 0; i < n; ++i)
	{
		for (NInt32 j = i + 1; j < n; ++j)
			distances.push_back(RecordDistance(FaceRecordOf(arhRecords[i]), FaceRecordOf(arhRecords[j])));
	}
	float *pTree = nullptr;
	NInt32 treeLength = 0;
	N_CHECK(ClusterLinkage(distances.data(), distances.size(), &pTree, &treeLength));
	const NResult cut = ClusterCut(pTree, treeLength, m, labels.data(), n);
	// Freed before the result is checked, so that a failed cut does not leak the tree.
	NFree(pTree);
	N_CHECK(cut);
	// Labels run from 1 without gaps, so the largest is the number of groups and none of them is
	// empty.
	const NInt32 clusters = *std::max_element(labels.begin(), labels.end());
	for (NInt32 label = 1; label <= clusters; ++label)
	{
		members.clear();
		for (NInt32 i = 0; i < n; ++i)
		{
			if (labels[static_cast<size_t>(i)] == label) members.push_back(arhRecords[i]);
		}
		N_CHECK(NLTemplateAddNewRecord(hTemplate, 0, &hGeneralized));
		N_CHECK(FaceRecordsMajorityVote(members.data(), hGeneralized, static_cast<NInt32>(members.size())));
	}
	return N_OK;
}

NResult NLExtractorGeneralize(HNLExtractor hExtractor, NInt32 templateCount, const HNLTemplate *arhTemplates,
	NInt32 *pStatus, NInt32 *pBaseTemplateIndex, HNLTemplate *phTemplate) noexcept
{
	N_CHECK_TYPE(hExtractor, NLExtractorTypeOf);
	if (!arhTemplates) return NSetErrorArgNull("arHTemplates");
	N_CHECK_NULL(pStatus);
	N_CHECK_NULL(pBaseTemplateIndex);
	N_CHECK_NULL(phTemplate);
	if (templateCount < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "templateCount is out of range", "templateCount");
	std::vector<HNLRecord> records;
	NUInt16 productType = 0;
	NUInt32 blockSize = 0;
	for (NInt32 i = 0; i < templateCount; ++i)
	{
		if (!arhTemplates[i]) return NSetErrorArgNull("arhTemplates[i]");
		NInt count = 0;
		N_CHECK(NLTemplateGetRecordCount(arhTemplates[i], &count));
		if (count == 0) return NSetError(N_E_ARGUMENT, "arhTemplates[i] is invalid", "arhTemplates[i]");
		for (NInt j = 0; j < count; ++j)
		{
			HNLRecord hRecord = nullptr;
			N_CHECK(NLTemplateGetRecord(arhTemplates[i], j, &hRecord));
			N_CHECK(CheckRecord(hRecord));
			const NLRecordData &record = FaceRecordOf(hRecord);
			if (!Consistent(productType, record.cbeffProductType))
				return NSetError(N_E_ARGUMENT, "Inconsistent CbeffProductType field in the records");
			if (!Consistent(blockSize, record.subrecordSize))
				return NSetError(N_E_ARGUMENT, "Inconsistent version of the records");
			try
			{
				records.push_back(hRecord);
			}
			catch (const std::bad_alloc &)
			{
				return OutOfMemory();
			}
		}
	}
	// Owns the new template until Release, so an early return drops it. The three outputs are
	// written only after everything has succeeded.
	NHalfMadeObject generalized;
	N_CHECK(NLTemplateCreate(generalized.Out()));
	N_CHECK(FaceGeneralizeRecords(hExtractor, static_cast<NInt32>(records.size()), records.data(), generalized.Get()));
	*pStatus = faceStatusTemplateExtracted;
	*pBaseTemplateIndex = 0;
	*phTemplate = generalized.Release();
	return N_OK;
}

NResult NLExtractorGeneralizeSimple(HNLExtractor hExtractor, NInt32 templateCount, const HNLTemplate *arhTemplates,
	HNLTemplate *phTemplate) noexcept
{
	// The full call refuses null outputs, so the two unwanted ones go to locals.
	NInt32 status = 0, baseIndex = 0;
	return NLExtractorGeneralize(hExtractor, templateCount, arhTemplates, &status, &baseIndex, phTemplate);
}
