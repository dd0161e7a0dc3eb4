/*
 * Checks the yes-or-no functions over impression, finger, palm, eye, status, type and quality
 * codes against expected answers written out by hand. Two lookup tables say what each listed code
 * is, and the loops cast every integer of a range to the enum, so gaps and values outside the enum
 * are asked about as well. The later tests turn to the functions that take a list of supported
 * codes: CoveredBy collects the values a single entry accepts, named cases try longer, empty and
 * partly invalid lists, and the last test fixes which bad argument is reported first.
 */
#include <KitTest.h>
#include <NBiometricTypes.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace BiometricChecksCases
{

// Every single-value check over the codes -5 to 60, against the code tables:
// impression types with their classes and kinds, positions with their
// finger counts and hands, and the ranges the checks are given as.

namespace
{

// Starting below zero takes in the listed positions -4 to -2 and the gap at -1. Ending at 60 runs
// past the highest listed position, 50, and well past the last impression type, 29.
constexpr int firstCode = -5;
constexpr int lastCode = 60;

struct ImpressionRow
{
	// Empty for 28 and 29, which are both finger and palm; no class check may hold for them.
	std::set<std::string> classes;
	bool finger;
	bool palm;
};

// code -> classes (P plain, R rolled, S swipe, L latent, LS live-scan,
// NL nonlive-scan, C contact, CL contactless, O optical, NO non-optical)
// and kind.
const std::map<int, ImpressionRow> &ImpressionTable()
{
	// Codes 16 to 19 have no row, so every class and kind is expected to be false for them. The
	// map is static and returned by reference, which lets a caller compare find() from one call
	// with end() from another: both belong to the same map.
	static const std::map<int, ImpressionRow> table = {
		{0, {{"P", "LS"}, true, false}}, {1, {{"R", "LS"}, true, false}}, {2, {{"P", "NL"}, true, false}},
		{3, {{"R", "NL"}, true, false}}, {4, {{"L"}, true, false}}, {5, {{"L"}, true, false}},
		{6, {{"L"}, true, false}}, {7, {{"L"}, true, false}}, {8, {{"S", "LS"}, true, false}},
		{9, {{"LS", "CL"}, true, false}}, {10, {{"LS"}, false, true}}, {11, {{"NL"}, false, true}},
		{12, {{"L"}, false, true}}, {13, {{"L"}, false, true}}, {14, {{"L"}, false, true}},
		{15, {{"L"}, false, true}}, {20, {{"P", "LS", "C", "O"}, true, false}},
		{21, {{"R", "LS", "C", "O"}, true, false}}, {22, {{"P", "LS", "C", "NO"}, true, false}},
		{23, {{"R", "LS", "C", "NO"}, true, false}}, {24, {{"P", "LS", "CL", "O"}, true, false}},
		{25, {{"R", "LS", "CL", "O"}, true, false}}, {26, {{"P", "LS", "CL", "NO"}, true, false}},
		{27, {{"R", "LS", "CL", "NO"}, true, false}}, {28, {{}, true, true}}, {29, {{}, true, true}}};
	return table;
}

struct PositionRow
{
	// The word "palm" takes the place of a finger count, so the finger checks and the palm check
	// are all answered from this one field.
	std::string count; // one, two, three, four, palm
	std::string hand;  // R, L, B or empty
};

const std::map<int, PositionRow> &PositionTable()
{
	// The literal holds the codes that follow no run and the loops below add the rest. Within -4
	// to 50 this leaves -1, 16 to 19 and 37 to 39 without a row, and those are the codes
	// NFPositionIsValid has to refuse.
	static const std::map<int, PositionRow> table = [] {
		std::map<int, PositionRow> t = {{-4, {"four", ""}}, {-3, {"three", ""}}, {-2, {"two", ""}}, {0, {"one", ""}},
			{11, {"one", "R"}}, {12, {"one", "L"}}, {13, {"four", "R"}}, {14, {"four", "L"}}, {15, {"two", "B"}},
			{20, {"palm", ""}}, {29, {"palm", "R"}}, {30, {"palm", "L"}}, {46, {"two", "B"}}};
		for (int c = 1; c <= 5; ++c) t[c] = {"one", "R"};
		for (int c = 6; c <= 10; ++c) t[c] = {"one", "L"};
		// Right and left palms do not form two runs, so the codes are listed one by one; 20, 29
		// and 30 are already in the literal.
		for (int c : {21, 22, 25, 26, 31, 32, 33}) t[c] = {"palm", "R"};
		for (int c : {23, 24, 27, 28, 34, 35, 36}) t[c] = {"palm", "L"};
		for (int c = 40; c <= 42; ++c) t[c] = {"two", "R"};
		for (int c = 43; c <= 45; ++c) t[c] = {"two", "L"};
		for (int c : {47, 48}) t[c] = {"three", "R"};
		for (int c : {49, 50}) t[c] = {"three", "L"};
		return t;
	}();
	return table;
}

// A code without a row has no class, so the expected answer is false rather than an error.
bool HasClass(int code, const char *name)
{
	const auto row = ImpressionTable().find(code);
	return row != ImpressionTable().end() && row->second.classes.count(name) != 0;
}

bool InRange(int code, int low, int high)
{
	return code >= low && code <= high;
}

TEST(ImpressionTypeChecks, AgreeWithTheTableOverEveryCode)
{
	using Check = NBool (*)(NFImpressionType);
	// Each check is paired with the class tag it must agree with. The tag is also printed on
	// failure, because the trace gives only the code.
	const std::pair<Check, const char *> classChecks[] = {{NFImpressionTypeIsPlain, "P"},
		{NFImpressionTypeIsRolled, "R"}, {NFImpressionTypeIsSwipe, "S"}, {NFImpressionTypeIsLatent, "L"},
		{NFImpressionTypeIsLiveScan, "LS"}, {NFImpressionTypeIsNonLiveScan, "NL"}, {NFImpressionTypeIsContact, "C"},
		{NFImpressionTypeIsContactless, "CL"}, {NFImpressionTypeIsOptical, "O"}, {NFImpressionTypeIsNonOptical, "NO"}};
	for (int code = firstCode; code <= lastCode; ++code)
	{
		SCOPED_TRACE(code);
		const NFImpressionType value = static_cast<NFImpressionType>(code);
		const auto row = ImpressionTable().find(code);
		const bool listed = row != ImpressionTable().end();
		for (const auto &[check, name] : classChecks) EXPECT_EQ(check(value) != 0, HasClass(code, name)) << name;
		EXPECT_EQ(NFImpressionTypeIsValidFinger(value) != 0, listed && row->second.finger);
		EXPECT_EQ(NFImpressionTypeIsValidPalm(value) != 0, listed && row->second.palm);
		// The range checks: valid below 30 unsigned, so 16 to 19 too.
		EXPECT_EQ(NFImpressionTypeIsValid(value) != 0, InRange(code, 0, 29));
		// Codes 10 to 19 are not fingers. With the palm range below, 16 to 19 are valid yet
		// neither finger nor palm, while 28, 29 and everything above are both.
		EXPECT_EQ(NFImpressionTypeIsFinger(value) != 0, code < 0 || code < 10 || code >= 20);
		// There is no upper bound, so 30 to 60 count as palms although they are not valid, and
		// negative codes do not.
		EXPECT_EQ(NFImpressionTypeIsPalm(value) != 0, InRange(code, 10, 15) || code > 27);
		// Palm codes with the finger code they turn into, for example 12 into 4. Every other code
		// must give 0, finger codes included: 8 gives 0, not 8. Codes 28 and 29 stay as they are.
		const std::map<int, int> palmToFinger = {{10, 0}, {11, 2}, {12, 4}, {13, 5}, {14, 6}, {15, 7}, {28, 28}, {29, 29}};
		const auto finger = palmToFinger.find(code);
		EXPECT_EQ(NFImpressionTypeToFinger(value), finger == palmToFinger.end() ? 0 : finger->second);
	}
}

TEST(PositionChecks, AgreeWithTheTableOverEveryCode)
{
	for (int code = firstCode; code <= lastCode; ++code)
	{
		SCOPED_TRACE(code);
		const NFPosition value = static_cast<NFPosition>(code);
		const auto row = PositionTable().find(code);
		const bool listed = row != PositionTable().end();
		// Empty strings for an unlisted code make every count and hand comparison below false,
		// without a separate test for it.
		const std::string count = listed ? row->second.count : "";
		const std::string hand = listed ? row->second.hand : "";
		EXPECT_EQ(NFPositionIsValid(value) != 0, listed);
		// The test for listed is needed here: an unlisted code has an empty count, which also
		// differs from "palm".
		EXPECT_EQ(NFPositionIsValidFinger(value) != 0, listed && count != "palm");
		EXPECT_EQ(NFPositionIsPalm(value) != 0, count == "palm");
		EXPECT_EQ(NFPositionIsOneFinger(value) != 0, count == "one");
		EXPECT_EQ(NFPositionIsTwoFingers(value) != 0, count == "two");
		EXPECT_EQ(NFPositionIsThreeFingers(value) != 0, count == "three");
		EXPECT_EQ(NFPositionIsFourFingers(value) != 0, count == "four");
		EXPECT_EQ(NFPositionIsRightHand(value) != 0, hand == "R");
		EXPECT_EQ(NFPositionIsLeftHand(value) != 0, hand == "L");
		EXPECT_EQ(NFPositionIsBothHands(value) != 0, hand == "B");
		// Narrower than NFPositionIsOneFinger: 11 and 12 have the count "one" but lie outside 0 to
		// 10.
		EXPECT_EQ(NFPositionIsSingleFinger(value) != 0, InRange(code, 0, 10));
		// Unsigned below 16 or from 40: every negative code is "not palm".
		EXPECT_EQ(NFPositionIsNotPalm(value) != 0, code < 16 || code >= 40);
		// Only 0, 20 and the negative codes are unknown. Codes with no row, such as 37, still
		// count as known.
		EXPECT_EQ(NFPositionIsKnown(value) != 0, code > 0 && code != 20);
	}
}

TEST(EyeStatusAndTypeChecks, AgreeWithTheirCodesOverEveryValue)
{
	const std::set<int> validStatuses = {0, 1, 2, 3, 10, 20, 21, 22, 23, 24, 25, 30, 40, 51, 52, 60, 61, 62, 63, 64, 65,
		66, 70, 71, 72, 80, 81, 82, 83, 84, 91, 92};
	// Goes on to 100 instead of lastCode because the valid statuses reach 92.
	for (int code = firstCode; code <= 100; ++code)
	{
		SCOPED_TRACE(code);
		const NEPosition eye = static_cast<NEPosition>(code);
		EXPECT_EQ(NEPositionIsValid(eye) != 0, InRange(code, 0, 2));
		// The wider check adds 3, the code for both eyes, which NEPositionIsValid refuses.
		EXPECT_EQ(NEPositionIsValidEx(eye) != 0, InRange(code, 0, 3));
		EXPECT_EQ(NEPositionIsKnown(eye) != 0, code > 0);
		EXPECT_EQ(NEPositionIsRight(eye) != 0, code == 1);
		EXPECT_EQ(NEPositionIsLeft(eye) != 0, code == 2);
		EXPECT_EQ(NEPositionIsBoth(eye) != 0, code == 3);
		EXPECT_EQ(NBiometricStatusIsValid(code) != 0, validStatuses.count(code) != 0);
		EXPECT_EQ(NBiometricStatusIsFinal(code) != 0, code == 1 || code == 2 || code == 3 || code == 30);
	}
	// 0x1FFFFF has the 21 low bits set and is taken; 0x200000, the next bit alone, is refused, and
	// so is -1, which has every bit set.
	const std::pair<NInt32, bool> types[] = {{nbtFace, true}, {nbtPalm, true}, {0x1FFFFF, true}, {0x200000, false},
		{-1, false}, {0x3FFFF, true}};
	for (const auto &[type, valid] : types)
		EXPECT_EQ(NBiometricTypeIsValid(static_cast<NBiometricType>(type)) != 0, valid) << type;
	// The same kind of limit at 18 bits: 0x3FFFF passes, and 0x40000, the next bit alone, does
	// not.
	EXPECT_TRUE(NBiometricTypeIsUpToPalm(static_cast<NBiometricType>(0x3FFFF)));
	EXPECT_FALSE(NBiometricTypeIsUpToPalm(static_cast<NBiometricType>(0x40000)));
	EXPECT_FALSE(NBiometricTypeIsUpToPalm(static_cast<NBiometricType>(-1)));
}

TEST(QualityCheck, TakesTheLowByte)
{
	for (int value = 0; value < 256; ++value)
		EXPECT_EQ(NBiometricQualityIsValid(value) != 0, value <= 100 || value >= 254) << value;
	// 356 is 0x164, whose low byte is 100, so it passes. The low byte of -1 is 255, which passes
	// as well.
	EXPECT_TRUE(NBiometricQualityIsValid(356));
	EXPECT_FALSE(NBiometricQualityIsValid(101));
	EXPECT_TRUE(NBiometricQualityIsValid(-1));
}

TEST(KindAndCompatibilityChecks, FollowTheirRules)
{
	// Position 11 goes with the plain type 0 but not with the rolled type 1, while finger 5 takes
	// type 1. Palm 25 needs a palm type. Type 29, being both kinds, goes with finger 3, and 36
	// goes with 31 although 31 has no row in the table.
	const struct
	{
		int position, impression;
		bool compatible;
	} compatibility[] = {{5, 1, true}, {11, 1, false}, {11, 0, true}, {25, 0, false}, {25, 10, true}, {3, 29, true},
		{-2, 0, true}, {-2, 1, false}, {37, 30, false}, {36, 31, true}, {0, 27, true}};
	for (const auto &c : compatibility)
		EXPECT_EQ(NFPositionIsCompatibleWithImpressionType(static_cast<NFPosition>(c.position),
			static_cast<NFImpressionType>(c.impression)) != 0, c.compatible) << c.position << " " << c.impression;
	// The rows agree with comparing what NFImpressionTypeIsPalm says of both codes. That is why
	// 17, which is no finger, is of the same kind as 20, and why 28, which is also a finger, is
	// not of the same kind as 0.
	const struct
	{
		int value, other;
		bool same;
	} kinds[] = {{0, 27, true}, {0, -3, true}, {17, 20, true}, {0, 12, false}, {12, 15, true}, {12, 0, false},
		{28, 10, true}, {28, 0, false}, {29, 28, true}, {-1, 9, true}};
	for (const auto &k : kinds)
		EXPECT_EQ(NFImpressionTypeIsOfSameKind(static_cast<NFImpressionType>(k.value),
			static_cast<NFImpressionType>(k.other)) != 0, k.same) << k.value << " " << k.other;
}

// Asks about every value from low to high with a list of just the one entry and returns those
// accepted. A value the function refuses, such as position 37, is left out like one that is not
// supported, so the sets do not tell the two apart.
template <typename TCode>
std::set<int> CoveredBy(NResult (*isSupported)(TCode, const TCode *, NInt, NBool *), int entry, int low, int high)
{
	std::set<int> covered;
	const TCode list[] = {static_cast<TCode>(entry)};
	for (int value = low; value <= high; ++value)
	{
		NBool result = NFalse;
		if (isSupported(static_cast<TCode>(value), list, 1, &result) == N_OK && result) covered.insert(value);
	}
	return covered;
}

TEST(SupportedLists, EntriesCoverTheirClasses)
{
	// A plain live-scan entry covers the plain live-scan types and also 9, which is neither plain
	// nor rolled; the rolled entry 1 below covers 9 too. Type 2 is plain but nonlive-scan, so it
	// stays out.
	EXPECT_EQ(CoveredBy(NFImpressionTypeIsSupported, 0, 0, 29), (std::set<int>{0, 9, 20, 22, 24, 26}));
	EXPECT_EQ(CoveredBy(NFImpressionTypeIsSupported, 29, 0, 29), (std::set<int>{28, 29}));
	// Any latent finger type stands for all four, but not for the latent palm types 12 to 15.
	EXPECT_EQ(CoveredBy(NFImpressionTypeIsSupported, 4, 0, 29), (std::set<int>{4, 5, 6, 7}));
	EXPECT_EQ(CoveredBy(NFImpressionTypeIsSupported, 1, 0, 29), (std::set<int>{1, 9, 21, 23, 25, 27}));
	EXPECT_EQ(CoveredBy(NFPositionIsSupported, 0, -4, 50), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
	EXPECT_EQ(CoveredBy(NFPositionIsSupported, -2, -4, 50), (std::set<int>{-2, 15, 40, 41, 42, 43, 44, 45, 46}));
	EXPECT_EQ(CoveredBy(NFPositionIsSupported, -3, -4, 50), (std::set<int>{-3, 47, 48, 49, 50}));
	EXPECT_EQ(CoveredBy(NFPositionIsSupported, -4, -4, 50), (std::set<int>{-4, 13, 14}));
	// The general palm entry leaves out the palm codes 21, 23, 26 and 28.
	EXPECT_EQ(CoveredBy(NFPositionIsSupported, 20, -4, 50),
		(std::set<int>{20, 22, 24, 25, 27, 29, 30, 31, 32, 33, 34, 35, 36}));
	EXPECT_EQ(CoveredBy(NFPositionIsSupported, 7, -4, 50), (std::set<int>{7}));
	// The unknown eye covers right and left but not both, and the entry for both covers neither
	// single eye.
	EXPECT_EQ(CoveredBy(NEPositionIsSupported, 0, 0, 3), (std::set<int>{0, 1, 2}));
	EXPECT_EQ(CoveredBy(NEPositionIsSupported, 3, 0, 3), (std::set<int>{3}));
}

TEST(SupportedLists, TheNamedCases)
{
	// Entries 37 and 99 are no valid positions, yet the list is not refused and the match at -4
	// behind them is still found.
	const struct
	{
		int value;
		std::vector<int> list;
		bool supported;
	} positions[] = {{7, {0}, true}, {41, {-2}, true}, {21, {20}, false}, {22, {20}, true}, {13, {0}, false},
		{13, {37, 99, -4}, true}, {7, {}, false}};
	for (const auto &c : positions)
	{
		std::vector<NFPosition> list;
		for (int code : c.list) list.push_back(static_cast<NFPosition>(code));
		// Neither NTrue nor NFalse, so a call that returns N_OK without writing its result fails
		// the comparison.
		NBool result = 7;
		ASSERT_EQ(NFPositionIsSupported(static_cast<NFPosition>(c.value), list.data(), static_cast<NInt>(list.size()),
			&result), N_OK);
		EXPECT_EQ(result, c.supported ? NTrue : NFalse) << c.value;
	}
	const struct
	{
		int value, entry;
		bool supported;
	} impressions[] = {{1, 0, false}, {24, 0, true}, {12, 4, false}, {7, 30, false}};
	for (const auto &c : impressions)
	{
		const NFImpressionType list[] = {static_cast<NFImpressionType>(c.entry)};
		NBool result = 7;
		ASSERT_EQ(NFImpressionTypeIsSupported(static_cast<NFImpressionType>(c.value), list, 1, &result), N_OK);
		EXPECT_EQ(result, c.supported ? NTrue : NFalse) << c.value;
	}
	const NEPosition eyes[] = {nepUnknown};
	NBool result = 7;
	ASSERT_EQ(NEPositionIsSupported(nepBoth, eyes, 1, &result), N_OK);
	EXPECT_EQ(result, NFalse);
	ASSERT_EQ(NEPositionIsSupported(nepLeft, eyes, 1, &result), N_OK);
	EXPECT_EQ(result, NTrue);
}

TEST(SupportedLists, RefuseValueBeforeArrayAndResult)
{
	NBool result = 7;
	// Value, array and result are all wrong here; the value must be the one reported.
	EXPECT_EQ(NFImpressionTypeIsSupported(static_cast<NFImpressionType>(30), nullptr, 5, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "value is invalid", "value");
	EXPECT_EQ(NFPositionIsSupported(static_cast<NFPosition>(37), nullptr, 5, &result), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "value is invalid", "value");
	EXPECT_EQ(NEPositionIsSupported(static_cast<NEPosition>(4), nullptr, 0, &result), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "value is invalid", "value");
	// With a null array even a count of -1 is refused. Only a count of 0 lets the array be null,
	// as the call further down shows.
	EXPECT_EQ(NFImpressionTypeIsSupported(nfitLiveScanPlain, nullptr, -1, &result), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "arSupportedImpressionTypes is NULL", "arSupportedImpressionTypes");
	EXPECT_EQ(NFPositionIsSupported(nfpUnknown, nullptr, 1, &result), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "arSupportedPositions is NULL", "arSupportedPositions");
	const NEPosition eyes[] = {nepUnknown};
	EXPECT_EQ(NEPositionIsSupported(nepLeft, eyes, 1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pResult is NULL", "pResult");
	// None of the refused calls that were given the result may have written to it.
	EXPECT_EQ(result, 7);

	ASSERT_EQ(NFImpressionTypeIsSupported(nfitLiveScanPlain, nullptr, 0, &result), N_OK);
	EXPECT_EQ(result, NFalse);
	result = 7;
	const NFPosition positions[] = {nfpUnknown};
	// A negative count with a real array acts as an empty list: the answer is false although the
	// first entry equals the value.
	ASSERT_EQ(NFPositionIsSupported(nfpUnknown, positions, -3, &result), N_OK);
	EXPECT_EQ(result, NFalse);
}

} // namespace

} // namespace BiometricChecksCases
