#ifndef N_FILE_STREAM_H_INCLUDED
#define N_FILE_STREAM_H_INCLUDED

#include <NStreams.h>

/* The stream over a file.  Paths follow the kit's rules ("\" and "/" both
   separate).  The handle of a file stream is the system's file descriptor;
   a negative value stands for no file.  Streams over the same handle share
   its position. */

typedef enum NFileMode_ N_ENUM_INT32
{
	nfmAppend = 0,       /* open or create, then move to the end; not with nfaRead */
	nfmCreate = 1,       /* create, replacing an existing file */
	nfmCreateNew = 2,    /* create; fails when the file exists */
	nfmOpen = 3,         /* open; fails when the file does not exist */
	nfmOpenOrCreate = 4, /* open, or create when missing */
	nfmTruncate = 5      /* open an existing file and cut it to length 0; only with nfaWrite */
} NFileMode;

/* What other openers of the same file may do meanwhile: bit 0 read, bit 1
   write.  Conflicting opens within the process fail with N_E_SECURITY. */
typedef enum NFileShare_ N_ENUM_INT32
{
	nfsNone = 0,
	nfsRead = 1,
	nfsWrite = 2,
	nfsReadWrite = 3
} NFileShare;

N_BEGIN_C

N_API HNType NFileStreamTypeOf(void) N_NOEXCEPT;

N_API NResult NFileStreamCreateExA(const NAChar *szPath, NFileMode mode, NFileAccess access, NFileShare share,
	HNFileStream *phStream) N_NOEXCEPT;
N_API NResult NFileStreamCreateExW(const NWChar *szPath, NFileMode mode, NFileAccess access, NFileShare share,
	HNFileStream *phStream) N_NOEXCEPT;
/* nfmOpen, nfaRead, others may read. */
N_API NResult NFileStreamOpenReadA(const NAChar *szPath, HNFileStream *phStream) N_NOEXCEPT;
N_API NResult NFileStreamOpenReadW(const NWChar *szPath, HNFileStream *phStream) N_NOEXCEPT;
/* Shares nothing; writes only for nfmAppend and nfmTruncate, else reads and
   writes. */
N_API NResult NFileStreamCreateA(const NAChar *szPath, NFileMode mode, HNFileStream *phStream) N_NOEXCEPT;
N_API NResult NFileStreamCreateW(const NWChar *szPath, NFileMode mode, HNFileStream *phStream) N_NOEXCEPT;
/* Others may read a file opened for reading only; else shares nothing. */
N_API NResult NFileStreamCreateWithAccessA(const NAChar *szPath, NFileMode mode, NFileAccess access,
	HNFileStream *phStream) N_NOEXCEPT;
N_API NResult NFileStreamCreateWithAccessW(const NWChar *szPath, NFileMode mode, NFileAccess access,
	HNFileStream *phStream) N_NOEXCEPT;
/* Wraps an open file descriptor; it is closed with the stream only when
   ownsHandle is set. */
N_API NResult NFileStreamCreateFromHandle(NIntPtr handle, NFileAccess access, NBool ownsHandle,
	HNFileStream *phStream) N_NOEXCEPT;
N_API NResult NFileStreamGetHandle(HNFileStream hStream, NIntPtr *phValue) N_NOEXCEPT;

N_END_C

#endif
