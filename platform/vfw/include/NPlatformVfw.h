#ifndef N_PLATFORM_VFW_H_INCLUDED
#define N_PLATFORM_VFW_H_INCLUDED

/* The video file interface: AVI files written as RIFF AVI 1.0 by our own
   writer, the video compressors installed in the process, and the choice of
   a compressor.

   A file takes one or more video streams; a stream's frames go to the file
   as they come ('00db' chunks for uncompressed frames, '00dc' for compressed
   ones), and the headers, the idx1 index and the sizes are completed when
   the last reference to the file is released.  A file stays below 2 GiB: a
   write that would pass that fails, and the file still closes valid with
   the frames before it.

   A compressed stream runs frames through an installed compressor before
   they reach the file stream it wraps; its format is the uncompressed
   frames' format, the file stream's the compressor's.  "DIB " (or no
   handler) passes frames through uncompressed.  Compressors are driver
   procedures a library installs (ICInstall); the compressor choice asks a
   chooser the program registers, and without one answers cancelled. */

#include <NPlatformGdi.h>
#include <NPlatformUser32.h>

#define N_VFW_API N_WIN_API
#define N_VFW_NOEXCEPT N_WIN_NOEXCEPT

typedef DWORD FOURCC;
#define mmioFOURCC(a, b, c, d) \
	((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')

/* ---- AVI errors ---- */

#define MAKE_AVIERR(error) ((HRESULT)(0x80040000u | (0x4000u + (error))))
#define AVIERR_OK ((HRESULT)0)
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADFLAGS MAKE_AVIERR(105)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_BADHANDLE MAKE_AVIERR(108)
#define AVIERR_FILEREAD MAKE_AVIERR(109)
#define AVIERR_FILEWRITE MAKE_AVIERR(110)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_COMPRESSOR MAKE_AVIERR(112)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_READONLY MAKE_AVIERR(114)
#define AVIERR_NODATA MAKE_AVIERR(115)
#define AVIERR_BUFFERTOOSMALL MAKE_AVIERR(116)
#define AVIERR_CANTCOMPRESS MAKE_AVIERR(117)
#define AVIERR_USERABORT MAKE_AVIERR(198)
#define AVIERR_ERROR MAKE_AVIERR(199)

/* ---- AVI files and streams ---- */

typedef struct NAviFile *PAVIFILE;
typedef struct NAviStream *PAVISTREAM;

#define OF_READ 0x0000u
#define OF_WRITE 0x0001u
#define OF_CREATE 0x1000u

#define AVIIF_KEYFRAME 0x00000010u

typedef struct AVISTREAMINFOW
{
	DWORD fccType;
	DWORD fccHandler;
	DWORD dwFlags;
	DWORD dwCaps;
	WORD wPriority;
	WORD wLanguage;
	DWORD dwScale;
	DWORD dwRate; /* dwRate / dwScale samples (frames) a second */
	DWORD dwStart;
	DWORD dwLength;
	DWORD dwInitialFrames;
	DWORD dwSuggestedBufferSize;
	DWORD dwQuality;
	DWORD dwSampleSize;
	RECT rcFrame;
	DWORD dwEditCount;
	DWORD dwFormatChangeCount;
	WCHAR szName[64];
} AVISTREAMINFOW;

typedef struct AVICOMPRESSOPTIONS
{
	DWORD fccType; /* streamtypeVIDEO or ICTYPE_VIDEO */
	DWORD fccHandler; /* the compressor; 0 or "DIB ": none */
	DWORD dwKeyFrameEvery;
	DWORD dwQuality; /* 0 to 10000; 0 or ICQUALITY_DEFAULT: the compressor's default */
	DWORD dwBytesPerSecond;
	DWORD dwFlags;
	LPVOID lpFormat;
	DWORD cbFormat;
	LPVOID lpParms;
	DWORD cbParms;
	DWORD dwInterleaveEvery;
} AVICOMPRESSOPTIONS;

/* Counted; the files need no more than the calls balanced. */
N_VFW_API void AVIFileInit(void) N_VFW_NOEXCEPT;
N_VFW_API void AVIFileExit(void) N_VFW_NOEXCEPT;
/* Only OF_CREATE | OF_WRITE (a new, empty file; "\" separates folders as
   "/" does) and no handler are supported. */
N_VFW_API HRESULT AVIFileOpenW(PAVIFILE *ppfile, LPCWSTR szFile, UINT uMode, void *pclsidHandler) N_VFW_NOEXCEPT;
/* Returns the references left; the last one completes and closes the file
   (streams hold a reference to their file). */
N_VFW_API ULONG AVIFileRelease(PAVIFILE pfile) N_VFW_NOEXCEPT;
/* A video stream (fccType streamtypeVIDEO) with psi's scale, rate,
   suggested buffer size and frame; refused once frames were written. */
N_VFW_API HRESULT AVIFileCreateStreamW(PAVIFILE pfile, PAVISTREAM *ppavi, const AVISTREAMINFOW *psi) N_VFW_NOEXCEPT;
N_VFW_API HRESULT AVIMakeCompressedStream(PAVISTREAM *ppsCompressed, PAVISTREAM psSource,
	const AVICOMPRESSOPTIONS *lpOptions, void *pclsidHandler) N_VFW_NOEXCEPT;
/* The format at position 0: a BITMAPINFOHEADER (with its colour table), set
   once, before the first frame. */
N_VFW_API HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, LPVOID lpFormat, LONG cbFormat) N_VFW_NOEXCEPT;
/* Appends lSamples (1) frames at lStart (the stream's length, or -1). */
N_VFW_API HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, LPVOID lpBuffer, LONG cbBuffer,
	DWORD dwFlags, LONG *plSampWritten, LONG *plBytesWritten) N_VFW_NOEXCEPT;
