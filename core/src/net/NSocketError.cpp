/*
 * Translates platform failures into the socket error numbers used by the kit. One table covers
 * errno values and one getaddrinfo results; both are searched from the top, and a value that is
 * not listed gets a fixed fallback. A resolver failure that stems from the system goes on to the
 * errno table. The number then goes into the error record together with the call-site text.
 */
#include "net/NSocketError.h"

#include <errno.h>
#include <netdb.h>

#include <NExternalErrors.h>

#include <NCheck.h>

namespace {

// Several errno values may share one number, as EPERM and EACCES share 10013, so the translation
// cannot be reversed.
struct NErrnoRow
{
	int err;
	NUInt32 socketError;
};

// Keyed by name: errno numbers differ between C libraries.
const NErrnoRow errnoRows[] = {
	{EINTR, 10004},
	{EBADF, 10009},
	{EPERM, 10013},
	{EACCES, 10013},
	{EFAULT, 10014},
	{EINVAL, 10022},
	{EMFILE, 10024},
	{ENFILE, 10024},
	// Sockets here always block, so these come only from the send and
	// receive time-outs (connect gives EINPROGRESS when the send time-out
	// cuts it short).
	{EAGAIN, 10060},
	{EINPROGRESS, 10060},
	{EALREADY, 10037},
	{ENOTSOCK, 10038},
	{EDESTADDRREQ, 10039},
	{EMSGSIZE, 10040},
	{EPROTOTYPE, 10041},
	{ENOPROTOOPT, 10042},
	{EPROTONOSUPPORT, 10043},
	{ESOCKTNOSUPPORT, 10044},
	{EOPNOTSUPP, 10045},
	{EPFNOSUPPORT, 10046},
	{EAFNOSUPPORT, 10047},
	{EADDRINUSE, 10048},
	{EADDRNOTAVAIL, 10049},
	{ENETDOWN, 10050},
	{ENETUNREACH, 10051},
	{ENETRESET, 10052},
	{ECONNABORTED, 10053},
	{ECONNRESET, 10054},
	// Sending after the peer has gone.
	{EPIPE, 10054},
	{ENOBUFS, 10055},
	{ENOMEM, 10055},
	{EISCONN, 10056},
	{ENOTCONN, 10057},
	{ESHUTDOWN, 10058},
	{ETOOMANYREFS, 10059},
	{ETIMEDOUT, 10060},
	{ECONNREFUSED, 10061},
	{ELOOP, 10062},
	{ENAMETOOLONG, 10063},
	{EHOSTDOWN, 10064},
	{EHOSTUNREACH, 10065},
};

const NUInt32 socketErrorInvalidArgument = 10022;

struct NResolverRow
{
	int result;
	NUInt32 socketError;
};

// The guarded rows exist only where the C library defines those names.
const NResolverRow resolverRows[] = {
	{EAI_NONAME, 11001},
	{EAI_AGAIN, 11002},
	{EAI_FAIL, 11003},
#ifdef EAI_NODATA
	{EAI_NODATA, 11004},
#endif
#ifdef EAI_ADDRFAMILY
	{EAI_ADDRFAMILY, 11004},
#endif
	{EAI_FAMILY, 10047},
	{EAI_SOCKTYPE, 10044},
	{EAI_SERVICE, 10109},
	{EAI_BADFLAGS, 10022},
	{EAI_MEMORY, 8},
};

const NUInt32 resolverUnrecoverable = 11003;

} // namespace

// An unknown errno gives 10022, and so does 0, so callers must test for success first.
NUInt32 NSocketErrorFromErrno(int err) noexcept
{
	for (const NErrnoRow &row : errnoRows)
		if (row.err == err)
			return row.socketError;
	return socketErrorInvalidArgument;
}

NUInt32 NSocketErrorFromResolver(int result, int err) noexcept
{
	// EAI_SYSTEM says that the cause is in errno, so err has to be captured before anything else
	// can change it.
	if (result == EAI_SYSTEM)
		return NSocketErrorFromErrno(err);
	for (const NResolverRow &row : resolverRows)
		if (row.result == result)
			return row.socketError;
	return resolverUnrecoverable;
}

NResult NSocketSetError(NUInt32 socketError, const char *szCallSite) noexcept
{
	return NPassError(NErrorSetWin32A(socketError, nullptr, nullptr, szCallSite, NFalse));
}
