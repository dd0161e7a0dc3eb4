#ifndef N_PLATFORM_GDI_H_INCLUDED
#define N_PLATFORM_GDI_H_INCLUDED

/* The part of the Windows graphics interface that images are exchanged
   through: device-independent bitmap sections, device bitmaps, their colour
   tables and bits, and memory device contexts to select them into.  Records
   have the Windows field order; on this 64-bit platform the pointer fields
   make BITMAP 32 and DIBSECTION 104 bytes, which is what GetObjectW returns.
   Handles are checked: a stale or foreign handle fails with
   ERROR_INVALID_HANDLE instead of being followed. */

#include <NPlatformKernel32.h>

#define N_GDI_API N_WIN_API
#define N_GDI_NOEXCEPT N_WIN_NOEXCEPT

typedef struct NGdiObject *HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef struct NGdiDeviceContext *HDC;

#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)
#define DIB_RGB_COLORS 0u
#define DIB_PAL_COLORS 1u
#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u

typedef struct BITMAP
{
	LONG bmType;
	LONG bmWidth;
	LONG bmHeight;
	LONG bmWidthBytes; /* word-aligned for device bitmaps, double-word-aligned for DIB sections */
	WORD bmPlanes;
	WORD bmBitsPixel;
	void *bmBits; /* the pixels of a DIB section; NULL for a device bitmap */
} BITMAP;

typedef struct BITMAPINFOHEADER
{
	DWORD biSize;
	LONG biWidth;
	LONG biHeight; /* negative: the first row is the top row */
	WORD biPlanes;
	WORD biBitCount;
	DWORD biCompression;
	DWORD biSizeImage;
	LONG biXPelsPerMeter;
	LONG biYPelsPerMeter;
	DWORD biClrUsed;
	DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct RGBQUAD
{
	BYTE rgbBlue;
	BYTE rgbGreen;
	BYTE rgbRed;
	BYTE rgbReserved;
} RGBQUAD;

/* An information header of 40, 108 or 124 bytes (biSize), then the three
   masks when a 40-byte header has bit fields, then the colour table. */
typedef struct BITMAPINFO
{
	BITMAPINFOHEADER bmiHeader;
	RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct DIBSECTION
{
	BITMAP dsBm;
	BITMAPINFOHEADER dsBmih; /* always the 40-byte form, with the height's sign as created */
	DWORD dsBitfields[3]; /* red, green, blue masks with bit fields */
	HANDLE dshSection;
	DWORD dsOffset;
} DIBSECTION;

/* Only DIB_RGB_COLORS and no section (hSection NULL) are supported. The
   bits are zeroed; *ppvBits points at them until the bitmap is deleted. */
N_GDI_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, void **ppvBits, HANDLE hSection,
	DWORD offset) N_GDI_NOEXCEPT;
/* A device bitmap of word-aligned rows, top row first, copied from pBits
   (or zeroed when it is NULL).  One plane only. */
N_GDI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void *pBits) N_GDI_NOEXCEPT;
/* pv NULL: the size of the record h has.  A DIB section fills a DIBSECTION
   when c allows it, else its BITMAP; a device bitmap fills a BITMAP.
   Returns the bytes written, 0 on failure. */
N_GDI_API int GetObjectW(HANDLE h, int c, void *pv) N_GDI_NOEXCEPT;
/* Copies up to cb bytes of a bitmap's rows; returns the bytes copied. */
N_GDI_API LONG GetBitmapBits(HBITMAP hbit, LONG cb, void *lpvBits) N_GDI_NOEXCEPT;
/* The colour table entries of the DIB section selected into hdc, from
   iStart; returns the entries copied, 0 when there are none. */
N_GDI_API UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD *prgbq) N_GDI_NOEXCEPT;
/* A memory device context; hdc must be NULL. */
N_GDI_API HDC CreateCompatibleDC(HDC hdc) N_GDI_NOEXCEPT;
/* Selects a bitmap into a device context and returns the one it held;
   HGDI_ERROR for a bitmap selected elsewhere, NULL for a bad handle. */
N_GDI_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) N_GDI_NOEXCEPT;
N_GDI_API BOOL DeleteDC(HDC hdc) N_GDI_NOEXCEPT;
/* Fails for a bitmap still selected into a device context. */
N_GDI_API BOOL DeleteObject(HGDIOBJ ho) N_GDI_NOEXCEPT;
/* Drawing is never batched here: always succeeds. */
N_GDI_API BOOL GdiFlush(void) N_GDI_NOEXCEPT;

/* The calls above leave their error in the thread's one last error of
   kernel32 (GetLastError). */

#endif