N_VFW_API ULONG AVIStreamRelease(PAVISTREAM pavi) N_VFW_NOEXCEPT;

/* ---- Compressors ---- */

/* A handle of an opened compressor: a checked 32-bit handle number, so that
   COMPVARS keeps its 64 bytes. 0 is none. */
typedef DWORD HIC;
typedef DWORD HDRVR;

/* A compressor's driver procedure: dwDriverId is what it answered to
   DRV_OPEN for this opening. */
typedef LRESULT (*DRIVERPROC)(DWORD_PTR dwDriverId, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

#define ICINSTALL_FUNCTION 0x0001u
#define ICMODE_COMPRESS 1u

#define ICERR_OK 0
#define ICERR_UNSUPPORTED (-1)
#define ICERR_BADFORMAT (-2)
#define ICERR_MEMORY (-3)
#define ICERR_INTERNAL (-4)
#define ICERR_BADPARAM (-6)
#define ICERR_BADSIZE (-7)
#define ICERR_ERROR (-100)

#define ICQUALITY_DEFAULT ((DWORD)-1)
#define ICCOMPRESS_KEYFRAME 0x00000001u

/* Messages a driver procedure answers; lParam1 and lParam2 as given. */
#define DRV_OPEN 0x0001u /* -> a non-zero driver id, 0 refuses */
#define DRV_CLOSE 0x0002u
#define ICM_COMPRESS_GET_FORMAT 0x0101u /* input BITMAPINFOHEADER *, output or NULL -> its size */
#define ICM_COMPRESS_GET_SIZE 0x0102u /* input, output -> largest compressed frame */
#define ICM_COMPRESS_BEGIN 0x0103u /* input, output */
#define ICM_COMPRESS 0x0104u /* ICCOMPRESS *, its size */
#define ICM_COMPRESS_END 0x0105u

typedef struct ICCOMPRESS
{
	DWORD dwFlags; /* ICCOMPRESS_KEYFRAME */
	BITMAPINFOHEADER *lpbiOutput; /* biSizeImage: set to the bytes written */
	LPVOID lpOutput; /* ICM_COMPRESS_GET_SIZE bytes */
	BITMAPINFOHEADER *lpbiInput;
	LPVOID lpInput;
	DWORD *lpckid;
	DWORD *lpdwFlags; /* receives AVIIF_KEYFRAME for a key frame */
	LONG lFrameNum;
	DWORD dwFrameSize;
	DWORD dwQuality;
	BITMAPINFOHEADER *lpbiPrev;
	LPVOID lpPrev;
} ICCOMPRESS;

/* lParam is the DRIVERPROC (ICINSTALL_FUNCTION only); installing a handler
   again replaces it. */
N_VFW_API BOOL ICInstall(DWORD fccType, DWORD fccHandler, LPARAM lParam, const char *szDesc, UINT wFlags) N_VFW_NOEXCEPT;
N_VFW_API BOOL ICRemove(DWORD fccType, DWORD fccHandler, UINT wFlags) N_VFW_NOEXCEPT;
/* 0 when no such compressor is installed or it refuses to open. */
N_VFW_API HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT wMode) N_VFW_NOEXCEPT;
N_VFW_API LRESULT ICClose(HIC hic) N_VFW_NOEXCEPT;
N_VFW_API LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) N_VFW_NOEXCEPT;

