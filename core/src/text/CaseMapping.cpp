// Case mapping and case tests.  Narrow characters are mapped as ASCII; wide
// characters through a C.UTF-8 locale made once, so the result does not
// depend on the process locale.

#include <NCharacters.h>

#include <locale.h>
#include <wctype.h>

#include "text/AsciiChars.h"

using namespace NText;

namespace
{

locale_t Utf8Locale() noexcept
{
	// Never freed: it lives as long as the process and may be in use by any thread.
	static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
	return locale;
}

// Applies a wide mapping of the locale, keeping units that map outside UTF-16's
// basic plane (a 16-bit unit cannot hold them).  Without the locale, ASCII.
template <typename TMap, typename TAscii>
NWChar MapWide(NWChar value, TMap map, TAscii ascii) noexcept
{
	if (value < 0x80)
		return static_cast<NWChar>(ascii(value));
	if (const locale_t locale = Utf8Locale())
	{
		const wint_t mapped = map(static_cast<wint_t>(value), locale);
		return mapped <= 0xFFFF ? static_cast<NWChar>(mapped) : value;
	}
	return static_cast<NWChar>(ascii(value));
}

template <typename TTest>
bool TestWide(NWChar value, TTest test, bool asciiResult) noexcept
{
	const locale_t locale = Utf8Locale();
	return locale ? test(static_cast<wint_t>(value), locale) != 0 : asciiResult;
}

} // namespace

NBool NCharIsLowerA(NAChar value) noexcept { return IsAsciiLower(static_cast<unsigned char>(value)); }
NBool NCharIsUpperA(NAChar value) noexcept { return IsAsciiUpper(static_cast<unsigned char>(value)); }
NAChar NCharToUpperA(NAChar value) noexcept { return static_cast<NAChar>(AsciiToUpper(static_cast<unsigned char>(value))); }
NAChar NCharToLowerA(NAChar value) noexcept { return static_cast<NAChar>(AsciiToLower(static_cast<unsigned char>(value))); }

NBool NCharIsLowerW(NWChar value) noexcept { return TestWide(value, iswlower_l, IsAsciiLower(value)); }
NBool NCharIsUpperW(NWChar value) noexcept { return TestWide(value, iswupper_l, IsAsciiUpper(value)); }
NWChar NCharToUpperW(NWChar value) noexcept { return MapWide(value, towupper_l, AsciiToUpper); }
NWChar NCharToLowerW(NWChar value) noexcept { return MapWide(value, towlower_l, AsciiToLower); }
