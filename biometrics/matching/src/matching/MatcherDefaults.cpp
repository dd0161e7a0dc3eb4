/*
 * Fills a matcher with its default settings and keeps the values derived from speed and mode in
 * step with their sources. The finger setters store the new choice first and then call
 * RecomputeDerived, which copies the ridge count factors of the current speed into Params and
 * forms K. MatcherSetDefaults fills the groups of all modalities; fingers and palms share one
 * routine and differ by the group's palm flag, which must be set beforehand.
 */
#include "matching/MatcherData.h"

// What the matcher's settings are when nothing was set, and the rules by
// which a speed or a scanner mode decides the values derived from it.

namespace Biometrics
{

namespace
{

constexpr NInt32 speedLow = 0;
constexpr NInt32 speedMedium = 128;
constexpr NInt32 speedHigh = 256;

// The factor of each scanner mode in a finger group's K.
struct ModeFactor
{
	NUInt32 mode;
	NInt32 factor;
};

// A mode that is missing here gets factor 0 from ModeFactorOf, which makes K 0 in a finger group,
// so a new mode needs an entry.
constexpr ModeFactor modeFactors[] = {{0, 200}, {100, 200}, {200, 200}, {201, 250}, {300, 175}, {400, 200},
	{401, 200}, {500, 150}, {600, 200}, {700, 200}, {800, 150}, {810, 150}, {811, 150}, {900, 200}, {1000, 175},
	{1100, 200}, {1200, 150}, {1300, 225}, {1400, 175}, {1500, 175}, {1600, 175}, {1700, 150}, {1800, 150},
	{1900, 225}, {2000, 150}, {2100, 150}};

NInt32 ModeFactorOf(NUInt32 mode) noexcept
{
	NInt32 factor = 0;
	for (const ModeFactor &entry : modeFactors)
		if (entry.mode == mode) factor = entry.factor;
	return factor;
}

void RecomputeDerived(FingerGroup &group) noexcept
{
	// A speed outside the three standard ones keeps these 1000s. As K is divided by 1000, the mode
	// factor then passes through unchanged: mode 0 gives (200 * 1000 + 500) / 1000 = 200.
	NInt32 none = 1000, four = 1000, eight = 1000, speedK = 1000;
	switch (group.MatchingSpeed)
	{
	case speedLow:
		none = group.LowSpeedNoneRidgeCountsK;
		four = group.LowSpeedFourNeighborsRidgeCountsK;
		eight = group.LowSpeedEightNeighborsRidgeCountsK;
		speedK = group.LowSpeedK;
		break;
	case speedMedium:
		none = group.MediumSpeedNoneRidgeCountsK;
		four = group.MediumSpeedFourNeighborsRidgeCountsK;
		eight = group.MediumSpeedEightNeighborsRidgeCountsK;
		speedK = group.MediumSpeedK;
		break;
	case speedHigh:
		none = group.HighSpeedNoneRidgeCountsK;
		four = group.HighSpeedFourNeighborsRidgeCountsK;
		eight = group.HighSpeedEightNeighborsRidgeCountsK;
		speedK = group.HighSpeedK;
		break;
	default:
		break;
	}
	FingerMatchParams &params = group.Params;
	params.NoneRidgeCountsK = none;
	params.FourNeighborsRidgeCountsK = four;
	params.EightNeighborsRidgeCountsK = eight;
	// The speed K is only limited below, so the product is formed in 64 bits;
	// no factor exceeds 1000, so the quotient fits.
	const NInt64 k = (static_cast<NInt64>(ModeFactorOf(group.Mode)) * speedK + 500) / 1000;
	// The 500 added above rounds to nearest. In a finger group with default values, mode 500 at
	// medium speed gives (150 * 1200 + 500) / 1000 = 180. A palm group takes the speed K as it is,
	// 1200 here, so its mode has no effect on K.
	params.K = group.palm ? speedK : static_cast<NInt32>(k);
}

// The values are the same for every mode. Since setting a mode calls this, it also overwrites
// tolerances that were changed one by one before; set the mode first and adjust them afterwards.
void SetModeTolerances(FingerMatchParams &params) noexcept
{
	params.MaxNeighborDistDiff = 15;
	params.MaxNeighborAngleDiff = 11;
	params.MinutiaCurvatureDiffMax = 30;
	params.MinutiaGDiffMax = 40;
	params.NeighborMinutiaTypeK = 1126;
	params.MaxDistDiff = 14;
	params.MaxAngleDiff = 13;
}

// Reads group.palm but does not set it, so the flag must already be right.
void SetFingerGroupDefaults(FingerGroup &group) noexcept
{
	group.MinMatchedCount = 255;
	group.MinMatchedCountThreshold = 24;
	group.blockedValues = 0;
	group.LowSpeedNoneRidgeCountsK = 887;
	group.LowSpeedFourNeighborsRidgeCountsK = 962;
	group.LowSpeedEightNeighborsRidgeCountsK = 1050;
	group.LowSpeedK = 1000;
	group.MediumSpeedNoneRidgeCountsK = 847;
	group.MediumSpeedFourNeighborsRidgeCountsK = 944;
	group.MediumSpeedEightNeighborsRidgeCountsK = 1080;
	group.MediumSpeedK = 1200;
	group.HighSpeedNoneRidgeCountsK = 929;
	group.HighSpeedFourNeighborsRidgeCountsK = 1063;
	group.HighSpeedEightNeighborsRidgeCountsK = 1090;
	group.HighSpeedK = 1000;
	FingerMatchParams &params = group.Params;
	params.UseOld = NFalse;
	params.UsePro = NTrue;
	params.UseAsm = NTrue;
	params.UseMinutiaeParts = group.palm ? NTrue : NFalse;
	params.MinutiaePartRadius = 256;
	params.UseCurvatures = NTrue;
	params.UseGs = NTrue;
	params.UseNeighborRidgeCounts = NTrue;
	params.UseSubRecordQualities = NTrue;
	params.UseEerGain = NFalse;
	params.EerGainWeight = 10;
	params.UseQuality = NFalse;
	params.QualityK = 1000;
	params.UseSubRecord = NTrue;
	params.UsedSubRecords = 31;
	params.SubRecordUseMinScore = 20;
	params.SubRecordUseMaxScore = 200;
	params.SubRecordWeight = 1;
	params.InvertedSubRecordWeight = 1;
	params.NotFilteredSubRecordWeight = 1;
	params.NotFilteredInvertedSubRecordWeight = 1;
	params.LightSubRecordWeight = 1;
	params.LightInvertedSubRecordWeight = 1;
	params.SubRecordNormalizeScore = NFalse;
	params.NormalizeScore = NTrue;
	params.NoSubRecordQualitiesK = 1220;
	params.SmallK = 1000;
	params.LargeK = 1500;
	params.LightSmallK = 1000;
	params.LightLargeK = 1500;
	params.FillFullMatchingDetails = NTrue;
	SetModeTolerances(params);
	group.Mode = 0;
	// Speed, mode and the speed factors above must be in place before RecomputeDerived reads them.
	// The speed is stored directly, so the two flags that FingerGroupSetMatchingSpeed would derive
	// from low speed are written out below and must agree with it.
	group.MatchingSpeed = speedLow;
	params.UseFourNeighbors = NFalse;
	params.MatchMinutiaeWithSameTypeOnly = NFalse;
	RecomputeDerived(group);
	group.MaximalRotation = 128;
}

void SetFaceGroupDefaults(FaceGroup &group) noexcept
{
	group.MatchingSpeed = speedLow;
	FaceMatchParams &params = group.Params;
	// The largest Int32 leaves the record counts unlimited in practice.
	params.LimitProbeSubrecordCountTo = N_INT32_MAX;
	params.LimitGallerySubrecordCountTo = N_INT32_MAX;
	params.QuickRejectRatio = 0.5;
	params.MaximumsCount = 0;
	params.Normalization.Use = NTrue;
	params.Normalization.ScoreLow = 0.4;
	params.Normalization.ScoreHigh = 0.6;
	// Derived from the two bounds above: 1 / (0.6 - 0.4) is about 5. Whoever changes a bound must
	// change this too.
	params.Normalization.InverseScoreRange = 1.0 / (0.6 - 0.4);
}

void SetVoiceDefaults(VoiceMatchParams &params) noexcept
{
	params.UniquePhrasesOnly = NTrue;
	params.NormalizeScore = NTrue;
	params.pairingStep = 5;
	params.itemStep = 3;
	params.finalStep = 1;
	params.correlationFloor = 0.0;
	params.pairingThreshold = 0.0;
	params.itemThreshold = 0.0;
	params.CorrelFeaturesWeight = 0.5;
	params.BinaryFeaturesWeight = 0.5;
}

} // namespace

void FingerGroupSetMatchingSpeed(FingerGroup &group, NInt32 value) noexcept
{
	// High is lowered to medium unless blockedValues is nonzero. A request for 256 then stores
	// 128, leaves UseFourNeighbors off, turns MatchMinutiaeWithSameTypeOnly on and loads the
	// medium factors, by default 847, 944 and 1080.
	if (!group.blockedValues && value == speedHigh) value = speedMedium;
	group.MatchingSpeed = value;
	group.Params.UseFourNeighbors = value == speedHigh ? NTrue : NFalse;
	group.Params.MatchMinutiaeWithSameTypeOnly = value == speedLow ? NFalse : NTrue;
	RecomputeDerived(group);
}

void FingerGroupSetMode(FingerGroup &group, NUInt32 value) noexcept
{
	group.Mode = value;
	SetModeTolerances(group.Params);
	RecomputeDerived(group);
}

void NMatcherSetIrisMatchingSpeed(IrisGroup *pGroup, NInt32 value) noexcept
{
	pGroup->MatchingSpeed = value;
	// Only the standard speeds carry settings.
	if (value != speedLow && value != speedMedium && value != speedHigh) return;
	// Low gives vertical shifts and 1024, medium no vertical shifts and 1024, high no vertical
	// shifts and 1536. After a nonstandard speed the settings of the previous one stay in force,
	// although MatchingSpeed already shows the new value.
	pGroup->Params.UseVShifts = value == speedLow ? NTrue : NFalse;
	pGroup->Params.ThresholdAfterSmall = value == speedHigh ? 1536 : 1024;
	pGroup->Params.ThresholdAfterHShifts = 65536;
}

void NMatcherSetIrisDefaults(IrisGroup *pGroup) noexcept
{
	pGroup->MinMatchedCount = 255;
	pGroup->MinMatchedCountThreshold = 24;
	pGroup->Params.MatchWithGlastor20Records = NFalse;
	pGroup->Params.MaximalRotation = 11;
	pGroup->Params.NormalizeScore = NTrue;
	// Going through the setter fills the speed-dependent part of Params as well; low is a standard
	// speed, so none of it is left unset.
	NMatcherSetIrisMatchingSpeed(pGroup, speedLow);
}

void MatcherSetDefaults(NMatcherData &matcher) noexcept
{
	matcher.FacesB = 0.55;
	matcher.EnableBlockedParams = NFalse;
	matcher.FusionType = 0;
	matcher.FacesK = 400.0;
	// The face and iris thresholds take part in fusion only when that modality selects; with the
	// default fusion type 0 only MatchingThreshold decides.
	matcher.FacesMatchingThreshold = 24;
	matcher.IrisesMatchingThreshold = 24;
	matcher.NormalizeScore = NTrue;
	matcher.MatchingThreshold = 48;
	SetFingerGroupDefaults(matcher.fingers);
	SetFaceGroupDefaults(matcher.faces);
	NMatcherSetIrisDefaults(&matcher.irises);
	SetFingerGroupDefaults(matcher.palms);
	SetVoiceDefaults(matcher.voices);
	// Only the handle is forgotten; the object is not freed here. During an identification this
	// would make the next comparison refuse the caller's details handle.
	matcher.hMatchingDetails = nullptr;
}

}
