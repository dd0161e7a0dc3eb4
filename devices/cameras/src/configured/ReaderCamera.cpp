/*
 * Reads from a media reader on behalf of one device object and keeps the device's capturing flag
 * in step with the reader. Pictures and sound share one template that differs only in the read
 * function passed in. The flag and the owning object are shared state, which is why callers hold
 * the device lock.
 */
#include "ReaderCamera.h"

#include <NCheck.h>
#include <NScoped.hpp>

namespace
{

template <typename THandle>
NResult Read(NResult (*read)(HNMediaReader, NLong *, NLong *, THandle *), CameraDevice &device,
	HNMediaReader hReader, HNDevice hObject, THandle *phValue, bool *pEnded) noexcept
{
	*pEnded = false;
	// *phValue is not touched here, so the caller must have set it to null beforehand.
	if (device.hObject != hObject || !device.capturing) return N_OK;
	NResult result = read(hReader, nullptr, nullptr, phValue);
	NInt running = 0;
	if (result >= 0) result = NMediaReaderGetState(hReader, &running);
	if (result >= 0 && !running)
	{
		// Clearing the flag makes later reads return early, so one end is reported once.
		device.capturing = false;
		*pEnded = true;
	}
	return result;
}

}

NResult ReaderCameraReadImage(CameraDevice &device, HNMediaReader hReader, HNDevice hObject, HNImage *phValue,
	bool *pEnded) noexcept
{
	return Read(NMediaReaderReadImage, device, hReader, hObject, phValue, pEnded);
}

NResult ReaderCameraReadSound(CameraDevice &device, HNMediaReader hReader, HNDevice hObject,
	HNSoundBuffer *phValue, bool *pEnded) noexcept
{
	return Read(NMediaReaderReadSound, device, hReader, hObject, phValue, pEnded);
}

bool ReaderCameraRuns(HNMediaReader hReader) noexcept
{
	if (!hReader) return false;
	NKeptError kept;
	NInt running = 0;
	return NMediaReaderGetState(hReader, &running) >= 0 && running;
}

NResult ReaderCameraSetFormat(const CameraDevice &device, HNMediaReader hReader, NMediaType mediaType,
	HNMediaFormat hFormat, HNDevice hObject) noexcept
{
	NInt running = 0;
	N_CHECK(NMediaReaderGetState(hReader, &running));
	// Another object's request succeeds without changing the running stream.
	if (running && device.hObject != hObject) return N_OK;
	return NMediaReaderSetCurrentFormat(hReader, mediaType, hFormat);
}
