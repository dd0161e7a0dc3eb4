#ifndef N_CONFIG_READER_H_INCLUDED
#define N_CONFIG_READER_H_INCLUDED

#include <NStreams.h>

/* Reads configuration text of sections and key=value pairs one item at a
   time, through a stream reader (UTF-8, or the encoding a preamble names).

   Line by line: ';' or '#' starts a comment wherever it stands; a line with
   '=' is a pair split at its last '='; otherwise a line whose last '[' comes
   before its last ']' is a section header; other lines are skipped.  Names
   and values are trimmed of control characters and spaces at both ends.

   Strings handed out by the getters are copies; typed getters parse the
   current value. */

typedef enum NConfigReaderState_ N_ENUM_INT32
{
	ncrsKeyValue = 1,     /* key and value are set */
	ncrsSectionStart = 2, /* the section name is the new section's */
	ncrsSectionEnd = 3,   /* the section name is still the ended one's; also once when the text runs out */
	ncrsEnd = 4           /* nothing more follows */
} NConfigReaderState;

N_BEGIN_C

N_API HNType NConfigReaderTypeOf(void) N_NOEXCEPT;

/* Nothing is read before the first NConfigReaderRead.  With ownsStream the
   reader frees the stream with itself; a failed create leaves it to the
   caller. */
N_API NResult NConfigReaderCreate(HNStream hStream, NBool ownsStream, HNConfigReader *phConfigReader) N_NOEXCEPT;
N_API NResult NConfigReaderCreateFromFileA(const NAChar *szFileName, HNConfigReader *phReader) N_NOEXCEPT;
N_API NResult NConfigReaderCreateFromFileW(const NWChar *szFileName, HNConfigReader *phReader) N_NOEXCEPT;

/* Advances to the next item; *pState is 0 after a failure. */
N_API NResult NConfigReaderRead(HNConfigReader hReader, NConfigReaderState *pState) N_NOEXCEPT;

/* Compare ignoring case; no section (or key) counts as an empty name. */
N_API NResult NConfigReaderIsSectionA(HNConfigReader hReader, const NAChar *szName, NBool *pResult) N_NOEXCEPT;
N_API NResult NConfigReaderIsSectionW(HNConfigReader hReader, const NWChar *szName, NBool *pResult) N_NOEXCEPT;
N_API NResult NConfigReaderIsKeyA(HNConfigReader hReader, const NAChar *szName, NBool *pResult) N_NOEXCEPT;
N_API NResult NConfigReaderIsKeyW(HNConfigReader hReader, const NWChar *szName, NBool *pResult) N_NOEXCEPT;

/* Into a caller buffer with a terminator (a NULL buffer measures); the
   result is the length. */
N_API NInt NConfigReaderGetSectionA(HNConfigReader hReader, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NConfigReaderGetSectionW(HNConfigReader hReader, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NConfigReaderGetKeyA(HNConfigReader hReader, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NConfigReaderGetKeyW(HNConfigReader hReader, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NConfigReaderGetValueA(HNConfigReader hReader, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NConfigReaderGetValueW(HNConfigReader hReader, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
/* The value without a terminator. */
N_API NInt NConfigReaderGetValueCharsA(HNConfigReader hReader, NAChar *arValue, NInt valueSize) N_NOEXCEPT;
N_API NInt NConfigReaderGetValueCharsW(HNConfigReader hReader, NWChar *arValue, NInt valueSize) N_NOEXCEPT;

N_API NResult NConfigReaderGetValueAsInt32(HNConfigReader hReader, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NConfigReaderTryGetValueAsInt32(HNConfigReader hReader, NInt32 *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NConfigReaderGetValueAsDouble(HNConfigReader hReader, NDouble *pValue) N_NOEXCEPT;
N_API NResult NConfigReaderTryGetValueAsDouble(HNConfigReader hReader, NDouble *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NConfigReaderGetValueAsBoolean(HNConfigReader hReader, NBool *pValue) N_NOEXCEPT;
N_API NResult NConfigReaderTryGetValueAsBoolean(HNConfigReader hReader, NBool *pValue, NBool *pResult) N_NOEXCEPT;

N_END_C

#endif
