/*
 * Turns Win32 error codes and COM HRESULTs into English text in a buffer the caller owns. Both
 * public functions scan a constant table for the code and pass the text to one formatter, which
 * cuts it to the buffer and returns the length without the terminator. A code with no entry still
 * yields a message that shows its number. An HRESULT that wraps a Win32 code is handed to the
 * Win32 function, so both routes give the same words.
 */
#include <NPlatformWin32Error.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

struct Win32Text
{
	// Holds a full HRESULT in the COM table; values such as 0x80004001 would not fit a signed
	// 32-bit field.
	uint32_t win32Error;
	const char *text;
};

// Lookup is a linear scan and the first match wins, so a second entry for a code would never be
// seen. Each code in errnoTable has a line here; a new one there without a line here would read as
// "Win32 error N".
constexpr Win32Text win32Texts[] = {
	{1, "Incorrect function."},
	{2, "The system cannot find the file specified."},
	{3, "The system cannot find the path specified."},
	{4, "The system cannot open the file."},
	{5, "Access is denied."},
	{6, "The handle is invalid."},
	{8, "Not enough memory resources are available to process this command."},
	{14, "Not enough memory resources are available to complete this operation."},
	{15, "The system cannot find the drive specified."},
	{16, "The directory cannot be removed."},
	{17, "The system cannot move the file to a different disk drive."},
	{19, "The media is write protected."},
	{21, "The device is not ready."},
	{25, "The drive cannot locate a specific area or track on the disk."},
	{29, "The system cannot write to the specified device."},
	{30, "The system cannot read from the specified device."},
	{32, "The process cannot access the file because it is being used by another process."},
	{33, "The process cannot access the file because another process has locked a portion of the file."},
	{38, "Reached the end of the file."},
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
	{126, "The specified module could not be found."},
	{127, "The specified procedure could not be found."},
	{183, "Cannot create a file when that file already exists."},
	{193, "The file is not a valid executable module."},
	{206, "The filename or extension is too long."},
	{223, "The file size exceeds the limit allowed and cannot be saved."},
	{258, "The wait operation timed out."},
	{534, "Arithmetic result exceeded 32 bits."},
	{995, "The I/O operation has been aborted because of either a thread exit or an application request."},
	{996, "Overlapped I/O event is not in a signaled state."},
	{997, "Overlapped I/O operation is in progress."},
	{1004, "Invalid flags."},
	{1400, "Invalid window handle."},
	{1407, "Cannot find window class."},
	{1410, "Class already exists."},
	{1411, "Class does not exist."},
	{1412, "Class still has open windows."},
	{1444, "An invalid thread identifier was specified."},
	{1460, "This operation returned because the timeout period expired."},
	{1813, "The specified resource type cannot be found in the image file."},
	{10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
	{10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
	{10022, "An invalid argument was supplied."},
	{10035, "A non-blocking socket operation could not be completed immediately."},
	{10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
	{10049, "The requested address is not valid in its context."},
	{10051, "A socket operation was attempted to an unreachable network."},
	{10053, "An established connection was aborted by the software in your host machine."},
	{10054, "An existing connection was forcibly closed by the remote host."},
	{10057, "A request to send or receive data was disallowed because the socket is not connected and (when sending "
		 "on a datagram socket using a sendto call) no address was supplied."},
	{10060, "A connection attempt failed because the connected party did not properly respond after a period of "
		 "time, or established connection failed because connected host has failed to respond."},
	{10061, "No connection could be made because the target machine actively refused it."},
	{10065, "A socket operation was attempted to an unreachable host."},
	{11001, "No such host is known."},
};

// Writes what fits and returns the length written.
__attribute__((format(printf, 3, 4)))
size_t FormatText(char *buffer, size_t bufferSize, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	// The result is the length the whole text needs, not the length written, so it can exceed the
	// buffer.
	int length = vsnprintf(buffer, bufferSize, format, args);
	va_end(args);
	if (length < 0)
	{
		// Needs at least one byte of room; the callers turn away a zero size first.
		buffer[0] = '\0';
		return 0;
	}
	// With a 10-byte buffer, "Access is denied." needs 17 characters: "Access is" is stored and 9
	// returned. A size of zero would wrap round in the subtraction.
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
	// Undoes the fallback of NPlatformWin32ErrorFromErrno, which sets this flag on an errno value
	// its table lacks.
	if ((win32Error & N_PLATFORM_WIN32_ERRNO_FLAG) != 0)
	{
		char detail[128];
		int err = static_cast<int>(win32Error & ~N_PLATFORM_WIN32_ERRNO_FLAG);
		// Relies on the GNU strerror_r, which returns the text and may leave detail unused, so the
		// returned pointer is printed and not the array.
		return FormatText(buffer, bufferSize, "System error %d: %s", err, strerror_r(err, detail, sizeof(detail)));
	}
	return FormatText(buffer, bufferSize, "Win32 error %u", win32Error);
}

size_t NPlatformComErrorMessage(int32_t hResult, char *buffer, size_t bufferSize)
{
	// Unsigned, so that the shift below brings in zeros; a negative value would carry its sign
	// bits down and not equal 0x8007.
	uint32_t value = static_cast<uint32_t>(hResult);
	// The upper half 0x8007 marks a wrapped Win32 code: 0x80070005 becomes 5, "Access is denied."
	// The called function checks the buffer itself.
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
	// Zero gets no special treatment and comes out as "COM error 0x00000000".
	return FormatText(buffer, bufferSize, "COM error 0x%08X", value);
}
