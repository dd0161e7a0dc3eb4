#ifndef CISCO_MODULE_H_INCLUDED
#define CISCO_MODULE_H_INCLUDED

// The Cisco module's configuration entry and device record.

#include "CiscoHttp.h"

#include <CameraModule.h>
#include <NMediaFormat.h>

#include <memory>
#include <string>

struct CiscoEntry
{
	std::string ip;
	CiscoSecret userName;
	CiscoSecret password;
	std::string channelId;
	std::string channelName;
	std::u16string id;
	std::u16string displayName;
	NMediaType mediaType = nmtVideo;
};

struct CiscoDevice : CameraDevice
{
	const CiscoEntry *pEntry = nullptr;
	// Keeps the entry for a start that logs in without the device lock,
	// which may outlive the device and the module's plug.
	std::shared_ptr<const CiscoEntry> entry;
	std::string sessionId; // empty when logged out
	// Reads the session's RTSP stream; null when not capturing.
	HNObject hReader = nullptr;
};

#endif
