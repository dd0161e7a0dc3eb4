#ifndef NIST_COM_H_INCLUDED
#define NIST_COM_H_INCLUDED

/* NIST_COM: the plain-text list of key and value pairs that NIST image
   formats carry in a comment.  Entry 0 is always the signature "NIST_COM"
   whose value is the number of entries.  Text form: every entry as key,
   one space, value and a line feed; keys and values are 7-bit ASCII
   without whitespace, values may be empty. */

#include <NTypes.h>

typedef HNObject HNistCom;

N_BEGIN_C

N_API HNType NistComTypeOf(void) N_NOEXCEPT;

/* A record holding only "NIST_COM 1".  flags are reserved (0). */
N_API NResult NistComCreate(NUInt flags, HNistCom *phNistCom) N_NOEXCEPT;
/* Parses the text form; the entries past the declared count are ignored. */
N_API NResult NistComCreateFromMemory(const void *arBuffer, NSizeType bufferSize, NUInt flags,
	HNistCom *phNistCom) N_NOEXCEPT;

N_API NResult NistComGetCount(HNistCom hNistCom, NInt *pValue) N_NOEXCEPT;
/* The zero-terminated key, owned by the record. */
N_API NResult NistComGetKey(HNistCom hNistCom, NInt index, const NAChar **pszValue) N_NOEXCEPT;
N_API NResult NistComGetKeyLength(HNistCom hNistCom, NInt index, NInt *pValue) N_NOEXCEPT;
/* The value bytes (no terminator), owned by the record; NULL when empty. */
N_API NResult NistComGetValue(HNistCom hNistCom, NInt index, const NAChar **parValue) N_NOEXCEPT;
N_API NResult NistComGetValueLength(HNistCom hNistCom, NInt index, NInt *pValue) N_NOEXCEPT;
/* Copies the value bytes without terminator and returns their count; a
   NULL arValue only measures. */
N_API NResult NistComGetValueDst(HNistCom hNistCom, NInt index, NAChar *arValue, NInt valueLength) N_NOEXCEPT;

/* valueLength -1: arValue is zero-terminated. */
N_API NResult NistComSetValue(HNistCom hNistCom, NInt index, const NAChar *arValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NistComSetValueW(HNistCom hNistCom, NInt index, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NistComSetValueInt32(HNistCom hNistCom, NInt index, NInt32 value) N_NOEXCEPT;
/* Fixed point with six decimals. */
N_API NResult NistComSetValueDouble(HNistCom hNistCom, NInt index, NDouble value) N_NOEXCEPT;

/* Inserts an entry with an empty value at index 0..count. */
N_API NResult NistComInsert(HNistCom hNistCom, NInt index, const NAChar *szKey) N_NOEXCEPT;
N_API NResult NistComAdd(HNistCom hNistCom, const NAChar *szKey, NInt *pIndex) N_NOEXCEPT;
/* *pIndex: the first entry whose key equals szKey exactly, or -1. */
N_API NResult NistComFind(HNistCom hNistCom, const NAChar *szKey, NInt *pIndex) N_NOEXCEPT;

/* Writes the text form when arBuffer is not NULL; *pSize is its size. */
N_API NResult NistComSaveToMemory(HNistCom hNistCom, void *arBuffer, NSizeType bufferSize, NUInt flags,
	NSizeType *pSize) N_NOEXCEPT;
N_API NResult NistComGetSize(HNistCom hNistCom, NUInt flags, NSizeType *pSize) N_NOEXCEPT;

N_END_C

#endif
