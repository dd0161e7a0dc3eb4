/*
 * Fuses three to ten serialized records into a new one, given the match results of every ordered
 * pair. Control runs from choosing the base by summed scores, through parsing the buffers, to two
 * passes over the sub-record slots: the first clusters and averages minutiae, the second votes on
 * ridge counts. The passes share one source table per slot, whose entry n lists the input minutiae
 * behind merged minutia n; the second pass therefore depends on the first and on that order
 * staying unchanged. Pair indexes are checked once per slot, before clustering, and the clustering
 * code then uses them unchecked. The parsed inputs are freed before returning, and the caller
 * receives only the merged record.
 */
#include <NCheck.h>
#include <NErrorBoundary.hpp>
#include <NObject.h>

#include "details/MatchingDetailsData.h"
#include "fingerprint/FingerGeneralize.h"
#include "geometry/GeometryTables.h"
#include "record/RecordInternal.h"

#include <algorithm>
#include <cstdlib>

namespace Biometrics
{

namespace
{

using Tessivar::NErrorBoundary;

constexpr NInt32 none = -1;

// One cluster: whether its pairs agreed, and its minutia in each record.
struct Cluster
{
	// Once false it is never set back. Such a cluster stays in the list so that later pairs
	// touching its minutiae are tainted too, and it is skipped when minutiae are merged.
	bool consistent;
	std::array<NInt32, generalizeMaxRecords> members;
};

Cluster NewCluster(bool consistent) noexcept
{
	Cluster cluster{consistent, {}};
	cluster.members.fill(none);
	return cluster;
}

const NFSubMatchingDetailsData &SubDetails(HNFSubMatchingDetails hDetails) noexcept
{
	return DetailsOf<NFSubMatchingDetailsData>(hDetails);
}

NInt32 MinutiaCount(HNFSubRecord hSubRecord) noexcept
{
	return SubRecordOf(hSubRecord).minutiae.count;
}

const NFMinutia *Minutiae(HNFSubRecord hSubRecord) noexcept
{
	return static_cast<const NFMinutia *>(SubRecordOf(hSubRecord).minutiae.items);
}

// The pairs of a compared slot, each index checked against the minutia
// counts of the two sub-records it names: a slot may hold pairs of another
// sub-record (a first-generation record's slot 4 names a main one).
NResult CheckedPairs(const NFSubMatchingDetailsData &details, NInt32 probeCount, NInt32 galleryCount) noexcept
{
	// Must pass before any pair is used, because clustering indexes rows and minutiae without
	// further tests. A matchedCount of -1 passes, as the loop below then does not run.
	if (details.matchedCount > details.pairCapacity)
		return NSetError(N_E_ARGUMENT, "Matching details hold more pairs than they have room for", "arDetails");
	for (NInt32 i = 0; i < details.matchedCount; ++i)
	{
		const NFMatchedPair &pair = details.pPairs[i];
		if (pair.ProbeIndex < 0 || pair.ProbeIndex >= probeCount || pair.GalleryIndex < 0
			|| pair.GalleryIndex >= galleryCount)
			return NSetError(N_E_ARGUMENT, "Matched pair index is out of the sub-record's minutiae", "arDetails");
	}
	return N_OK;
}

// Both -1 and 0 mean there are no pairs to walk.
bool Compared(const NFSubMatchingDetailsData &details) noexcept
{
	return details.matchedCount != -1 && details.matchedCount != 0;
}

// Puts a minutia into a cluster's empty column; when the column holds
// another, the cluster is inconsistent and the minutia starts an
// inconsistent cluster of its own.
void Attach(std::vector<Cluster> &clusters, NInt32 row, NInt32 column, NInt32 minutia)
{
	if (clusters[row].members[column] == none)
	{
		clusters[row].members[column] = minutia;
		return;
	}
	clusters[row].consistent = false;
	clusters.push_back(NewCluster(false));
	clusters.back().members[column] = minutia;
}

// Ties the pairs of records i and d into the clusters.
void LinkPairs(std::vector<Cluster> &clusters, const NFSubMatchingDetailsData &details, NInt32 i, NInt32 d)
{
	for (NInt32 k = 0; k < details.matchedCount; ++k)
	{
		const NInt32 a = details.pPairs[k].ProbeIndex, b = details.pPairs[k].GalleryIndex;
		// Here low is the row holding a and high the row holding b; the names imply no order
		// between them. The search ends once both are found, and one row may serve as both.
		NInt32 low = none, high = none;
		bool inconsistent = false;
		for (NInt32 row = 0; row < static_cast<NInt32>(clusters.size()) && (low == none || high == none); ++row)
		{
			bool matched = false;
			if (low == none && clusters[row].members[i] == a)
			{
				low = row;
				matched = true;
			}
			if (high == none && clusters[row].members[d] == b)
			{
				high = row;
				matched = true;
			}
			if (matched && !clusters[row].consistent) inconsistent = true;
		}
		// Inconsistency spreads: a pair that touches one bad cluster spoils the cluster at its
		// other end and adds no member.
		if (inconsistent)
		{
			if (low != none) clusters[low].consistent = false;
			if (high != none) clusters[high].consistent = false;
			continue;
		}
		if (low != none && high != none)
		{
			if (low == high) continue;
			Cluster &first = clusters[std::min(low, high)];
			Cluster &second = clusters[std::max(low, high)];
			// Two clusters can join only if no record has different minutiae in them. For example,
			// members {4, 7, -1} and {-1, 7, 2} join as {4, 7, 2}, while {4, 7, -1} and {5, -1, 2}
			// conflict in the first column and both are rejected.
			bool conflict = false;
			for (NInt32 c = 0; c < generalizeMaxRecords; ++c)
				if (first.members[c] != none && second.members[c] != none && first.members[c] != second.members[c])
					conflict = true;
			if (conflict)
			{
				first.consistent = second.consistent = false;
				continue;
			}
			for (NInt32 c = 0; c < generalizeMaxRecords; ++c)
				if (first.members[c] == none) first.members[c] = second.members[c];
			// The later row is the one erased, so the reference to the earlier row stayed valid
			// while it was being filled. Nothing may use either row number after this, since the
			// rows behind the erased one move up.
			clusters.erase(clusters.begin() + std::max(low, high));
		}
		else if (low != none)
			Attach(clusters, low, d, b);
		else if (high != none)
			Attach(clusters, high, i, a);
		else
		{
			clusters.push_back(NewCluster(true));
			clusters.back().members[i] = a;
			clusters.back().members[d] = b;
		}
	}
}

// A gallery minutia of a comparison in the probe's frame.
NFMinutia ToProbeFrame(const NFMinutia &minutia, const NFSubMatchingDetailsData &details, NInt64 *pX,
	NInt64 *pY) noexcept
{
	const GeometryTables &geometry = Geometry();
	const NInt64 c = geometry.cosQ14[details.rotation];
	const NInt64 s = geometry.sinQ14[static_cast<NByte>(256 - details.rotation)];
	const NInt64 dx = minutia.X - static_cast<NInt64>(details.centerX);
	const NInt64 dy = minutia.Y - static_cast<NInt64>(details.centerY);
	*pX = ((dx * c + dy * s + 8192) >> 14) + details.translationX + details.centerX;
	*pY = ((dy * c - dx * s + 8192) >> 14) + details.translationY + details.centerY;
	NFMinutia moved = minutia;
	moved.Direction = static_cast<NByte>(minutia.Direction + details.rotation);
	return moved;
}

// The direction of the summed unit vectors.
NByte MeanDirection(NInt64 sinSum, NInt64 cosSum) noexcept
{
	NInt64 sinSize = std::llabs(sinSum), cosSize = std::llabs(cosSum);
	const NInt64 largest = std::max(sinSize, cosSize);
	// Scales the larger size to exactly 255 and the other in proportion, rounded, so both fit the
	// table. Sizes 16384 and 8192 become 255 and 128.
	if (largest > 255)
	{
		sinSize = (sinSize * 510 + largest) / (2 * largest);
		cosSize = (cosSize * 510 + largest) / (2 * largest);
	}
	// The table is read with absolute values, so the signs then place the angle in its quadrant.
	// With a = 20, the results are 20, 236 for a negative sine, 108 for a negative cosine, and 148
	// when both are negative.
	const NInt32 a = Geometry().distanceAngle[sinSize][cosSize] & 0xFF;
	if (cosSum >= 1) return static_cast<NByte>(sinSum >= 0 ? a : -a);
	return static_cast<NByte>(sinSum >= 1 ? 128 - a : a - 128);
}

// Rounds halves up for sums that are not negative: 7 over 2 gives (2 + 14) / 4 = 4. The count must
// not be zero.
NInt32 RoundedMean(NInt64 sum, NInt64 count) noexcept
{
	return static_cast<NInt32>((count + 2 * sum) / (2 * count));
}

bool WithinRecord(const NFRecordData &record, NInt64 x, NInt64 y) noexcept
{
	if (x < 0 || y < 0) return false;
	// For a palm only the fixed coordinate limit applies; the image size is not consulted.
	if (IsPalmRecord(record)) return x <= 16383 && y <= 16383;
	if (x > 2047 || y > 2047) return false;
	if (record.header.flags & NFR_ALLOW_OUT_OF_BOUNDS_FEATURES) return true;
	// Coordinates are scaled to image pixels by resolution / 500 before being compared with the
	// size: at resolution 1000, x = 100 becomes pixel 200 and needs a width of at least 201.
	return (record.horzResolution * x + 250) / 500 < record.width && (record.vertResolution * y + 250) / 500 < record.height;
}

// The merged minutia of a consistent cluster, or false when it is dropped.
bool MergeCluster(const Cluster &cluster, NInt32 count, const HNFSubRecord *arSubRecords, NInt32 baseIndex,
	const HNFSubMatchingDetails *arDetails, const NFRecordData &merged, NFMinutia *pMinutia) noexcept
{
	const GeometryTables &geometry = Geometry();
	NInt64 v = 0, sumX = 0, sumY = 0, sumSin = 0, sumCos = 0, quality = 0, curvature = 0, g = 0;
	NInt32 types[4] = {};
	for (NInt32 i = 0; i < count; ++i)
	{
		const NInt32 m = cluster.members[i];
		if (m == none) continue;
		++v;
		NFMinutia minutia = Minutiae(arSubRecords[i])[m];
		NInt64 x = minutia.X, y = minutia.Y;
		// Base minutiae are already in the target frame. The others are moved with the comparison
		// in which the base was the probe, the matrix row of baseIndex, as only that one maps into
		// the base's frame.
		if (i != baseIndex) minutia = ToProbeFrame(minutia, SubDetails(arDetails[baseIndex * count + i]), &x, &y);
		sumX += x;
		sumY += y;
		sumSin += geometry.sinQ14[minutia.Direction];
		sumCos += geometry.cosQ14[minutia.Direction];
		const NInt32 type = static_cast<NInt32>(minutia.Type);
		// Any type outside 1 to 3 is counted as unknown.
		++types[type >= 1 && type <= 3 ? type : 0];
		quality += minutia.Quality;
		curvature += minutia.Curvature;
		g += minutia.G;
	}
	// Two thirds of the records must contribute, in integers to avoid rounding: 2 of 3, 4 of 5, 7
	// of 10. This also keeps v above zero for the divisions below.
	if (3 * v < 2 * static_cast<NInt64>(count)) return false;
	const NInt64 x = RoundedMean(sumX, v), y = RoundedMean(sumY, v);
	if (!WithinRecord(merged, x, y)) return false;
	NFMinutia &result = *pMinutia;
	result = {};
	result.X = static_cast<NUInt16>(x);
	result.Y = static_cast<NUInt16>(y);
	result.Direction = MeanDirection(sumSin, sumCos);
	// A known type must strictly outnumber the unknown votes. Among known types a tie goes to the
	// higher value, so two ends against two bifurcations give a bifurcation.
	const NInt32 most = std::max({types[1], types[2], types[3]});
	result.Type = most <= types[0] ? nfmtUnknown
		: types[3] == most      ? static_cast<NFMinutiaType>(3)
		: types[2] == most      ? nfmtBifurcation
								: nfmtEnd;
	result.Quality = static_cast<NByte>(RoundedMean(quality, v));
	result.Curvature = static_cast<NByte>(RoundedMean(curvature, v));
	result.G = static_cast<NByte>(RoundedMean(g, v));
	return true;
}

// Stops at the first failure and leaves the records already read in arRecords, which the caller
// must have zeroed and must free in either case.
NResult ReadRecords(NInt32 count, const void *const *arBuffers, const NSizeType *arBufferSizes, HNFRecord *arRecords) noexcept
{
	for (NInt32 i = 0; i < count; ++i)
		N_CHECK(NFRecordCreateFromMemory(arBuffers[i], arBufferSizes[i], 0, nullptr, &arRecords[i]));
	return N_OK;
}

NResult MergeRecords(NInt32 count, const HNFRecord *arRecords, NInt32 baseIndex, const HNFMatchingDetails *arDetails,
	HNFRecord hMerged) noexcept
{
	const NFRecordData &base = RecordOf(arRecords[baseIndex]);
	NFRecordData &merged = RecordOf(hMerged);
	merged.position = base.position;
	merged.impressionType = base.impressionType;
	merged.patternClass = base.patternClass;
	merged.minutiaFormat = base.minutiaFormat;
	merged.cbeffProductType = base.cbeffProductType;
	merged.subRecordPresence = base.subRecordPresence;
	merged.g = base.g;
	merged.quality = base.quality;

	GeneralizeSources sources[NFR_SUB_RECORD_COUNT];
	HNFSubRecord arSubRecords[generalizeMaxRecords];
	// The matrix is packed with a row length of count, not of the maximum: with three records,
	// pair (1, 2) is entry 5. Diagonal entries stay null and must not be read.
	HNFSubMatchingDetails arSlotDetails[generalizeMaxRecords * generalizeMaxRecords] = {};
	for (int k = 0; k < NFR_SUB_RECORD_COUNT; ++k)
	{
		for (NInt32 i = 0; i < count; ++i)
		{
			N_CHECK(UpdateSubRecord(RecordOf(arRecords[i]).subRecords[k]));
			arSubRecords[i] = SubRecordHandle(RecordOf(arRecords[i]).subRecords[k]);
			// Every handle off the diagonal can be dereferenced here, because the caller has
			// already returned if one was null.
			for (NInt32 j = 0; j < count; ++j)
				if (i != j)
					arSlotDetails[i * count + j] =
						&DetailsOf<NFMatchingDetailsData>(arDetails[i * count + j]).subDetails[k].base.header;
		}
		N_CHECK(FingerGeneralizeSubRecord(count, arSubRecords, baseIndex, arSlotDetails, hMerged,
			SubRecordHandle(merged.subRecords[k]), sources[k]));
	}
	N_CHECK(NFRecordSetRidgeCountsType(hMerged, static_cast<NFRidgeCountsType>(base.ridgeCountsType)));
	// Ridge counts need a second pass because a merged neighbour slot refers to another merged
	// minutia, so the whole set has to exist first. arSubRecords is gathered again since the first
	// loop left it holding the last slot's handles.
	for (int k = 0; k < NFR_SUB_RECORD_COUNT; ++k)
	{
		for (NInt32 i = 0; i < count; ++i) arSubRecords[i] = SubRecordHandle(RecordOf(arRecords[i]).subRecords[k]);
		N_CHECK(UpdateSubRecord(merged.subRecords[k]));
		FingerGeneralizeRidgeCounts(SubRecordHandle(merged.subRecords[k]), count, arSubRecords, sources[k]);
	}
	return CopyPointsAndGrid(merged, base);
}

} // namespace

// Builds the clusters in two steps, first from the base's own comparisons and then from all the
// others, and adds one minutia for each cluster that survives. On success sources holds one entry
// per added minutia, in the same order.
NResult FingerGeneralizeSubRecord(NInt32 count, const HNFSubRecord *arSubRecords, NInt32 baseIndex,
	const HNFSubMatchingDetails *arDetails, HNFRecord hMerged, HNFSubRecord hMergedSubRecord,
	GeneralizeSources &sources) noexcept
{
	sources.clear();
	for (NInt32 i = 0; i < count; ++i)
		for (NInt32 j = 0; j < count; ++j)
			if (i != j)
				N_CHECK(CheckedPairs(SubDetails(arDetails[i * count + j]), MinutiaCount(arSubRecords[i]),
					MinutiaCount(arSubRecords[j])));
	SubRecordOf(hMergedSubRecord).quality = SubRecordOf(arSubRecords[baseIndex]).quality;
	std::vector<NFMinutia> minutiae;
	// The vectors may throw while this function is noexcept, so the boundary turns an exception
	// into a result code. Minutiae are added to the merged sub-record only after it, so a failure
	// while clustering adds none.
	NResult result = NErrorBoundary([&]() -> NResult {
		const NInt32 baseCount = MinutiaCount(arSubRecords[baseIndex]);
		std::vector<Cluster> clusters;
		clusters.reserve(std::max(16, baseCount));
		// Row r starts as base minutia r. The next loop relies on this when it uses ProbeIndex
		// directly as a row number, so it has to run before any row is appended or erased.
		for (NInt32 r = 0; r < baseCount; ++r)
		{
			clusters.push_back(NewCluster(true));
			clusters.back().members[baseIndex] = r;
		}
		for (NInt32 i = 0; i < count; ++i)
		{
			if (i == baseIndex) continue;
			const NFSubMatchingDetailsData &details = SubDetails(arDetails[baseIndex * count + i]);
			if (!Compared(details)) continue;
			for (NInt32 k = 0; k < details.matchedCount; ++k)
				clusters[details.pPairs[k].ProbeIndex].members[i] = details.pPairs[k].GalleryIndex;
		}
		for (NInt32 i = 0; i < count; ++i)
			for (NInt32 d = 0; d < count; ++d)
			{
				// The base's row of the matrix has been used above. Comparisons with the base as
				// gallery (d equal to baseIndex) are still linked, so they can confirm or
				// contradict those first ties.
				if (i == baseIndex || d == i) continue;
				const NFSubMatchingDetailsData &details = SubDetails(arDetails[i * count + d]);
				if (Compared(details)) LinkPairs(clusters, details, i, d);
			}
		const NFRecordData &merged = RecordOf(hMerged);
		for (const Cluster &cluster : clusters)
		{
			NFMinutia minutia;
			if (!cluster.consistent
				|| !MergeCluster(cluster, count, arSubRecords, baseIndex, arDetails, merged, &minutia))
				continue;
			// Both lists grow together; a cluster that is dropped must add to neither, or the
			// sources would no longer line up with the merged minutiae.
			minutiae.push_back(minutia);
			sources.push_back(cluster.members);
		}
		return N_OK;
	});
	N_CHECK(result);
	for (const NFMinutia &minutia : minutiae) N_CHECK(NFSubRecordAddMinutia(hMergedSubRecord, &minutia));
	return N_OK;
}

// For each neighbour slot of a merged minutia, the input records in which the same two minutiae
// are neighbours vote on the ridge count between them. A slot without a vote keeps the value it
// had.
void FingerGeneralizeRidgeCounts(HNFSubRecord hMergedSubRecord, NInt32 count, const HNFSubRecord *arSubRecords,
	const GeneralizeSources &sources) noexcept
{
	NFSubRecordData &merged = SubRecordOf(hMergedSubRecord);
	NFMinutiaNeighbors *arEntries = EntriesOf(merged);
	// The neighbour list may have fewer entries than there are merged minutiae, so the shorter of
	// the two sets the bound.
	const NInt32 minutiaCount = std::min<NInt32>(merged.neighbors.count, static_cast<NInt32>(sources.size()));
	for (NInt32 i = 0; i < minutiaCount; ++i)
	{
		NFMinutiaNeighbors &entry = arEntries[i];
		for (NInt32 j = 0; j < entry.count; ++j)
		{
			const NInt32 n = SlotTarget(entry.slots[j].Index);
			if (n == none || n >= static_cast<NInt32>(sources.size())) continue;
			// Has room for counts 0 to 254, so the test for unknownRidgeCount below has to keep
			// the byte value 255 out.
			NInt32 votes[255] = {};
			bool any = false;
			for (NInt32 r = 0; r < count; ++r)
			{
				const NInt32 f = sources[i][r], g = sources[n][r];
				if (f == none || g == none) continue;
				NFSubRecordData &input = SubRecordOf(arSubRecords[r]);
				if (f >= input.neighbors.count) continue;
				const NFMinutiaNeighbors &inputEntry = EntriesOf(input)[f];
				// A record votes only if its own slot j leads to the same neighbour; having that
				// neighbour in another slot does not count.
				if (j >= inputEntry.count || SlotTarget(inputEntry.slots[j].Index) != g) continue;
				const NByte ridgeCount = inputEntry.slots[j].RidgeCount;
				if (ridgeCount == unknownRidgeCount) continue;
				++votes[ridgeCount];
				any = true;
			}
			if (!any) continue;
			// The most frequent count, the smallest on ties.
			entry.slots[j].RidgeCount = static_cast<NByte>(std::max_element(votes, votes + 255) - votes);
		}
	}
}

// Success with a null record means that some pair did not match. On an error neither output is
// written. On success with a record, the caller owns it.
NResult FingerGeneralizeRecords(NInt32 count, const void *const *arBuffers, const NSizeType *arBufferSizes,
	const HNFMatchingDetails *arDetails, HNFRecord *phRecord, NInt32 *pBaseIndex) noexcept
{
	N_CHECK_NULL(arBuffers);
	N_CHECK_NULL(arBufferSizes);
	N_CHECK_NULL(arDetails);
	N_CHECK_NULL(phRecord);
	N_CHECK_NULL(pBaseIndex);
	// The upper limit is the size of the fixed arrays used throughout, which are indexed by record
	// without further tests.
	if (count < 3 || count > generalizeMaxRecords)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is out of range", "recordCount");
	NInt64 totals[generalizeMaxRecords] = {};
	for (NInt32 x = 0; x < count; ++x)
		for (NInt32 y = 0; y < count; ++y)
		{
			if (x == y) continue;
			const HNFMatchingDetails hDetails = arDetails[x * count + y];
			if (hDetails) N_CHECK(NCheckInstance(hDetails, NFMatchingDetailsTypeOf(), "arDetails"));
			// A missing comparison counts as a score of zero, and a single zero ends the whole
			// merge.
			const NInt32 score = hDetails ? DetailsOf<NMatchingDetailsBaseData>(hDetails).score : 0;
			if (score == 0)
			{
				*phRecord = nullptr;
				*pBaseIndex = -1;
				return N_OK;
			}
			// Each score is credited to both records, so a total covers a record's matches both as
			// probe and as gallery. On equal totals the lowest index becomes the base.
			totals[x] += score;
			totals[y] += score;
		}
	const NInt32 baseIndex = static_cast<NInt32>(std::max_element(totals, totals + count) - totals);
	if (std::all_of(totals, totals + count, [](NInt64 total) noexcept { return total == 0; }))
	{
		*phRecord = nullptr;
		*pBaseIndex = -1;
		return N_OK;
	}

	// Zeroed so that the clean-up can run over all ten entries whichever step failed; unused
	// entries are passed to NObjectFree as null.
	HNFRecord arRecords[generalizeMaxRecords] = {};
	HNFRecord hMerged = nullptr;
	NResult result = ReadRecords(count, arBuffers, arBufferSizes, arRecords);
	if (N_SUCCEEDED(result))
	{
		const NFRecordData &base = RecordOf(arRecords[baseIndex]);
		// Takes kind, size and resolution from the base because merged positions are in its frame
		// and are checked against these bounds.
		result = NFRecordCreateEx(IsPalmRecord(base), base.width, base.height, base.horzResolution,
			base.vertResolution, 0, &hMerged);
	}
	if (N_SUCCEEDED(result)) result = MergeRecords(count, arRecords, baseIndex, arDetails, hMerged);
	for (HNFRecord hRecord : arRecords) NObjectFree(hRecord);
	if (N_FAILED(result))
	{
		NObjectFree(hMerged);
		return result;
	}
	*phRecord = hMerged;
	*pBaseIndex = baseIndex;
	return N_OK;
}

}
