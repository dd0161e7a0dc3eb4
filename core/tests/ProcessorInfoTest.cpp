/*
 * Checks the processor information calls on the machine that runs the tests, taking the expected
 * values from /proc/cpuinfo, the cpuid instruction and sysconf. Family, model, stepping and brand
 * are compared on Intel and AMD processors only. The other tests hold the wide names against the
 * narrow ones, look at the error that bad arguments leave behind, and match the quiet Has calls
 * with their Is counterparts.
 */
#include <gtest/gtest.h>

#include <KitMessages.h>
#include <KitTest.h>
#include <NErrors.h>
#include <NProcessorInfo.h>
#include <cpuid.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ProcessorInfoCases
{

namespace M = KitMessages::Processor;

namespace {

// The first processor's entries of /proc/cpuinfo.
std::map<std::string, std::string> KernelCpuInfo()
{
	std::map<std::string, std::string> info;
	std::ifstream file("/proc/cpuinfo");
	std::string line;
	// A blank line ends the first processor's block.
	while (std::getline(file, line) && !line.empty())
	{
		size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		// Cuts the tabs that pad the key before the colon, so "model\t\t: 158" yields "model" and
		// "158".
		std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
		// A line may end right at its colon; substr would then start past the end and throw.
		std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
		info[key] = value;
	}
	return info;
}

// Compares whole words, since a plain search for "sse3" would also hit "ssse3".
bool HasKernelFlag(const std::string &flags, const std::string &flag)
{
	std::istringstream words(flags);
	std::string word;
	while (words >> word)
		if (word == flag)
			return true;
	return false;
}

// The brand string as the processor's manuals read it: the twelve
// registers' bytes laid out in memory one after another.
std::string CpuidBrand()
{
	// Stays zero for a leaf that the processor does not offer, which then ends the brand early.
	unsigned int registers[12] = {};
	for (unsigned int i = 0; i < 3; i++)
		__get_cpuid(0x80000002u + i, &registers[4 * i], &registers[4 * i + 1], &registers[4 * i + 2],
			&registers[4 * i + 3]);
	// One byte more than the registers fill, so that a brand of 48 characters is still terminated.
	char brand[49] = {};
	memcpy(brand, registers, 48);
	return brand;
}

std::string VendorName()
{
	char name[13] = {};
	EXPECT_EQ(12, NProcessorInfoGetVendorNameA(name, sizeof(name)));
	return name;
}

std::string ModelName()
{
	// A null buffer of length 0 asks for the length alone. It excludes the terminator, hence the
	// extra character for the second call and the resize that drops it again.
	NInt length = NProcessorInfoGetModelNameA(nullptr, 0);
	EXPECT_GE(length, 0);
	std::string name(static_cast<size_t>(length) + 1, '\0');
	EXPECT_EQ(length, NProcessorInfoGetModelNameA(name.data(), length + 1));
	name.resize(static_cast<size_t>(length));
	return name;
}

} // namespace

TEST(ProcessorInfo, AgreesWithTheKernel)
{
	// Lets the check at the end speak for this test's calls alone.
	NErrorClear();
	std::map<std::string, std::string> kernel = KernelCpuInfo();
	// A missing key reads as an empty string, so stop here before anything is compared with one.
	ASSERT_FALSE(kernel["vendor_id"].empty());
	EXPECT_EQ(kernel["vendor_id"], VendorName());

	NProcessorVendor vendor = npvOther;
	ASSERT_EQ(N_OK, NProcessorInfoGetVendor(&vendor));
	if (kernel["vendor_id"] == "GenuineIntel")
	{
		EXPECT_EQ(npvIntel, vendor);
	}
	if (kernel["vendor_id"] == "AuthenticAMD")
	{
		EXPECT_EQ(npvAmd, vendor);
	}

	NInt family = -1, model = -1, stepping = -1;
	ASSERT_EQ(N_OK, NProcessorInfoGetModelInfo(&family, &model, &stepping));
	if (vendor == npvIntel || vendor == npvAmd)
	{
		// The kernel prints these in decimal with the extended parts already added in, so they
		// compare as text.
		EXPECT_EQ(kernel["cpu family"], std::to_string(family));
		EXPECT_EQ(kernel["model"], std::to_string(model));
		EXPECT_EQ(kernel["stepping"], std::to_string(stepping));
		EXPECT_EQ(CpuidBrand(), ModelName());
	}

	NBool sse2 = NFalse;
	ASSERT_EQ(N_OK, NProcessorInfoIsSse2Supported(&sse2));
	EXPECT_EQ(HasKernelFlag(kernel["flags"], "sse2"), sse2 != 0);
	EXPECT_EQ(sse2, NProcessorInfoHasSse2());
	NBool ssse3 = NFalse;
	ASSERT_EQ(N_OK, NProcessorInfoIsSsse3Supported(&ssse3));
	EXPECT_EQ(HasKernelFlag(kernel["flags"], "ssse3"), ssse3 != 0);

	NInt count = 0;
	ASSERT_EQ(N_OK, NProcessorInfoGetCount(&count));
	// Counts the processors online now, not those configured.
	EXPECT_EQ(sysconf(_SC_NPROCESSORS_ONLN), count);
	EXPECT_NO_LAST_ERROR();
}

TEST(ProcessorInfo, WideNamesMatchTheNarrowOnes)
{
	char16_t wide[13] = {};
	ASSERT_EQ(12, NProcessorInfoGetVendorNameW(wide, 13));
	EXPECT_EQ(VendorName(), std::string(wide, wide + 12));

	std::string narrow = ModelName();
	std::u16string wideModel(narrow.size() + 1, u'\0');
	ASSERT_EQ(static_cast<NInt>(narrow.size()), NProcessorInfoGetModelNameW(wideModel.data(), wideModel.size()));
	// The expected text includes the terminator, so this also checks that the call wrote it.
	EXPECT_EQ(std::u16string(narrow.begin(), narrow.end()) + u'\0', wideModel);
}

TEST(ProcessorInfo, CallerBufferErrors)
{
	char name[13];
	// Asking for the length with no buffer is not an error.
	EXPECT_EQ(12, NProcessorInfoGetVendorNameA(nullptr, 0));
	// One short: the 12 characters need a 13th place for the terminator.
	EXPECT_EQ(N_E_ARGUMENT, NProcessorInfoGetVendorNameA(name, 12));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::DstLengthIsInsufficient, "dstLength");
	char16_t wide[4];
	EXPECT_EQ(N_E_ARGUMENT, NProcessorInfoGetVendorNameW(wide, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::DstLengthIsInsufficient, "dstLength");
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NProcessorInfoGetModelNameA(name, -1));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::DstLengthIsLessThanZero, "dstLength");
}

