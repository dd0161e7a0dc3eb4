#ifndef N_ERRORS_H_INCLUDED
#define N_ERRORS_H_INCLUDED

#include <NTypes.h>

/* Result codes shared by every library.  Zero and positive values are
   success; each negative code has a default message (NErrorGetDefaultMessage). */
#define N_OK 0
#define N_E_FAILED -1
#define N_E_CORE -2
#define N_E_NULL_REFERENCE -3
#define N_E_OUT_OF_MEMORY -4
#define N_E_NOT_IMPLEMENTED -5
#define N_E_NOT_SUPPORTED -6
#define N_E_INVALID_OPERATION -7
#define N_E_OVERFLOW -8
#define N_E_INDEX_OUT_OF_RANGE -9
#define N_E_ARGUMENT -10
#define N_E_ARGUMENT_NULL -11
#define N_E_ARGUMENT_OUT_OF_RANGE -12
#define N_E_FORMAT -13
#define N_E_IO -14
#define N_E_END_OF_STREAM -15
#define N_E_INVALID_ENUM_ARGUMENT -16
#define N_E_ARITHMETIC -17
#define N_E_INVALID_CAST -18
#define N_E_DIRECTORY_NOT_FOUND -19
#define N_E_DRIVE_NOT_FOUND -20
#define N_E_FILE_NOT_FOUND -21
#define N_E_FILE_LOAD -22
#define N_E_PATH_TOO_LONG -23
#define N_E_SECURITY -24
#define N_E_ABANDONED_MUTEX -25
#define N_E_BAD_MODULE_FORMAT -26
#define N_E_MODULE_NOT_FOUND -27
#define N_E_ENTRY_POINT_NOT_FOUND -28
#define N_E_FILE_FORMAT -29
#define N_E_TIMEOUT -30
#define N_E_SOCKET -31
/* The external codes: a record with one of these carries the foreign error
   number (NErrorGetExternalError). */
#define N_E_EXTERNAL -90
#define N_E_WIN32 -91
#define N_E_COM -92
#define N_E_CLR -93
#define N_E_SYS -94
#define N_E_MAC -95
#define N_E_CLASS -96
#define N_E_JVM -97
#define N_E_PARAMETER -100
#define N_E_PARAMETER_READ_ONLY -101

/* Called with every failure code that is dropped instead of returned, on the
   thread that dropped it, with no lock of the kit held: a code dropped while
   that thread holds one (a device module refreshing its cameras on a vendor
   thread, a plug under the plug-in manager's monitor) is kept and reported
   when the thread lets go of its last lock, in the order dropped, however
   many there are.  A vendor thread of a device module that the kit waits
   for under a lock cannot report on its own: its report is raised, with
   its record, by the thread that waited once that one holds no lock, or
   by the module's next plug, vendor call-back or clean-up.  The
   callback may call any function of the kit, including the report-callback
   functions and ones that drop codes of their own (those are reported after
   it returns when dropped under a lock, else at once, nested).  A callback
   removed while another thread's report is under way may still be called
   once by that report. */
typedef void (*NErrorReportCallback)(NResult code, void *pParam);

N_BEGIN_C

/* The NError type: the per-thread error record (code, message, parameter
   name, external error number, call stack text, frames, inner error). */
N_API HNType NErrorTypeOf(void) N_NOEXCEPT;

/* Recording.  The setters return code and never fail visibly: when the
   record cannot be made the thread is left without a current error.  With
   keepInner the previous current error becomes the new one's inner error. */
N_API NResult NErrorSetLastA(NResult code, const NAChar *szMessage, const NAChar *szParam,
	NInt externalError, const NAChar *szCallStack, NBool keepInner) N_NOEXCEPT;
N_API NResult NErrorSetLastW(NResult code, const NWChar *szMessage, const NWChar *szParam,
	NInt externalError, const NWChar *szCallStack, NBool keepInner) N_NOEXCEPT;
/* Adds a frame to the current error; a NULL szFunction adds nothing. */
N_API void NErrorAppendA(const NAChar *szFunction, const NAChar *szFile, NInt line) N_NOEXCEPT;
N_API void NErrorAppendW(const NAChar *szFunction, const NWChar *szFile, NInt line) N_NOEXCEPT;

/* The calling thread's current error. */
N_API HNError NErrorGetLast(void) N_NOEXCEPT;
/* Hands the current error to the caller, who then owns it. */
N_API HNError NErrorRelease(void) N_NOEXCEPT;
N_API void NErrorClear(void) N_NOEXCEPT;
/* Makes a released error current again (or frees it when it cannot be). */
N_API void NErrorSetAgain(HNError hError) N_NOEXCEPT;
/* Passes a dropped result code to every report callback.  Only a failure
   (a negative code) is reported: zero and positive codes are successes,
   which nobody dropped, and the callbacks never hear of them. */
N_API void NErrorSuppress(NResult code) N_NOEXCEPT;

/* Reading.  Text getters return the length; a NULL szValue measures. */
N_API NResult NErrorGetCode(HNError hError, NResult *pValue) N_NOEXCEPT;
N_API NResult NErrorGetMessageA(HNError hError, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetMessageW(HNError hError, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetParamA(HNError hError, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetParamW(HNError hError, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetExternalError(HNError hError, NInt *pValue) N_NOEXCEPT;
N_API NResult NErrorGetCallStackA(HNError hError, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetCallStackW(HNError hError, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetFrameCount(HNError hError, NInt *pValue) N_NOEXCEPT;
N_API NResult NErrorGetFrameFunctionA(HNError hError, NInt index, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetFrameFunctionW(HNError hError, NInt index, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetFrameFileA(HNError hError, NInt index, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetFrameFileW(HNError hError, NInt index, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetFrameLine(HNError hError, NInt index, NInt *pValue) N_NOEXCEPT;
/* The inner error stays owned by hError. */
N_API NResult NErrorGetInnerError(HNError hError, HNError *phValue) N_NOEXCEPT;

/* Quiet forms: the value, or 0 (NULL; -1 for the line) when reading fails. */
N_API NResult NErrorCode(HNError hError) N_NOEXCEPT;
N_API NInt NErrorExternalError(HNError hError) N_NOEXCEPT;
N_API NInt NErrorFrameCount(HNError hError) N_NOEXCEPT;
N_API NInt NErrorFrameLine(HNError hError, NInt index) N_NOEXCEPT;
N_API HNError NErrorInnerError(HNError hError) N_NOEXCEPT;

/* The default message of a negative code. */
N_API NResult NErrorGetDefaultMessageA(NResult code, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NErrorGetDefaultMessageW(NResult code, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

/* Printing to the standard error stream. */
N_API NResult NErrorPrint(HNError hError) N_NOEXCEPT;
N_API void NErrorPrintCode(NResult code, HNError hError) N_NOEXCEPT;
/* Prints the calling thread's current error for code; for failures that
   have nobody to return to. */
N_API void NErrorReport(NResult code) N_NOEXCEPT;

/* Report callbacks (available once the core is initialised). */
N_API NResult NErrorAddReportCallback(NErrorReportCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NErrorRemoveReportCallback(NErrorReportCallback pCallback, void *pParam) N_NOEXCEPT;

/* The two thread-local slots behind the records: created and freed by core
   start-up and clean-up.  Before they exist nothing is recorded. */
N_API NResult NErrorInitTls(void) N_NOEXCEPT;
N_API void NErrorUninitTls(void) N_NOEXCEPT;

N_END_C

#include <NThreadLocal.h>

#endif
