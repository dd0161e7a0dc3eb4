#ifndef N_TEXT_READERS_H_INCLUDED
#define N_TEXT_READERS_H_INCLUDED

#include <NObject.h>

/* Readers of text: characters, runs of characters, lines and the rest of the
   text, each in a narrow (A, UTF-8 code units) and a wide (W, UTF-16 units)
   twin.  A reader reads in one width only: the first read fixes it, and a
   read in the other width then fails with N_E_INVALID_OPERATION.

   Narrow characters come as signed bytes widened to 32 bits (so the byte 0xFF
   reads as -1, like the end), wide ones as 0..65535; -1 is the end.  Lines
   end at CR, LF or CR LF; the line end is consumed and not part of the line.
   ReadLine and ReadToEnd hand out a new zero-terminated string (free it with
   NFree) and return its length; ReadLine gives NULL with 0 at the end. */

typedef NResult (*NTextReaderPeekCharProc)(HNTextReader hReader, NInt *pValue);
typedef NResult (*NTextReaderReadCharProc)(HNTextReader hReader, NInt *pValue);
typedef NResult (*NTextReaderReadProcA)(HNTextReader hReader, NAChar *szBuffer, NInt count, NInt *pCharsRead);
typedef NResult (*NTextReaderReadProcW)(HNTextReader hReader, NWChar *szBuffer, NInt count, NInt *pCharsRead);
typedef NResult (*NTextReaderReadStringProcA)(HNTextReader hReader, NAChar **pszValue);
typedef NResult (*NTextReaderReadStringProcW)(HNTextReader hReader, NWChar **pszValue);

/* The type record of NTextReader and its kinds: the operations follow the
   slot area of NType.  NTextReader's own operations fail with
   N_E_NOT_IMPLEMENTED; the handle API has checked every argument before an
   operation runs. */
typedef struct NTextReaderType_
{
	NType type;
	NTextReaderPeekCharProc pPeekCharA;
	NTextReaderPeekCharProc pPeekCharW;
	NTextReaderReadCharProc pReadCharA;
	NTextReaderReadCharProc pReadCharW;
	NTextReaderReadProcA pReadA;
	NTextReaderReadProcW pReadW;
	NTextReaderReadStringProcA pReadLineA;
	NTextReaderReadStringProcW pReadLineW;
	NTextReaderReadStringProcA pReadToEndA;
	NTextReaderReadStringProcW pReadToEndW;
} NTextReaderType;

typedef struct NTextReader_
{
	NObject object;
} NTextReader;

N_BEGIN_C

N_API HNType NTextReaderTypeOf(void) N_NOEXCEPT;
N_API HNType NNullTextReaderTypeOf(void) N_NOEXCEPT;
N_API HNType NStringReaderTypeOf(void) N_NOEXCEPT;

N_API NResult NTextReaderPeekCharA(HNTextReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NTextReaderPeekCharW(HNTextReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NTextReaderReadCharA(HNTextReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NTextReaderReadCharW(HNTextReader hReader, NInt *pValue) N_NOEXCEPT;
/* Copies up to count characters (no terminator); 0 at the end. */
N_API NResult NTextReaderReadA(HNTextReader hReader, NAChar *szBuffer, NInt count, NInt *pCharsRead) N_NOEXCEPT;
N_API NResult NTextReaderReadW(HNTextReader hReader, NWChar *szBuffer, NInt count, NInt *pCharsRead) N_NOEXCEPT;
N_API NResult NTextReaderReadLineA(HNTextReader hReader, NAChar **pszValue) N_NOEXCEPT;
N_API NResult NTextReaderReadLineW(HNTextReader hReader, NWChar **pszValue) N_NOEXCEPT;
N_API NResult NTextReaderReadToEndA(HNTextReader hReader, NAChar **pszValue) N_NOEXCEPT;
N_API NResult NTextReaderReadToEndW(HNTextReader hReader, NWChar **pszValue) N_NOEXCEPT;

/* The shared null text reader, always at the end (ReadToEnd gives NULL
   there).  Not owned by the caller, who must not free it. */
N_API NResult NTextReaderGetNull(HNTextReader *phValue) N_NOEXCEPT;

/* A reader over text in memory: narrow text in the code page or wide UTF-16
   text.  valueLength is the array's size in bytes for both forms, or -1 for
   an array that ends at its first zero character.  The array is not copied
   and is decoded at the first read, so it must stay valid until then (with
   ownsValues the reader frees it with NFree when it is freed). */
N_API NResult NStringReaderCreateA(const NAChar *arValues, NInt valueLength, NBool ownsValues,
	HNStringReader *phReader) N_NOEXCEPT;
N_API NResult NStringReaderCreateW(const NWChar *arValues, NInt valueLength, NBool ownsValues,
	HNStringReader *phReader) N_NOEXCEPT;

N_END_C

#endif
