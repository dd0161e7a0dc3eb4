#ifndef PVAPI_H_INCLUDED
#define PVAPI_H_INCLUDED

/* A simulated GigE camera library: the calls a camera module makes, with
   cameras described by PvApi.ini beside the library or added by a test
   through the control API at the end.  A camera of PvApi.ini that cannot
   be used (a frame file unreadable, a number unreadable) is left out, and
   PvLeftOutCameraGet tells why.  Offsets named in comments are those
   of the 32-bit layout; the records keep the field order. */

#include <stdint.h>

#define PV_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void *tPvHandle;
typedef uint32_t tPvUint32;
typedef float tPvFloat32;

typedef enum
{
	ePvErrSuccess = 0,
	ePvErrCameraFault = 1,
	ePvErrInternalFault = 2,
	ePvErrBadHandle = 3,
	ePvErrBadParameter = 4,
	ePvErrBadSequence = 5,
	ePvErrNotFound = 6,
	ePvErrAccessDenied = 7,
	ePvErrUnplugged = 8,
	ePvErrInvalidSetup = 9,
	ePvErrResources = 10,
	ePvErrBandwidth = 11,
	ePvErrQueueFull = 12,
	ePvErrBufferTooSmall = 13,
	ePvErrCancelled = 14,
	ePvErrDataLost = 15,
	ePvErrDataMissing = 16,
	ePvErrTimeout = 17,
	ePvErrOutOfRange = 18,
	ePvErrWrongType = 19,
	ePvErrForbidden = 20,
	ePvErrUnavailable = 21,
	ePvErrFirewall = 22,
	ePvErrForce32 = 0x7FFFFFFF /* any code a newer library may give */
} tPvErr;

typedef enum
{
	ePvLinkAdd = 1,
	ePvLinkRemove = 2
} tPvLinkEvent;

typedef enum
{
	ePvAccessMonitor = 2,
	ePvAccessMaster = 4
} tPvAccessFlags;

typedef enum
{
	ePvFmtMono8 = 0,
	ePvFmtMono16 = 1,
	ePvFmtRgb24 = 4,
	ePvFmtRgb48 = 5
} tPvImageFormat;

typedef struct tPvCameraInfoEx
{
	tPvUint32 StructVer;          /* 0 */
	tPvUint32 UniqueId;           /* 4 */
	char CameraName[32];          /* 8 */
	char ModelName[32];           /* 40 */
	char PartNumber[32];          /* 72 */
	char SerialNumber[32];        /* 104 */
	char FirmwareVersion[32];     /* 136 */
	tPvUint32 PermittedAccess;    /* 168 */
	tPvUint32 InterfaceId;        /* 172 */
	tPvUint32 InterfaceType;      /* 176 */
} tPvCameraInfoEx;

typedef struct tPvFrame
{
	void *ImageBuffer;            /* 0 */
	tPvUint32 ImageBufferSize;    /* 4 */
	void *AncillaryBuffer;        /* 8 */
	tPvUint32 AncillaryBufferSize;/* 12 */
	void *Context[4];             /* 16 */
	tPvUint32 Reserved1[8];       /* 32 */
	tPvErr Status;                /* 64 */
	tPvUint32 ImageSize;          /* 68 */
	tPvUint32 AncillarySize;      /* 72 */
	tPvUint32 Width;              /* 76 */
	tPvUint32 Height;             /* 80 */
	tPvUint32 RegionX;            /* 84 */
	tPvUint32 RegionY;            /* 88 */
	tPvUint32 Format;             /* 92 */
	tPvUint32 BitDepth;           /* 96 */
	tPvUint32 BayerPattern;       /* 100 */
	tPvUint32 FrameCount;         /* 104 */
	tPvUint32 TimestampLo;        /* 108 */
	tPvUint32 TimestampHi;        /* 112 */
	tPvUint32 Reserved2[32];      /* 116 */
} tPvFrame;

typedef void (*tPvLinkCallback)(void *Context, tPvUint32 Interface, tPvLinkEvent Event, tPvUint32 UniqueId);
typedef void (*tPvFrameCallback)(tPvFrame *Frame);

