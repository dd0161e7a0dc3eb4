#ifndef CAMERA_NETWORK_H_INCLUDED
#define CAMERA_NETWORK_H_INCLUDED

// What the IP camera modules share on the network side: values from the
// configuration percent-encoded into requests, socket waits, and socket
// waits that ran out reported as -30.

#include <NSockets.h>

#include <string>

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
