#ifndef MEDIA_CAMERA_MODULE_H_INCLUDED
#define MEDIA_CAMERA_MODULE_H_INCLUDED

// The media module's configured sources and device record.

#include <CameraModule.h>
#include <NMediaReader.h>
#include <NObject.h>

#include <optional>
#include <string>

// A [Camera] or [Microphone] section of "VgxMedia.ini".
struct MediaEntry
{
	std::optional<std::u16string> id, displayName;
	NMediaType mediaType = nmtVideo;
	HNMediaSource hSource = nullptr;
	std::u16string fileName; // empty for a source from "Url"
	std::u16string url;      // a "Url" without its user name and password

	MediaEntry() = default;
	MediaEntry(const MediaEntry &) = delete;
	MediaEntry &operator=(const MediaEntry &) = delete;
	~MediaEntry() { NObjectFree(hSource); }
};

struct MediaDevice : CameraDevice
{
	const MediaEntry *pEntry = nullptr; // NULL for a listed capture device
	NMediaType mediaType = nmtVideo;
	HNMediaSource hSource = nullptr;    // the device's own clone
	HNMediaReader hReader = nullptr;    // made on first need, kept until the device goes
	// Why the reader could not be made (openFailure < 0): the calls that
	// would make one answer so at once, without reaching the stream again,
	// until a start tries again.
	NResult openFailure = N_OK;
	std::string openFailureMessage;

	~MediaDevice() override
	{
		NObjectFree(hReader);
		NObjectFree(hSource);
	}
};

#endif