PV_API tPvErr PvInitialize(void);
PV_API void PvUnInitialize(void);
PV_API tPvErr PvLinkCallbackRegister(tPvLinkCallback Callback, tPvLinkEvent Event, void *Context);
PV_API tPvErr PvLinkCallbackUnRegister(tPvLinkCallback Callback, tPvLinkEvent Event);
PV_API tPvUint32 PvCameraListEx(tPvCameraInfoEx *List, tPvUint32 ListLength, tPvUint32 *pConnectedNum, tPvUint32 Size);
PV_API tPvUint32 PvCameraCount(void);
PV_API tPvErr PvCameraOpen(tPvUint32 UniqueId, tPvAccessFlags AccessFlag, tPvHandle *pCamera);
PV_API tPvErr PvCameraClose(tPvHandle Camera);
PV_API tPvErr PvAttrUint32Get(tPvHandle Camera, const char *Name, tPvUint32 *pValue);
PV_API tPvErr PvAttrEnumGet(tPvHandle Camera, const char *Name, char *pBuffer, unsigned long BufferSize, unsigned long *pSize);
PV_API tPvErr PvAttrEnumSet(tPvHandle Camera, const char *Name, const char *Value);
PV_API tPvErr PvAttrFloat32Get(tPvHandle Camera, const char *Name, tPvFloat32 *pValue);
PV_API tPvErr PvCaptureAdjustPacketSize(tPvHandle Camera, tPvUint32 MaximumPacketSize);
PV_API tPvErr PvCaptureStart(tPvHandle Camera);
PV_API tPvErr PvCaptureQueueFrame(tPvHandle Camera, tPvFrame *pFrame, tPvFrameCallback Callback);
PV_API tPvErr PvCommandRun(tPvHandle Camera, const char *Command);
PV_API tPvErr PvCaptureQueueClear(tPvHandle Camera);
PV_API tPvErr PvCaptureEnd(tPvHandle Camera);
PV_API tPvErr PvCaptureWaitForFrameDone(tPvHandle Camera, tPvFrame *pFrame, unsigned long Timeout);

/* Our own addition, which other builds of the library lack: a camera of
   PvApi.ini that the last PvInitialize left out, and why.  The texts are
   cut to the fields' size. */
typedef struct tPvLeftOutCamera
{
	char UniqueId[32];            /* as the file gives it */
	char File[4096];              /* the path of PvApi.ini */
	char Reason[4096];
} tPvLeftOutCamera;

/* Fills the Index-th (from 0) camera left out; ePvErrNotFound past the
   last, ePvErrBadParameter without a record. */
PV_API tPvErr PvLeftOutCameraGet(tPvUint32 Index, tPvLeftOutCamera *pCamera);

/* Test control.  A camera as PvApi.ini describes it; Formats is a
   comma-separated list of accepted "PixelFormat" names (of which the
   library can give Mono8, Mono16, Rgb24 and Rgb48; the camera starts in
   the first of those it lists), Fail a
   "<function> <code> <n>" rule or NULL (from the n-th call on, function
   fails with code; "<function> <code> <n> gone" also unplugs the camera at
   that call, with none of the link events a real unplug sends after it).
   Rate 0 completes frames only on request.  Frames, a comma-separated list of PNG files or NULL: frame k
   shows file k modulo their count instead of the pattern (mono formats take
   the luma of colour files); a Width and Height of 0 take the first file's
   size, and every file must have the camera's size.  Added and removed cameras raise link events, which are
   delivered before these calls return. */
typedef struct tPvTestCamera
{
	tPvUint32 UniqueId;
	const char *Name;
	const char *Model;
	const char *Serial;
	tPvUint32 Width;
	tPvUint32 Height;
	const char *Formats;
	tPvUint32 Rate;
	const char *Fail;
	const char *Frames;
} tPvTestCamera;

/* 4 when the description is unusable (no picture size, none of the four
   pixel formats above, a frame file unreadable or of another size), 4 too
   when the UniqueId is taken. */
PV_API tPvErr PvTestAddCamera(const tPvTestCamera *pCamera);
PV_API tPvErr PvTestRemoveCamera(tPvUint32 UniqueId);
/* Completes the next Count queued frames of the camera with Status (0: the
   pattern), on the library's own thread; returns once they were handed to
   their callbacks.  Fewer queued frames complete fewer. */
PV_API tPvErr PvTestCompleteFrames(tPvUint32 UniqueId, tPvUint32 Count, tPvErr Status);
/* The last "PixelFormat" set on the camera, or NULL. */
PV_API const char *PvTestPixelFormat(tPvUint32 UniqueId);
/* The folder whose PvApi.ini the next PvInitialize reads in place of the
   one beside the library; NULL or "" goes back to that one. */
PV_API void PvTestSetIniFolder(const char *Folder);
/* Removes every camera added by the test, without link events, and goes
   back to the PvApi.ini beside the library. */
PV_API void PvTestReset(void);

#ifdef __cplusplus
}
#endif

#endif
