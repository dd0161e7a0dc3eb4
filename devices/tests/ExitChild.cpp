// The exit table's child program (ExitChild.h).

#include "ExitChild.h"

#include "ProsillicaCameras.h"

#include <KitWatchdog.h>
#include <NCheck.h>
#include <NDevice.h>
#include <NDeviceManager.h>
#include <NDevices.h>
#include <NErrors.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NPluginManager.h>
#include <PvApi.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <VgxProsillica.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace ExitChild
{

namespace
{

// What the child's threads and callbacks share; never destroyed, as exit
// leaves them running.
struct Child
{
	HNPlugin hPlugin = nullptr;
	HNDeviceManager hManager = nullptr;
	Ending where = Ending::exitFromMain;
	std::atomic<bool> ending{false}; // the callbacks and listeners end the program from now on
	std::atomic<bool> exited{false}; // exit is called once, by one thread
};

Child &TheChild()
{
	static Child *pChild = new Child;
	return *pChild;
}

// A child ends with its threads inside the library: nothing is freed, and
// the leak check's tracer stopping them mid-load of the vendor library can
// itself fail.  What the child tests is how it ends, so it skips the check.
std::atomic<bool> endingChild{false};

}

}

extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
	return ExitChild::endingChild ? 1 : 0;
}

