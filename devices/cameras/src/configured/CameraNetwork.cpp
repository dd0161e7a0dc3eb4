#include "CameraNetwork.h"

#include <NErrors.h>

void CameraAppendPercentEncoded(std::string &out, const char *szValue)
{
	static const char hex[] = "0123456789ABCDEF";
	for (const char *p = szValue; *p; ++p)
	{
		const auto c = static_cast<unsigned char>(*p);
		const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
			c == '-' || c == '.' || c == '_' || c == '~';
		if (unreserved)
			out += static_cast<char>(c);
		else
		{
			out += '%';
			out += hex[c >> 4];
			out += hex[c & 15];
		}
	}
}

NResult CameraSetWait(HNSocket hSocket, NSocketOption option, NInt milliseconds) noexcept
{
	return NSocketSetOption(hSocket, N_SOCKET_LEVEL_SOCKET, option, &milliseconds, sizeof(milliseconds));
}

bool CameraLastErrorIsTimeout() noexcept
{
	for (HNError hError = NErrorGetLast(); hError;)
	{
		NInt external = 0;
		if (NErrorGetExternalError(hError, &external) >= 0 && external == 10060) return true;
		HNError hInner = nullptr;
		if (NErrorGetInnerError(hError, &hInner) < 0) return false;
		hError = hInner;
	}
	return false;
}

NResult CameraSocketFailure(NResult result) noexcept
{
	if (CameraLastErrorIsTimeout())
		return NErrorSetLastA(N_E_TIMEOUT, "The camera did not answer in time", nullptr, 0, nullptr, NTrue);
	return result;
}