TEST(ProcessorInfo, NullOutPointers)
{
	NInt value = 0;
	// Lambdas without captures convert to one function pointer type, which lets calls of different
	// shapes share a table. Where a row tests one pointer of several, p fills the places that must
	// not be null.
	const struct { NResult (*call)(NInt *pValue); const char *message, *param; } rows[] = {
		{[](NInt *) { return NProcessorInfoGetCount(nullptr); }, M::PValueIsNull, "pValue"},
		{[](NInt *) { return NProcessorInfoGetVendor(nullptr); }, M::PValueIsNull, "pValue"},
		{[](NInt *) { return NProcessorInfoGetModelInfo(nullptr, nullptr, nullptr); }, M::PFamilyIsNull, "pFamily"},
		{[](NInt *p) { return NProcessorInfoGetModelInfo(p, nullptr, p); }, M::PModelIsNull, "pModel"},
		{[](NInt *p) { return NProcessorInfoGetModelInfo(p, p, nullptr); }, M::PSteppingIsNull, "pStepping"},
		{[](NInt *) { return NProcessorInfoIsMmxSupported(nullptr); }, M::PValueIsNull, "pValue"},
		{[](NInt *) { return NProcessorInfoIsSse5Supported(nullptr); }, M::PValueIsNull, "pValue"},
	};
	for (const auto &row : rows)
	{
		EXPECT_EQ(N_E_ARGUMENT_NULL, row.call(&value)) << row.message;
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, row.message, row.param);
	}
}

// The quiet forms keep whatever error the caller has.
TEST(ProcessorInfo, QuietFormsLeaveTheCallersError)
{
	// Fails on purpose, to leave a known error that the Has calls must not disturb.
	NProcessorInfoGetVendor(nullptr);
	NBool flags[] = {NProcessorInfoHasMmx(), NProcessorInfoHas3DNow(), NProcessorInfoHasSse(), NProcessorInfoHasSse2(),
		NProcessorInfoHasSse3(), NProcessorInfoHasSsse3(), NProcessorInfoHasLzcnt(), NProcessorInfoHasPopcnt(),
		NProcessorInfoHasSse41(), NProcessorInfoHasSse42(), NProcessorInfoHasSse4a(), NProcessorInfoHasSse5()};
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PValueIsNull, "pValue");
	// Must list the features in the same order as flags, as the loop pairs them by index.
	NResult (*queries[])(NBool *) = {NProcessorInfoIsMmxSupported, NProcessorInfoIs3DNowSupported,
		NProcessorInfoIsSseSupported, NProcessorInfoIsSse2Supported, NProcessorInfoIsSse3Supported,
		NProcessorInfoIsSsse3Supported, NProcessorInfoIsLzcntSupported, NProcessorInfoIsPopcntSupported,
		NProcessorInfoIsSse41Supported, NProcessorInfoIsSse42Supported, NProcessorInfoIsSse4aSupported,
		NProcessorInfoIsSse5Supported};
	for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); i++)
	{
		// Neither 0 nor 1, so a query that writes nothing cannot match a proper flag.
		NBool value = 7;
		ASSERT_EQ(N_OK, queries[i](&value));
		EXPECT_EQ(value, flags[i]) << i;
	}
}

} // namespace ProcessorInfoCases
