#ifndef READER_CAMERA_H_INCLUDED
#define READER_CAMERA_H_INCLUDED

// Devices whose pictures and sound come from a media reader (capture
// devices, configured files and streams, an IP camera's session): a read
// that finds the reader stopped ends capturing, and formats are changed only
// by the device object that captures.  Called with the device lock held.

#include <CameraModule.h>
#include <NMediaReader.h>

// Reads one picture (or sound buffer) for hObject into *phValue, which is
// left NULL when another object asks, the device is not capturing or the
// stream has ended.  *pEnded tells the caller to report the end once the
// device lock is let go.
NResult ReaderCameraReadImage(CameraDevice &device, HNMediaReader hReader, HNDevice hObject, HNImage *phValue,
	bool *pEnded) noexcept;
NResult ReaderCameraReadSound(CameraDevice &device, HNMediaReader hReader, HNDevice hObject,
	HNSoundBuffer *phValue, bool *pEnded) noexcept;

// Whether the reader runs (NULL: no reader, not running); a reader that
// cannot tell counts as stopped.  The caller's error stays as it was.
bool ReaderCameraRuns(HNMediaReader hReader) noexcept;

// Sets the reader's current format unless it runs for another object.
NResult ReaderCameraSetFormat(const CameraDevice &device, HNMediaReader hReader, NMediaType mediaType,
	HNMediaFormat hFormat, HNDevice hObject) noexcept;

#endif
