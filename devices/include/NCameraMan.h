#ifndef N_CAMERA_MAN_H_INCLUDED
#define N_CAMERA_MAN_H_INCLUDED

/* The simple camera interface: a process-wide, counted list of the cameras
   present at the first initialisation, and per camera its identifier, its
   video formats as plain records, capture and the current frame, mirrored on
   request.  Initialisation and uninitialisation must not race with other
   calls; the getters read the list under its lock on any thread.  The list
   does not change until the last uninitialisation, which frees every
   camera: a camera handle stays valid until then.  A camera that goes
   stays listed; its calls that reach the camera fail with -7, and freeing
   it at the last uninitialisation reports nothing about it to the
   error-report callbacks (its going stopped its capture). */

#include <NTypes.h>
#include <NMediaHandles.h>

typedef HNObject HCamera;

/* 12 bytes: size and rate only (a rate the device does not give is 0).
   Two formats that differ only in their pixel format (Mono8 and RGB24 of one
   size and rate) are two equal records, in the device's list order, which
   the record cannot tell apart (see CameraSetCurrentVideoFormat; the camera's
   device chooses among its own formats).  A camera whose
   device lists no formats has one record: from a CameraStartCapturing that
   succeeded until CameraStopCapturing, the device's current format as that
   start left it, if it had one (a camera that learns its format from its
   first frame has one only then), also after the capture ended by itself;
   otherwise 1 x 1 at 1.0.  The format calls
   answer from the formats read at initialisation and the one the start
   learned, and never wait for a camera, nor for another thread's frame
   take that waits for one; the first initialisation reads each camera's formats once from
   what its device knows and reaches no camera: a camera over a network
   stream (a media URL) lists no formats before it captures, so it has the
   one record above, and neither the initialisation nor these calls wait
   for its server.  Of these calls only CameraStartCapturing reaches the
   camera (bounded as its module's start, 10 s); CameraGetFrame waits at
   most as its module waits for a frame (NDevice.h). */
typedef struct CameraVideoFormat_
{
	NInt32 Width;
	NInt32 Height;
	NFloat FrameRate;
} CameraVideoFormat;

/* Camera parameters (part 0): Boolean MirrorHorizontal, MirrorVertical and
   AutomaticSettings; 32-bit unsigned Gain and Exposure with their read-only
   limits (all refused with -6: the cameras offer none); strings
   IP_UserName, IP_Password, IP_ChannelId, IP_ChannelName and Video_FileName
   and the Boolean Video_DropFrames, which the camera only keeps.  A
   capturing camera takes only the mirrors, AutomaticSettings, Gain and
   Exposure. */
#define CAMERA_PARAMETER_MIRROR_HORIZONTAL 10200
#define CAMERA_PARAMETER_MIRROR_VERTICAL 10201
#define CAMERA_PARAMETER_AUTOMATIC_SETTINGS 10301
#define CAMERA_PARAMETER_GAIN 10410
#define CAMERA_PARAMETER_GAIN_MIN 10411
#define CAMERA_PARAMETER_GAIN_MAX 10412
#define CAMERA_PARAMETER_EXPOSURE 10420
#define CAMERA_PARAMETER_EXPOSURE_MIN 10421
#define CAMERA_PARAMETER_EXPOSURE_MAX 10422
#define CAMERA_PARAMETER_IP_USER_NAME 10501
#define CAMERA_PARAMETER_IP_PASSWORD 10502
#define CAMERA_PARAMETER_IP_CHANNEL_ID 10503
#define CAMERA_PARAMETER_IP_CHANNEL_NAME 10504
#define CAMERA_PARAMETER_VIDEO_FILE_NAME 10601
#define CAMERA_PARAMETER_VIDEO_DROP_FRAMES 10602

N_BEGIN_C

N_API NResult CameraManInitialize(void) N_NOEXCEPT;
N_API NResult CameraManUninitialize(void) N_NOEXCEPT;
N_API NResult CameraManGetCameraCount(NInt *pValue) N_NOEXCEPT;
/* Still CameraMan's: valid until the last uninitialisation. */
N_API NResult CameraManGetCamera(NInt index, HCamera *pHCamera) N_NOEXCEPT;
/* The first camera whose identifier equals szId (case counts), or NULL. */
N_API NResult CameraManGetCameraByIdW(const NWChar *szId, HCamera *pValue) N_NOEXCEPT;
N_API NResult CameraManGetCameraByIdA(const NAChar *szId, HCamera *pValue) N_NOEXCEPT;

N_API HNType CameraTypeOf(void) N_NOEXCEPT;
/* No size argument: ask with NULL for the length, then pass a buffer of at
   least length + 1 characters. */
N_API NInt CameraGetIdW(HCamera hCamera, NWChar *szValue) N_NOEXCEPT;
N_API NInt CameraGetIdA(HCamera hCamera, NAChar *szValue) N_NOEXCEPT;
/* The number of formats; with arFormats, the records too (size it with a
   first call with NULL). */
N_API NInt CameraGetVideoFormats(HCamera hCamera, CameraVideoFormat *arFormats) N_NOEXCEPT;
N_API NResult CameraGetCurrentVideoFormat(HCamera hCamera, CameraVideoFormat *pVideoFormat) N_NOEXCEPT;
/* Selects on the device every format whose record equals the request, in
   list order: of equal records the last becomes current.  -6 when none
   does; -7 while capturing. */
N_API NResult CameraSetCurrentVideoFormat(HCamera hCamera, const CameraVideoFormat *pVideoFormat) N_NOEXCEPT;
N_API NResult CameraStartCapturing(HCamera hCamera) N_NOEXCEPT;
/* The capture is the camera device's, which its going stops for good: a
   program may stop a camera on any thread while its device goes; the stop
   returns success or -7 "Device is not available", and the camera captures
   no more. */
N_API NResult CameraStopCapturing(HCamera hCamera) N_NOEXCEPT;
N_API NResult CameraIsCapturing(HCamera hCamera, NBool *pValue) N_NOEXCEPT;
/* The current frame, mirrored as the parameters say, the caller's; NULL
   when the camera has none yet. */
N_API NResult CameraGetFrame(HCamera hCamera, HNImage *pHImage) N_NOEXCEPT;

N_END_C

#endif
