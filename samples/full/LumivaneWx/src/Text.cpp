/*
 * Converts text between wxString and the kit's UTF-16 strings, in both directions; null or empty
 * input gives an empty string.
 */
#include <wxNText.h>
#include <wx/strconv.h>

namespace Tessivar
{

namespace
{

// UTF-16 in the machine's byte order, as NChar holds it.
wxMBConvUTF16 &KitConversion()
{
	static wxMBConvUTF16 conversion;
	return conversion;
}

}

wxString wxNToString(const NChar *pValue, NSizeType length)
{
	if (!pValue || length == 0) return wxString();
	// The converter counts bytes, not units: a length of 3 is passed as 6.
	return wxString(reinterpret_cast<const char *>(pValue), KitConversion(), length * sizeof(NChar));
}

wxString wxNToString(const NChar *szValue)
{
	NSizeType length = 0;
	if (szValue)
		while (szValue[length]) ++length;
	return wxNToString(szValue, length);
}

NWString wxNToKit(const wxString &value)
{
	if (value.empty()) return NWString();
	const wxScopedCharBuffer buffer = value.mb_str(KitConversion());
	return NWString(reinterpret_cast<const NChar *>(buffer.data()), buffer.length() / sizeof(NChar));
}

}
