#include "NetworkTimeouts.h"

#include <NErrors.h>

#include <atomic>

namespace RtspTimeouts
{

namespace
{
std::atomic<NInt> peerMilliseconds{10000};
}

NInt PeerMilliseconds() noexcept
{
	return peerMilliseconds.load();
}

void SetPeerMillisecondsForTest(NInt milliseconds) noexcept
{
	peerMilliseconds.store(milliseconds);
}

bool LastErrorIsTimeout() noexcept
{
	for (HNError hError = NErrorGetLast(); hError;)
	{
		NInt external = 0;
		if (N_SUCCEEDED(NErrorGetExternalError(hError, &external)) && external == 10060) return true;
		HNError hInner = nullptr;
		if (N_FAILED(NErrorGetInnerError(hError, &hInner))) return false;
		hError = hInner;
	}
	return false;
}

}
