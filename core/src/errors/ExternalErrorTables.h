#ifndef N_EXTERNAL_ERROR_TABLES_H_INCLUDED
#define N_EXTERNAL_ERROR_TABLES_H_INCLUDED

#include <NTypes.h>

// The kit code a foreign error number stands for, and whether the kit record
// keeps the caller's parameter name (the rows about files, directories,
// drives, paths and modules do).  Numbers without a row map to the external
// code itself.
struct NExternalErrorMapping
{
	NResult code;
	bool keepsParam;
};

NExternalErrorMapping NMapWin32Error(NUInt32 win32Error);
// Values of the Win32 facility (upper half 0x8007) are not mapped here: they go
// through the Win32 table.
NExternalErrorMapping NMapComError(NInt32 hResult);
NExternalErrorMapping NMapSysError(int errnum, bool directory);
NExternalErrorMapping NMapMacError(NInt32 err);

#endif