/* ---- Choosing a compressor ---- */

#define ICMF_COMPVARS_VALID 0x00000001u
#define ICMF_CHOOSE_KEYFRAME 0x0001u
#define ICMF_CHOOSE_DATARATE 0x0002u

/* The 64 bytes of the record: every field is 32 bits. */
typedef struct COMPVARS
{
	LONG cbSize; /* 64 */
	DWORD dwFlags; /* ICMF_COMPVARS_VALID */
	HIC hic; /* the chosen compressor, opened; 0 for none or one not installed */
	DWORD fccType; /* ICTYPE_VIDEO */
	DWORD fccHandler; /* the chosen compressor ("DIB ": uncompressed) */
	/* Working state of sequence compression, which is not offered here. */
	DWORD dwReservedIn;
	DWORD dwReservedOut;
	DWORD dwReservedBitsOut;
	DWORD dwReservedBitsPrev;
	LONG lFrame;
	LONG lKey; /* key frame every lKey frames */
	LONG lDataRate; /* kilobytes a second */
	LONG lQ; /* quality, or ICQUALITY_DEFAULT */
	LONG lKeyCount;
	DWORD dwReservedState;
	LONG cbState;
} COMPVARS, *PCOMPVARS;

/* What a program registers to let its user choose: it fills pc's
   fccHandler (and lQ, lKey, lDataRate as it offers them) and returns TRUE,
   or returns FALSE when the user cancels.  Runs on the calling thread. */
typedef BOOL (*NICCOMPRESSORCHOOSER)(void *pContext, HWND hwnd, UINT uiFlags, PCOMPVARS pc, const char *lpszTitle);
/* NULL removes the chooser. */
N_VFW_API void NICSetCompressorChooser(NICCOMPRESSORCHOOSER chooser, void *pContext) N_VFW_NOEXCEPT;

/* Asks the registered chooser (none: FALSE, as a cancel).  On TRUE, pc
   holds the choice, with the chosen compressor opened in hic when it is
   installed; pvIn and lpData are not used. */
N_VFW_API BOOL ICCompressorChoose(HWND hwnd, UINT uiFlags, LPVOID pvIn, LPVOID lpData, PCOMPVARS pc,
	const char *lpszTitle) N_VFW_NOEXCEPT;
/* Closes pc's compressor. */
N_VFW_API void ICCompressorFree(PCOMPVARS pc) N_VFW_NOEXCEPT;

#ifdef __cplusplus
static_assert(sizeof(COMPVARS) == 64, "COMPVARS keeps its 64 bytes");
static_assert(sizeof(AVISTREAMINFOW) == 204, "AVISTREAMINFOW keeps its Windows size");
static_assert(sizeof(AVICOMPRESSOPTIONS) == 56, "AVICOMPRESSOPTIONS keeps its 64-bit Windows size");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER keeps its 40 bytes");
static_assert(sizeof(ICCOMPRESS) == 88, "ICCOMPRESS has its 64-bit Windows layout");
#endif

#endif
