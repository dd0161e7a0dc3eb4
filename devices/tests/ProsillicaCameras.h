#ifndef DEVICES_PROSILLICA_CAMERAS_H_INCLUDED
#define DEVICES_PROSILLICA_CAMERAS_H_INCLUDED

// The cameras the Prosillica tests add to the simulated vendor library.

#include <PvApi.h>

namespace ProsillicaTesting
{

// A camera of 8x5 pixels that completes frames only on request.
inline tPvTestCamera CameraDescription(tPvUint32 uniqueId, const char *formats, const char *fail = nullptr)
{
	tPvTestCamera camera{};
	camera.UniqueId = uniqueId;
	camera.Name = "Bench";
	camera.Model = "GC650";
	camera.Serial = "02-2150A";
	camera.Width = 8;
	camera.Height = 5;
	camera.Formats = formats;
	camera.Fail = fail;
	return camera;
}

// The camera that stays present while the churns' cameras come and go.
inline tPvTestCamera StayingCamera(tPvUint32 uniqueId)
{
	tPvTestCamera camera = CameraDescription(uniqueId, "Mono8");
	camera.Serial = "Staying";
	return camera;
}

}

#endif
