#ifndef WX_N_TEXT_H_INCLUDED
#define WX_N_TEXT_H_INCLUDED

// The border between the kit's wide texts (UTF-16) and the toolkit's
// strings (wchar_t, UTF-32 here): every text crosses it through these two.

#include <NWString.hpp>
#include <wx/string.h>

namespace Tessivar
{

N_CLASS_EXPORT wxString wxNToString(const NChar *pValue, NSizeType length);
inline wxString wxNToString(const NWString &value)
{
	return wxNToString(value.GetBuffer(), value.GetLength());
}
N_CLASS_EXPORT wxString wxNToString(const NChar *szValue);

N_CLASS_EXPORT NWString wxNToKit(const wxString &value);

}

#endif