namespace ExitChild
{

namespace
{

[[noreturn]] void Forever()
{
	for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

template <typename TWork>
void Repeat(TWork work)
{
	std::thread([work] {
		for (;;) work();
	}).detach();
}

// Ends the program from a callback or listener once the case says so.
void EndHere(Ending where)
{
	Child &child = TheChild();
	if (child.where == where && child.ending && !child.exited.exchange(true)) std::exit(0);
}

void EndOnCapturingChanged(HNDevice, void *)
{
	EndHere(Ending::listener);
}

void EndOnDevice(HNDeviceManager, HNDevice, void *)
{
	EndHere(Ending::listener);
}

// The manager's first camera of the moment: a handle stays valid while
// fewer than 64 devices went after it, which the paces below keep to.
void ReadFrames()
{
	Child &child = TheChild();
	HNDevice hCamera = nullptr;
	NBool capturing = NFalse;
	if (NDeviceManagerGetDevice(child.hManager, 0, &hCamera) >= 0 &&
		NCaptureDeviceIsCapturing(hCamera, &capturing) >= 0 && !capturing)
	{
		if (child.where == Ending::listener)
			NCaptureDeviceAddCapturingChangedCallback(hCamera, EndOnCapturingChanged, nullptr);
		NCaptureDeviceStartCapturing(hCamera);
	}
	HNImage hImage = nullptr;
	if (hCamera && NCameraGetFrame(hCamera, &hImage) >= 0) NObjectFree(hImage);
}

// Report callbacks run on several threads; one of them ends the program.
void EndOnReport(NResult, void *)
{
	EndHere(Ending::reportCallback);
}

void MakeAndFreeManager(NResult code, void *pParam)
{
	EndOnReport(code, pParam);
	HNDeviceManager hManager = nullptr;
	if (NDeviceManagerCreate(ndtCamera, NFalse, NFalse, &hManager) >= 0) NObjectFree(hManager);
}

// Adds the module to the library's plug-in manager as programs do: NULL
// when it cannot.
HNPlugin AddModule(Module module, const std::filesystem::path &folder, const char *pluginFile)
{
	HNPluginManager hPluginManager = nullptr;
	if (NDeviceManagerGetPluginManager(&hPluginManager) < 0) return nullptr;
	HNModule hModule = nullptr;
	const char16_t *szFileName = u"Cameras/VgxProsillica";
	switch (module)
	{
	case Module::media:
		hModule = VgxMediaModuleOf();
		szFileName = u"VgxMedia";
		break;
	case Module::mobotix:
		hModule = VgxMobotixModuleOf();
		szFileName = u"VgxMobotix";
		break;
	case Module::cisco:
		hModule = VgxCiscoModuleOf();
		szFileName = u"VgxCisco";
		break;
	case Module::prosillica: hModule = VgxProsillicaModuleOf(); break;
	case Module::prosillicaPlugin:
	{
		// Loaded as a program loads a plug-in library, and never let go.
		void *pLibrary = pluginFile ? dlopen(pluginFile, RTLD_NOW | RTLD_LOCAL) : nullptr;
		auto moduleOf = pLibrary ? reinterpret_cast<NModuleOfProc>(dlsym(pLibrary, "VgxProsillicaModuleOf")) : nullptr;
		hModule = moduleOf ? moduleOf() : nullptr;
		break;
	}
	}
	if (!hModule) return nullptr;
	// The configured modules read their files beside the plug path.
	if (module == Module::media || module == Module::mobotix || module == Module::cisco)
		if (NPluginManagerSetPluginSearchDirectoryW(hPluginManager, folder.u16string().c_str()) < 0) return nullptr;
	HNPlugin hPlugin = nullptr;
	return NPluginManagerAddModuleW(hPluginManager, hModule, szFileName, &hPlugin) >= 0 ? hPlugin : nullptr;
}

bool Has(Activity activity, Activity part)
{
	if (activity == Activity::readersAndRescan) return part == Activity::frameReaders || part == Activity::rescan;
	return activity == part || activity == Activity::everything;
}

bool Vendor(Module module)
{
	return module == Module::prosillica || module == Module::prosillicaPlugin;
}

}

void Run(Module module, Activity activity, Ending ending, std::chrono::milliseconds delay,
	const std::filesystem::path &folder, const char *pluginFile)
{
	// A hang at the end fails the run with status 1 (exit leaves the
	// watchdog running).  The bound counts from the child's start: a
	// listener's ending waits for a camera's announcement to come through
	// the rescans, several seconds under the sanitizers on a busy machine,
	// so it is well above what a run that ends takes there.
	new KitTest::Watchdog("a program ending while its threads are inside the device library", std::chrono::seconds(60));
	endingChild = true;
	Child &child = TheChild();
	child.where = ending;
	// The media library's types come before any manager (see
	// ProsillicaCaptureFixture).
	NVideoFormatTypeOf();
	NImageTypeOf();
	PvTestReset();
	for (tPvUint32 id : {7000u, 7001u})
		if (PvTestAddCamera(&(const tPvTestCamera &)ProsillicaTesting::CameraDescription(id, "Mono8")) != ePvErrSuccess)
			std::_Exit(10);
	child.hPlugin = AddModule(module, folder, pluginFile);
	if (!child.hPlugin) std::_Exit(11);
	if (NDeviceManagerCreate(ndtCamera, NTrue, NTrue, &child.hManager) < 0) std::_Exit(12);
	NInt count = 0;
	if (NDeviceManagerGetDeviceCount(child.hManager, &count) < 0 || count < 1) std::_Exit(13);
	if (ending == Ending::listener &&
		(NDeviceManagerAddDeviceAddedCallback(child.hManager, EndOnDevice, nullptr) < 0 ||
			NDeviceManagerAddDeviceRemovedCallback(child.hManager, EndOnDevice, nullptr) < 0))
		std::_Exit(14);

	if (Has(activity, Activity::frameReaders))
		for (int i = 0; i < 2; ++i) Repeat(ReadFrames);
	if (Has(activity, Activity::rescan))
		Repeat([] {
			NPluginUnplug(TheChild().hPlugin);
			NPluginPlug(TheChild().hPlugin);
			std::this_thread::sleep_for(std::chrono::milliseconds(30));
		});
	if (Has(activity, Activity::camerasComeAndGo) && Vendor(module))
		Repeat([] {
			static tPvUint32 id = 8000;
			const tPvTestCamera camera = ProsillicaTesting::CameraDescription(++id, "Mono8");
			PvTestAddCamera(&camera);
			PvTestRemoveCamera(id);
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		});
	if (NErrorAddReportCallback(Has(activity, Activity::reportCallback) ? MakeAndFreeManager : EndOnReport, nullptr) < 0)
		std::_Exit(15);
	if (Has(activity, Activity::reportCallback))
		Repeat([] {
			NErrorSuppress(NSetError(N_E_FAILED, "A report for the program's callbacks"));
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		});
	std::this_thread::sleep_for(delay);
	switch (ending)
	{
	case Ending::exitFromMain:
		if (!child.exited.exchange(true)) std::exit(0);
		Forever();
	case Ending::returnFromMain:
		if (!child.exited.exchange(true)) return;
		Forever();
	case Ending::otherThread:
		std::thread([] {
			if (!TheChild().exited.exchange(true)) std::exit(0);
		}).detach();
		Forever();
	case Ending::reportCallback:
		// The callbacks end the program from here on, the first one raised
		// on any thread; this thread raises one too, since the activity's
		// threads may all be waiting inside the library.
		child.ending = true;
		NErrorSuppress(NSetError(N_E_FAILED, "A report for the program's callbacks"));
		Forever();
	case Ending::listener:
		// The listeners end the program from here on; this thread makes a
		// camera come and go too, since the activity's threads may all be
		// waiting inside the library.
		child.ending = true;
		for (tPvUint32 id = 7100;; ++id)
		{
			const tPvTestCamera camera = ProsillicaTesting::CameraDescription(id, "Mono8");
			PvTestAddCamera(&camera);
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			PvTestRemoveCamera(id);
		}
	}
	std::_Exit(16);
}

}
