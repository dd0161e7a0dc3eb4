/*
 * Checks the matcher's parameters by numeric id: defaults, limits, values derived from other
 * values, part mapping, copying and reset. Small typed helpers read and write through the public
 * object calls, while MatcherOf opens the data behind the handle for values that are not read by
 * id. Several parameters have setters that rewrite others, so the order of the writes inside a
 * test matters. The last test instead fills the matcher with identification data and frees it.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NMatcher.h>
#include <NParameters.h>

#include "matching/MatcherData.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace MatcherParametersCases
{

using namespace Biometrics;
using KitTest::OwnedHandle;

namespace
{

OwnedHandle NewMatcher()
{
	OwnedHandle matcher;
	EXPECT_EQ(NMatcherCreate(matcher.out()), N_OK);
	return matcher;
}

// Picks the parameter type id from the C++ type, with nptInt32 for anything not listed. It never
// yields nptBoolean, so booleans have to name their type id themselves.
template <typename T>
constexpr NInt32 typeIdOf = std::is_same_v<T, NDouble> ? nptDouble
	: std::is_same_v<T, NByte>                        ? nptUInt8
	: std::is_same_v<T, NUInt32>                      ? nptUInt32
	                                                  : nptInt32;

// A successful read returns the number of bytes written, not N_OK, so the result is compared with
// the size of the value.
template <typename T>
T Get(HNObject hMatcher, NUInt32 id, NInt part = 0, NInt32 typeId = typeIdOf<T>)
{
	T value{};
	EXPECT_EQ(NObjectGetParameterWithPartA(hMatcher, part, id, typeId, &value, sizeof(value)),
		static_cast<NInt>(sizeof(value)))
		<< "id " << id;
	return value;
}

NBool GetBool(HNObject hMatcher, NUInt32 id, NInt part = 0)
{
	return Get<NBool>(hMatcher, id, part, nptBoolean);
}

// Hands the result code back without checking it, so the same helper serves writes that should
// succeed and writes that should be refused.
template <typename T>
NResult Set(HNObject hMatcher, NUInt32 id, T value, NInt part = 0, NInt32 typeId = typeIdOf<T>)
{
	return NObjectSetParameterWithPartA(hMatcher, part, id, typeId, &value, sizeof(value));
}

NResult SetBool(HNObject hMatcher, NUInt32 id, bool value)
{
	return Set<NBool>(hMatcher, id, value ? NTrue : NFalse, 0, nptBoolean);
}

// Any parameter read by its type id, as a double.
double Read(HNObject hMatcher, NUInt32 id, NInt32 typeId)
{
	// A double holds every 32-bit integer exactly, even 2147483647, so one table type can carry
	// all the defaults and still be compared for equality.
	switch (typeId)
	{
	case nptBoolean: return GetBool(hMatcher, id);
	case nptUInt8: return Get<NByte>(hMatcher, id);
	case nptUInt32: return Get<NUInt32>(hMatcher, id);
	case nptDouble: return Get<NDouble>(hMatcher, id);
	default: return Get<NInt32>(hMatcher, id);
	}
}

struct Default
{
	NUInt32 id;
	NInt32 typeId;
	double value;
};

constexpr NInt32 B = nptBoolean, U8 = nptUInt8, U32 = nptUInt32, I32 = nptInt32, D = nptDouble;

// The similarity forms of the two thresholds, ids 101 and 210, are computed from these values and
// are checked apart from the table.
const Default topDefaults[] = {{1, B, 0}, {200, I32, 0}, {215, I32, 24}, {211, D, 0.55}, {212, D, 400.0},
	{220, I32, 24}, {100, I32, 48}, {300, B, 1}};

// Finger ids; the palm group's are 24000 on and differ only in K and
// UseMinutiaeParts.
const Default fingerDefaults[] = {{4737, I32, 255}, {4738, I32, 24}, {3737, U8, 128}, {3756, I32, 0}, {4536, U32, 0},
	{4047, I32, 887}, {4048, I32, 962}, {4049, I32, 1050}, {4127, I32, 1000}, {4057, I32, 847}, {4058, I32, 944},
	{4059, I32, 1080}, {4128, I32, 1200}, {4067, I32, 929}, {4068, I32, 1063}, {4069, I32, 1090}, {4129, I32, 1000},
	{3637, B, 0}, {3638, B, 1}, {3639, B, 1}, {3647, I32, 256}, {4137, B, 0}, {3837, I32, 15}, {3838, U8, 11},
	{3839, U8, 30}, {3840, U8, 40}, {3841, I32, 1126}, {3938, I32, 14}, {3939, U8, 13}, {4147, B, 0},
	{4148, B, 1}, {4149, B, 1}, {4157, B, 1}, {4237, B, 1}, {4241, B, 0}, {4242, I32, 10}, {4246, B, 0},
	{4247, I32, 1000}, {4636, B, 1}, {4637, I32, 31}, {4687, I32, 20}, {4688, I32, 200}, {4646, I32, 1},
	{4647, I32, 1}, {4648, I32, 1}, {4649, I32, 1}, {4650, I32, 1}, {4651, I32, 1}, {4689, B, 0}, {4336, B, 1},
	{4338, I32, 1220}, {4347, I32, 887}, {4348, I32, 962}, {4349, I32, 1050}, {4357, I32, 1000}, {4358, I32, 1500},
	{4367, I32, 1000}, {4368, I32, 1500}, {4436, B, 1}};

// Ids that begin with 11 belong to the face group and those with 19 or 20 to the iris group;
// unlike the finger ids they have no second copy 24000 higher.
const Default otherDefaults[] = {{11537, I32, 0}, {11637, I32, 2147483647}, {11638, I32, 2147483647}, {11737, B, 1},
	{11738, D, 0.4}, {11739, D, 0.6}, {11639, I32, 0}, {20737, I32, 255}, {20738, I32, 24}, {19537, I32, 0},
	{19836, B, 0}, {19538, U8, 11}, {19637, B, 1}, {19638, I32, 1024}, {19639, I32, 65536}, {19737, B, 1},
	{35538, B, 1}, {35737, B, 1}, {35837, D, 0.5}, {35838, D, 0.5}};

// Compares every listed parameter with its default, then the values that differ between fingers
// and palms, then fields read straight from the matcher data. It is run on a new matcher and again
// after a reset.
void ExpectDefaults(HNObject hMatcher)
{
	for (const Default &entry : topDefaults) EXPECT_EQ(Read(hMatcher, entry.id, entry.typeId), entry.value) << entry.id;
	for (const Default &entry : otherDefaults)
		EXPECT_EQ(Read(hMatcher, entry.id, entry.typeId), entry.value) << entry.id;
	for (const Default &entry : fingerDefaults)
	{
		EXPECT_EQ(Read(hMatcher, entry.id, entry.typeId), entry.value) << entry.id;
		const double palmValue = entry.id == 4037 ? 1000 : entry.value;
		// A palm parameter has the finger id plus 24000, so 4737 for fingers is 28737 for palms.
		EXPECT_EQ(Read(hMatcher, entry.id + 24000, entry.typeId), palmValue) << entry.id + 24000;
	}
	EXPECT_EQ(Get<NInt32>(hMatcher, 4037), 200);
	EXPECT_EQ(Get<NInt32>(hMatcher, 28037), 1000);
	EXPECT_FALSE(GetBool(hMatcher, 3646));
	EXPECT_TRUE(GetBool(hMatcher, 27646));
	// A similarity is the centre plus the raw threshold over the scale: 0.55 + 48 / 400 is 0.67,
	// and 0.55 + 24 / 400 is 0.61. Being computed, they are compared with a tolerance for
	// rounding.
	EXPECT_DOUBLE_EQ(Get<NDouble>(hMatcher, 101), 0.67);
	EXPECT_DOUBLE_EQ(Get<NDouble>(hMatcher, 210), 0.61);

	const NMatcherData &matcher = MatcherOf(hMatcher);
	EXPECT_EQ(matcher.fingers.palm, 0);
	EXPECT_EQ(matcher.palms.palm, 1);
	EXPECT_EQ(matcher.fingers.blockedValues, 0);
	EXPECT_EQ(matcher.faces.Params.QuickRejectRatio, 0.5);
	// Derived from the two normalisation bounds as 1 / (0.6 - 0.4). It has to be refreshed
	// whenever either bound changes.
	EXPECT_DOUBLE_EQ(matcher.faces.Params.Normalization.InverseScoreRange, 5.0);
	EXPECT_EQ(matcher.voices.pairingStep, 5);
	EXPECT_EQ(matcher.voices.itemStep, 3);
	EXPECT_EQ(matcher.voices.finalStep, 1);
	EXPECT_EQ(matcher.voices.correlationFloor + matcher.voices.pairingThreshold + matcher.voices.itemThreshold, 0.0);
}

} // namespace

// Checks that null and a handle of another type are refused, then that creation and reset both
// lead to the same full set of defaults.
TEST(Matcher, CreationChecksAndEveryDefault)
{
	EXPECT_EQ(NMatcherCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phMatcher is NULL", "phMatcher");
	EXPECT_EQ(NMatcherResetParameters(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hMatcher is NULL", "hMatcher");
	OwnedHandle details;
	ASSERT_EQ(NMatchingDetailsCreate(details.out()), N_OK);
	EXPECT_EQ(NMatcherResetParameters(details), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hMatcher type is not the one that is expected", "hMatcher");

	OwnedHandle matcher = NewMatcher();
	ExpectDefaults(matcher);

	// A reset brings back every default, the hidden values among them.
	ASSERT_EQ(SetBool(matcher, 1, true), N_OK);
	// Blocked values have been enabled by now; without that, 256 would be stored as 128. The
	// writes after it touch setters that derive further values, so the reset has to restore those
	// as well.
	ASSERT_EQ(Set<NInt32>(matcher, 3756, 256), N_OK);
	ASSERT_EQ(Set<NUInt32>(matcher, 28536, 1300), N_OK);
	ASSERT_EQ(Set<NInt32>(matcher, 11537, 256), N_OK);
	ASSERT_EQ(Set<NDouble>(matcher, 11739, 0.9), N_OK);
	ASSERT_EQ(Set<NInt32>(matcher, 19537, 256), N_OK);
	ASSERT_EQ(Set<NInt32>(matcher, 11639, 4), N_OK);
	ASSERT_EQ(Set<NDouble>(matcher, 35837, 0.25), N_OK);
	ASSERT_EQ(NObjectResetParameters(matcher), N_OK);
	ExpectDefaults(matcher);
}

// Checks which writes are refused and with which code. A value outside the limits and a value
// inside them that is not allowed give different errors.
TEST(Matcher, LimitsAndStandardValues)
{
	OwnedHandle matcher = NewMatcher();
	struct Refusal
	{
		NUInt32 id;
		NInt32 value;
		NResult code;
	};
	// For instance 256 is above the palm limit of 255 and counts as out of range, while 64 lies
	// between the permitted speeds 0 and 128 and is simply an invalid argument.
	for (const Refusal &refusal : {Refusal{4637, 3, N_E_ARGUMENT}, Refusal{4737, 0, N_E_ARGUMENT_OUT_OF_RANGE},
			 Refusal{28737, 256, N_E_ARGUMENT_OUT_OF_RANGE}, Refusal{100, -1, N_E_ARGUMENT_OUT_OF_RANGE},
			 Refusal{3756, 64, N_E_ARGUMENT}, Refusal{200, 3, N_E_ARGUMENT}, Refusal{11639, 17, N_E_ARGUMENT_OUT_OF_RANGE},
			 Refusal{4037, -1, N_E_ARGUMENT_OUT_OF_RANGE}})
		EXPECT_EQ(Set<NInt32>(matcher, refusal.id, refusal.value), refusal.code) << refusal.id;
	EXPECT_EQ(Set<NInt32>(matcher, 4637, 7), N_OK);
	EXPECT_EQ(Set<NUInt32>(matcher, 4536, 150), N_E_ARGUMENT);
	// The limit is 128 inclusive: 129 is refused here and 128 is accepted by the iris parameter on
	// the next line.
	EXPECT_EQ(Set<NByte>(matcher, 3737, 129), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(Set<NByte>(matcher, 19538, 128), N_OK);
	EXPECT_EQ(Set<NDouble>(matcher, 211, 1.5), N_E_ARGUMENT_OUT_OF_RANGE);
	// The value is fine but the declared type is not the parameter's own, and no conversion is
	// made. An id that does not exist gives a third error code.
	EXPECT_EQ(Set<NInt32>(matcher, 4737, 7, 0, nptUInt32), N_E_ARGUMENT);
	EXPECT_EQ(Set<NInt32>(matcher, 4999, 7), N_E_PARAMETER);

	// The names and the scanner modes as the tree describes them.
	char name[64] = {};
	// The id carries a code for what is asked, an index and the parameter id. Asking for a name
	// returns a positive length, and the index picks one of the standard values when those are
	// listed.
	EXPECT_GT(NObjectGetParameterA(matcher, N_PARAMETER_MAKE_ID(npcName, 0, 28336), nptString, name, sizeof(name)), 0);
	EXPECT_STREQ(name, "NormalizeScore");
	EXPECT_EQ(Get<NInt32>(matcher, N_PARAMETER_MAKE_ID(npcStandardValueCount, 0, 4536), 0, nptInt32), 26);
	EXPECT_GT(NObjectGetParameterA(matcher, N_PARAMETER_MAKE_ID(npcStandardValueName, 3, 4536), nptString, name,
				  sizeof(name)),
		0);
	EXPECT_STREQ(name, "BiometriKa FX3000");
}

// Checks the conversion from a similarity to a raw threshold, which is (similarity - 0.55) * 400
// with the default centre and scale, held within the range of the raw value.
TEST(Matcher, ThresholdsSeenAsSimilarities)
{
	OwnedHandle matcher = NewMatcher();
	struct Case
	{
		double similarity;
		NInt32 raw;
	};
	// Similarity 0.67 gives 0.12 * 400 = 48 and 1.0 gives 0.45 * 400 = 180. At 0.5 the result
	// would be -20, so it is held at 0. Both thresholds use the same centre and scale.
	for (const Case &entry : {Case{0.67, 48}, Case{0.5, 0}, Case{0.55, 0}, Case{1.0, 180}, Case{0.0, 0}, Case{0.61, 24}})
	{
		ASSERT_EQ(Set<NDouble>(matcher, 101, entry.similarity), N_OK);
		EXPECT_EQ(Get<NInt32>(matcher, 100), entry.raw) << entry.similarity;
		ASSERT_EQ(Set<NDouble>(matcher, 210, entry.similarity), N_OK);
		EXPECT_EQ(Get<NInt32>(matcher, 215), entry.raw) << entry.similarity;
	}
	// Puts a known value in place, so that a refused write that still changed the threshold would
	// be noticed.
	ASSERT_EQ(Set<NInt32>(matcher, 100, 48), N_OK);
	// NaN is listed because it compares false with both limits, so a check written as "below or
	// above" would let it through.
	for (double refused : {1.5, -0.1, std::nan("")})
	{
		EXPECT_EQ(Set<NDouble>(matcher, 101, refused), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "pValue is out of range", "pValue");
		EXPECT_EQ(Get<NInt32>(matcher, 100), 48);
	}
	// A scale so large that the raw value cannot hold it keeps the largest.
	ASSERT_EQ(Set<NDouble>(matcher, 212, 1e300), N_OK);
	ASSERT_EQ(Set<NDouble>(matcher, 101, 1.0), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 100), 2147483647);
	// With a scale of 0 each similarity collapses to the raw value 0, here 0.45 * 0.
	ASSERT_EQ(Set<NDouble>(matcher, 212, 0.0), N_OK);
	ASSERT_EQ(Set<NDouble>(matcher, 101, 1.0), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 100), 0);
}

// Checks the values that follow from the finger speed and mode. K is a base chosen by the mode,
// times a factor for the speed in thousandths, rounded to the nearest whole number.
TEST(Matcher, FingerSpeedAndModeDeriveTheirValues)
{
	OwnedHandle matcher = NewMatcher();
	// High is held back to Medium until blocked values are enabled.
	ASSERT_EQ(Set<NInt32>(matcher, 3756, 256), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 3756), 128);
	EXPECT_TRUE(GetBool(matcher, 4147));
	EXPECT_FALSE(GetBool(matcher, 4137));
	// At Medium the factor is 1200, so the base of 200 becomes 200 * 1200 / 1000 = 240. Ids 4347
	// to 4349 take over the values stored for this speed, 847, 944 and 1080.
	EXPECT_EQ(Get<NInt32>(matcher, 4037), 240);
	EXPECT_EQ(Get<NInt32>(matcher, 4347), 847);
	EXPECT_EQ(Get<NInt32>(matcher, 4348), 944);
	EXPECT_EQ(Get<NInt32>(matcher, 4349), 1080);
	// Enabling blocked values does not bring back the speed that was asked for earlier; the stored
	// 128 stays until the speed is written again.
	ASSERT_EQ(SetBool(matcher, 1, true), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 3756), 128);
	ASSERT_EQ(Set<NInt32>(matcher, 3756, 256), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 3756), 256);
	EXPECT_TRUE(GetBool(matcher, 4137));
	EXPECT_TRUE(GetBool(matcher, 4147));
	EXPECT_EQ(Get<NInt32>(matcher, 4037), 200);
	EXPECT_EQ(Get<NInt32>(matcher, 4347), 929);
	ASSERT_EQ(Set<NInt32>(matcher, 27756, 256), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 27756), 256);
	// The palm K stays at 1000 at High as well, as it did at the default speed.
	EXPECT_EQ(Get<NInt32>(matcher, 28037), 1000);
	ASSERT_EQ(Set<NInt32>(matcher, 3756, 0), N_OK);
	EXPECT_FALSE(GetBool(matcher, 4147));
	EXPECT_FALSE(GetBool(matcher, 4137));

	// A mode sets its factor and resets the neighbour tolerances; a palm's K
	// is the speed K whatever the mode.
	for (NUInt32 group : {0u, 24000u})
	{
		// The values 20, 3 and 7 are written only so that the mode has something to replace. The
		// mode must come last, since writing it is what puts 15, 30 and the new K in place.
		ASSERT_EQ(Set<NInt32>(matcher, 3837 + group, 20), N_OK);
		ASSERT_EQ(Set<NByte>(matcher, 3839 + group, 3), N_OK);
		ASSERT_EQ(Set<NInt32>(matcher, 4037 + group, 7), N_OK);
		ASSERT_EQ(Set<NUInt32>(matcher, 4536 + group, 201), N_OK);
		EXPECT_EQ(Get<NInt32>(matcher, 4037 + group), group ? 1000 : 250);
		EXPECT_EQ(Get<NInt32>(matcher, 3837 + group), 15);
		EXPECT_EQ(Get<NByte>(matcher, 3839 + group), 30);
	}
	// The factor 999 tests the rounding: 225 * 999 is 224775, and adding 500 before dividing by
	// 1000 gives 225, where plain division would give 224.
	ASSERT_EQ(Set<NInt32>(matcher, 4127, 999), N_OK);
	ASSERT_EQ(Set<NUInt32>(matcher, 4536, 1300), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 4037), (225 * 999 + 500) / 1000);
	// The product 225 * 2147483647 does not fit in 32 bits, although the result after dividing by
	// 1000 does, so the calculation needs a 64-bit step. The mode is written again with the same
	// value to have K computed anew.
	ASSERT_EQ(Set<NInt32>(matcher, 4127, 2147483647), N_OK);
	ASSERT_EQ(Set<NUInt32>(matcher, 4536, 1300), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 4037), (225 * 2147483647LL + 500) / 1000);
}

// Checks the speed settings of both groups and the two face normalisation bounds, which are kept
// apart so that their inverse distance stays finite.
TEST(Matcher, FaceAndIrisGroups)
{
	OwnedHandle matcher = NewMatcher();
	const NMatcherData &data = MatcherOf(matcher);
	// The face speed has no Medium step: 128 is refused and the old value stays, while 0 and 256
	// are accepted.
	EXPECT_EQ(Set<NInt32>(matcher, 11537, 128), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "pValue is invalid", "pValue");
	EXPECT_EQ(Get<NInt32>(matcher, 11537), 0);
	ASSERT_EQ(Set<NInt32>(matcher, 11537, 256), N_OK);
	EXPECT_EQ(data.faces.Params.QuickRejectRatio, 0.505);
	ASSERT_EQ(Set<NInt32>(matcher, 11537, 0), N_OK);
	EXPECT_EQ(data.faces.Params.QuickRejectRatio, 0.5);

	const FaceNormalizationParams &normalization = data.faces.Params.Normalization;
	// A lower bound of 0.7 would pass the upper bound of 0.6, so it is held just beneath it, 2^-52
	// lower. Equal bounds would make the inverse range a division by zero.
	ASSERT_EQ(Set<NDouble>(matcher, 11738, 0.7), N_OK);
	EXPECT_EQ(Get<NDouble>(matcher, 11738), 0.6 - 0x1p-52);
	EXPECT_EQ(normalization.InverseScoreRange, 1.0 / (0.6 - (0.6 - 0x1p-52)));
	// The same rule from the other side: an upper bound of 0.1 is raised to just above the lower
	// one. The bound being written gives way and the other stays as it is.
	ASSERT_EQ(Set<NDouble>(matcher, 11739, 0.1), N_OK);
	EXPECT_EQ(Get<NDouble>(matcher, 11739), 0.6 - 0x1p-52 + 0x1p-52);
	ASSERT_EQ(Set<NDouble>(matcher, 11739, 0.8), N_OK);
	ASSERT_EQ(Set<NDouble>(matcher, 11738, 0.3), N_OK);
	// The bounds are now 0.3 and 0.8, so the inverse range is 1 / 0.5 = 2.
	EXPECT_DOUBLE_EQ(normalization.InverseScoreRange, 2.0);

	struct IrisSpeed
	{
		NInt32 speed;
		bool vShifts;
		NInt32 afterSmall;
	};
	for (const IrisSpeed &entry : {IrisSpeed{256, false, 1536}, IrisSpeed{128, false, 1024}, IrisSpeed{0, true, 1024}})
	{
		// The 7 and the 5 are there to be overwritten: writing the speed afterwards sets 19637,
		// 19638 and 19639 together. Only speed 0 leaves the first one on, and only speed 256
		// raises the second to 1536.
		ASSERT_EQ(Set<NInt32>(matcher, 19637, 7, 0, nptBoolean), N_OK);
		ASSERT_EQ(Set<NInt32>(matcher, 19639, 5), N_OK);
		ASSERT_EQ(Set<NInt32>(matcher, 19537, entry.speed), N_OK);
		EXPECT_EQ(GetBool(matcher, 19637) != 0, entry.vShifts);
		EXPECT_EQ(Get<NInt32>(matcher, 19638), entry.afterSmall);
		EXPECT_EQ(Get<NInt32>(matcher, 19639), 65536);
	}
}

// Checks that a matcher with a running identification refuses to have its parameters changed,
// whether directly, through a part or by copying into it.
TEST(Matcher, ParametersAreFixedDuringIdentification)
{
	OwnedHandle matcher = NewMatcher();
	OwnedHandle other = NewMatcher();
	NMatcherData &data = MatcherOf(matcher);
	// The fields are set by hand so that the test needs no templates; the slot and the count give
	// the reset something to clear.
	data.started = 1; // as a started identification leaves it
	data.faceSlot.active = 1;
	data.modalityCount = 1;
	EXPECT_EQ(Set<NInt32>(matcher, 100, 10), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Cannot change parameters during identification", nullptr);
	EXPECT_EQ(Set<NInt32>(matcher, 20401, 10, 11), N_E_INVALID_OPERATION);
	EXPECT_EQ(NObjectCopyParameters(matcher, other), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Cannot copy parameters during identification", nullptr);
	EXPECT_EQ(Get<NInt32>(matcher, 100), 48);
	// A running source may be copied from.
	EXPECT_EQ(NObjectCopyParameters(other, matcher), N_OK);
	// Unlike a write, a reset is allowed here. It ends the identification and clears its slot,
	// after which parameters can be written again.
	EXPECT_EQ(NObjectResetParameters(matcher), N_OK);
	EXPECT_EQ(data.started, 0);
	EXPECT_EQ(data.faceSlot.active, 0);
	EXPECT_EQ(data.modalityCount, 0);
	EXPECT_EQ(Set<NInt32>(matcher, 100, 10), N_OK);
}

// Checks the second way to address a parameter, by a part and an id of its own. The tens digit of
// the part selects the modality: 1 for fingers, 2 for faces, 3 for irises and 4 for palms.
TEST(Matcher, PartsMapTheSingleModalityIds)
{
	OwnedHandle matcher = NewMatcher();
	struct Mapping
	{
		NInt part;
		NUInt32 callerId;
		NUInt32 treeId;
	};
	// Each mapped id names what the tree id names.
	for (const Mapping &entry : {Mapping{11, 101, 3637}, Mapping{41, 101, 27637}, Mapping{11, 20401, 4037},
			 Mapping{41, 20401, 28037}, Mapping{10, 201, 4737}, Mapping{40, 202, 28738}, Mapping{19, 20400, 4336},
			 Mapping{11, 20402, 4338}, Mapping{11, 25101, 4637}, Mapping{41, 29001, 28137}, Mapping{11, 20303, 3939},
			 Mapping{21, 10001, 11537}, Mapping{21, 10103, 11639}, Mapping{29, 10203, 11739}, Mapping{30, 201, 20737},
			 Mapping{31, 10001, 19537}, Mapping{39, 10201, 19737}, Mapping{49, 1000, 28536}})
	{
		// Asks for the name by both routes and compares the answers, so the mapping is tested
		// without the names being repeated here.
		char viaPart[64] = {}, viaTree[64] = {};
		EXPECT_GT(NObjectGetParameterWithPartA(matcher, entry.part, N_PARAMETER_MAKE_ID(npcName, 0, entry.callerId),
					  nptString, viaPart, sizeof(viaPart)),
			0)
			<< entry.part << " " << entry.callerId;
		ASSERT_GT(NObjectGetParameterA(matcher, N_PARAMETER_MAKE_ID(npcName, 0, entry.treeId), nptString, viaTree,
					  sizeof(viaTree)),
			0);
		EXPECT_STREQ(viaPart, viaTree) << entry.part << " " << entry.callerId;
	}
	EXPECT_EQ(GetBool(matcher, 101, 11), NFalse);
	// K is 200 for fingers and 1000 for palms, so these two reads show that the part picks the
	// right group, which comparing names cannot show if both groups use the same one.
	EXPECT_EQ(Get<NInt32>(matcher, 20401, 11), 200);
	EXPECT_EQ(Get<NInt32>(matcher, 20401, 41), 1000);

	// Ids that map to no parameter, unmapped ids and other parts.
	NInt32 value = 0;
	for (NUInt32 callerId : {1u, 5000u, 200u})
		EXPECT_EQ(NObjectGetParameterWithPartA(matcher, 11, callerId, nptInt32, &value, sizeof(value)), N_E_PARAMETER);
	EXPECT_EQ(NObjectGetParameterWithPartA(matcher, 10, 100, nptInt32, &value, sizeof(value)), N_E_PARAMETER);
	// Reading and writing report an unmapped id differently: a read of 5000 gives N_E_PARAMETER, a
	// write N_E_ARGUMENT. An id that maps to no parameter, such as 1, gives N_E_PARAMETER both
	// ways.
	EXPECT_EQ(Set<NInt32>(matcher, 5000, 1, 11), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "parameterId is invalid", "parameterId");
	EXPECT_EQ(Set<NInt32>(matcher, 1, 1, 11), N_E_PARAMETER);
	for (NInt part : {50, 9, -1})
	{
		EXPECT_EQ(NObjectGetParameterWithPartA(matcher, part, 101, nptBoolean, &value, sizeof(value)), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "partId is invalid", "partId");
		EXPECT_EQ(Set<NInt32>(matcher, 101, 1, part, nptBoolean), N_E_ARGUMENT);
	}
	EXPECT_EQ(NObjectGetParameterWithPartA(matcher, 11, N_PARAMETER_MAKE_ID(npcChildCount, 0, 100), nptInt32, &value,
				  sizeof(value)),
		N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Enumeration of mapped parameters is not supported", nullptr);

	// Writes go through the tree and its setters: speed High held to Medium.
	ASSERT_EQ(Set<NInt32>(matcher, 220, 256, 11), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 3756), 128);
	EXPECT_EQ(Get<NInt32>(matcher, 4037), 240);
	// The same refusal as for a direct write of 128 to the face speed, so a part offers no way
	// round the limits.
	ASSERT_EQ(Set<NInt32>(matcher, 10001, 128, 21), N_E_ARGUMENT);
	ASSERT_EQ(Set<NInt32>(matcher, 202, 30, 30), N_OK);
	EXPECT_EQ(Get<NInt32>(matcher, 20738), 30);
}

// Checks that a copy carries the plain parameters, the derived values and the fields that have no
// id. The source is first moved away from its defaults in several groups.
TEST(Matcher, CopyCarriesSettersAndDerivedValues)
{
	OwnedHandle source = NewMatcher();
	OwnedHandle destination = NewMatcher();
	// This comes first so that speed 256 in the next line is not held back.
	ASSERT_EQ(SetBool(source, 1, true), N_OK);
	ASSERT_EQ(Set<NInt32>(source, 27756, 256), N_OK);
	ASSERT_EQ(Set<NUInt32>(source, 28536, 1300), N_OK);
	ASSERT_EQ(Set<NUInt32>(source, 4536, 500), N_OK);
	ASSERT_EQ(SetBool(source, 3638, false), N_OK);
	ASSERT_EQ(Set<NInt32>(source, 11537, 256), N_OK);
	ASSERT_EQ(Set<NDouble>(source, 11739, 0.9), N_OK);
	ASSERT_EQ(Set<NInt32>(source, 19537, 256), N_OK);
	ASSERT_EQ(Set<NDouble>(source, 101, 0.8), N_OK);
	ASSERT_EQ(NObjectCopyParameters(destination, source), N_OK);

	const NMatcherData &from = MatcherOf(source);
	const NMatcherData &to = MatcherOf(destination);
	EXPECT_EQ(Get<NUInt32>(destination, 28536), 1300u);
	EXPECT_EQ(Get<NInt32>(destination, 27756), 256);
	// Compares raw bytes, padding included, so the group has to be copied as one block; fields
	// added to it later are covered without changing the test.
	EXPECT_EQ(std::memcmp(&to.palms, &from.palms, sizeof(FingerGroup)), 0);
	EXPECT_EQ(std::memcmp(&to.fingers, &from.fingers, sizeof(FingerGroup)), 0);
	EXPECT_FALSE(GetBool(destination, 3638));
	// Mode 500 has a base of 150, and with the factor 1000 the result is 150, different from the
	// default of 200.
	EXPECT_EQ(Get<NInt32>(destination, 4037), (150 * 1000 + 500) / 1000);
	EXPECT_TRUE(GetBool(destination, 1));
	EXPECT_EQ(to.fingers.blockedValues, 1);
	EXPECT_EQ(to.faces.MatchingSpeed, 256);
	EXPECT_EQ(std::memcmp(&to.faces.Params, &from.faces.Params, sizeof(FaceMatchParams)), 0);
	EXPECT_EQ(std::memcmp(&to.irises, &from.irises, sizeof(IrisGroup)), 0);
	// The source was given the similarity 0.8, which is (0.8 - 0.55) * 400 = 100 as a raw
	// threshold.
	EXPECT_EQ(Get<NInt32>(destination, 100), 100);

	EXPECT_EQ(NObjectCopyParameters(destination, nullptr), N_E_ARGUMENT_NULL);
}

// Checks that freeing a matcher in the middle of an identification also frees the face items it
// holds.
TEST(Matcher, FreeingReleasesKeptIdentificationData)
{
	OwnedHandle matcher = NewMatcher();
	NMatcherData &data = MatcherOf(matcher);
	for (int i = 0; i < 20; ++i)
	{
		FaceMatchData *pItem = nullptr;
		ASSERT_EQ(FaceMatchDataCreate(&pItem), N_OK);
		// The list stores the pointer itself, so from here on the matcher is the only owner of the
		// item; nothing in the test frees it.
		ASSERT_EQ(NListAdd(&data.faceSlot.items, sizeof(pItem), &pItem), N_OK);
	}
	data.started = 1;
	data.faceSlot.loadedCount = 20;
	matcher.reset(); // the sanitizer reports any item left
}

} // namespace MatcherParametersCases
