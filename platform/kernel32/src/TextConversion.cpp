/*
 * Encodes UTF-16 as UTF-8 into a temporary string, so that the size query and the fit check share
 * one count and a buffer that is too small is left unwritten.
 */
#include "NPlatformKernel32.h"

#include <string>

int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, char *lpMultiByteStr,
	int cbMultiByte, const char *, BOOL *lpUsedDefaultChar) noexcept
{
	if (CodePage != CP_UTF8 || !lpWideCharStr || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
	// A negative length takes in the terminator, which is then converted and counted; an explicit
	// length adds none.
	size_t count = cchWideChar < 0 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
	std::string result;
	for (size_t i = 0; i < count; ++i)
	{
		uint32_t c = lpWideCharStr[i];
		// A pair joins into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An
		// unpaired half becomes U+FFFD.
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && lpWideCharStr[i + 1] >= 0xDC00 && lpWideCharStr[i + 1] < 0xE000)
			c = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[++i] - 0xDC00);
		else if (c >= 0xD800 && c < 0xE000)
			c = 0xFFFD;
		if (c < 0x80) result += static_cast<char>(c);
		else if (c < 0x800)
		{
			// Six bits go in each trailing byte: 0xE9 becomes C3 A9.
			result += static_cast<char>(0xC0 | (c >> 6));
			result += static_cast<char>(0x80 | (c & 0x3F));
		}
		else if (c < 0x10000)
		{
			result += static_cast<char>(0xE0 | (c >> 12));
			result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			result += static_cast<char>(0x80 | (c & 0x3F));
		}
		else
		{
			result += static_cast<char>(0xF0 | (c >> 18));
			result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
			result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			result += static_cast<char>(0x80 | (c & 0x3F));
		}
	}
	// A zero buffer size asks for the bytes needed.
	if (cbMultiByte == 0) return static_cast<int>(result.size());
	if (result.size() > static_cast<size_t>(cbMultiByte))
	{
		SetLastError(122u); // ERROR_INSUFFICIENT_BUFFER
		return 0;
	}
	result.copy(lpMultiByteStr, result.size());
	return static_cast<int>(result.size());
}
