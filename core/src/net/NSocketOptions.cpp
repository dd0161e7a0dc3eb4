/*
 * Sets and reads options on a platform socket for callers that use the kit's numbers. Level and
 * name are mapped first. Time-outs then take a path of their own, because the kit passes
 * milliseconds and the platform a timeval. Other values pass through as they are, except that a
 * pending error is translated when read.
 */
#include "net/NSocketOptions.h"

#include <NErrors.h>
#include <NSockets.h>
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "net/NSocketError.h"

namespace {

struct NPlatformOption
{
	int level;
	int name;
};

// Index: the kit's option number.  Number 4 is what the other platform
// calls address reuse, so it must not reach this one as its own option 4
// (the read-only pending error).
const int socketLevelOptions[] = {
	0,
	SO_DEBUG,
	SO_ACCEPTCONN,
	SO_REUSEADDR,
	SO_REUSEADDR,
	SO_DONTROUTE,
	SO_BROADCAST,
	SO_LINGER,
	SO_OOBINLINE,
	SO_SNDBUF,
	SO_RCVBUF,
	SO_SNDLOWAT,
	SO_RCVLOWAT,
	SO_SNDTIMEO,
	SO_RCVTIMEO,
	SO_ERROR,
	SO_TYPE,
};

const int optionCount = static_cast<int>(sizeof(socketLevelOptions) / sizeof(socketLevelOptions[0]));

// At the socket level, number 13 becomes SO_SNDTIMEO, for example. Numbers outside 1 to 16 keep
// their value, and only the level is translated; options of other levels pass unchanged.
NPlatformOption MapOption(NInt level, NInt optionName)
{
	if (level != N_SOCKET_LEVEL_SOCKET)
		return {level, optionName};
	if (optionName >= 1 && optionName < optionCount)
		return {SOL_SOCKET, socketLevelOptions[optionName]};
	return {SOL_SOCKET, optionName};
}

// Expects an option that MapOption has already translated, since it compares platform numbers.
bool IsTimeout(const NPlatformOption &option)
{
	return option.level == SOL_SOCKET && (option.name == SO_SNDTIMEO || option.name == SO_RCVTIMEO);
}

const NUInt32 socketErrorFault = 10014;
const char setCallSite[] = "   at setsockopt";
const char getCallSite[] = "   at getsockopt";

// Time-outs travel as 32-bit milliseconds.
NResult SetTimeout(int descriptor, int name, const void *pValue, NInt valueLength)
{
	// The copy below reads four bytes, so a null or shorter value is refused first, with the
	// number that stands for EFAULT in the errno table.
	if (!pValue || valueLength < static_cast<NInt>(sizeof(NUInt32)))
		return NSocketSetError(socketErrorFault, setCallSite);
	NUInt32 milliseconds;
	// Copied bytewise because pValue need not be aligned.
	memcpy(&milliseconds, pValue, sizeof(milliseconds));
	timeval value{};
	// 2500 ms become 2 s and 500 * 1000 = 500000 us. 0 gives a zero timeval, which means no
	// time-out.
	value.tv_sec = milliseconds / 1000;
	value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
	if (setsockopt(descriptor, SOL_SOCKET, name, &value, sizeof(value)) != 0)
		return NSocketSetErrno(errno, setCallSite);
	return N_OK;
}

NResult GetTimeout(int descriptor, int name, void *pValue, NInt *pOptionSize)
{
	if (!pValue || *pOptionSize < static_cast<NInt>(sizeof(NUInt32)))
		return NSocketSetError(socketErrorFault, getCallSite);
	timeval value{};
	socklen_t size = sizeof(value);
	if (getsockopt(descriptor, SOL_SOCKET, name, &value, &size) != 0)
		return NSocketSetErrno(errno, getCallSite);
	// Computed in 64 bits so that the product cannot wrap before it is capped to 32 bits.
	// Fractions of a millisecond are dropped: 2 s and 500999 us read as 2500.
	NUInt64 milliseconds = static_cast<NUInt64>(value.tv_sec) * 1000 + static_cast<NUInt64>(value.tv_usec) / 1000;
	NUInt32 result = milliseconds > N_UINT32_MAX ? N_UINT32_MAX : static_cast<NUInt32>(milliseconds);
	memcpy(pValue, &result, sizeof(result));
	*pOptionSize = sizeof(result);
	return N_OK;
}

} // namespace

NResult NSocketSetPlatformOption(int descriptor, NInt level, NInt optionName, const void *pValue,
	NInt valueLength) noexcept
{
	NPlatformOption option = MapOption(level, optionName);
	if (IsTimeout(option))
		return SetTimeout(descriptor, option.name, pValue, valueLength);
	if (setsockopt(descriptor, option.level, option.name, pValue, static_cast<socklen_t>(valueLength)) != 0)
		return NSocketSetErrno(errno, setCallSite);
	return N_OK;
}

NResult NSocketGetPlatformOption(int descriptor, NInt level, NInt optionName, void *pValue,
	NInt *pOptionSize) noexcept
{
	NPlatformOption option = MapOption(level, optionName);
	if (IsTimeout(option))
		return GetTimeout(descriptor, option.name, pValue, pOptionSize);
	socklen_t size = static_cast<socklen_t>(*pOptionSize);
	if (getsockopt(descriptor, option.level, option.name, pValue, &size) != 0)
		return NSocketSetErrno(errno, getCallSite);
	// The pending error is reported in the same numbers as failed calls.
	if (option.level == SOL_SOCKET && option.name == SO_ERROR && size == sizeof(int))
	{
		int err;
		memcpy(&err, pValue, sizeof(err));
		// No pending error stays 0; sent through the translation it would come out as 10022.
		if (err != 0)
		{
			// A refused connection thus reads as 10061, just as a failed connect reports it.
			NInt socketError = static_cast<NInt>(NSocketErrorFromErrno(err));
			memcpy(pValue, &socketError, sizeof(socketError));
		}
	}
	*pOptionSize = static_cast<NInt>(size);
	return N_OK;
}
