#ifndef N_CAMERA_OBJECT_H_INCLUDED
#define N_CAMERA_OBJECT_H_INCLUDED

// The legacy Camera: one per camera device of CameraMan's device manager.

#include <NCameraMan.h>
#include <NDeviceModule.h>
#include <NMonitor.h>
#include <NObject.h>

struct CameraInstance
{
	NObject header;
	NWChar *szId;
	HNDevice hDevice; // borrowed from the device manager
	NBool mirrorHorizontal;
	NBool mirrorVertical;
	NBool automaticSettings;
	NInt currentIndex;
	CameraVideoFormat currentFormat;
	HNMediaFormat *arhFormats;
	CameraVideoFormat *arFormatRecords;
	NInt formatCount;
	NWChar *szUserName;
	NWChar *szPassword; // wiped whenever replaced or freed
	NWChar *szChannelId;
	NWChar *szChannelName;
	NWChar *szVideoFileName;
	NBool dropFrames;
	// Of a camera without a format list: the format its device had when the
	// last start that succeeded returned, kept until a stop (hasLearned).
	// The format calls answer from it without asking the device, which may
	// be held by another thread's frame take for as long as that waits for
	// its camera.
	mutable NMonitor learnedLock;
	NBool hasLearned;
	CameraVideoFormat learnedFormat;
};

inline CameraInstance *CameraOf(HCamera hCamera) noexcept
{
	return reinterpret_cast<CameraInstance *>(hCamera);
}

// A camera for a camera device (owned by itself: only CameraMan frees it);
// NULL with success for a device that is no camera.
NResult CameraCreate(HNDevice hDevice, HCamera *phCamera) noexcept;

#endif
