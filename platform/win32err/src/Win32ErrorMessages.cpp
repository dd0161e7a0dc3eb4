#include <NPlatformWin32Error.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

struct Win32Text
{
	uint32_t win32Error;
	const char *text;
};

constexpr Win32Text win32Texts[] = {
	{1, "The function is not valid."},
	{2, "The file cannot be found."},
	{3, "The path cannot be found."},
	{4, "Too many files are open."},
	{5, "Access is denied."},
	{6, "The handle is not valid."},
	{8, "There is not enough memory to complete the operation."},
	{14, "There is not enough storage to complete the operation."},
	{15, "The drive cannot be found."},
	{16, "The directory cannot be removed."},
	{17, "The file cannot be moved to a different disk drive."},
	{19, "The media is write protected."},
	{21, "The device is not ready."},
	{25, "The drive cannot find the requested area of the disk."},
	{29, "The device cannot be written to."},
	{30, "The device cannot be read from."},
	{32, "The file is in use by another process."},
	{33, "A portion of the file is locked by another process."},
	{38, "The end of the file has been reached."},
	{39, "The disk is full."},
	{50, "The request is not supported."},
	{53, "The network path was not found."},
	{65, "Network access is denied."},
	{80, "The file exists."},
	{87, "The parameter is incorrect."},
	{109, "The pipe has been ended."},
	{111, "The file name is too long."},
	{112, "There is not enough space on the disk."},
	{120, "This function is not supported on this system."},
	{121, "The semaphore timeout period has expired."},
	{122, "The data area passed to a system call is too small."},
	{126, "The specified module cannot be found."},
	{127, "The specified procedure cannot be found."},
	{183, "A file that already exists cannot be created."},
	{193, "The file is not a valid executable module."},
	{206, "The file name or extension is too long."},
	{223, "The file is too large."},
	{258, "The wait operation timed out."},
	{534, "The arithmetic result exceeded 32 bits."},
	{995, "The I/O operation has been aborted."},
	{996, "The overlapped I/O event is not in a signaled state."},
	{997, "Overlapped I/O operation is in progress."},
	{1460, "The operation returned because the timeout period expired."},
	{1813, "The specified resource type cannot be found in the module."},
	{10004, "A blocking socket operation was interrupted."},
	{10013, "Access to the socket is forbidden by its access permissions."},
	{10022, "An invalid argument was supplied to the socket."},
	{10035, "A non-blocking socket operation could not be completed immediately."},
	{10048, "The socket address is already in use."},
	{10049, "The requested address is not valid in its context."},
	{10051, "The network cannot be reached."},
	{10053, "The connection was aborted by the local host."},
	{10054, "The connection was reset by the remote host."},
	{10057, "The socket is not connected."},
	{10060, "The connection attempt timed out."},
	{10061, "The connection was refused by the target machine."},
	{10065, "The host cannot be reached."},
	{11001, "The host is not known."},
};

// Writes what fits and returns the length written.
__attribute__((format(printf, 3, 4)))
size_t FormatText(char *buffer, size_t bufferSize, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	int length = vsnprintf(buffer, bufferSize, format, args);
	va_end(args);
	if (length < 0)
	{
		buffer[0] = '\0';
		return 0;
	}
	return static_cast<size_t>(length) < bufferSize ? static_cast<size_t>(length) : bufferSize - 1;
}

} // namespace

size_t NPlatformWin32ErrorMessage(uint32_t win32Error, char *buffer, size_t bufferSize)
{
	if (!buffer || bufferSize == 0)
		return 0;
	for (const Win32Text &entry : win32Texts)
		if (entry.win32Error == win32Error)
			return FormatText(buffer, bufferSize, "%s", entry.text);
	if ((win32Error & N_PLATFORM_WIN32_ERRNO_FLAG) != 0)
	{
		char detail[128];
		int err = static_cast<int>(win32Error & ~N_PLATFORM_WIN32_ERRNO_FLAG);
		return FormatText(buffer, bufferSize, "System error %d: %s", err, strerror_r(err, detail, sizeof(detail)));
	}
	return FormatText(buffer, bufferSize, "Win32 error %u", win32Error);
}

size_t NPlatformComErrorMessage(int32_t hResult, char *buffer, size_t bufferSize)
{
	uint32_t value = static_cast<uint32_t>(hResult);
	if ((value >> 16) == 0x8007)
		return NPlatformWin32ErrorMessage(value & 0xFFFF, buffer, bufferSize);
	if (!buffer || bufferSize == 0)
		return 0;
	static constexpr Win32Text comTexts[] = {
		{0x80004001, "Not implemented."},
		{0x80004005, "Unspecified error."},
		{0x80004021, "The operation is not supported."},
		{0x8000401E, "The operation timed out."},
		{0x80030002, "The storage file cannot be found."},
		{0x80030003, "The storage path cannot be found."},
		{0x80030005, "Access to the storage is denied."},
		{0x80030008, "There is not enough memory for the storage operation."},
		{0x80030057, "A storage parameter is not valid."},
	};
	for (const Win32Text &entry : comTexts)
		if (entry.win32Error == value)
			return FormatText(buffer, bufferSize, "%s", entry.text);
	return FormatText(buffer, bufferSize, "COM error 0x%08X", value);
}
