// A camera that goes while the Prosillica module's plug is announcing it:
// once the plug is over no manager lists it as available, whether the plug
// came from a program's thread or from the making of a manager, and soon
// after no manager lists it at all, though no vendor event or rescan
// follows.

#include "ProsillicaFixture.h"

#include <string>

namespace ProsillicaPlugLossCases
{

using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraDescription;

namespace
{

constexpr tPvUint32 goingId = 7300;

enum class PlugFrom
{
	programThread,
	managerCreation
};

void PrintTo(PlugFrom value, std::ostream *os)
{
	const char *const names[] = {"programThread", "managerCreation"};
	*os << names[static_cast<int>(value)];
}

class ProsillicaPlugLossTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<PlugFrom>
{
};

// Lists each device of a new manager that says it is available.
int AvailableIn(HNDeviceManager hManager)
{
	NInt count = 0;
	EXPECT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	int available = 0;
	for (NInt i = 0; i < count; ++i)
	{
		HNDevice hDevice = nullptr;
		NBool isAvailable = NFalse;
		if (NDeviceManagerGetDevice(hManager, i, &hDevice) >= 0 && NDeviceIsAvailable(hDevice, &isAvailable) >= 0
			&& isAvailable)
			++available;
	}
	return available;
}

}

// The camera is removed from the listener that hears of its addition,
// inside the plug's announcement: the module's link thread finds it gone
// before the plug has marked it announced.
TEST_P(ProsillicaPlugLossTest, ACameraGoneDuringThePlugIsListedByNoManager)
{
	HNDeviceManager hWatcher = Manager(ndtCamera, true, true);
	ASSERT_NE(hWatcher, nullptr);
	ASSERT_GE(NPluginUnplug(hPlugin_), 0);
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(goingId, "Mono8")), ePvErrSuccess);
	ASSERT_GE(NDeviceManagerAddDeviceAddedCallback(
				  hWatcher, [](HNDeviceManager, HNDevice, void *) { PvTestRemoveCamera(goingId); }, nullptr),
		0);
	HNDeviceManager hNew = nullptr;
	if (GetParam() == PlugFrom::programThread)
		ASSERT_GE(NPluginPlug(hPlugin_), 0) << LastErrorMessage();
	else
		hNew = Manager(ndtCamera, true, true);
	EXPECT_EQ(AvailableIn(hWatcher), 0) << "the manager that heard of it";
	if (hNew)
	{
		EXPECT_EQ(AvailableIn(hNew), 0) << "the manager whose making plugged the module";
	}
	const HNDeviceManager hAfter = Manager(ndtCamera, true, true);
	EXPECT_EQ(AvailableIn(hAfter), 0) << "a manager made after the plug";
	EXPECT_EQ(CountOnceSettled(hWatcher, 0), 0) << "the manager that heard of it";
	if (hNew)
	{
		EXPECT_EQ(CountOnceSettled(hNew, 0), 0) << "the manager whose making plugged the module";
	}
	EXPECT_EQ(CountOnceSettled(hAfter, 0), 0) << "a manager made after the plug";
}

INSTANTIATE_TEST_SUITE_P(Plugs, ProsillicaPlugLossTest,
	::testing::Values(PlugFrom::programThread, PlugFrom::managerCreation),
	[](const ::testing::TestParamInfo<PlugFrom> &info) {
		return std::string(info.param == PlugFrom::programThread ? "ProgramThread" : "ManagerCreation");
	});

} // namespace ProsillicaPlugLossCases
