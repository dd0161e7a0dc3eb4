// Loaded kernel drivers as the library tells modules of them, checked
// against /sys/module read by python3.

#include "DevicesTestFixture.h"

#include <KitPython.h>
#include <NPlatformPsapi.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "contract/DriverCheck.h"

namespace DriverCheckCases
{

namespace
{

// Turns each char into one UTF-16 unit, which is right for ASCII names only.
std::u16string Wide(const std::string &text)
{
	return std::u16string(text.begin(), text.end());
}

std::vector<std::string> PythonModules()
{
	const auto output = KitTest::RunPython("import os\nfor n in sorted(os.listdir('/sys/module')): print(n)\n");
	EXPECT_TRUE(output.succeeded);
	return output.lines;
}

TEST(DriverCheckTest, EveryModulePythonSeesIsLoadedWhateverItsCase)
{
	const std::vector<std::string> modules = PythonModules();
	ASSERT_FALSE(modules.empty());
	for (const std::string &name : modules)
	{
		std::string upper = name;
		// Takes unsigned char because std::toupper is undefined for negative values.
		std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
		for (const std::string &asked : {name, upper})
		{
			// Starts as the opposite of the expected answer, so a call that succeeds without
			// writing it fails the test.
			NBool loaded = NFalse;
			ASSERT_GE(IsDeviceDriverLoaded(Wide(asked).c_str(), &loaded), 0) << asked;
			EXPECT_TRUE(loaded) << asked;
		}
	}
	// The last name catches a comparison by prefix, which would take "acpi_" for a longer name
	// that begins with it.
	for (const char *absent : {"no_such_driver_here", "", "acpi_"})
	{
		// A machine may really have a module of this name, and then it proves nothing.
		if (std::find(modules.begin(), modules.end(), absent) != modules.end()) continue;
		NBool loaded = NTrue;
		ASSERT_GE(IsDeviceDriverLoaded(Wide(absent).c_str(), &loaded), 0);
		EXPECT_FALSE(loaded) << absent;
	}
	NBool loaded;
	EXPECT_EQ(IsDeviceDriverLoaded(nullptr, &loaded), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "szName is NULL", "szName");
	EXPECT_EQ(IsDeviceDriverLoaded(u"acpi", nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

TEST(DriverCheckTest, TheEnumerationListsWhatPythonLists)
{
	// The first call passes no buffer and only learns the size in bytes.
	DWORD needed = 0;
	ASSERT_TRUE(EnumDeviceDrivers(nullptr, 0, &needed));
	// Eight spare entries leave room for drivers loaded between the two calls: 800 bytes of 8-byte
	// pointers give 100 + 8 entries.
	std::vector<LPVOID> bases(needed / sizeof(LPVOID) + 8);
	ASSERT_TRUE(EnumDeviceDrivers(bases.data(), static_cast<DWORD>(bases.size() * sizeof(LPVOID)), &needed));
	bases.resize(needed / sizeof(LPVOID));
	std::set<std::string> names;
	for (LPVOID base : bases)
	{
		WCHAR name[260];
		const DWORD length = GetDeviceDriverBaseNameW(base, name, 260);
		ASSERT_GT(length, 0u);
		names.insert(std::string(name, name + length));
	}
	const std::vector<std::string> modules = PythonModules();
	// Sets compare the names without regard to the order of either listing.
	EXPECT_EQ(names, std::set<std::string>(modules.begin(), modules.end()));
	WCHAR name[4];
	// An address that is no driver's base gives length 0.
	EXPECT_EQ(GetDeviceDriverBaseNameW(reinterpret_cast<LPVOID>(0x1234), name, 4), 0u);
}

TEST_F(DevicesTest, ModulesAskThroughTheirCallbackTable)
{
	FakeDevices::FakeModule &module = Camera();
	Manager(ndtCamera);
	const std::string first = PythonModules().front();
	NBool loaded = NFalse;
	// The table is there because making the manager above plugged the module.
	ASSERT_GE(module.pCallbacks->IsDeviceDriverLoaded(Wide(first).c_str(), &loaded), 0);
	EXPECT_TRUE(loaded);
}

}

} // namespace DriverCheckCases
