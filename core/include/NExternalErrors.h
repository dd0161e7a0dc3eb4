#ifndef N_EXTERNAL_ERRORS_H_INCLUDED
#define N_EXTERNAL_ERRORS_H_INCLUDED

#include <NTypes.h>

/* Recording of platform failures.  Each setter records the foreign number
   under its external code (-91 Win32, -92 COM, -94 errno, -95 MacOS) with the
   call-site text, and over it, as the current error, the kit code the number
   stands for, which it returns.  Numbers the kit has no code for leave the
   external record alone and return the external code.  A NULL or empty
   message is replaced by the system's text for the number.  The parameter
   name reaches the kit record only for failures about files, directories,
   drives, paths and modules. */

N_BEGIN_C

N_API NResult NErrorSetWin32A(NUInt32 win32Error, const NAChar *szMessage, const NAChar *szParam,
	const NAChar *szCallStack, NBool keepInner) N_NOEXCEPT;
N_API NResult NErrorSetWin32W(NUInt32 win32Error, const NWChar *szMessage, const NWChar *szParam,
	const NWChar *szCallStack, NBool keepInner) N_NOEXCEPT;
N_API NResult NErrorSetComA(NInt32 hResult, const NAChar *szMessage, const NAChar *szParam,
	const NAChar *szCallStack, NBool keepInner) N_NOEXCEPT;
N_API NResult NErrorSetComW(NInt32 hResult, const NWChar *szMessage, const NWChar *szParam,
	const NWChar *szCallStack, NBool keepInner) N_NOEXCEPT;
/* errnum is the C library's errno value; bDirectory tells that a missing
   entry was a directory. */
N_API NResult NErrorSetSysA(NInt32 errnum, const NAChar *szMessage, const NAChar *szParam, NBool bDirectory,
	const NAChar *szCallStack, NBool keepInner) N_NOEXCEPT;
N_API NResult NErrorSetSysW(NInt32 errnum, const NWChar *szMessage, const NWChar *szParam, NBool bDirectory,
	const NWChar *szCallStack, NBool keepInner) N_NOEXCEPT;
/* Numbers from 100000 to 100999 are errno values offset by 100000. */
N_API NResult NErrorSetMacA(NInt32 err, const NAChar *szMessage, const NAChar *szParam, NBool bDirectory,
	const NAChar *szCallStack, NBool keepInner) N_NOEXCEPT;
N_API NResult NErrorSetMacW(NInt32 err, const NWChar *szMessage, const NWChar *szParam, NBool bDirectory,
	const NWChar *szCallStack, NBool keepInner) N_NOEXCEPT;

/* The C library's text for errnum, by the caller-buffer convention. */
N_API NResult NErrorGetSysErrorMessageA(NInt32 errnum, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetSysErrorMessageW(NInt32 errnum, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
/* There are no MacOS texts on this platform: always -10. */
N_API NResult NErrorGetMacErrorMessageA(NInt32 err, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetMacErrorMessageW(NInt32 err, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

N_END_C

#endif
