/*
 * Describes the matcher's settings as constant tables nested like the structs that hold them, with
 * entries that pair an id with an offset and, where storing one value must change another, a
 * setter. A request that names a part goes through MapId, which turns the caller's id into a tree
 * id, and then on to the core with part 0. CheckBeforeSet and CopyMatcherParameters refuse to
 * change a started matcher. A value kept by a setter has to be handled in CopyMatcherParameters
 * too, so the setters and that procedure must change together.
 */
#include <NCheck.h>
#include <NParameters.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "matching/MatcherData.h"
#include "matching/MatcherParameters.h"

// The matcher's parameter tree: ids, names, types, limits and standard
// values of every setting, the setters that derive other values, and the
// check, copy and part procedures.  The core does the lookups, the limit
// and standard-value checks and the copy of plain values.

namespace Biometrics
{

namespace
{

// Limits and standard values

template <typename T, T value>
const void *LimitOf()
{
	// The limit needs static storage because its address is returned. The pointer is untyped, so T
	// has to match the parameter's type id: NByte for an nptUInt8 entry, NInt32 for an nptInt32
	// one.
	static constexpr T limit = value;
	return &limit;
}

constexpr NDouble zero = 0.0;
constexpr NDouble one = 1.0;

// T has to be the C type of the parameter, as GetStandardValues hands out the address of value
// without its type. That is why the scanner modes use NUInt32 while the other tables use NInt32.
template <typename T>
struct StandardValue
{
	T value;
	const NChar *szName;
};

// Returns the count whatever the index, so an index out of range serves to ask for the count alone
// and writes nothing. With matchingSpeeds, index 1 gives 128 and "Medium" and returns 3, while
// index 3 returns 3 with both outputs untouched. Either output may be null.
template <const auto &values>
NInt GetStandardValues(NInt index, const void **ppValue, const NChar **pszName)
{
	const NInt count = static_cast<NInt>(std::size(values));
	if (index >= 0 && index < count)
	{
		if (ppValue) *ppValue = &values[index].value;
		if (pszName) *pszName = values[index].szName;
	}
	return count;
}

constexpr StandardValue<NInt32> fusionTypes[] = {
	{0, u"FuseAlways"}, {1, u"SelectByFaceThenFuse"}, {2, u"SelectByIrisThenFuse"}};
constexpr StandardValue<NInt32> matchingSpeeds[] = {{0, u"Low"}, {128, u"Medium"}, {256, u"High"}};
// The values are sums of bits: 7 is 1 + 2 + 4, and 31 adds 8 and 16 to that.
constexpr StandardValue<NInt32> usedSubRecordSets[] = {{0, u"None"}, {1, u"Inverted"}, {2, u"NotFiltered"},
	{4, u"NotFilteredInverted"}, {8, u"Light"}, {16, u"LightInverted"}, {7, u"NotFilteredWithInverted"},
	{31, u"NotFilteredAndLightWithInverted"}};
// The values have gaps, so a mode is not its index in the table: index 3 holds 201.
constexpr StandardValue<NUInt32> scannerModes[] = {{0, u"General"}, {100, u"DigitalPersona U.are.U"},
	{200, u"BiometriKa FX2000"}, {201, u"BiometriKa FX3000"}, {300, u"Keytronic SecureDesktop"},
	{400, u"Identix TouchView"}, {401, u"Identix DFR2090"}, {500, u"PreciseBiometrics 100CS"},
	{600, u"Upek TouchChip"}, {700, u"IdenticatorTechnology DF90"}, {800, u"Authentec AF-S2"},
	{810, u"Authentec AES4000"}, {811, u"Authentec AES2501B"}, {900, u"Atmel FingerChip"}, {1000, u"BMF BLP100"},
	{1100, u"Secugen Hamster"}, {1200, u"Ethentica"}, {1300, u"CrossMatch Verifier 300"},
	{1400, u"Nitgen Fingkey Hamster"}, {1500, u"Testech Bio-i"}, {1600, u"Digent Izzix"},
	{1700, u"Startek FM200"}, {1800, u"Fujitsu MBF200"}, {1900, u"Futronic FS80"}, {2000, u"LighTuning LTT-C500"},
	{2100, u"Tacoma CMOS"}};

// Descriptor builders

constexpr NParameterDescriptor Value(NUInt32 id, NInt32 typeId, const NChar *szName, std::size_t offset)
{
	return NParameterValue(id, typeId, szName, static_cast<NInt32>(offset));
}

// Sets a lower limit and no upper one, so the range of NInt32 is the only bound above.
constexpr NParameterDescriptor Int32AtLeast0(NUInt32 id, const NChar *szName, std::size_t offset)
{
	NParameterDescriptor descriptor = Value(id, nptInt32, szName, offset);
	descriptor.pGetMinValue = LimitOf<NInt32, 0>;
	return descriptor;
}

// The builders take a descriptor by value and return the changed copy, which lets them nest inside
// one constexpr table entry. A null limit procedure leaves that side open, as for the upper side
// of FacesK.
constexpr NParameterDescriptor WithLimits(NParameterDescriptor descriptor, NParameterGetLimitProc pGetMinValue,
	NParameterGetLimitProc pGetMaxValue)
{
	descriptor.pGetMinValue = pGetMinValue;
	descriptor.pGetMaxValue = pGetMaxValue;
	return descriptor;
}

constexpr NParameterDescriptor WithStandardValues(NParameterDescriptor descriptor,
	NParameterGetStandardValuesProc pGetStandardValues)
{
	descriptor.pGetStandardValues = pGetStandardValues;
	return descriptor;
}

constexpr NParameterDescriptor WithAccessors(NParameterDescriptor descriptor, NParameterGetValueProc pGetValue,
	NParameterSetValueProc pSetValue)
{
	// One procedure fills both the narrow and the wide slot, which works because the values
	// handled here are numbers and flags, not text.
	descriptor.pGetValueA = pGetValue;
	descriptor.pGetValueW = pGetValue;
	descriptor.pSetValueA = pSetValue;
	descriptor.pSetValueW = pSetValue;
	return descriptor;
}

// N is deduced from the child table, so childCount follows when entries are added or removed. The
// group keeps a pointer to the table, which therefore has to outlive it; the tables here are all
// static. Offsets of the children count from the start of the group's own struct.
template <NInt32 N>
constexpr NParameterDescriptor Group(NUInt32 id, const NChar *szName, std::size_t offset,
	const NParameterDescriptor (&arChildren)[N])
{
	NParameterDescriptor group = Value(id, nptStruct, szName, offset);
	group.arChildren = arChildren;
	group.childCount = N;
	return group;
}

// Fingers, palms, faces and irises share the name and the standard values of this entry and differ
// in the setter, which applies what a speed means for that group.
constexpr NParameterDescriptor Speed(NUInt32 id, std::size_t offset, NParameterSetValueProc pSetValue)
{
	return WithAccessors(
		WithStandardValues(Value(id, nptInt32, u"MatchingSpeed", offset), GetStandardValues<matchingSpeeds>), nullptr,
		pSetValue);
}

// Setters

template <typename T>
T &At(void *pBase) noexcept
{
	// pBase is the struct that holds the parameter, not the parameter's own field. T must be the
	// struct whose offsets the entry's table uses: NMatcherData at the top level, FingerGroup
	// inside a finger or palm group.
	return *static_cast<T *>(pBase);
}

template <typename T>
T ValueOf(const void *pValue) noexcept
{
	T value;
	// Copying the bytes avoids any demand on the alignment of pValue. It reads sizeof(T) bytes, so
	// T must agree with the type id in the descriptor.
	memcpy(&value, pValue, sizeof(value));
	return value;
}

NResult SetEnableBlockedParams(void *pBase, const void *pValue, NInt) noexcept
{
	NMatcherData &matcher = At<NMatcherData>(pBase);
	matcher.EnableBlockedParams = ValueOf<NBool>(pValue);
	// Both groups hold their own copy of the flag, and all three must stay equal.
	matcher.fingers.blockedValues = matcher.EnableBlockedParams;
	matcher.palms.blockedValues = matcher.EnableBlockedParams;
	return N_OK;
}

// The Double views of the raw face and fused thresholds.
template <NInt32 NMatcherData::*raw>
NInt GetSimilarity(void *pBase, void *pValue, NInt) noexcept
{
	const NMatcherData &matcher = At<NMatcherData>(pBase);
	// The reading depends on FacesB and FacesK as they are now. With FacesK 100 and FacesB 0.5, a
	// raw threshold of 25 reads as 25 / 100 + 0.5 = 0.75. Changing either constant later changes
	// this view but leaves the raw threshold alone. The fused threshold uses the same two
	// constants.
	const NDouble similarity = static_cast<NDouble>(matcher.*raw) / matcher.FacesK + matcher.FacesB;
	memcpy(pValue, &similarity, sizeof(similarity));
	return N_OK;
}

template <NInt32 NMatcherData::*raw>
NResult SetSimilarity(void *pBase, const void *pValue, NInt) noexcept
{
	NMatcherData &matcher = At<NMatcherData>(pBase);
	const NDouble value = ValueOf<NDouble>(pValue);
	// The negated test also refuses NaN, for which both comparisons are false.
	if (!(value >= 0.0 && value <= 1.0)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "pValue is out of range", "pValue");
	NDouble scaled = (value - matcher.FacesB) * matcher.FacesK;
	// Written as a negation so that NaN, which an infinite FacesK times zero would give, also ends
	// up as 0.
	if (!(scaled > 0.0)) scaled = 0.0;
	scaled = std::floor(scaled + 0.5);
	// The comparison comes before the cast because converting a double too large for NInt32 is
	// undefined behaviour; a large FacesK can lead there.
	matcher.*raw = scaled >= static_cast<NDouble>(N_INT32_MAX) ? N_INT32_MAX : static_cast<NInt32>(scaled);
	return N_OK;
}

NResult SetFingerSpeed(void *pBase, const void *pValue, NInt) noexcept
{
	// Serves fingers and palms alike, as pBase is whichever FingerGroup the entry was reached
	// through.
	FingerGroupSetMatchingSpeed(At<FingerGroup>(pBase), ValueOf<NInt32>(pValue));
	return N_OK;
}

NResult SetFingerMode(void *pBase, const void *pValue, NInt) noexcept
{
	FingerGroupSetMode(At<FingerGroup>(pBase), ValueOf<NUInt32>(pValue));
	return N_OK;
}

// Keeps QuickRejectRatio in step with the speed. That ratio has no entry in the tree, so this
// setter and the copy procedure are the places here that write it. Speed 0 gives 0.5 and 256 gives
// 0.505; another value would leave the ratio as it was.
NResult SetFaceSpeed(void *pBase, const void *pValue, NInt) noexcept
{
	const NInt32 value = ValueOf<NInt32>(pValue);
	// Medium is in the shared list of standard values but is refused for faces. The test stands
	// before the first store, so a refused call leaves the group unchanged.
	if (value == 128) return NSetError(N_E_ARGUMENT, "pValue is invalid", "pValue");
	FaceGroup &group = At<FaceGroup>(pBase);
	group.MatchingSpeed = value;
	if (value == 0) group.Params.QuickRejectRatio = 0.5;
	if (value == 256) group.Params.QuickRejectRatio = 0.505;
	return N_OK;
}

constexpr NDouble scoreStep = 2.220446049250313e-16; // 2^-52

void KeepInverseRange(FaceNormalizationParams &normalization) noexcept
{
	// Caches the reciprocal of the score range: 0.25 to 0.75 gives 1 / 0.5 = 2. It has to run
	// after each change of either bound, or the cached value belongs to the old range.
	normalization.InverseScoreRange = 1.0 / (normalization.ScoreHigh - normalization.ScoreLow);
}

// A low bound above the high one is not refused but moved to one scoreStep below it. With a high
// bound of 0.5, asking for 0.75 stores 0.5 - 2^-52. To move both bounds up, set the high one
// first: going from 0.2 and 0.4 to 0.6 and 0.8, a low bound set first would stop just under 0.4.
NResult SetScoreLow(void *pBase, const void *pValue, NInt) noexcept
{
	FaceNormalizationParams &normalization = At<FaceNormalizationParams>(pBase);
	NDouble value = ValueOf<NDouble>(pValue);
	if (value > normalization.ScoreHigh) value = normalization.ScoreHigh - scoreStep;
	normalization.ScoreLow = value;
	KeepInverseRange(normalization);
	return N_OK;
}

// The mirror of SetScoreLow: a high bound below the low one is moved to one scoreStep above it. To
// move both bounds down, set the low one first, or the new high bound is held just above the old
// low one. The stored value can thus differ from the requested one although the call returns N_OK.
NResult SetScoreHigh(void *pBase, const void *pValue, NInt) noexcept
{
	FaceNormalizationParams &normalization = At<FaceNormalizationParams>(pBase);
	NDouble value = ValueOf<NDouble>(pValue);
	if (value < normalization.ScoreLow) value = normalization.ScoreLow + scoreStep;
	normalization.ScoreHigh = value;
	KeepInverseRange(normalization);
	return N_OK;
}

NResult SetIrisSpeed(void *pBase, const void *pValue, NInt) noexcept
{
	NMatcherSetIrisMatchingSpeed(&At<IrisGroup>(pBase), ValueOf<NInt32>(pValue));
	return N_OK;
}

// The tree

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define TOP(field) offsetof(NMatcherData, field)
// Each of these macros measures from the struct of one group, so an entry may only stand in the
// table whose Group entry points at that struct.
#define FG(field) offsetof(FingerGroup, field)
#define FP(field) offsetof(FingerMatchParams, field)

// The finger group; the palm group has the same entries 24000 ids on.
template <NUInt32 shift>
constexpr NParameterDescriptor fingerParams[] = {
	Value(NMP_FINGERS_USE_OLD + shift, nptBoolean, u"UseOld", FP(UseOld)),
	Value(NMP_FINGERS_USE_PRO + shift, nptBoolean, u"UsePro", FP(UsePro)),
	Value(NMP_FINGERS_USE_ASM + shift, nptBoolean, u"UseAsm", FP(UseAsm)),
	Value(NMP_FINGERS_USE_MINUTIAE_PARTS + shift, nptBoolean, u"UseMinutiaeParts", FP(UseMinutiaeParts)),
	Int32AtLeast0(NMP_FINGERS_MINUTIAE_PART_RADIUS + shift, u"MinutiaePartRadius", FP(MinutiaePartRadius)),
	Value(NMP_FINGERS_USE_FOUR_NEIGHBORS + shift, nptBoolean, u"UseFourNeighbors", FP(UseFourNeighbors)),
	Int32AtLeast0(NMP_FINGERS_MAX_NEIGHBOR_DIST_DIFF + shift, u"MaxNeighborDistDiff", FP(MaxNeighborDistDiff)),
	Value(NMP_FINGERS_MAX_NEIGHBOR_ANGLE_DIFF + shift, nptUInt8, u"MaxNeighborAngleDiff", FP(MaxNeighborAngleDiff)),
	Value(NMP_FINGERS_MINUTIA_CURVATURE_DIFF_MAX + shift, nptUInt8, u"MinutiaCurvatureDiffMax", FP(MinutiaCurvatureDiffMax)),
	Value(NMP_FINGERS_MINUTIA_G_DIFF_MAX + shift, nptUInt8, u"MinutiaGDiffMax", FP(MinutiaGDiffMax)),
	Int32AtLeast0(NMP_FINGERS_NEIGHBOR_MINUTIA_TYPE_K + shift, u"NeighborMinutiaTypeK", FP(NeighborMinutiaTypeK)),
	Int32AtLeast0(NMP_FINGERS_MAX_DIST_DIFF + shift, u"MaxDistDiff", FP(MaxDistDiff)),
	Value(NMP_FINGERS_MAX_ANGLE_DIFF + shift, nptUInt8, u"MaxAngleDiff", FP(MaxAngleDiff)),
	Int32AtLeast0(NMP_FINGERS_K + shift, u"K", FP(K)),
	Value(NMP_FINGERS_MATCH_MINUTIAE_WITH_SAME_TYPE_ONLY + shift, nptBoolean, u"MatchMinutiaeWithSameTypeOnly", FP(MatchMinutiaeWithSameTypeOnly)),
	Value(NMP_FINGERS_USE_CURVATURES + shift, nptBoolean, u"UseCurvatures", FP(UseCurvatures)),
	Value(NMP_FINGERS_USE_GS + shift, nptBoolean, u"UseGs", FP(UseGs)),
	Value(NMP_FINGERS_USE_NEIGHBOR_RIDGE_COUNTS + shift, nptBoolean, u"UseNeighborRidgeCounts", FP(UseNeighborRidgeCounts)),
	Value(NMP_FINGERS_USE_SUB_RECORD_QUALITIES + shift, nptBoolean, u"UseSubRecordQualities", FP(UseSubRecordQualities)),
	Value(NMP_FINGERS_USE_EER_GAIN + shift, nptBoolean, u"UseEerGain", FP(UseEerGain)),
	Int32AtLeast0(NMP_FINGERS_EER_GAIN_WEIGHT + shift, u"EerGainWeight", FP(EerGainWeight)),
	Value(NMP_FINGERS_USE_QUALITY + shift, nptBoolean, u"UseQuality", FP(UseQuality)),
	Int32AtLeast0(NMP_FINGERS_QUALITY_K + shift, u"QualityK", FP(QualityK)),
	Value(NMP_FINGERS_USE_SUB_RECORD + shift, nptBoolean, u"UseSubRecord", FP(UseSubRecord)),
	WithStandardValues(Value(NMP_FINGERS_USED_SUB_RECORDS + shift, nptInt32, u"UsedSubRecords", FP(UsedSubRecords)),
		GetStandardValues<usedSubRecordSets>),
	Value(NMP_FINGERS_SUB_RECORD_USE_MIN_SCORE + shift, nptInt32, u"SubRecordUseMinScore", FP(SubRecordUseMinScore)),
	Value(NMP_FINGERS_SUB_RECORD_USE_MAX_SCORE + shift, nptInt32, u"SubRecordUseMaxScore", FP(SubRecordUseMaxScore)),
	Int32AtLeast0(NMP_FINGERS_SUB_RECORD_WEIGHT + shift, u"SubRecordWeight", FP(SubRecordWeight)),
	Int32AtLeast0(NMP_FINGERS_INVERTED_SUB_RECORD_WEIGHT + shift, u"InvertedSubRecordWeight", FP(InvertedSubRecordWeight)),
	Int32AtLeast0(NMP_FINGERS_NOT_FILTERED_SUB_RECORD_WEIGHT + shift, u"NotFilteredSubRecordWeight", FP(NotFilteredSubRecordWeight)),
	Int32AtLeast0(NMP_FINGERS_NOT_FILTERED_INVERTED_SUB_RECORD_WEIGHT + shift, u"NotFilteredInvertedSubRecordWeight", FP(NotFilteredInvertedSubRecordWeight)),
	Int32AtLeast0(NMP_FINGERS_LIGHT_SUB_RECORD_WEIGHT + shift, u"LightSubRecordWeight", FP(LightSubRecordWeight)),
	Int32AtLeast0(NMP_FINGERS_LIGHT_INVERTED_SUB_RECORD_WEIGHT + shift, u"LightInvertedSubRecordWeight", FP(LightInvertedSubRecordWeight)),
	Value(NMP_FINGERS_SUB_RECORD_NORMALIZE_SCORE + shift, nptBoolean, u"SubRecordNormalizeScore", FP(SubRecordNormalizeScore)),
	Value(NMP_FINGERS_NORMALIZE_SCORE + shift, nptBoolean, u"NormalizeScore", FP(NormalizeScore)),
	Int32AtLeast0(NMP_FINGERS_NO_SUB_RECORD_QUALITIES_K + shift, u"NoSubRecordQualitiesK", FP(NoSubRecordQualitiesK)),
	Int32AtLeast0(NMP_FINGERS_NONE_RIDGE_COUNTS_K + shift, u"NoneRidgeCountsK", FP(NoneRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_FOUR_NEIGHBORS_RIDGE_COUNTS_K + shift, u"FourNeighborsRidgeCountsK", FP(FourNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_EIGHT_NEIGHBORS_RIDGE_COUNTS_K + shift, u"EightNeighborsRidgeCountsK", FP(EightNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_SMALL_K + shift, u"SmallK", FP(SmallK)),
	Int32AtLeast0(NMP_FINGERS_LARGE_K + shift, u"LargeK", FP(LargeK)),
	Int32AtLeast0(NMP_FINGERS_LIGHT_SMALL_K + shift, u"LightSmallK", FP(LightSmallK)),
	Int32AtLeast0(NMP_FINGERS_LIGHT_LARGE_K + shift, u"LightLargeK", FP(LightLargeK)),
	Value(NMP_FINGERS_FILL_FULL_MATCHING_DETAILS + shift, nptBoolean, u"FillFullMatchingDetails", FP(FillFullMatchingDetails)),
};

// Instantiated with shift 0 for fingers and 24000 for palms, both over the FingerGroup layout. The
// shift has to reach each id and the child table as well: the Params group is 3636 for fingers and
// 3636 + 24000 = 27636 for palms. MaximalRotation has no lower limit procedure because an unsigned
// byte cannot go below 0.
template <NUInt32 shift>
constexpr NParameterDescriptor fingerGroup[] = {
	WithLimits(Value(NMP_FINGERS_MIN_MATCHED_COUNT + shift, nptInt32, u"MinMatchedCount", FG(MinMatchedCount)), LimitOf<NInt32, 1>,
		LimitOf<NInt32, 255>),
	Int32AtLeast0(NMP_FINGERS_MIN_MATCHED_COUNT_THRESHOLD + shift, u"MinMatchedCountThreshold", FG(MinMatchedCountThreshold)),
	WithLimits(Value(NMP_FINGERS_MAXIMAL_ROTATION + shift, nptUInt8, u"MaximalRotation", FG(MaximalRotation)), nullptr,
		LimitOf<NByte, 128>),
	Speed(NMP_FINGERS_MATCHING_SPEED + shift, FG(MatchingSpeed), SetFingerSpeed),
	WithAccessors(WithStandardValues(Value(NMP_FINGERS_MODE + shift, nptUInt32, u"Mode", FG(Mode)), GetStandardValues<scannerModes>),
		nullptr, SetFingerMode),
	Int32AtLeast0(NMP_FINGERS_LOW_SPEED_NONE_RIDGE_COUNTS_K + shift, u"LowSpeedNoneRidgeCountsK", FG(LowSpeedNoneRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_LOW_SPEED_FOUR_NEIGHBORS_RIDGE_COUNTS_K + shift, u"LowSpeedFourNeighborsRidgeCountsK", FG(LowSpeedFourNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_LOW_SPEED_EIGHT_NEIGHBORS_RIDGE_COUNTS_K + shift, u"LowSpeedEightNeighborsRidgeCountsK", FG(LowSpeedEightNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_LOW_SPEED_K + shift, u"LowSpeedK", FG(LowSpeedK)),
	Int32AtLeast0(NMP_FINGERS_MEDIUM_SPEED_NONE_RIDGE_COUNTS_K + shift, u"MediumSpeedNoneRidgeCountsK", FG(MediumSpeedNoneRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_MEDIUM_SPEED_FOUR_NEIGHBORS_RIDGE_COUNTS_K + shift, u"MediumSpeedFourNeighborsRidgeCountsK", FG(MediumSpeedFourNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_MEDIUM_SPEED_EIGHT_NEIGHBORS_RIDGE_COUNTS_K + shift, u"MediumSpeedEightNeighborsRidgeCountsK", FG(MediumSpeedEightNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_MEDIUM_SPEED_K + shift, u"MediumSpeedK", FG(MediumSpeedK)),
	Int32AtLeast0(NMP_FINGERS_HIGH_SPEED_NONE_RIDGE_COUNTS_K + shift, u"HighSpeedNoneRidgeCountsK", FG(HighSpeedNoneRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_HIGH_SPEED_FOUR_NEIGHBORS_RIDGE_COUNTS_K + shift, u"HighSpeedFourNeighborsRidgeCountsK", FG(HighSpeedFourNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_HIGH_SPEED_EIGHT_NEIGHBORS_RIDGE_COUNTS_K + shift, u"HighSpeedEightNeighborsRidgeCountsK", FG(HighSpeedEightNeighborsRidgeCountsK)),
	Int32AtLeast0(NMP_FINGERS_HIGH_SPEED_K + shift, u"HighSpeedK", FG(HighSpeedK)),
	Group(3636 + shift, u"Params", FG(Params), fingerParams<shift>),
};

#define FN(field) offsetof(FaceNormalizationParams, field)
// Both bounds are limited to 0 to 1 as requested values, and their setters then order them against
// each other. The setters receive the FaceNormalizationParams struct itself as pBase, so this
// table must stay a group of its own.
constexpr NParameterDescriptor faceNormalization[] = {
	Value(NMP_FACES_USE_NORMALIZATION, nptBoolean, u"Use", FN(Use)),
	WithAccessors(WithLimits(Value(NMP_FACES_SCORE_LOW, nptDouble, u"ScoreLow", FN(ScoreLow)), NParameterLimitAt<zero>,
					  NParameterLimitAt<one>),
		nullptr, SetScoreLow),
	WithAccessors(WithLimits(Value(NMP_FACES_SCORE_HIGH, nptDouble, u"ScoreHigh", FN(ScoreHigh)), NParameterLimitAt<zero>,
					  NParameterLimitAt<one>),
		nullptr, SetScoreHigh),
};

#define FM(field) offsetof(FaceMatchParams, field)
constexpr NParameterDescriptor faceParams[] = {
	Value(NMP_FACES_LIMIT_PROBE_SUBRECORD_COUNT_TO, nptInt32, u"LimitProbeSubrecordCountTo", FM(LimitProbeSubrecordCountTo)),
	Value(NMP_FACES_LIMIT_GALLERY_SUBRECORD_COUNT_TO, nptInt32, u"LimitGallerySubrecordCountTo", FM(LimitGallerySubrecordCountTo)),
	Group(11736, u"Normalization", FM(Normalization), faceNormalization),
	WithLimits(Value(NMP_FACES_MAXIMUMS_COUNT, nptInt32, u"MaximumsCount", FM(MaximumsCount)), LimitOf<NInt32, 1>, LimitOf<NInt32, 16>),
};

constexpr NParameterDescriptor faceGroup[] = {
	Speed(NMP_FACES_MATCHING_SPEED, offsetof(FaceGroup, MatchingSpeed), SetFaceSpeed),
	Group(11636, u"Params", offsetof(FaceGroup, Params), faceParams),
};

#define IP(field) offsetof(IrisMatchParams, field)
constexpr NParameterDescriptor irisParams[] = {
	Value(NMP_IRISES_MATCH_WITH_GLASTOR20_RECORDS, nptBoolean, u"MatchWithGlastor20Records", IP(MatchWithGlastor20Records)),
	WithLimits(Value(NMP_IRISES_MAXIMAL_ROTATION, nptUInt8, u"MaximalRotation", IP(MaximalRotation)), nullptr, LimitOf<NByte, 128>),
	Value(NMP_IRISES_USE_V_SHIFTS, nptBoolean, u"UseVShifts", IP(UseVShifts)),
	Value(NMP_IRISES_THRESHOLD_AFTER_SMALL, nptInt32, u"ThresholdAfterSmall", IP(ThresholdAfterSmall)),
	Value(NMP_IRISES_THRESHOLD_AFTER_H_SHIFTS, nptInt32, u"ThresholdAfterHShifts", IP(ThresholdAfterHShifts)),
	Value(NMP_IRISES_NORMALIZE_SCORE, nptBoolean, u"NormalizeScore", IP(NormalizeScore)),
};

constexpr NParameterDescriptor irisGroup[] = {
	WithLimits(Value(NMP_IRISES_MIN_MATCHED_COUNT, nptInt32, u"MinMatchedCount", offsetof(IrisGroup, MinMatchedCount)), LimitOf<NInt32, 1>,
		LimitOf<NInt32, 255>),
	Int32AtLeast0(NMP_IRISES_MIN_MATCHED_COUNT_THRESHOLD, u"MinMatchedCountThreshold", offsetof(IrisGroup, MinMatchedCountThreshold)),
	Speed(NMP_IRISES_MATCHING_SPEED, offsetof(IrisGroup, MatchingSpeed), SetIrisSpeed),
	Group(19636, u"Params", offsetof(IrisGroup, Params), irisParams),
};

#define VP(field) offsetof(VoiceMatchParams, field)
constexpr NParameterDescriptor voiceParams[] = {
	Value(NMP_VOICES_UNIQUE_PHRASES_ONLY, nptBoolean, u"UniquePhrasesOnly", VP(UniquePhrasesOnly)),
	Value(NMP_VOICES_NORMALIZE_SCORE, nptBoolean, u"NormalizeScore", VP(NormalizeScore)),
	Value(NMP_VOICES_CORREL_FEATURES_WEIGHT, nptDouble, u"CorrelFeaturesWeight", VP(CorrelFeaturesWeight)),
	Value(NMP_VOICES_BINARY_FEATURES_WEIGHT, nptDouble, u"BinaryFeaturesWeight", VP(BinaryFeaturesWeight)),
};

// Offset 0 puts the parameters at the very start of the voices member, so the offsets in
// voiceParams count from there.
constexpr NParameterDescriptor voiceGroup[] = {
	Group(35636, u"Params", 0, voiceParams),
};

// FacesMatchingThreshold and FacesMatchingThresholdDouble share one field, as do MatchingThreshold
// and MatchingThresholdDouble, so writing either of a pair changes what the other reads. The ids
// of the finger, face, iris and palm groups are also the bases in partMaps and have to agree with
// them.
constexpr NParameterDescriptor matcherParameters[] = {
	WithAccessors(Value(NMP_ENABLE_BLOCKED_PARAMS, nptBoolean, u"EnableBlockedParams", TOP(EnableBlockedParams)), nullptr,
		SetEnableBlockedParams),
	WithStandardValues(Value(NMP_FUSION_TYPE, nptInt32, u"FusionType", TOP(FusionType)), GetStandardValues<fusionTypes>),
	Int32AtLeast0(NMP_FACES_MATCHING_THRESHOLD, u"FacesMatchingThreshold", TOP(FacesMatchingThreshold)),
	WithAccessors(Value(NMP_FACES_MATCHING_THRESHOLD_DOUBLE, nptDouble, u"FacesMatchingThresholdDouble", TOP(FacesMatchingThreshold)),
		GetSimilarity<&NMatcherData::FacesMatchingThreshold>, SetSimilarity<&NMatcherData::FacesMatchingThreshold>),
	WithLimits(Value(NMP_FACES_B, nptDouble, u"FacesB", TOP(FacesB)), NParameterLimitAt<zero>, NParameterLimitAt<one>),
	WithLimits(Value(NMP_FACES_K, nptDouble, u"FacesK", TOP(FacesK)), NParameterLimitAt<zero>, nullptr),
	WithAccessors(Value(NMP_MATCHING_THRESHOLD_DOUBLE, nptDouble, u"MatchingThresholdDouble", TOP(MatchingThreshold)),
		GetSimilarity<&NMatcherData::MatchingThreshold>, SetSimilarity<&NMatcherData::MatchingThreshold>),
	Int32AtLeast0(NMP_IRISES_MATCHING_THRESHOLD, u"IrisesMatchingThreshold", TOP(IrisesMatchingThreshold)),
	Group(3536, u"FingersParams", TOP(fingers), fingerGroup<0>),
	Group(11536, u"FacesParams", TOP(faces), faceGroup),
	Group(19536, u"IrisesParams", TOP(irises), irisGroup),
	Group(27536, u"PalmsParams", TOP(palms), fingerGroup<24000>),
	Group(35536, u"VoicesParams", TOP(voices), voiceGroup),
	Int32AtLeast0(NMP_MATCHING_THRESHOLD, u"MatchingThreshold", TOP(MatchingThreshold)),
	Value(NMP_NORMALIZE_SCORE, nptBoolean, u"NormalizeScore", TOP(NormalizeScore)),
};

#undef VP
#undef IP
#undef FM
#undef FN
#undef FP
#undef FG
#undef TOP
#pragma GCC diagnostic pop

// The lambda allows the name to be changed on a local copy while the root itself stays a
// compile-time constant.
constexpr NParameterDescriptor matcherParameterRoot = [] {
	NParameterDescriptor root = NParameterRoot(matcherParameters);
	root.szName = u"0";
	return root;
}();

// Type procedures

void ResetMatcherParameters(HNObject hObject)
{
	// Without an object there are no settings to reset. The procedure returns nothing, so the
	// result of the reset is dropped. A started matcher is not refused here:
	// NMatcherResetParameters ends its identification.
	if (hObject) NMatcherResetParameters(hObject);
}

bool IsStarted(HNObject hObject) noexcept
{
	return MatcherOf(hObject).started != 0;
}

// Accepts a call without an object, since no identification can be running there. The part and
// parameter ids are ignored: a started matcher refuses a change to any parameter.
NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32)
{
	if (!hObject) return N_OK;
	// The types are compared for equality, so an object of a type derived from the matcher's would
	// be refused as well.
	if (hObject->hType != NMatcherTypeOf()) return NSetErrorArgType("hObject");
	if (IsStarted(hObject)) return NSetError(N_E_INVALID_OPERATION, "Cannot change parameters during identification");
	return N_OK;
}

// The values whose parameters have setters, which the core's plain copy
// skips, copied as they are with the hidden values their setters keep.
NResult CopyMatcherParameters(HNObject hDstObject, HNObject hSrcObject)
{
	N_CHECK(NCheckInstance(hDstObject, NMatcherTypeOf(), "hDstObject"));
	N_CHECK(NCheckInstance(hSrcObject, NMatcherTypeOf(), "hSrcObject"));
	// Only the destination must be idle. The source is just read, so it may be in the middle of an
	// identification.
	if (IsStarted(hDstObject)) return NSetError(N_E_INVALID_OPERATION, "Cannot copy parameters during identification");
	NMatcherData &destination = MatcherOf(hDstObject);
	const NMatcherData &source = MatcherOf(hSrcObject);
	// The fields are assigned without calling the setters, so copying a speed or mode does not
	// trigger the changes a setter would make to other values. The Double thresholds need no line
	// here because they have no field of their own.
	destination.EnableBlockedParams = source.EnableBlockedParams;
	// A pointer to member picks the same group in both matchers, so fingers can only be copied to
	// fingers and palms to palms.
	for (auto group : {&NMatcherData::fingers, &NMatcherData::palms})
	{
		FingerGroup &to = destination.*group;
		const FingerGroup &from = source.*group;
		to.blockedValues = from.blockedValues;
		to.MatchingSpeed = from.MatchingSpeed;
		to.Mode = from.Mode;
	}
	destination.faces.MatchingSpeed = source.faces.MatchingSpeed;
	destination.faces.Params.QuickRejectRatio = source.faces.Params.QuickRejectRatio;
	// Copied as a whole so that both bounds arrive together with their InverseScoreRange. Passing
	// them one by one through the setters could clip a bound against the destination's old range.
	destination.faces.Params.Normalization = source.faces.Params.Normalization;
	destination.irises.MatchingSpeed = source.irises.MatchingSpeed;
	return N_OK;
}

// Parts: each maps caller ids in ranges to base + delta + id of this tree.
struct IdRange
{
	// Both ends belong to the range; a single id has first equal to last.
	NUInt16 first;
	NUInt16 last;
	// Signed, as most ranges move the caller's id downwards.
	NInt32 delta;
};

// With the finger base 3536, id 100 becomes 3536 - 101 + 100 = 3535 and id 201 becomes 3536 + 1000
// + 201 = 4737. Ids outside the ranges have no mapping.
constexpr IdRange fingerRanges[] = {{100, 100, -101}, {201, 202, 1000}};
// The entry for 200 must stay ahead of 1 to 1000, which also contains it: the first match gives
// 3536 - 201 + 200 = 3535, the second would give 3736. Id 20000 becomes 3636, the Params group of
// the fingers; with the palm base 27536 it becomes 27636, that of the palms.
constexpr IdRange fingerRangesEx[] = {{200, 200, -201}, {1, 1000, 0}, {20000, 20303, -19900}, {20400, 20400, -19600},
	{20401, 20401, -19900}, {20402, 20500, -19600}, {25100, 25153, -24000}, {29000, 29111, -28400}};
constexpr IdRange faceRanges[] = {{100, 100, -101}};
// With the face base 11536, id 10100 becomes 11636, the Params group, and 10200 becomes 11736, the
// Normalization group. Id 10000 has its own entry because its delta is one lower, giving 11535.
constexpr IdRange faceRangesEx[] = {{10000, 10000, -10001}, {10001, 10203, -10000}};
constexpr IdRange irisRanges[] = {{100, 100, -101}, {201, 202, 1000}};
constexpr IdRange irisRangesEx[] = {{10000, 10000, -10001}, {10001, 10402, -10000}};

struct PartMap
{
	NInt32 base;
	// Points at one of the static range tables and does not own it; rangeCount comes from the
	// array size through Map.
	const IdRange *ranges;
	std::size_t rangeCount;
};

template <std::size_t N>
constexpr PartMap Map(NInt32 base, const IdRange (&ranges)[N])
{
	return {base, ranges, N};
}

// By tens of the part id (1 fingers, 2 faces, 3 irises, 4 palms), plain
// parts first, then the parts 1 to 9 above them.
constexpr PartMap partMaps[4][2] = {{Map(3536, fingerRanges), Map(3536, fingerRangesEx)},
	{Map(11536, faceRanges), Map(11536, faceRangesEx)}, {Map(19536, irisRanges), Map(19536, irisRangesEx)},
	{Map(27536, fingerRanges), Map(27536, fingerRangesEx)}};

// Cannot clash with a mapped id, as the largest one the tables produce is 27536 + 1000 + 202 =
// 28738.
constexpr NUInt16 unmappedId = 65535;

// 0 for part 0, 1 with the tree id, or a failure.
NResult MapId(NInt part, NUInt32 parameterId, NUInt16 *pTreeId) noexcept
{
	// Part 0 means the id is already a tree id. *pTreeId is not written on this path or on
	// failure, so callers must test the result before they read it.
	if (part == 0) return 0;
	if (part < 10 || part > 49) return NSetError(N_E_ARGUMENT, "partId is invalid", "partId");
	// Part 11 selects row 0, column 1, and part 40 selects row 3, column 0. The range check above
	// keeps the row within 0 to 3. Units 1 to 9 all share the second column.
	const PartMap &map = partMaps[part / 10 - 1][part % 10 == 0 ? 0 : 1];
	const NUInt16 id = N_PARAMETER_GET_ID(parameterId);
	*pTreeId = unmappedId;
	// Stops at the first range that holds the id, so the order within a table matters where ranges
	// overlap.
	for (std::size_t i = 0; i < map.rangeCount; ++i)
	{
		const IdRange &range = map.ranges[i];
		if (range.first <= id && id <= range.last)
		{
			*pTreeId = static_cast<NUInt16>(map.base + range.delta + id);
			break;
		}
	}
	// An id that no range holds still returns 1, with unmappedId as the tree id; the callers
	// decide what that means.
	return 1;
}

NUInt32 WithTreeId(NUInt32 parameterId, NUInt16 treeId) noexcept
{
	// Only the id is replaced. The code, which says what is asked about the parameter, and the
	// index are carried over from the caller.
	return N_PARAMETER_MAKE_ID(N_PARAMETER_GET_CODE(parameterId), N_PARAMETER_GET_INDEX(parameterId), treeId);
}

// Returns 0 for part 0 without touching pValue, and passes on a failure of MapId. An unmapped id
// is not stopped here but goes to the core as 65535, whereas SetWithPart refuses it.
template <bool narrow>
NInt GetWithPart(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize)
{
	NUInt16 treeId;
	const NResult mapped = MapId(part, parameterId, &treeId);
	if (mapped <= 0) return mapped;
	// The part is checked before this, so an invalid part reports its own error even when a child
	// count is asked for.
	if (N_PARAMETER_GET_CODE(parameterId) == npcChildCount)
		return NSetError(N_E_NOT_SUPPORTED, "Enumeration of mapped parameters is not supported");
	// The part is passed on as 0 because the id has been mapped by now. Should the call come back
	// to this procedure, MapId returns 0 and the id is not mapped twice.
	return (narrow ? NTypeGetParameterWithPartA : NTypeGetParameterWithPartW)(NMatcherTypeOf(), hObject, 0,
		WithTreeId(parameterId, treeId), typeId, pValue, valueSize);
}

template <bool narrow>
NResult SetWithPart(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize)
{
	NUInt16 treeId;
	const NResult mapped = MapId(part, parameterId, &treeId);
	if (mapped <= 0) return mapped;
	// Refused before the core is called, so the caller gets an error about the id it passed and
	// nothing is changed.
	if (treeId == unmappedId) return NSetError(N_E_ARGUMENT, "parameterId is invalid", "parameterId");
	return (narrow ? NTypeSetParameterWithPartA : NTypeSetParameterWithPartW)(NMatcherTypeOf(), hObject, 0,
		WithTreeId(parameterId, treeId), typeId, pValue, valueSize);
}

} // namespace

// The tens digit of an id picks the row of partMaps and a nonzero units digit the second column. A
// part of 50 or above would need another row there and a higher bound in MapId.
const NTypePart matcherParts[] = {{10, u"Fingers"}, {11, u"Fingers+Nfm"}, {20, u"Faces"}, {21, u"Faces+Nlm"},
	{30, u"Irises"}, {31, u"Irises+Nem"}, {40, u"Palms"}, {41, u"Palms+Nfm"}};
const NInt32 matcherPartCount = static_cast<NInt32>(std::size(matcherParts));

// The initialisers go by position: the narrow form comes before the wide one in both pairs,
// matching the template argument true. SetMatcherSlots gives the type the address of this table.
const NTypeParameters matcherTypeParameters = {&matcherParameterRoot, ResetMatcherParameters, CheckBeforeSet,
	GetWithPart<true>, GetWithPart<false>, SetWithPart<true>, SetWithPart<false>, CopyMatcherParameters};

}
