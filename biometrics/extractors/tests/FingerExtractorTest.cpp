// The fingerprint extractor: its parameters through the object-parameter
// operations (every id, type, limit and default of both kinds, the scanner
// modes, the palm lock, the count ranges, the copy between extractors),
// then extraction and update on generated prints.

#include <FingerSynth.h>
#include <KitOwned.h>
#include <KitTest.h>
#include <NFExtractor.h>
#include <NMatcher.h>
#include <NParameters.h>
#include <NTypedImages.h>

#include "details/MatchingDetailsData.h"
#include "record/RecordInternal.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

namespace FingerExtractorCases
{

using KitTest::OwnedHandle;

namespace
{

// Parameters are at most 32 bits wide, so this 64-bit minimum can't be mistaken for a limit that
// was really read, such as 0.
constexpr NInt64 noLimit = LLONG_MIN;
// Marks the side of a row whose group has no such parameter. The ids in the table are positive, so
// -1 can't clash with one.
constexpr NInt32 absent = -1;

// A failed creation is recorded as a test failure but does not stop the test here; the caller then
// goes on with whatever handle came out.
OwnedHandle NewExtractor(bool palm)
{
	OwnedHandle extractor;
	EXPECT_EQ(NFExtractorCreateEx(palm ? NTrue : NFalse, extractor.out()), N_OK);
	return extractor;
}

// Packs the kind of question, the parameter and an item number into one id. The index matters for
// list-like questions, such as the third standard value or the fifth child, and stays 0 for the
// others.
NUInt32 Code(NInt code, NUInt32 id, NInt index = 0)
{
	return N_PARAMETER_MAKE_ID(code, index, id);
}

// A value of any of the parameter types, widened.
NInt64 Read(HNObject hObject, NUInt32 parameterId, NInt32 typeId)
{
	// The buffer has to match the parameter's width, and the call returns the number of bytes it
	// wrote, so each branch checks for exactly 1 or 4.
	switch (typeId)
	{
	case nptUInt8:
	{
		NByte value = 0;
		EXPECT_EQ(NObjectGetParameterW(hObject, parameterId, typeId, &value, 1), 1);
		return value;
	}
	// Kept apart from the signed case so that a value above 2147483647 widens to a positive number
	// instead of a negative one.
	case nptUInt32:
	{
		NUInt32 value = 0;
		EXPECT_EQ(NObjectGetParameterW(hObject, parameterId, typeId, &value, 4), 4);
		return value;
	}
	// Takes both nptInt32 and nptBoolean, which are 4 bytes wide. Sign extension keeps -1 as -1.
	default:
	{
		NInt32 value = 0;
		EXPECT_EQ(NObjectGetParameterW(hObject, parameterId, typeId, &value, 4), 4);
		return value;
	}
	}
}

// Hands the result back unchecked, since several tests expect a refusal. The value is narrowed
// first: 1 byte for nptUInt8, otherwise 4 bytes, whose bits are the same for signed and unsigned
// parameters. A value such as 256 must therefore not be written as nptUInt8, where it would become
// 0.
NResult Write(HNObject hObject, NUInt32 id, NInt32 typeId, NInt64 value)
{
	const NByte byte = static_cast<NByte>(value);
	const NInt32 word = static_cast<NInt32>(value);
	return typeId == nptUInt8 ? NObjectSetParameterW(hObject, id, typeId, &byte, 1)
							  : NObjectSetParameterW(hObject, id, typeId, &word, 4);
}

std::u16string NameOf(HNObject hObject, NUInt32 id)
{
	// The size passed is in bytes, not characters, and the zeroed buffer gives a terminated, empty
	// name if the call fails.
	NChar name[64] = {};
	EXPECT_GT(NObjectGetParameterW(hObject, Code(npcName, id), nptString, name, sizeof(name)), 0);
	return name;
}

NInt64 Limit(HNObject hObject, NUInt32 id, NInt32 typeId, bool maximum)
{
	// Asks whether the limit exists before asking for it, and answers noLimit when it does not.
	// The limit itself is read in the parameter's own type, so a byte parameter has a one-byte
	// limit.
	NBool has = NFalse;
	EXPECT_EQ(NObjectGetParameterW(hObject, Code(maximum ? npcHasMaxValue : npcHasMinValue, id), nptBoolean, &has, 4), 4);
	return has ? Read(hObject, Code(maximum ? npcMaxValue : npcMinValue, id), typeId) : noLimit;
}

// An empty result means that the parameter declares no standard values, which is how the table
// rows write it too.
std::vector<NInt64> StandardValues(HNObject hObject, NUInt32 id, NInt32 typeId)
{
	NBool has = NFalse;
	EXPECT_EQ(NObjectGetParameterW(hObject, Code(npcHasStandardValues, id), nptBoolean, &has, 4), 4);
	std::vector<NInt64> values;
	if (!has) return values;
	NInt32 count = 0;
	EXPECT_EQ(NObjectGetParameterW(hObject, Code(npcStandardValueCount, id), nptInt32, &count, 4), 4);
	// The order of the items is kept, so comparing with a table row also checks the order in which
	// they are listed.
	for (NInt32 i = 0; i < count; ++i) values.push_back(Read(hObject, Code(npcStandardValue, id, i), typeId));
	return values;
}

// What one parameter outside the two groups should report. The two defaults are for a finger and a
// palm extractor; the limits and standard values are compared on the finger one. An empty list
// stands for no standard values.
struct TopLevel
{
	NUInt32 id;
	const char16_t *name;
	NInt32 typeId;
	NInt64 fingerDefault;
	NInt64 palmDefault;
	NInt64 minimum;
	NInt64 maximum;
	std::vector<NInt64> standard;
};

// The 26 accepted modes in the order the parameter lists them. A value between them, such as 150,
// is refused.
const std::vector<NInt64> modeValues = {0, 100, 200, 201, 300, 400, 401, 500, 600, 700, 800, 810, 811, 900, 1000, 1100,
	1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100};

// There are 32 rows here; together with the two groups they make up the 34 children of the root.
// The count parameters, such as 119 and 131, report no limits although out-of-range writes fail,
// because their range depends on the kind of extractor.
const TopLevel topLevel[] = {
	{1, u"EnableBlockedParams", nptBoolean, 0, 0, noLimit, noLimit, {}},
	{200, u"Crop", nptBoolean, 1, 1, noLimit, noLimit, {}},
	{201, u"CropMaxVariance", nptUInt8, 50, 50, noLimit, noLimit, {}},
	{211, u"MaxCroppedWidth", nptInt32, 2147483647, 2147483647, 0, noLimit, {}},
	{212, u"MaxCroppedHeight", nptInt32, 2147483647, 2147483647, 0, noLimit, {}},
	{221, u"ProcHorzResolution", nptInt32, 500, 500, 0, noLimit, {}},
	{222, u"ProcVertResolution", nptInt32, 500, 500, 0, noLimit, {}},
	{230, u"HelpStretch", nptBoolean, 1, 1, noLimit, noLimit, {}},
	{1000, u"Mode", nptUInt32, 0, 0, noLimit, noLimit, modeValues},
	{130, u"ExtractSingularPoints", nptBoolean, 1, 0, noLimit, noLimit, {}},
	{111, u"ExtractQualities", nptBoolean, 0, 0, noLimit, noLimit, {}},
	{112, u"ExtractCurvatures", nptBoolean, 1, 1, noLimit, noLimit, {}},
	{113, u"ExtractGs", nptBoolean, 1, 1, noLimit, noLimit, {}},
	{120, u"ExtractedRidgeCounts", nptInt32, 6, 6, noLimit, noLimit, {0, 1, 2, 5, 6}},
	{119, u"MinMinutiaCount", nptInt32, 10, 100, noLimit, noLimit, {}},
	{110, u"MaxMinutiaCount", nptInt32, 255, 65535, noLimit, noLimit, {}},
	{131, u"MaxCoreCount", nptInt32, 15, 255, noLimit, noLimit, {}},
	{132, u"MaxDeltaCount", nptInt32, 15, 255, noLimit, noLimit, {}},
	{133, u"MaxDoubleCoreCount", nptInt32, 15, 255, noLimit, noLimit, {}},
	{100, u"TemplateSize", nptInt32, 256, 0, noLimit, noLimit, {0, 64, 128, 256}},
	{140, u"ExtractMinutiaType", nptInt32, 0, 0, noLimit, noLimit, {0, 1, 2}},
	{900, u"UseQuality", nptBoolean, 1, 0, noLimit, noLimit, {}},
	{990, u"UseSubRecordQualities", nptBoolean, 1, 0, noLimit, noLimit, {}},
	{901, u"SelfMatchMaximalRotation", nptUInt8, 11, 11, noLimit, noLimit, {}},
	{910, u"QualityThreshold", nptUInt8, 100, 0, noLimit, noLimit, {}},
	{955, u"SelfMatchNfmUseNeighborRidgeCounts", nptBoolean, 1, 1, noLimit, noLimit, {}},
	{962, u"SelfMatchNfmUseCurvatures", nptBoolean, 1, 1, noLimit, noLimit, {}},
	{964, u"SelfMatchNfmUseGs", nptBoolean, 1, 1, noLimit, noLimit, {}},
	{190, u"ReturnedImage", nptInt32, 1, 1, noLimit, noLimit, {0, 1, 2}},
	{300, u"GeneralizationThreshold", nptInt32, 60, 60, 0, noLimit, {}},
	{301, u"GeneralizationMaximalRotation", nptUInt8, 128, 128, noLimit, 128, {}},
	{319, u"GeneralizationMinMinutiaCount", nptInt32, 10, 100, noLimit, noLimit, {}},
};

// One parameter as it appears in the full group and in the light group. Name, type and limits are
// shared, while id and default are given for each side. Where both sides exist, the light id is
// the full id plus 10000, as with 10501 and 20501.
struct GroupRow
{
	const char *name;
	NInt32 typeId;
	NInt32 fullId;
	NInt64 fullDefault;
	NInt32 lightId;
	NInt64 lightDefault;
	NInt64 minimum;
	NInt64 maximum;
};

// Of the 66 rows one has no full side and nine have no light side, which gives the 65 and 57
// children the test expects. Many light windows and lengths are half the full ones, for example 64
// against 128 for NormalizationWindow. A new parameter needs a row here and a change to those
// counts.
const GroupRow groupRows[] = {
	{"UareU4KTweaks", nptBoolean, 10210, 0, 20210, 0, noLimit, noLimit},
	{"UareU4KEdgesMinWhite", nptUInt8, 10211, 230, 20211, 230, noLimit, noLimit},
	{"UareU4KEdgesWindow", nptInt32, 10212, 5, 20212, 5, 0, noLimit},
	{"UareU4KEdgesPercent", nptInt32, 10213, 30, 20213, 30, 0, 100},
	{"UareU4KEdgesSmoothWindow", nptInt32, 10214, 2, 20214, 2, 0, noLimit},
	{"WienerFirst", nptBoolean, 10301, 0, absent, 0, noLimit, noLimit},
	{"NormalizationSmoothingWindow", nptInt32, 10401, 4, 20401, 2, 0, noLimit},
	{"NormalizationWindow", nptInt32, 10402, 128, 20402, 64, 0, noLimit},
	{"UseOldOrients", nptBoolean, 10500, 0, 20500, 0, noLimit, noLimit},
	{"OrientsWindow", nptInt32, 10501, 12, 20501, 6, 0, noLimit},
	{"OrientsMinModule", nptUInt8, 10502, 70, 20502, 70, noLimit, noLimit},
	{"BadAreaWindow", nptInt32, 10511, 16, 20511, 8, 0, noLimit},
	{"BadAreaMinCoherence", nptUInt8, 10512, 60, 20512, 70, noLimit, noLimit},
	{"BadAreaSPDistance", nptInt32, 10513, 16, 20513, 8, 0, noLimit},
	{"SPCurvatureWindow", nptInt32, 10541, 2, 20541, 2, 0, noLimit},
	{"SPDirectionRadius", nptInt32, 10542, 40, 20542, 20, 0, noLimit},
	{"UseGImage", nptBoolean, 10600, 1, 20600, 1, noLimit, noLimit},
	{"GImageWindow", nptInt32, 10601, 16, 20601, 16, 0, noLimit},
	{"GImageSmoothingWindow", nptInt32, 10602, 16, 20602, 16, 0, noLimit},
	{"BinarizationWindow1", nptInt32, 10701, 3, 20701, 1, 0, noLimit},
	{"BinarizationWindow2", nptInt32, 10702, 5, 20702, 2, 0, noLimit},
	{"BinarizationWindow3", nptInt32, 10703, 7, 20703, 3, 0, noLimit},
	{"BinarizationThreshold1", nptUInt8, 10711, 130, 20711, 160, noLimit, noLimit},
	{"BinarizationThreshold2", nptUInt8, 10712, 115, 20712, 140, noLimit, noLimit},
	{"OrientFilteringWindow", nptInt32, 10801, 12, 20801, 6, 0, noLimit},
	{"OrientFilteringIterations", nptInt32, 10802, 2, 20802, 3, 0, noLimit},
	{"FilteringOrientsWindow", nptInt32, 10901, 12, absent, 0, 0, noLimit},
	{"FilteringMaxCoherence", nptUInt8, 10902, 255, absent, 0, noLimit, noLimit},
	{"FilteringMinCoherence", nptUInt8, 10903, 245, absent, 0, noLimit, noLimit},
	{"FilteringNecessaryIterations", nptInt32, 10911, 0, absent, 0, 0, 7},
	{"FilteringAdditionalIterations", nptInt32, 10912, 4, absent, 0, 0, 7},
	{"SkeletonizationMaxIterations", nptInt32, 11001, 6, 21001, 6, 0, noLimit},
	{"LinesEliminationTraceLength", nptInt32, 11101, 10, 21101, 5, 0, noLimit},
	{"LinesEliminationMinLength", nptInt32, 11102, 4, 21102, 3, 0, noLimit},
	{"LinesEliminationWindow", nptInt32, 11103, 15, 21103, 8, 0, noLimit},
	{"LinesEliminationDirDiff", nptUInt8, 11104, 117, 21104, 117, noLimit, noLimit},
	{"EyesEliminationTraceLength", nptInt32, 11201, 30, 21201, 15, 0, noLimit},
	{"EyesEliminationDir1", nptUInt8, 11202, 117, 21202, 117, noLimit, noLimit},
	{"EyesEliminationDir2", nptUInt8, 11203, 100, 21203, 100, noLimit, noLimit},
	{"EyesEliminationDir3", nptUInt8, 11204, 75, 21204, 75, noLimit, noLimit},
	{"EyesEliminationDir4", nptUInt8, 11205, 53, 21205, 53, noLimit, noLimit},
	{"EyesEliminationDir5", nptUInt8, 11206, 32, 21206, 32, noLimit, noLimit},
	{"EyesEliminationLength1", nptInt32, 11207, 10, 21207, 5, 0, noLimit},
	{"EyesEliminationLength2", nptInt32, 11208, 15, 21208, 8, 0, noLimit},
	{"EyesEliminationLength3", nptInt32, 11209, 5, 21209, 3, 0, noLimit},
	{"EyesEliminationLengthT", nptInt32, 11210, 3, 21210, 2, 0, noLimit},
	{"EyesEliminationDirDiff", nptUInt8, 11211, 43, 21211, 43, noLimit, noLimit},
	{"LineTraceLength", nptInt32, 11301, 20, 21301, 10, 0, noLimit},
	{"EndMinLength", nptInt32, 11302, 20, 21302, 9, 0, noLimit},
	{"BranchMinLength", nptInt32, 11303, 10, 21303, 5, 0, noLimit},
	{"TraceCorrectLength", nptBoolean, 11304, 0, 21304, 0, noLimit, noLimit},
	{"UseOldDirCompute", nptBoolean, 11305, 0, 21305, 0, noLimit, noLimit},
	{"UseBranchHeuristics", nptBoolean, 11306, 1, 21306, 1, noLimit, noLimit},
	{"MinutiaQualityWindow", nptInt32, 11311, 16, 21311, 8, 0, noLimit},
	{"MinutiaCurvatureWindow", nptInt32, 11321, 10, 21321, 5, 0, noLimit},
	{"BadMinutiaeDistance", nptInt32, 11401, 15, 21401, 8, 0, noLimit},
	{"BadMinutiaeCount", nptInt32, 11402, 5, 21402, 5, 1, noLimit},
	{"BadMinutiaeEndsDistance", nptInt32, 11403, 3, absent, 0, 0, noLimit},
	{"BadMinutiaeBifurcationsDistance", nptInt32, 11404, 6, absent, 0, 0, noLimit},
	{"BadMinutiaeTwoDistance", nptInt32, absent, 0, 21403, 3, 0, noLimit},
	{"BadMinutiaeDirDiff", nptUInt8, 11405, 21, absent, 0, noLimit, noLimit},
	{"BadMinutiaeEdgeDistance", nptInt32, 11406, 10, 21406, 5, 0, noLimit},
	{"RidgeCountsPWA", nptBoolean, 18000, 1, 28000, 1, noLimit, noLimit},
	{"RidgeCountsWindow", nptInt32, 18001, 4, 28001, 2, 0, noLimit},
	{"RidgeCountsEdge", nptInt32, 18002, 10, 28002, 5, 0, noLimit},
	{"DoNotInvertInvertedMinutiaTypes", nptBoolean, 19200, 0, 29200, 0, noLimit, noLimit},
};

// Widens character by character, which is right only for plain ASCII names like those in the
// table.
std::u16string Wide(const char *text)
{
	return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The values that scanner modes change; a mode not listed keeps mode 0's.
struct ModeRow
{
	// The six values stand in the same order as the list that ModeValuesOf returns; the two orders
	// must change together.
	NUInt32 mode;
	NInt64 orientsMinModule, badAreaMinCoherence, threshold1, threshold2, lightOrientsMinModule,
		lightBadAreaMinCoherence;
};

// Holds 18 modes. Some rows, such as 401, 811 and 1200, repeat the values of mode 0, to show that
// those modes are accepted and change none of the six. Mode 100 also changes values outside these
// columns, which the test checks separately.
const ModeRow modeRows[] = {{0, 70, 60, 130, 115, 70, 70}, {100, 70, 60, 130, 115, 80, 70},
	{200, 50, 60, 130, 115, 70, 70}, {201, 70, 70, 130, 115, 60, 70}, {300, 50, 80, 102, 92, 70, 70},
	{400, 70, 30, 145, 115, 70, 70}, {401, 70, 60, 130, 115, 70, 70}, {500, 70, 70, 130, 115, 70, 70},
	{600, 60, 70, 130, 115, 70, 70}, {700, 70, 60, 147, 126, 70, 70}, {800, 40, 40, 130, 115, 70, 70},
	{810, 40, 40, 130, 115, 40, 40}, {811, 70, 60, 130, 115, 70, 70}, {900, 70, 60, 130, 115, 70, 70},
	{1000, 60, 60, 130, 115, 50, 60}, {1100, 40, 50, 130, 115, 60, 80}, {1200, 70, 60, 130, 115, 70, 70},
	{2100, 70, 60, 130, 115, 70, 70}};

// Four values from the full group, then two from the light group, in the column order of ModeRow.
std::vector<NInt64> ModeValuesOf(HNObject hExtractor)
{
	return {Read(hExtractor, 10502, nptUInt8), Read(hExtractor, 10512, nptUInt8), Read(hExtractor, 10711, nptUInt8),
		Read(hExtractor, 10712, nptUInt8), Read(hExtractor, 20502, nptUInt8), Read(hExtractor, 20512, nptUInt8)};
}

// Every parameter value of an extractor, in tree order.
std::vector<NInt64> AllValues(HNObject hExtractor)
{
	// Gives 154 numbers, 32 top-level, 65 full and 57 light, always in the same order. Two
	// extractors, or one extractor before and after a call, can then be compared with a single
	// equality.
	std::vector<NInt64> values;
	for (const TopLevel &p : topLevel) values.push_back(Read(hExtractor, p.id, p.typeId));
	for (const GroupRow &row : groupRows)
	{
		if (row.fullId != absent) values.push_back(Read(hExtractor, static_cast<NUInt32>(row.fullId), row.typeId));
		if (row.lightId != absent) values.push_back(Read(hExtractor, static_cast<NUInt32>(row.lightId), row.typeId));
	}
	return values;
}

// A finger extractor that does not rate its records.
OwnedHandle UnratedExtractor()
{
	// With both rating switches off the qualities stay at 255, so tests that use this extractor
	// don't depend on how well the generated print scores. It has to be a finger extractor, though
	// a palm one starts with both switches off anyway.
	OwnedHandle extractor = NewExtractor(false);
	EXPECT_EQ(Write(extractor, 900, nptBoolean, 0), N_OK);
	EXPECT_EQ(Write(extractor, 990, nptBoolean, 0), N_OK);
	return extractor;
}

// Takes one byte per pixel with no padding between rows, so pixels must hold width * height bytes.
// The resolution is set explicitly in both directions because the extractor refuses images outside
// its range.
OwnedHandle ImageOf(NInt32 width, NInt32 height, const std::vector<uint8_t> &pixels, NFloat resolution = 500)
{
	OwnedHandle image;
	EXPECT_EQ(NImageCreateFromDataEx(npfGrayscale, width, height, width, width, pixels.data(), pixels.size(), 0,
				  image.out()),
		N_OK);
	EXPECT_EQ(NImageSetHorzResolution(image, resolution), N_OK);
	EXPECT_EQ(NImageSetVertResolution(image, resolution), N_OK);
	return image;
}

// Impression `impression` of the generated finger `seed`.
OwnedHandle PrintImage(uint64_t seed, uint64_t impression = 1)
{
	const FingerSynth::Finger finger = FingerSynth::MakeFinger(seed, 416, 560);
	FingerSynth::ImpressionSettings settings;
	settings.noiseSigma = 6;
	// The finger depends on seed alone and the impression on the sum. Impressions 1 to 3 of finger
	// 31 thus share one finger and use 32, 33 and 34 for the rest.
	const FingerSynth::Impression made = FingerSynth::MakeImpression(finger, seed + impression, settings);
	return ImageOf(made.width, made.height, made.pixels);
}

// The two outcomes are separate: result tells whether the call worked, status what came of the
// image. A print with too few minutiae gives N_OK, a status that says so, and an empty record.
struct Extraction
{
	NResult result;
	NFExtractionStatus status;
	OwnedHandle record;
};

Extraction Extract(HNObject hExtractor, HNObject hImage, NFPosition position = nfpRightIndex,
	NFImpressionType impressionType = nfitLiveScanPlain)
{
	// Status and record start out as 0 and empty, so a call that fails before setting them leaves
	// known values to check.
	Extraction extraction{0, static_cast<NFExtractionStatus>(0), {}};
	extraction.result = NFExtractorExtract(hExtractor, hImage, position, impressionType, &extraction.status,
		extraction.record.out());
	return extraction;
}

} // namespace

// Compares what a new extractor reports with the two tables. The child counts are checked as well,
// since a parameter missing from the tables would otherwise go unnoticed.
TEST(ExtractorParameters, EveryParameterHasItsIdTypeLimitsAndDefaults)
{
	OwnedHandle finger = NewExtractor(false), palm = NewExtractor(true);
	NInt32 count = 0;
	// Id 0 asks about the root: 32 single parameters plus the groups Params and LightParams.
	ASSERT_EQ(NObjectGetParameterW(finger, Code(npcChildCount, 0), nptInt32, &count, 4), 4);
	EXPECT_EQ(count, 34);
	for (const TopLevel &p : topLevel)
	{
		SCOPED_TRACE(testing::Message() << "id " << p.id);
		EXPECT_EQ(Read(finger, Code(npcTypeId, p.id), nptInt32), p.typeId);
		EXPECT_EQ(NameOf(finger, p.id), p.name);
		EXPECT_EQ(Read(finger, p.id, p.typeId), p.fingerDefault);
		EXPECT_EQ(Read(palm, p.id, p.typeId), p.palmDefault);
		// Limits and standard values are read from the finger extractor alone; for the palm one
		// only the defaults are compared.
		EXPECT_EQ(Limit(finger, p.id, p.typeId, false), p.minimum);
		EXPECT_EQ(Limit(finger, p.id, p.typeId, true), p.maximum);
		EXPECT_EQ(StandardValues(finger, p.id, p.typeId), p.standard);
	}
	NInt32 fullCount = 0, lightCount = 0;
	// 10000 and 20000 are the ids of the groups themselves, so they answer for names and child
	// counts.
	ASSERT_EQ(NObjectGetParameterW(finger, Code(npcChildCount, 10000), nptInt32, &fullCount, 4), 4);
	ASSERT_EQ(NObjectGetParameterW(finger, Code(npcChildCount, 20000), nptInt32, &lightCount, 4), 4);
	EXPECT_EQ(fullCount, 65);
	EXPECT_EQ(lightCount, 57);
	EXPECT_EQ(NameOf(finger, 10000), u"Params");
	EXPECT_EQ(NameOf(finger, 20000), u"LightParams");
	for (const GroupRow &row : groupRows)
	{
		SCOPED_TRACE(row.name);
		// Runs the same checks on the full and the light side of the row and skips a side marked
		// absent.
		for (const auto &[id, value] : {std::pair{row.fullId, row.fullDefault}, std::pair{row.lightId, row.lightDefault}})
		{
			if (id == absent) continue;
			const NUInt32 parameterId = static_cast<NUInt32>(id);
			EXPECT_EQ(Read(finger, Code(npcTypeId, parameterId), nptInt32), row.typeId);
			EXPECT_EQ(NameOf(finger, parameterId), Wide(row.name));
			EXPECT_EQ(Read(finger, parameterId, row.typeId), value);
			// The group defaults don't depend on the kind, so the palm extractor must show the
			// same value as the finger one.
			EXPECT_EQ(Read(palm, parameterId, row.typeId), value);
			EXPECT_EQ(Limit(finger, parameterId, row.typeId, false), row.minimum);
			EXPECT_EQ(Limit(finger, parameterId, row.typeId, true), row.maximum);
		}
	}
	// The order of the light group puts BadMinutiaeTwoDistance before
	// BadMinutiaeEdgeDistance.
	std::vector<NInt64> lightIds;
	for (NInt32 i = 0; i < lightCount; ++i)
	{
		NUInt16 child = 0;
		// Child ids are handed out as 16-bit numbers, hence the 2-byte buffer and the expected
		// return of 2.
		ASSERT_EQ(NObjectGetParameterW(finger, Code(npcChildId, 20000, i), nptUInt16, &child, 2), 2);
		lightIds.push_back(child);
	}
	const auto two = std::find(lightIds.begin(), lightIds.end(), 21403);
	ASSERT_NE(two, lightIds.end());
	EXPECT_EQ(two[-1], 21402);
	EXPECT_EQ(two[1], 21406);
}

// Writing the mode must bring back that mode's defaults over anything set before. One extractor
// goes through all rows, so each mode also has to undo what the previous one changed.
TEST(ExtractorParameters, ModesReapplyTheGroupDefaults)
{
	OwnedHandle extractor = NewExtractor(false);
	for (const ModeRow &row : modeRows)
	{
		SCOPED_TRACE(testing::Message() << "mode " << row.mode);
		// Moves two values away from their defaults of 16 and 50, so that the checks below fail if
		// writing the mode leaves them alone.
		ASSERT_EQ(Write(extractor, 10511, nptInt32, 20), N_OK);
		ASSERT_EQ(Write(extractor, 201, nptUInt8, 9), N_OK);
		ASSERT_EQ(Write(extractor, 1000, nptUInt32, row.mode), N_OK);
		EXPECT_EQ(ModeValuesOf(extractor), std::vector<NInt64>({row.orientsMinModule, row.badAreaMinCoherence,
											   row.threshold1, row.threshold2, row.lightOrientsMinModule,
											   row.lightBadAreaMinCoherence}));
		EXPECT_EQ(Read(extractor, 10511, nptInt32), 16);
		EXPECT_EQ(Read(extractor, 201, nptUInt8), 50);
		// The comparison yields 1 for mode 100 and 0 for the others, which is what Read returns
		// for a boolean.
		const NInt64 tweaks = row.mode == 100;
		EXPECT_EQ(Read(extractor, 10210, nptBoolean), tweaks);
		EXPECT_EQ(Read(extractor, 20210, nptBoolean), tweaks);
		// Only mode 100 raises these two light windows, from 6 to 8.
		EXPECT_EQ(Read(extractor, 20501, nptInt32), row.mode == 100 ? 8 : 6);
		EXPECT_EQ(Read(extractor, 20801, nptInt32), row.mode == 100 ? 8 : 6);
	}
	// Mode 300 differs from mode 0 in four of the six values. A refused write that still reapplied
	// some defaults would show up in the comparison with before.
	ASSERT_EQ(Write(extractor, 1000, nptUInt32, 300), N_OK);
	const std::vector<NInt64> before = AllValues(extractor);
	EXPECT_EQ(Write(extractor, 1000, nptUInt32, 150), N_E_ARGUMENT);
	EXPECT_EQ(AllValues(extractor), before);
	EXPECT_EQ(Write(extractor, 1000, nptUInt32, 0), N_OK);
	// Mode 300 had lowered the two thresholds to 102 and 92, so 130 and 115 prove that going back
	// to mode 0 restores them.
	EXPECT_EQ(Read(extractor, 10711, nptUInt8), 130);
	EXPECT_EQ(Read(extractor, 10712, nptUInt8), 115);
}

// A palm extractor keeps some parameters locked until EnableBlockedParams is set, and the accepted
// range of the count parameters depends on the kind.
TEST(ExtractorParameters, PalmLockAndCountRanges)
{
	OwnedHandle finger = NewExtractor(false), palm = NewExtractor(true);
	for (const NUInt32 id : {130u, 900u, 990u})
	{
		// Writing a locked parameter is not an error: the call returns N_OK and the value stays 0.
		// Callers can learn that nothing changed only by reading it back.
		ASSERT_EQ(Write(palm, id, nptBoolean, 1), N_OK);
		EXPECT_EQ(Read(palm, id, nptBoolean), 0) << id;
	}
	ASSERT_EQ(Write(palm, 100, nptInt32, 256), N_OK);
	EXPECT_EQ(Read(palm, 100, nptInt32), 0);
	for (HNObject hExtractor : {finger.get(), palm.get()})
	{
		// 100 is not among the standard sizes 0, 64, 128 and 256. The palm extractor refuses it
		// too although the parameter is locked there, so the value is checked whether or not it
		// would be stored.
		EXPECT_EQ(Write(hExtractor, 100, nptInt32, 100), N_E_ARGUMENT);
		// The maximum of 128 is itself allowed, and 129 is the first value refused.
		EXPECT_EQ(Write(hExtractor, 301, nptUInt8, 128), N_OK);
		EXPECT_EQ(Write(hExtractor, 301, nptUInt8, 129), N_E_ARGUMENT_OUT_OF_RANGE);
	}
	// Parameter 1 opens the lock, after which the same writes take effect.
	ASSERT_EQ(Write(palm, 1, nptBoolean, 1), N_OK);
	for (const NUInt32 id : {130u, 900u, 990u})
	{
		ASSERT_EQ(Write(palm, id, nptBoolean, 1), N_OK);
		EXPECT_EQ(Read(palm, id, nptBoolean), 1) << id;
	}
	ASSERT_EQ(Write(palm, 100, nptInt32, 128), N_OK);
	EXPECT_EQ(Read(palm, 100, nptInt32), 128);
	// The finger extractor still has parameter 1 at 0 here, which shows that the lock concerns
	// palms only.
	ASSERT_EQ(Write(finger, 900, nptBoolean, 0), N_OK);
	EXPECT_EQ(Read(finger, 900, nptBoolean), 0);

	// The two flags tell whether each kind accepts the value. The minutia counts end at 255 for
	// fingers and 65535 for palms, the core and delta counts at 15 and 255. So 256 for id 119
	// suits a palm only, and 256 for id 132 suits neither.
	struct Case
	{
		NUInt32 id;
		NInt64 value;
		bool finger;
		bool palm;
	} cases[] = {{119, 256, false, true}, {119, 255, true, true}, {119, 65536, false, false}, {119, -1, false, false},
		{110, 65535, false, true}, {319, 300, false, true}, {131, 16, false, true}, {131, 15, true, true},
		{132, 256, false, false}, {133, 255, false, true}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
		for (const auto &[hExtractor, accepted] : {std::pair{finger.get(), c.finger}, std::pair{palm.get(), c.palm}})
		{
			// The old value serves both branches: an accepted value is replaced by it so that the
			// next case starts from the default, and a refused one must have left it in place.
			const NInt64 old = Read(hExtractor, c.id, nptInt32);
			if (accepted)
			{
				EXPECT_EQ(Write(hExtractor, c.id, nptInt32, c.value), N_OK);
				EXPECT_EQ(Read(hExtractor, c.id, nptInt32), c.value);
				ASSERT_EQ(Write(hExtractor, c.id, nptInt32, old), N_OK);
			}
			else
			{
				EXPECT_EQ(Write(hExtractor, c.id, nptInt32, c.value), N_E_ARGUMENT_OUT_OF_RANGE);
				EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "Value pValue points to is out of range", nullptr);
				EXPECT_EQ(Read(hExtractor, c.id, nptInt32), old);
			}
		}
	}
}

// Copying carries the whole parameter set over but works only within one kind, and a reset gives
// the same values as a new extractor.
TEST(ExtractorParameters, CopyAndResetBetweenExtractorsOfOneKind)
{
	OwnedHandle source = NewExtractor(false), destination = NewExtractor(false), palm = NewExtractor(true);
	// The mode goes first because writing it reapplies the group defaults and CropMaxVariance;
	// done last, it would wipe out the 21, 99 and 7 set below.
	ASSERT_EQ(Write(source, 1000, nptUInt32, 300), N_OK);
	ASSERT_EQ(Write(source, 10511, nptInt32, 21), N_OK);
	ASSERT_EQ(Write(source, 20402, nptInt32, 99), N_OK);
	ASSERT_EQ(Write(source, 900, nptBoolean, 0), N_OK);
	ASSERT_EQ(Write(source, 119, nptInt32, 30), N_OK);
	ASSERT_EQ(Write(source, 100, nptInt32, 64), N_OK);
	ASSERT_EQ(Write(source, 201, nptUInt8, 7), N_OK);
	// The destination is the first argument and the source the second.
	ASSERT_EQ(NObjectCopyParameters(destination, source), N_OK);
	EXPECT_EQ(AllValues(destination), AllValues(source));

	// Taken before the refused copy, to show that the kinds are compared before any value is
	// written.
	const std::vector<NInt64> palmBefore = AllValues(palm);
	EXPECT_EQ(NObjectCopyParameters(palm, source), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Both hDstExtractor and hSrcExtractor are either not both palm nor both non-palm",
		nullptr);
	EXPECT_EQ(AllValues(palm), palmBefore);

	// The destination now holds copied, non-default values, mode 300 among them, so the reset has
	// real work to do.
	ASSERT_EQ(NObjectResetParameters(destination), N_OK);
	OwnedHandle fresh = NewExtractor(false);
	EXPECT_EQ(AllValues(destination), AllValues(fresh));

	NBool isPalm = NFalse;
	ASSERT_EQ(NFExtractorIsPalm(palm, &isPalm), N_OK);
	EXPECT_EQ(isPalm, NTrue);
	EXPECT_EQ(NFExtractorIsPalm(palm, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	// The handle is checked before the output pointer, and the message names the argument as the
	// function declares it.
	EXPECT_EQ(NFExtractorIsPalm(nullptr, &isPalm), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hExtractor is NULL", "hExtractor");
	// The short form passes its pointer on to NFExtractorCreateEx, whose null check reports it.
	EXPECT_EQ(NFExtractorCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phExtractor is NULL", "phExtractor");
}

// Images and arguments that the extractor must refuse, each with its message, and the resolutions
// at the edges that it must accept.
TEST(FingerExtractor, ImageChecks)
{
	OwnedHandle extractor = UnratedExtractor();
	struct Case
	{
		// Both ends of the resolution range are allowed: 50 and 5000 pass, 49.9 and 5000.1 fail.
		// One bad direction is enough for a refusal. The sample range must be exactly 0 to 255.
		NFloat horz, vert;
		NByte minimum, maximum;
		const char *message; // nullptr: accepted
	} cases[] = {{49.9f, 500, 0, 255, "The specified hImage horz or vert resolution is less than minimal acceptable value"},
		{500, 49.9f, 0, 255, "The specified hImage horz or vert resolution is less than minimal acceptable value"},
		{50.0f, 50.0f, 0, 255, nullptr}, {5000.0f, 5000.0f, 0, 255, nullptr},
		{5000.1f, 500, 0, 255, "The specified hImage horz or vert resolution is greater than maximal acceptable value"},
		{500, 500, 1, 255, "The specified hImage has non-default min or max value"},
		{500, 500, 0, 254, "The specified hImage has non-default min or max value"}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.horz << " x " << c.vert << " ppi, values " << int(c.minimum) << " to "
										<< int(c.maximum));
		OwnedHandle image;
		// This form of creation takes the minimum and maximum sample values, which ImageOf leaves
		// at their defaults.
		ASSERT_EQ(NImageCreateEx(npfGrayscale, &c.minimum, 1, &c.maximum, 1, nullptr, 0, 0, 40, 40, 0, 0, image.out()),
			N_OK);
		ASSERT_EQ(NImageSetHorzResolution(image, c.horz), N_OK);
		ASSERT_EQ(NImageSetVertResolution(image, c.vert), N_OK);
		const Extraction extraction = Extract(extractor, image);
		if (c.message)
		{
			EXPECT_EQ(extraction.result, N_E_ARGUMENT);
			EXPECT_LAST_ERROR(N_E_ARGUMENT, c.message, nullptr);
		}
		else
			EXPECT_EQ(extraction.result, N_OK);
		// No record may come back in either case: the refused images fail, and the accepted ones
		// have no print on them to make a record from.
		EXPECT_EQ(extraction.record, nullptr);
	}
	OwnedHandle ratio = ImageOf(40, 40, std::vector<uint8_t>(1600, 128));
	// The numbers are still 500 by 500, but as a mere ratio they no longer give a scale, so the
	// image is refused.
	ASSERT_EQ(NImageSetResolutionIsAspectRatio(ratio, NTrue), N_OK);
	EXPECT_EQ(Extract(extractor, ratio).result, N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage has resolution specified as aspect ratio", nullptr);

	OwnedHandle image = ImageOf(40, 40, std::vector<uint8_t>(1600, 128));
	// A palm impression type given to a finger extractor. The position is fine here, so the error
	// must come from the type.
	EXPECT_EQ(Extract(extractor, image, nfpRightIndex, nfitLiveScanPalm).result, N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified impressionType is non-palm and the specified hExtractor is palm or vice versa",
		nullptr);
	OwnedHandle palm = NewExtractor(true);
	// The reverse situation: the impression type now suits the palm extractor, and it is the
	// finger position that is refused.
	EXPECT_EQ(Extract(palm, image, nfpRightMiddle, nfitLiveScanPalm).result, N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "position is invalid", "position");
	// A position that covers four fingers at once is no use to an extractor of single fingers.
	EXPECT_EQ(Extract(extractor, image, nfpPlainRightFourFingers).result, N_E_ARGUMENT);
}

// Follows one print through extraction and then through an update of the same record, with the
// fields each step should set or keep.
TEST(FingerExtractor, ExtractReturnsTheImageAndUpdateKeepsTheMainSubRecord)
{
	OwnedHandle extractor = UnratedExtractor();
	OwnedHandle image = PrintImage(2026);
	Extraction extraction = Extract(extractor, image);
	ASSERT_EQ(extraction.result, N_OK);
	ASSERT_EQ(extraction.status, nfesRecordCreated);
	ASSERT_NE(extraction.record, nullptr);
	// Refers to the data inside the record object, so the checks after NFExtractorUpdate see the
	// updated fields without fetching it again.
	const NFRecordData &record = RecordOf(extraction.record);
	// 31 is 1 + 2 + 4 + 8 + 16, one bit for each of the five sub-records beside the main one,
	// which has no bit of its own.
	EXPECT_EQ(record.subRecordPresence, 31);
	EXPECT_EQ(record.quality, 255);
	EXPECT_EQ(record.cbeffProductType, 0x0100);
	EXPECT_EQ(record.ridgeCountsType, 6);
	EXPECT_EQ(record.position, nfpRightIndex);
	// 10 is the default MinMinutiaCount of a finger extractor; with fewer minutiae no record would
	// have been created.
	EXPECT_GE(record.subRecords[0].minutiae.count, 10);
	EXPECT_GT(record.subRecords[4].minutiae.count, 0);
	for (const NFSubRecordData &subRecord : record.subRecords) EXPECT_EQ(subRecord.quality, 255);

	// The binarized print came back into the image.
	void *pixels;
	ASSERT_EQ(NImageGetPixels(image, &pixels), N_OK);
	const NByte *bytes = static_cast<const NByte *>(pixels);
	int black = 0, other = 0;
	// Counts over the fixed size that PrintImage generates, row after row without gaps. The
	// binarized image holds only 0 and 255, so other has to stay 0, and the lower bound on black
	// rules out an empty result.
	for (int i = 0; i < 416 * 560; ++i)
	{
		black += bytes[i] == 0;
		other += bytes[i] != 0 && bytes[i] != 255;
	}
	EXPECT_GT(black, 1000);
	EXPECT_EQ(other, 0);

	// A fresh image is needed, because the extraction has overwritten the first one with its
	// binarized form.
	OwnedHandle again = PrintImage(2026);
	ASSERT_EQ(NFExtractorUpdate(extractor, again, extraction.record), N_OK);
	// The update leaves the main sub-record alone in the record, so the five presence bits are
	// gone, while the position is kept.
	EXPECT_EQ(record.subRecordPresence, 0);
	EXPECT_EQ(record.quality, 255);
	EXPECT_EQ(record.position, nfpRightIndex);

	// A record with another product type is not one this extractor will update, even though the
	// handle is of the right type.
	ASSERT_EQ(NFRecordSetCbeffProductType(extraction.record, 0x0200), N_OK);
	EXPECT_EQ(NFExtractorUpdate(extractor, again, extraction.record), N_E_ARGUMENT);
	// Passing the extractor as the record checks the test on the handle's type.
	EXPECT_EQ(NFExtractorUpdate(extractor, again, extractor), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hRecord type is not the one that is expected", "hRecord");
}

TEST(FingerExtractor, SmallGridsAndTemplateSizes)
{
	OwnedHandle extractor = UnratedExtractor();
	// Cropping is switched off so that the width given is the width processed.
	ASSERT_EQ(Write(extractor, 200, nptBoolean, 0), N_OK);
	// 31 processing columns: no pass runs and too few minutiae come out.
	OwnedHandle narrow = ImageOf(31, 200, std::vector<uint8_t>(31 * 200, 128));
	Extraction extraction = Extract(extractor, narrow);
	ASSERT_EQ(extraction.result, N_OK);
	EXPECT_EQ(extraction.status, nfesTooFewMinutiae);
	EXPECT_EQ(extraction.record, nullptr);

	// Template size 0 keeps the main sub-record only, and ReturnedImage 0 asks for the image to be
	// left as it was.
	ASSERT_EQ(Write(extractor, 100, nptInt32, 0), N_OK);
	ASSERT_EQ(Write(extractor, 190, nptInt32, 0), N_OK);
	OwnedHandle image = PrintImage(7);
	extraction = Extract(extractor, image);
	ASSERT_EQ(extraction.status, nfesRecordCreated);
	EXPECT_EQ(RecordOf(extraction.record).subRecordPresence, 0);
	EXPECT_EQ(RecordOf(extraction.record).subRecords[4].minutiae.count, 0);
	void *pixels;
	ASSERT_EQ(NImageGetPixels(image, &pixels), N_OK);
	int other = 0;
	// Grey pixels that are neither 0 nor 255 show that the print was not replaced by its binarized
	// form.
	for (int i = 0; i < 416 * 560; ++i) other += static_cast<const NByte *>(pixels)[i] != 0 && static_cast<const NByte *>(pixels)[i] != 255;
	EXPECT_GT(other, 0);
}


// The stored form of a copy of hRecord that holds only its sub-record
// `index`, as the main one.
std::vector<NByte> SubRecordAlone(HNObject hRecord, int index)
{
	// Works on a clone, so the header fields come along and hRecord stays unchanged. The minutiae
	// are copied item by item with list calls, not with the extractor's own helper, so that a
	// mistake there can't hide in both places.
	OwnedHandle single;
	EXPECT_EQ(NObjectClone(hRecord, single.out()), N_OK);
	NFRecordData &to = RecordOf(single);
	const NFRecordData &from = RecordOf(hRecord);
	// The main slot is emptied as well, even for index 0, since the copy below refills it from
	// hRecord.
	for (NFSubRecordData &subRecord : to.subRecords)
	{
		EXPECT_EQ(NListSetCount(&subRecord.minutiae, sizeof(NFMinutia), 0), N_OK);
		EXPECT_EQ(NListSetCount(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), 0), N_OK);
	}
	to.subRecordPresence = 0;
	const NFSubRecordData &source = from.subRecords[index];
	// Minutiae and neighbours run in parallel: item i of one list belongs to item i of the other.
	// Both are added in the same pass so that the lists keep equal lengths.
	for (NInt i = 0; i < source.minutiae.count; ++i)
	{
		void *pMinutia;
		void *pNeighbors;
		EXPECT_EQ(NListGet(&source.minutiae, sizeof(NFMinutia), i, &pMinutia), N_OK);
		EXPECT_EQ(NListGet(&source.neighbors, sizeof(NFMinutiaNeighbors), i, &pNeighbors), N_OK);
		EXPECT_EQ(NListAdd(&to.subRecords[0].minutiae, sizeof(NFMinutia), pMinutia), N_OK);
		EXPECT_EQ(NListAdd(&to.subRecords[0].neighbors, sizeof(NFMinutiaNeighbors), pNeighbors), N_OK);
	}
	NSizeType size = 0;
	// The size has to be known before the buffer can be made; the save then reports the bytes
	// written through the same variable.
	EXPECT_EQ(NFRecordGetSize(single, 0, &size), N_OK);
	std::vector<NByte> stored(size);
	EXPECT_EQ(NFRecordSaveToMemory(single, stored.data(), size, 0, &size), N_OK);
	return stored;
}

// In subRecordQualities 255 can mean either the best quality or a sub-record that was not rated.
struct Rating
{
	int recordQuality;
	std::array<int, 6> subRecordQualities;
};

// The qualities the record should carry, from a matcher set up through its
// parameters and fed the six one-sub-record records.
Rating ExpectedRating(HNObject hExtractor, HNObject hRecord)
{
	// stored[i] holds sub-record i as the main one, like the array that StoreEachSubRecord fills.
	std::vector<std::vector<NByte>> stored;
	for (int i = 0; i < 6; ++i) stored.push_back(SubRecordAlone(hRecord, i));
	OwnedHandle matcher;
	EXPECT_EQ(NMatcherCreate(matcher.out()), N_OK);
	EXPECT_EQ(Write(matcher, 100, nptInt32, 0), N_OK);
	// The matcher runs in the extractor's mode, so its defaults for that mode are in place before
	// the halving below.
	NUInt32 mode = static_cast<NUInt32>(Read(hExtractor, 1000, nptUInt32));
	EXPECT_EQ(NObjectSetParameterW(matcher, 4536, nptUInt32, &mode, 4), N_OK);
	// Halves the two byte tolerances and then the two integer ones, as SetSelfMatchParams does.
	// The mode has to be written before this, in case it changes the values being halved. Division
	// rounds down here, just like the shift there: 11 becomes 5.
	for (NUInt32 id : {3838u, 3939u}) EXPECT_EQ(Write(matcher, id, nptUInt8, Read(matcher, id, nptUInt8) / 2), N_OK);
	for (NUInt32 id : {3837u, 3938u}) EXPECT_EQ(Write(matcher, id, nptInt32, Read(matcher, id, nptInt32) / 2), N_OK);
	const struct
	{
		// Pairs a matcher switch with the extractor's SelfMatchNfm switch that decides it.
		NUInt32 matcherId, extractorId;
	} copied[] = {{4157, 955}, {4148, 962}, {4149, 964}};
	for (const auto &c : copied)
		EXPECT_EQ(Write(matcher, c.matcherId, nptBoolean, Read(hExtractor, c.extractorId, nptBoolean)), N_OK);
	// The rotation limit for self-matching is a byte that goes over unchanged.
	EXPECT_EQ(Write(matcher, 3737, nptUInt8, Read(hExtractor, 901, nptUInt8)), N_OK);
	EXPECT_EQ(Write(matcher, 4689, nptBoolean, 1), N_OK);
	EXPECT_EQ(Write(matcher, 4336, nptBoolean, 0), N_OK);

	NInt32 scores[6][6], couples[6][6];
	for (int i = 0; i < 6; ++i)
	{
		// Sub-record i is the one searched for, and a new details object is made for each row. The
		// row must be ended before the next one starts.
		OwnedHandle details;
		EXPECT_EQ(NMIdentifyStartEx(matcher, stored[i].data(), stored[i].size(), details.out()), N_OK);
		for (int j = 0; j < 6; ++j)
		{
			NInt32 score;
			EXPECT_EQ(NMIdentifyNextEx(matcher, stored[j].data(), stored[j].size(), details, &score), N_OK);
			EXPECT_EQ(NMatchingDetailsGetFingerScore(details, &scores[i][j]), N_OK);
			HNFMatchingDetails hFinger = nullptr;
			EXPECT_EQ(NMatchingDetailsGetFinger(details, 0, &hFinger), N_OK);
			couples[i][j] = Biometrics::DetailsOf<Biometrics::NFMatchingDetailsData>(hFinger).subDetails[0].consistentCouples;
		}
		EXPECT_EQ(NMIdentifyEnd(matcher), N_OK);
	}
	Rating rating{};
	// Sums are kept in 64 bits because the record formula multiplies a score sum by a count and by
	// 5100.
	long long offScore = 0, selfScore = 0, offCount = 0, rated = 0;
	for (int i = 0; i < 6; ++i)
	{
		long long n = 0, sumCouples = 0;
		for (int j = 0; j < 6; ++j)
			if (scores[i][j] != -1)
			{
				++n;
				sumCouples += couples[i][j];
				// The pair with itself counts in n and sumCouples but not in the off-diagonal sum,
				// which is meant to show agreement between different sub-records.
				if (j != i) offScore += scores[i][j], ++offCount;
			}
		rating.subRecordQualities[i] = 255;
		// Without a self-score there is nothing to measure against, so the quality stays 255. The
		// row's other scores have already gone into offScore and still count for the record.
		if (scores[i][i] == -1) continue;
		selfScore += scores[i][i];
		++rated;
		// With 50 self couples, n = 3 and a sum of 75, c is 150 and (76500 + 150) / 300 gives 255.
		// No self couples make c zero, and the quality is then 0 instead of a division by zero.
		const long long c = couples[i][i] * n;
		rating.subRecordQualities[i] = c == 0 ? 0 : int(std::min(255LL, (1020 * sumCouples + c) / (2 * c)));
	}
	// With self-scores of 1200 over 6 and others of 450 over 30, c is 36000 and (13770000 + 36000)
	// / 72000 gives 191. If no pair of different sub-records could be scored, offCount and c are 0
	// and so is the quality.
	const long long c = selfScore * offCount;
	rating.recordQuality = c == 0 ? 0 : int(std::min(255LL, (offScore * rated * 5100 + c) / (2 * c)));
	return rating;
}

// Rates the same print under changing settings and compares with ExpectedRating, which reaches the
// numbers through the matcher's public parameters.
TEST(FingerExtractor, RatingMatchesTheSubRecordsAgainstEachOther)
{
	OwnedHandle extractor = NewExtractor(false);
	// The ridge-count kind the passes use, so that the neighbours are not
	// rebuilt after the rating.
	ASSERT_EQ(Write(extractor, 120, nptInt32, 2), N_OK);
	Extraction extraction = Extract(extractor, PrintImage(2026));
	ASSERT_EQ(extraction.result, N_OK);
	ASSERT_EQ(extraction.status, nfesRecordCreated);
	const NFRecordData &record = RecordOf(extraction.record);
	EXPECT_EQ(record.subRecordPresence, 31);
	const Rating expected = ExpectedRating(extractor, extraction.record);
	// 100 is the default QualityThreshold. A lower expected value would contradict the record
	// having been created.
	EXPECT_GE(expected.recordQuality, 100);
	EXPECT_EQ(record.quality, expected.recordQuality);
	for (int i = 0; i < 6; ++i) EXPECT_EQ(record.subRecords[i].quality, expected.subRecordQualities[i]) << i;

	// Without sub-record qualities the record is still rated alike.
	ASSERT_EQ(Write(extractor, 990, nptBoolean, 0), N_OK);
	extraction = Extract(extractor, PrintImage(2026));
	ASSERT_EQ(extraction.status, nfesRecordCreated);
	EXPECT_EQ(RecordOf(extraction.record).quality, expected.recordQuality);
	for (const NFSubRecordData &subRecord : RecordOf(extraction.record).subRecords) EXPECT_EQ(subRecord.quality, 255);

	// The half-resolution pass runs for the rating only; a quality short of
	// the threshold gives no record.
	ASSERT_EQ(Write(extractor, 100, nptInt32, 0), N_OK);
	extraction = Extract(extractor, PrintImage(2026));
	ASSERT_EQ(extraction.status, nfesRecordCreated);
	EXPECT_EQ(RecordOf(extraction.record).subRecordPresence, 0);
	EXPECT_EQ(RecordOf(extraction.record).quality, expected.recordQuality);
	// A quality of 255 meets even the highest threshold a byte can hold, so the refusal can be
	// provoked only below that.
	if (expected.recordQuality < 255)
	{
		ASSERT_EQ(Write(extractor, 910, nptUInt8, 255), N_OK);
		extraction = Extract(extractor, PrintImage(2026));
		// Too low a quality is an outcome and not an error, so the call still returns N_OK.
		EXPECT_EQ(extraction.result, N_OK);
		EXPECT_EQ(extraction.status, nfesQualityTooLow);
		EXPECT_EQ(extraction.record, nullptr);
	}
}

// Merges three records of one finger, then checks a merge that finds no match and the arguments
// that are refused.
TEST(FingerExtractor, GeneralizationMergesImpressionsOfOneFinger)
{
	OwnedHandle extractor = NewExtractor(false);
	std::vector<OwnedHandle> records;
	for (uint64_t impression = 1; impression <= 3; ++impression)
	{
		Extraction extraction = Extract(extractor, PrintImage(31, impression));
		ASSERT_EQ(extraction.status, nfesRecordCreated) << impression;
		records.push_back(std::move(extraction.record));
	}
	std::vector<HNFRecord> handles;
	// The raw handles only borrow the records, so the records vector has to outlive their use.
	for (const OwnedHandle &record : records) handles.push_back(record);
	NFExtractionStatus status = static_cast<NFExtractionStatus>(0);
	// Starts at -2, which is neither a record index nor the -1 for no base, so a call that never
	// set it would be noticed.
	NInt32 base = -2;
	OwnedHandle merged;
	ASSERT_EQ(NFExtractorGeneralizeEx(extractor, 3, handles.data(), &status, &base, merged.out()), N_OK);
	EXPECT_EQ(status, nfesRecordCreated);
	ASSERT_NE(merged, nullptr);
	// The base is the index of one of the three input records.
	EXPECT_GE(base, 0);
	EXPECT_LE(base, 2);
	NInt count = 0;
	ASSERT_EQ(NFRecordGetMinutiaCount(merged, &count), N_OK);
	EXPECT_GE(count, 10);

	// Nothing matches at the highest threshold: no record, and the plain
	// form reports no base.
	ASSERT_EQ(Write(extractor, 300, nptInt32, N_INT32_MAX), N_OK);
	OwnedHandle none;
	ASSERT_EQ(NFExtractorGeneralizeEx(extractor, 3, handles.data(), &status, &base, none.out()), N_OK);
	EXPECT_EQ(status, nfesGeneralizationFailed);
	EXPECT_EQ(none, nullptr);
	// The plain form has no status argument. It returns N_OK even when nothing was merged, so the
	// base of -1 and the empty record are the signs of failure.
	ASSERT_EQ(NFExtractorGeneralize(extractor, 3, handles.data(), none.out(), &base), N_OK);
	EXPECT_EQ(base, -1);

	// Eleven real entries, so that the count alone is what gets refused. Two records are too few
	// for a merge.
	std::vector<HNFRecord> eleven(11, handles[0]);
	const struct
	{
		NInt32 count;
		const HNFRecord *records;
		NFExtractionStatus *pStatus;
		NResult result;
		const char *message, *parameter;
	} failures[] = {{2, handles.data(), &status, N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is out of range", "recordCount"},
		{11, eleven.data(), &status, N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is out of range", "recordCount"},
		{3, nullptr, &status, N_E_ARGUMENT_NULL, "arHRecords is NULL", "arHRecords"},
		{3, handles.data(), nullptr, N_E_ARGUMENT_NULL, "pStatus is NULL", "pStatus"}};
	for (const auto &f : failures)
	{
		SCOPED_TRACE(f.message);
		OwnedHandle failed;
		// Each row has a single wrong argument and the rest valid, so the error can be tied to
		// that argument.
		EXPECT_EQ(NFExtractorGeneralizeEx(extractor, f.count, f.records, f.pStatus, &base, failed.out()), f.result);
		EXPECT_LAST_ERROR(f.result, f.message, f.parameter);
		EXPECT_EQ(failed, nullptr);
	}
	// The first two records are stored before the third is found missing;
	// the leak check at exit sees that they were freed.
	handles[2] = nullptr;
	OwnedHandle failed;
	EXPECT_EQ(NFExtractorGeneralizeEx(extractor, 3, handles.data(), &status, &base, failed.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "One of arhRecords elements is NULL", "arhRecords");
	// A live object of the wrong type in the last place must give its own message, different from
	// the one for a null element.
	handles[2] = extractor;
	EXPECT_EQ(NFExtractorGeneralizeEx(extractor, 3, handles.data(), &status, &base, failed.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "One of arhRecords elements type is not the one that is expected", "arhRecords");
}

}
