#ifndef FINGER_MATCH_SUPPORT_H_INCLUDED
#define FINGER_MATCH_SUPPORT_H_INCLUDED

// Stored finger and palm records made from minutia lists, the matcher's
// parameter groups as a new matcher holds them, and minutia sets of
// generator fingers, for the matching tests and benchmark.

#include <KitOwned.h>
#include <NFRecord.h>
#include <NMatcher.h>

#include "FingerSynth.h"
#include "details/MatchingDetailsData.h"
#include "fingerprint/FingerMatchData.h"
#include "matching/MatcherData.h"
#include "subrecord/SubRecordData.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace FingerMatchSupport
{

// The finger or palm group of a new matcher.
inline Biometrics::FingerGroup DefaultGroup(bool palm)
{
	KitTest::OwnedHandle matcher;
	if (NMatcherCreate(matcher.out()) != N_OK) return {};
	const Biometrics::NMatcherData &data = Biometrics::MatcherOf(matcher);
	return palm ? data.palms : data.fingers;
}

struct RecordPlan
{
	bool palm = false;
	NUInt16 width = 500;
	NUInt16 height = 560;
	NUInt16 cbeffProductType = 0;
	NByte presence = 0; // sub-records 1 to 5
	NByte quality = 255;
	NFRidgeCountsType ridgeCountsType = nfrctEightNeighborsWithIndexes;
	std::vector<NFMinutia> subRecords[NFR_SUB_RECORD_COUNT];
	// Main sub-record ridge counts: minutia, its neighbour, the count.
	std::vector<std::array<int, 3>> ridgeCounts;
};

// The stored form of the record; empty when a step failed.
inline std::vector<NByte> StoredRecord(const RecordPlan &plan)
{
	KitTest::OwnedHandle record;
	std::vector<NByte> bytes;
	if (NFRecordCreateEx(plan.palm, plan.width, plan.height, 500, 500, 0, record.out()) != N_OK) return bytes;
	if (NFRecordSetRidgeCountsType(record, plan.ridgeCountsType) != N_OK) return bytes;
	if (NFRecordSetQuality(record, plan.quality) != N_OK) return bytes;
	NFRecordData &data = RecordOf(record);
	// The generation and its optional sub-records go in together.
	data.cbeffProductType = plan.cbeffProductType;
	data.subRecordPresence = plan.presence;
	for (int k = 0; k < NFR_SUB_RECORD_COUNT; ++k)
		for (const NFMinutia &minutia : plan.subRecords[k])
			if (NFSubRecordAddMinutia(SubRecordHandle(data.subRecords[k]), &minutia) != N_OK) return bytes;
	for (const auto &[minutia, neighbor, ridgeCount] : plan.ridgeCounts)
	{
		NFMinutiaNeighbor slots[NF_MAX_MINUTIA_NEIGHBOR_COUNT];
		const NInt count = NFRecordGetMinutiaNeighbors(record, minutia, slots, NF_MAX_MINUTIA_NEIGHBOR_COUNT);
		for (NInt j = 0; j < count; ++j)
			if (slots[j].Index == neighbor)
			{
				const NFMinutiaNeighbor slot{neighbor, static_cast<NByte>(ridgeCount)};
				if (NFRecordSetMinutiaNeighbor(record, minutia, j, &slot) != N_OK) return bytes;
			}
	}
	NSizeType size = 0;
	if (NFRecordGetSize(record, 0, &size) != N_OK) return bytes;
	bytes.resize(size);
	if (NFRecordSaveToMemory(record, bytes.data(), size, 0, &size) != N_OK) bytes.clear();
	return bytes;
}

inline NFMinutia Minutia(int x, int y, int direction, int type = nfmtEnd)
{
	NFMinutia minutia{};
	minutia.X = static_cast<NUInt16>(x);
	minutia.Y = static_cast<NUInt16>(y);
	minutia.Direction = static_cast<NByte>(direction);
	minutia.Type = static_cast<NFMinutiaType>(type);
	minutia.Curvature = 255;
	minutia.G = 255;
	return minutia;
}

// count minutiae at least 12 apart within [low, high) on both axes.
inline std::vector<NFMinutia> RandomMinutiae(std::mt19937 &random, int count, int low, int high)
{
	std::uniform_int_distribution<int> coordinate(low, high - 1), direction(0, 255), type(1, 2);
	std::vector<NFMinutia> minutiae;
	while (static_cast<int>(minutiae.size()) < count)
	{
		const NFMinutia candidate = Minutia(coordinate(random), coordinate(random), direction(random), type(random));
		bool apart = true;
		for (const NFMinutia &other : minutiae)
			apart = apart && std::hypot(candidate.X - other.X, candidate.Y - other.Y) >= 12;
		if (apart) minutiae.push_back(candidate);
	}
	return minutiae;
}

// The set turned by turn (256ths of a full turn) about its centroid and
// moved by (dx, dy).
inline std::vector<NFMinutia> Turned(const std::vector<NFMinutia> &minutiae, int turn, double dx, double dy)
{
	double centerX = 0, centerY = 0;
	for (const NFMinutia &minutia : minutiae)
	{
		centerX += minutia.X;
		centerY += minutia.Y;
	}
	centerX /= static_cast<double>(minutiae.size());
	centerY /= static_cast<double>(minutiae.size());
	const double angle = turn * M_PI / 128;
	std::vector<NFMinutia> turned = minutiae;
	for (NFMinutia &minutia : turned)
	{
		const double x = minutia.X - centerX, y = minutia.Y - centerY;
		minutia.X = static_cast<NUInt16>(std::lround(centerX + x * std::cos(angle) - y * std::sin(angle) + dx));
		minutia.Y = static_cast<NUInt16>(std::lround(centerY + x * std::sin(angle) + y * std::cos(angle) + dy));
		minutia.Direction = static_cast<NByte>(minutia.Direction + turn);
	}
	return turned;
}

// The known minutiae of one impression of a generator finger.
inline std::vector<NFMinutia> ImpressionMinutiae(const FingerSynth::Finger &finger, uint64_t seed,
	const FingerSynth::ImpressionSettings &settings)
{
	const FingerSynth::Impression impression = FingerSynth::MakeImpression(finger, seed, settings);
	std::vector<NFMinutia> minutiae;
	for (const FingerSynth::Minutia &m : impression.minutiae)
	{
		const long x = std::lround(m.x), y = std::lround(m.y);
		if (x < 0 || y < 0 || x >= impression.width || y >= impression.height) continue;
		minutiae.push_back(Minutia(static_cast<int>(x), static_cast<int>(y), m.direction & 0xFF, m.type));
	}
	return minutiae;
}

// Stored records of impressions seeds first, first + 1, ... of one finger,
// under rigid motion and distortion up to the limits given.
inline std::vector<std::vector<NByte>> ImpressionRecords(const FingerSynth::Finger &finger, uint64_t first, int count,
	double maxRotationDegrees, double maxShift, double maxDistortion)
{
	FingerSynth::ImpressionSettings settings;
	settings.maxRotationDegrees = maxRotationDegrees;
	settings.maxShift = maxShift;
	settings.maxDistortion = maxDistortion;
	std::vector<std::vector<NByte>> records;
	for (int i = 0; i < count; ++i)
	{
		RecordPlan plan;
		plan.subRecords[0] = ImpressionMinutiae(finger, first + static_cast<uint64_t>(i), settings);
		records.push_back(StoredRecord(plan));
	}
	return records;
}

// A loaded probe, matched against gallery buffers.
class Engine
{
public:
	explicit Engine(bool palm) : palm_(palm), group_(DefaultGroup(palm))
	{
		if (Biometrics::FingerMatchDataCreate(palm, &pData_) != N_OK) pData_ = nullptr;
	}
	Engine(const Engine &) = delete;
	Engine &operator=(const Engine &) = delete;
	~Engine() { Biometrics::FingerMatchDataFree(pData_); }

	Biometrics::FingerMatchParams &Params() { return group_.Params; }
	NByte &MaximalRotation() { return group_.MaximalRotation; }
	Biometrics::FingerMatchData *Data() { return pData_; }

	NResult Load(const std::vector<NByte> &probe, HNFMatchingDetails *phDetails = nullptr)
	{
		return Biometrics::FingerMatchDataLoadProbe(pData_, palm_, probe.data(), probe.size(), group_.Params, phDetails);
	}
	NResult Match(const std::vector<NByte> &gallery, bool fillDetails = true)
	{
		return Biometrics::FingerMatchRecords(pData_, palm_, gallery.data(), gallery.size(), group_.Params,
			group_.MaximalRotation, fillDetails);
	}
	// The record score of the last comparison.
	NInt32 Score() const
	{
		return Biometrics::DetailsOf<Biometrics::NMatchingDetailsBaseData>(pData_->hDetails).score;
	}
	const Biometrics::NFSubMatchingDetailsData &Slot(int slot) const
	{
		return Biometrics::DetailsOf<Biometrics::NFMatchingDetailsData>(pData_->hDetails).subDetails[slot];
	}

private:
	bool palm_;
	Biometrics::FingerGroup group_;
	Biometrics::FingerMatchData *pData_ = nullptr;
};

}

#endif
