/*
 * Feeds hand-built CPUID answers to NProcessorDecode and checks the vendor, signature, feature
 * flags and brand it yields, so the rules for many vendors can be tested on one machine. Answers
 * supplies the vendor text and the highest leaf numbers; a test then fills in the leaves it cares
 * about and passes the whole to Decode. SetFlags renders the decoded flags as one string of names,
 * which the tables compare with their expected text.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "cpu/NProcessorDecode.h"

namespace ProcessorDecodeCases
{

namespace {

// Puts the first character in the lowest byte, as CPUID does, by shifting in the last one first:
// "Genu" becomes 0x756E6547.
NUInt32 RegisterFromText(const char *fourBytes)
{
	NUInt32 value = 0;
	for (int i = 3; i >= 0; i--)
		value = (value << 8) | static_cast<unsigned char>(fourBytes[i]);
	return value;
}

// Leaf 0 answers the vendor text in EBX, EDX, ECX order.
NCpuidRegisters Leaf0(NUInt32 highestLeaf, const char *vendor)
{
	// The fields run EAX, EBX, ECX, EDX, so the text's last four characters come before its middle
	// four. For GenuineIntel, EBX holds "Genu", ECX "ntel" and EDX "ineI".
	return {highestLeaf, RegisterFromText(vendor), RegisterFromText(vendor + 8), RegisterFromText(vendor + 4)};
}

// Packs the fields as leaf 1 returns them in EAX: (0, 9, 6, 14, 3) gives 0x906E3. Nothing is
// masked, so a value too wide for its field would spill into the next one.
NUInt32 Signature(NUInt32 extendedFamily, NUInt32 extendedModel, NUInt32 baseFamily, NUInt32 baseModel,
	NUInt32 stepping)
{
	return extendedFamily << 20 | extendedModel << 16 | baseFamily << 8 | baseModel << 4 | stepping;
}

const NUInt32 allBits = 0xFFFFFFFFu;

// Leaves a test does not set stay zero. The default limits put leaf 1, extended leaf 1 and the
// brand leaves within reach. The vendor text must have at least 12 characters.
NCpuidAnswers Answers(const char *vendor, NUInt32 highestLeaf = 1, NUInt32 highestExtendedLeaf = 0x80000008u)
{
	NCpuidAnswers answers{};
	answers.processorCount = 4;
	answers.leaf0 = Leaf0(highestLeaf, vendor);
	answers.extendedLeaf0.eax = highestExtendedLeaf;
	return answers;
}

void SetBrand(NCpuidAnswers *pAnswers, const char (&brand)[49])
{
	// Treats the three brand leaves as one run of twelve registers, which needs them to lie back
	// to back. Four characters go into each, 48 in all; the 49th element is the literal's
	// terminator.
	NUInt32 *registers = &pAnswers->brandLeaves[0].eax;
	for (int i = 0; i < 12; i++)
		registers[i] = RegisterFromText(brand + 4 * i);
}

NProcessorRecord Decode(const NCpuidAnswers &answers)
{
	NProcessorRecord record;
	// The filler makes a field that the decoder forgets to write show up, where a zeroed record
	// would hide it.
	memset(&record, 0x5A, sizeof(record));
	NProcessorDecode(answers, &record);
	return record;
}

struct FlagView
{
	const char *name;
	NBool NProcessorRecord::*flag;
};

// The order here is the order of names in the expected strings, so moving a row breaks the tests
// below.
const FlagView flags[] = {
	{"MMX", &NProcessorRecord::hasMmx}, {"3DNow", &NProcessorRecord::has3DNow},
	{"SSE", &NProcessorRecord::hasSse}, {"SSE2", &NProcessorRecord::hasSse2},
	{"SSE3", &NProcessorRecord::hasSse3}, {"SSSE3", &NProcessorRecord::hasSsse3},
	{"LZCNT", &NProcessorRecord::hasLzcnt}, {"POPCNT", &NProcessorRecord::hasPopcnt},
	{"SSE4.1", &NProcessorRecord::hasSse41}, {"SSE4.2", &NProcessorRecord::hasSse42},
	{"SSE4A", &NProcessorRecord::hasSse4a}, {"SSE5", &NProcessorRecord::hasSse5},
};

std::string SetFlags(const NProcessorRecord &record)
{
	std::string names;
	for (const FlagView &view : flags)
	{
		NBool value = record.*view.flag;
		// Demands exactly 0 or 1, which also catches a flag still holding the filler from Decode.
		EXPECT_TRUE(value == 0 || value == 1) << view.name;
		if (value)
			names += names.empty() ? view.name : std::string(" ") + view.name;
	}
	return names;
}

} // namespace

TEST(ProcessorDecode, VendorTableInOrder)
{
	// The last three rows match no known vendor, one of them only by its letter case. They must
	// decode as npvOther and still keep their text.
	const struct { const char *text; NProcessorVendor vendor; } rows[] = {
		{"GenuineIntel", npvIntel}, {"AuthenticAMD", npvAmd}, {"VIA VIA VIA ", npvVia},
		{"SiS SiS SiS ", npvSis}, {"GenuineTMx86", npvTransmeta}, {"TransmetaCPU", npvTransmeta},
		{"CyrixInstead", npvCyrix}, {"UMC UMC UMC ", npvUmc}, {"NexGenDriven", npvNexGen},
		{"CentaurHauls", npvCentaur}, {"RiseRiseRise", npvRise}, {"Geode by NSC", npvNsc},
		{"HygonGenuine", npvOther}, {"genuineintel", npvOther}, {"  Shanghai  ", npvOther},
	};
	for (const auto &row : rows)
	{
		NProcessorRecord record = Decode(Answers(row.text));
		EXPECT_EQ(row.vendor, record.vendor) << row.text;
		EXPECT_STREQ(row.text, record.vendorString);
		EXPECT_EQ(4, record.processorCount);
	}
}

// Intel always adds the extended family and model.  For AMD they count
// only when the base family is 15, as the vendor documents, and the
// stepping is read as for Intel.
TEST(ProcessorDecode, SignatureOfEachVendor)
{
	// Extended model counts sixteen times: Intel's (0, 1, 6, 7, 10) gives 1 * 16 + 7 = 23.
	// Extended family is added: AMD's (8, 3, 15, 1, 0) gives family 15 + 8 = 23 and model 3 * 16 +
	// 1 = 49. AMD's (3, 2, 6, 8, 1) stays at 6 and 8, as its base family is not 15.
	const struct { const char *vendor; NUInt32 eax; NInt family, model, stepping; } rows[] = {
		{"GenuineIntel", Signature(0, 1, 6, 7, 10), 6, 23, 10},
		{"GenuineIntel", Signature(0, 9, 6, 14, 3), 6, 158, 3},
		{"GenuineIntel", Signature(0, 0, 15, 4, 1), 15, 4, 1},
		{"GenuineIntel", Signature(2, 3, 4, 5, 6), 6, 53, 6},
		{"AuthenticAMD", Signature(1, 0, 15, 2, 3), 16, 2, 3},
		{"AuthenticAMD", Signature(0x0B, 0, 15, 2, 1), 26, 2, 1},
		{"AuthenticAMD", Signature(8, 3, 15, 1, 0), 23, 49, 0},
		{"AuthenticAMD", Signature(0, 0, 15, 15, 2), 15, 15, 2},
		{"AuthenticAMD", Signature(3, 2, 6, 8, 1), 6, 8, 1},
		{"AuthenticAMD", Signature(0, 0, 6, 15, 1), 6, 15, 1},
	};
	for (const auto &row : rows)
	{
		NCpuidAnswers answers = Answers(row.vendor);
		answers.leaf1.eax = row.eax;
		NProcessorRecord record = Decode(answers);
		SCOPED_TRACE(::testing::Message() << row.vendor << " " << std::hex << row.eax);
		EXPECT_EQ(row.family, record.family);
		EXPECT_EQ(row.model, record.model);
		EXPECT_EQ(row.stepping, record.stepping);
	}
}

TEST(ProcessorDecode, FeatureFlagsPerVendor)
{
	// With all bits set, the differences come from the vendor alone: SSE4.2 is reported just for
	// Intel, and the flags of extended leaf 1 just for AMD.
	const struct { const char *vendor; const char *withEveryBit; } rows[] = {
		{"GenuineIntel", "MMX SSE SSE2 SSE3 SSSE3 POPCNT SSE4.1 SSE4.2"},
		{"AuthenticAMD", "MMX 3DNow SSE SSE2 SSE3 SSSE3 LZCNT POPCNT SSE4.1 SSE4A SSE5"},
		{"CentaurHauls", "MMX SSE SSE2 SSE3 SSSE3 POPCNT SSE4.1"},
		{"HygonGenuine", "MMX SSE SSE2 SSE3 SSSE3 POPCNT SSE4.1"},
	};
	for (const auto &row : rows)
	{
		NCpuidAnswers answers = Answers(row.vendor);
		answers.leaf1 = {0, allBits, allBits, allBits};
		answers.extendedLeaf1 = {0, allBits, allBits, allBits};
		EXPECT_EQ(row.withEveryBit, SetFlags(Decode(answers))) << row.vendor;

		answers.leaf1 = {};
		answers.extendedLeaf1 = {};
		EXPECT_EQ("", SetFlags(Decode(answers))) << row.vendor;
	}
}

TEST(ProcessorDecode, EachFlagComesFromItsOwnBit)
{
	// Each row sets single bits, ECX third and EDX fourth in the braces. The rows expecting no
	// flag hold bits that their vendor must ignore.
	const struct { const char *vendor; NCpuidRegisters leaf1, extendedLeaf1; const char *flag; } rows[] = {
		{"GenuineIntel", {0, 0, 0, 1u << 23}, {}, "MMX"},
		{"GenuineIntel", {0, 0, 0, 1u << 25}, {}, "SSE"},
		{"GenuineIntel", {0, 0, 0, 1u << 26}, {}, "SSE2"},
		{"GenuineIntel", {0, 0, 1u << 0, 0}, {}, "SSE3"},
		{"GenuineIntel", {0, 0, 1u << 9, 0}, {}, "SSSE3"},
		{"GenuineIntel", {0, 0, 1u << 23, 0}, {}, "POPCNT"},
		{"GenuineIntel", {0, 0, 1u << 19, 0}, {}, "SSE4.1"},
		{"GenuineIntel", {0, 0, 1u << 20, 0}, {}, "SSE4.2"},
		{"AuthenticAMD", {0, 0, 1u << 20, 0}, {}, ""},
		{"AuthenticAMD", {}, {0, 0, 0, 1u << 31}, "3DNow"},
		{"AuthenticAMD", {}, {0, 0, 1u << 5, 0}, "LZCNT"},
		{"AuthenticAMD", {}, {0, 0, 1u << 6, 0}, "SSE4A"},
		{"AuthenticAMD", {}, {0, 0, 1u << 11, 0}, "SSE5"},
		{"GenuineIntel", {}, {0, 0, 1u << 6, 1u << 31}, ""},
	};
	for (const auto &row : rows)
	{
		NCpuidAnswers answers = Answers(row.vendor);
		answers.leaf1 = row.leaf1;
		answers.extendedLeaf1 = row.extendedLeaf1;
		EXPECT_EQ(row.flag, SetFlags(Decode(answers))) << row.vendor << " " << row.flag;
	}
}

// Leaves above the highest one the processor reports are never read, even
// when the answers hold values for them.
TEST(ProcessorDecode, LeavesBeyondTheHighestAreIgnored)
{
	// Fills all 48 bytes without a zero, so the decoder has to terminate the string itself.
	const char brand[49] = "Some Processor Brand Text That Fills All 48 Byte";
	// The brand needs all three of its leaves: a limit of 0x80000003 leaves it empty, not cut to
	// 32 characters.
	const struct { const char *vendor; NUInt32 highestLeaf, highestExtendedLeaf; const char *flags; bool brand; } rows[] = {
		{"GenuineIntel", 0, 0x80000004u, "", true},
		{"GenuineIntel", 1, 0x80000003u, "MMX SSE SSE2 SSE3 SSSE3 POPCNT SSE4.1 SSE4.2", false},
		{"AuthenticAMD", 0, 0x80000001u, "3DNow LZCNT SSE4A SSE5", false},
		{"AuthenticAMD", 1, 0x80000000u, "MMX SSE SSE2 SSE3 SSSE3 POPCNT SSE4.1", false},
		{"AuthenticAMD", 1, 0x80000004u, "MMX 3DNow SSE SSE2 SSE3 SSSE3 LZCNT POPCNT SSE4.1 SSE4A SSE5", true},
		{"HygonGenuine", 0, 0x80000004u, "", false},
		{"HygonGenuine", 1, 0x80000004u, "MMX SSE SSE2 SSE3 SSSE3 POPCNT SSE4.1", false},
	};
	for (const auto &row : rows)
	{
		NCpuidAnswers answers = Answers(row.vendor, row.highestLeaf, row.highestExtendedLeaf);
		// The signature is nonzero, so the zeros expected below prove that it was not used.
		answers.leaf1 = {Signature(1, 2, 15, 4, 5), allBits, allBits, allBits};
		answers.extendedLeaf1 = {0, allBits, allBits, allBits};
		SetBrand(&answers, brand);
		NProcessorRecord record = Decode(answers);
		SCOPED_TRACE(std::string(row.vendor) + " " + std::to_string(row.highestLeaf));
		EXPECT_EQ(row.flags, SetFlags(record));
		EXPECT_STREQ(row.brand ? brand : "", record.brandString);
		if (row.highestLeaf == 0 || record.vendor == npvOther)
		{
			EXPECT_EQ(0, record.family);
			EXPECT_EQ(0, record.model);
			EXPECT_EQ(0, record.stepping);
		}
	}
}

TEST(ProcessorDecode, BrandEndsAtItsFirstZeroByte)
{
	// The leading blanks are part of the expected result; the decoder must not trim them.
	const char brand[49] = "  Intel(R) Xeon(R) CPU @ 2.20GHz\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
	NCpuidAnswers answers = Answers("GenuineIntel");
	SetBrand(&answers, brand);
	EXPECT_STREQ("  Intel(R) Xeon(R) CPU @ 2.20GHz", Decode(answers).brandString);
}

TEST(ProcessorDecode, VendorsOutsideIntelAndAmdGetNoSignatureOrBrand)
{
	const char brand[49] = "VIA Nano processor U2250 (1.6GHz Capable)\0\0\0\0\0\0";
	// Both limits are high enough for the signature and the brand, so their absence below is due
	// to the vendor.
	NCpuidAnswers answers = Answers("CentaurHauls", 10, 0x80000008u);
	answers.leaf1 = {Signature(0, 0, 6, 15, 3), 0, 0, 1u << 26};
	SetBrand(&answers, brand);
	NProcessorRecord record = Decode(answers);
	EXPECT_EQ(npvCentaur, record.vendor);
	EXPECT_EQ(0, record.family);
	EXPECT_EQ(0, record.model);
	EXPECT_EQ(0, record.stepping);
	EXPECT_STREQ("", record.brandString);
	// Shows that leaf 1 was still read for its feature bits, although its signature was not used.
	EXPECT_EQ("SSE2", SetFlags(record));
}

} // namespace ProcessorDecodeCases
