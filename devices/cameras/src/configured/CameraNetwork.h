#ifndef CAMERA_NETWORK_H_INCLUDED
#define CAMERA_NETWORK_H_INCLUDED

// What the IP camera modules share on the network side: values from the
// configuration percent-encoded into requests, socket waits, and socket
// waits that ran out reported as -30.

#include <NSockets.h>

#include <string>

// A failure that names the camera and what to check: "<kind> camera
// <name> at <address> <what>" (without the name or "at <address>" where
// they are empty, nor the address where it is the name), over the failure's own record; the code stays.  The
// address is the configuration's text (never credentials).
NResult CameraNamedFailure(NResult result, const char16_t *szKind, const std::u16string &name,
	const std::string &address, const char16_t *szWhat) noexcept;

// Every byte outside the unreserved set (letters, digits, "-._~") as %XX.
void CameraAppendPercentEncoded(std::string &out, const char *szValue);

// Sets the socket's send or receive time-out (milliseconds).
NResult CameraSetWait(HNSocket hSocket, NSocketOption option, NInt milliseconds) noexcept;

// Whether the thread's current error is a socket wait that ran out.
bool CameraLastErrorIsTimeout() noexcept;

// A socket failure as the caller sees it: a wait that ran out becomes -30
// "The camera did not answer in time" over the socket's error.
NResult CameraSocketFailure(NResult result) noexcept;

#endif
