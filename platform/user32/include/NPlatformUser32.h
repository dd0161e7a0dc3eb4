#ifndef N_PLATFORM_USER32_H_INCLUDED
#define N_PLATFORM_USER32_H_INCLUDED

/* Windows without a display: window classes, hidden windows owned by the
   thread that made them, per-thread message queues, messages sent across
   threads, and device notifications.

   Nothing is ever drawn.  A window is a procedure, a user value and the
   thread whose queue it belongs to; a message sent from another thread
   waits in that queue until its thread asks for messages, as on Windows.
   Device changes come from one inotify watcher on /dev (and /dev/snd):
   capture nodes appearing or going away reach the windows registered for
   device-interface notifications as WM_DEVICECHANGE with
   DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, and any change of /dev is
   sent as DBT_DEVNODES_CHANGED to every top-level window. */

#include "NPlatformKernel32.h"

typedef struct NUser32Window_ *HWND;
typedef void *HMENU;
typedef void *HICON;
typedef void *HCURSOR;
typedef void *HBRUSH;
typedef void *HDEVNOTIFY;

typedef LRESULT (*WNDPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

typedef struct tagPOINT
{
	LONG x;
	LONG y;
} POINT;

typedef struct tagMSG
{
	HWND hwnd;
	UINT message;
	WPARAM wParam;
	LPARAM lParam;
	DWORD time;
	POINT pt;
} MSG;

typedef struct tagWNDCLASSEXW
{
	UINT cbSize;
	UINT style;
	WNDPROC lpfnWndProc;
	int cbClsExtra;
	int cbWndExtra;
	HINSTANCE hInstance;
	HICON hIcon;
	HCURSOR hCursor;
	HBRUSH hbrBackground;
	LPCWSTR lpszMenuName;
	LPCWSTR lpszClassName;
	HICON hIconSm;
} WNDCLASSEXW;

typedef struct tagCREATESTRUCTW
{
	LPVOID lpCreateParams;
	HINSTANCE hInstance;
	HMENU hMenu;
	HWND hwndParent;
	int cy;
	int cx;
	int y;
	int x;
	LONG style;
	LPCWSTR lpszName;
	LPCWSTR lpszClass;
	DWORD dwExStyle;
} CREATESTRUCTW;

/* Device broadcasts.  The records keep the Windows field order and sizes. */
typedef struct _DEV_BROADCAST_HDR
{
	DWORD dbch_size;
	DWORD dbch_devicetype;
	DWORD dbch_reserved;
} DEV_BROADCAST_HDR;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_W
{
	DWORD dbcc_size;
	DWORD dbcc_devicetype;
	DWORD dbcc_reserved;
	GUID dbcc_classguid;
	WCHAR dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_W;

#ifdef __cplusplus
static_assert(sizeof(DEV_BROADCAST_HDR) == 12, "DEV_BROADCAST_HDR keeps its Windows size");
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "DEV_BROADCAST_DEVICEINTERFACE_W keeps its Windows size");
#endif

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_NCDESTROY 0x0082u
#define WM_DEVICECHANGE 0x0219u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define DBT_DEVNODES_CHANGED 0x0007u
#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005u

#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000u
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004u

#define WS_OVERLAPPED 0x00000000u
#define WS_THICKFRAME 0x00040000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define CW_USEDEFAULT ((int)0x80000000)
#define COLOR_WINDOW 5

#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u

/* Window classes, looked up by name and module instance. */
N_WIN_API ATOM RegisterClassExW(const WNDCLASSEXW *lpwcx) N_WIN_NOEXCEPT;
N_WIN_API BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) N_WIN_NOEXCEPT;

/* Windows belong to the calling thread: it alone destroys them and reads
   their messages.  WM_CREATE is sent before the window is handed out; -1
   from it fails the creation. */
N_WIN_API HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
	int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
	LPVOID lpParam) N_WIN_NOEXCEPT;
N_WIN_API HWND CreateWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
	int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
	LPVOID lpParam) N_WIN_NOEXCEPT;
