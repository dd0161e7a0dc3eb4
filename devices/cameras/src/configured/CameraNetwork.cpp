/*
 * Encodes request text, sets socket time-outs and words camera errors. After a failed socket call,
 * CameraSocketFailure searches the thread's current error chain for a timeout, so it must run
 * before anything clears or replaces that error. CameraNamedFailure puts a message naming the
 * camera over an error and keeps its code.
 */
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
			// The unsigned byte keeps both indexes within 0 to 15: '&' (0x26) picks hex[2] and
			// hex[6], giving "%26".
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
	// The timeout may lie beneath wrapping errors, so the walk goes inward until the chain ends.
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

NResult CameraNamedFailure(NResult result, const char16_t *szKind, const std::u16string &name,
	const std::string &address, const char16_t *szWhat) noexcept
{
	try
	{
		// The address was narrowed from the configuration's text; its bytes
		// are taken as they are (an address is ASCII).
		std::u16string at;
		for (const unsigned char c : address) at += static_cast<char16_t>(c);
		std::u16string message = std::u16string(szKind) + u" camera";
		if (!name.empty()) message += u" " + name;
		// A camera named by its address is named once.
		if (!at.empty() && at != name) message += u" at " + at;
		message += u" ";
		message += szWhat;
		return NErrorSetLastW(result, message.c_str(), nullptr, 0, nullptr, NTrue);
	}
	catch (...)
	{
		// Without memory for the message the caller still gets the original code.
		return result;
	}
}
