#include <NPlatformWin32Error.h>

#include <errno.h>

namespace {

struct ErrnoToWin32
{
	int err;
	uint32_t win32Error;
};

// Keyed by name: errno numbers differ between C libraries.
constexpr ErrnoToWin32 errnoTable[] = {
	{ENOENT, 2},         // file not found
	{ENOTDIR, 3},        // path not found
	{EMFILE, 4},         // too many open files
	{ENFILE, 4},
	{EPERM, 5},          // access denied
	{EACCES, 5},
	{EROFS, 5},
	{EISDIR, 5},
	{EBADF, 6},          // invalid handle
	{ENOMEM, 8},         // not enough memory
	{ENODEV, 15},        // invalid drive
	{EXDEV, 17},         // not the same device
	{ESPIPE, 25},        // seek error
	{EIO, 30},           // read fault
	{ETXTBSY, 32},       // sharing violation
	{EBUSY, 32},
	{ENOLCK, 33},        // lock violation
	{ENOSYS, 50},        // not supported
	{EOPNOTSUPP, 50},
	{EEXIST, 80},        // file exists
	{EINVAL, 87},        // invalid parameter
	{E2BIG, 87},
	{EPIPE, 109},        // broken pipe
	{ENOSPC, 112},       // disk full
	{ENOEXEC, 193},      // bad executable format
	{ENAMETOOLONG, 206}, // file name too long
	{EFBIG, 223},        // file too large
	{EOVERFLOW, 534},    // arithmetic overflow
	{ERANGE, 534},
	{ECANCELED, 995},    // operation aborted
	{ETIMEDOUT, 1460},   // timeout
};

} // namespace

uint32_t NPlatformWin32ErrorFromErrno(int err)
{
	if (err == 0)
		return 0;
	for (const ErrnoToWin32 &entry : errnoTable)
		if (entry.err == err)
			return entry.win32Error;
	return N_PLATFORM_WIN32_ERRNO_FLAG | static_cast<uint32_t>(err);
}