N_WIN_API BOOL DestroyWindow(HWND hWnd) N_WIN_NOEXCEPT;
N_WIN_API BOOL IsWindow(HWND hWnd) N_WIN_NOEXCEPT;
N_WIN_API DWORD GetWindowThreadProcessId(HWND hWnd, DWORD *lpdwProcessId) N_WIN_NOEXCEPT;
N_WIN_API LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) N_WIN_NOEXCEPT;

/* The window's user value (GWLP_USERDATA only); the previous value is
   returned.  The 32-bit twin keeps the low 32 bits. */
N_WIN_API intptr_t SetWindowLongPtrW(HWND hWnd, int nIndex, intptr_t dwNewLong) N_WIN_NOEXCEPT;
N_WIN_API intptr_t GetWindowLongPtrW(HWND hWnd, int nIndex) N_WIN_NOEXCEPT;
N_WIN_API LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) N_WIN_NOEXCEPT;
N_WIN_API LONG GetWindowLongW(HWND hWnd, int nIndex) N_WIN_NOEXCEPT;

/* Messages.  A message sent to a window of another thread waits until that
   thread reads its queue (GetMessageW, PeekMessageW, or a send of its own). */
N_WIN_API BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) N_WIN_NOEXCEPT;
N_WIN_API BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) N_WIN_NOEXCEPT;
N_WIN_API void PostQuitMessage(int nExitCode) N_WIN_NOEXCEPT;
N_WIN_API LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) N_WIN_NOEXCEPT;
/* 0 with ERROR_TIMEOUT when the window's thread did not answer in time; the
   message may still run later, so lParam must not point at memory the
   sender frees on return. */
N_WIN_API LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
	UINT uTimeout, PDWORD_PTR lpdwResult) N_WIN_NOEXCEPT;
N_WIN_API BOOL GetMessageW(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) N_WIN_NOEXCEPT;
N_WIN_API BOOL PeekMessageW(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
	UINT wRemoveMsg) N_WIN_NOEXCEPT;
N_WIN_API BOOL TranslateMessage(const MSG *lpMsg) N_WIN_NOEXCEPT;
N_WIN_API LRESULT DispatchMessageW(const MSG *lpMsg) N_WIN_NOEXCEPT;

/* Device-interface notifications to a window.  The filter is a
   DEV_BROADCAST_DEVICEINTERFACE_W; its class is matched unless
   DEVICE_NOTIFY_ALL_INTERFACE_CLASSES is given. */
N_WIN_API HDEVNOTIFY RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter,
	DWORD Flags) N_WIN_NOEXCEPT;
N_WIN_API BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle) N_WIN_NOEXCEPT;

/* The class of capture devices, which video and sound capture nodes
   announce themselves under. */
#define N_USER32_CAPTURE_DEVICE_CLASS \
	{ 0x65E8773Du, 0x8F56u, 0x11D0u, { 0xA3u, 0xB9u, 0x00u, 0xA0u, 0xC9u, 0x22u, 0x31u, 0x96u } }

/* Device interface names of the nodes under /dev: "v4l2#/dev/videoN#" for a
   video capture node, "alsa#hw:C,D#" for /dev/snd/pcmCcDdc. */

/* Test hooks.  The directory watched in place of /dev (its "snd" folder
   too), taking effect at once; NULL restores /dev. */
N_WIN_API BOOL NUser32SetDeviceDirectoryForTesting(const char *szDirectory) N_WIN_NOEXCEPT;
/* Delivers wEvent as the watcher would: DBT_DEVNODES_CHANGED to the
   top-level windows, DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with a
   device-interface record of szDeviceName and the capture class to the
   registered windows (followed by DBT_DEVNODES_CHANGED).  Returns when the
   messages are queued, not when they ran. */
N_WIN_API BOOL NUser32BroadcastDeviceChangeForTesting(WPARAM wEvent, LPCWSTR szDeviceName) N_WIN_NOEXCEPT;

#endif
