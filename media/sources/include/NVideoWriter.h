#ifndef N_VIDEO_WRITER_H_INCLUDED
#define N_VIDEO_WRITER_H_INCLUDED

/* Recording RGB images into an AVI file.  The options hold the compressor
   the user chose (none: frames are stored uncompressed); "MJPG" compresses
   each frame with the kit's JPEG writer.  A writer is used by one thread at
   a time; freeing it completes the file. */

#include <NImage.h>

/* A window of the platform's window interface: HWND of NPlatformUser32.h is
   this pointer.  Only the tag is named here, so that including this header
   brings none of that interface's Windows names. */
struct NUser32Window_;

typedef HNObject HNVideoWriterOptions;
typedef HNObject HNVideoWriter;

N_BEGIN_C

N_API HNType NVideoWriterOptionsTypeOf(void) N_NOEXCEPT;
N_API HNType NVideoWriterTypeOf(void) N_NOEXCEPT;

/* Asks the program's compressor chooser, with hWnd as the parent of its
   dialog.  A cancelled choice gives options without settings. */
N_API NResult NVideoWriterOptionsCreate(struct NUser32Window_ *hWnd, HNVideoWriterOptions *phOptions) N_NOEXCEPT;

/* A new AVI file playing at 65535 / trunc(65535 / frameRate) frames a
   second; frameRate from 1 to 65535.  hOptions may be NULL (uncompressed);
   it must live until the first frame is added.  width and height do not
   constrain the frames: the first frame fixes the size of all.  A file
   that cannot be made fails with -1 "Failed to create AVI file", the file
   in double quotes and, where the system gave one, its reason ("No such
   file or directory", "Permission denied"). */
N_API NResult NVideoWriterCreate(const NWChar *szFileName, NInt width, NInt height, NDouble frameRate,
	HNVideoWriterOptions hOptions, HNVideoWriter *phWriter) N_NOEXCEPT;
N_API NResult NVideoWriterCreateA(const NAChar *szFileName, NInt width, NInt height, NDouble frameRate,
	HNVideoWriterOptions hOptions, HNVideoWriter *phWriter) N_NOEXCEPT;
/* Appends an npfRgb image of the first frame's size.  After a failed write
   every later frame is refused. */
N_API NResult NVideoWriterAddFrame(HNVideoWriter hWriter, HNImage hFrame) N_NOEXCEPT;

N_END_C

#endif
