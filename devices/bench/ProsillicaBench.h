#ifndef DEVICES_PROSILLICA_BENCH_H_INCLUDED
#define DEVICES_PROSILLICA_BENCH_H_INCLUDED

// What the device benchmarks share: the core started and the Prosillica
// module added to the device library's plug-in manager once per program,
// over the simulated vendor library, and the cameras they add to it.

#include <NCore.h>
#include <NDeviceManager.h>
#include <NDevices.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NPluginManager.h>
#include <PvApi.h>
#include <VgxProsillica.h>

#include <stdexcept>

inline void PlugProsillicaOnce()
{
	static const bool added = []
	{
		if (NCoreInit() < 0) throw std::runtime_error("no core");
		NVideoFormatTypeOf();
		NImageTypeOf();
		HNPluginManager hPluginManager = nullptr;
		HNPlugin hPlugin = nullptr;
		if (NDeviceManagerGetPluginManager(&hPluginManager) < 0
			|| NPluginManagerAddModuleW(hPluginManager, VgxProsillicaModuleOf(), u"Cameras/VgxProsillica", &hPlugin) < 0)
			throw std::runtime_error("the Prosillica module cannot be added");
		return true;
	}();
	(void)added;
}

// A camera of 8x5 pixels in Mono8 that completes frames only on request.
inline tPvTestCamera BenchCamera(tPvUint32 uniqueId, const char *serial = "02-2150A")
{
	tPvTestCamera camera{};
	camera.UniqueId = uniqueId;
	camera.Name = "Bench";
	camera.Model = "GC650";
	camera.Serial = serial;
	camera.Width = 8;
	camera.Height = 5;
	camera.Formats = "Mono8";
	return camera;
}

#endif
