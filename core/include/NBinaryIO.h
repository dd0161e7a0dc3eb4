#ifndef N_BINARY_IO_H_INCLUDED
#define N_BINARY_IO_H_INCLUDED

#include <NStreams.h>

/* Typed values on a stream in a byte order chosen at creation: each value is
   its plain fixed-width form (IEEE 754 bit patterns for floating point), with
   its bytes reversed for big endian.  Reads are exact: fewer bytes than asked
   fail with N_E_END_OF_STREAM, the bytes that did arrive being in the
   caller's buffer.  With ownsStream the reader or writer owns its stream and
   frees it with itself (a failed create leaves it to the caller); without
   it the stream must outlive it. */

N_BEGIN_C

N_API HNType NBinaryWriterTypeOf(void) N_NOEXCEPT;
N_API HNType NBinaryReaderTypeOf(void) N_NOEXCEPT;

N_API NResult NBinaryWriterCreate(HNStream hStream, NBool ownsStream, NByteOrder byteOrder, HNBinaryWriter *phWriter) N_NOEXCEPT;
N_API NResult NBinaryWriterGetNull(HNBinaryWriter *phValue) N_NOEXCEPT;
/* The stream itself, not a new reference. */
N_API NResult NBinaryWriterGetStream(HNBinaryWriter hWriter, HNStream *phValue) N_NOEXCEPT;
N_API NResult NBinaryWriterGetByteOrder(HNBinaryWriter hWriter, NByteOrder *pValue) N_NOEXCEPT;
N_API NResult NBinaryWriterGetPosition(HNBinaryWriter hWriter, NLong *pValue) N_NOEXCEPT;
N_API NResult NBinaryWriterSetPosition(HNBinaryWriter hWriter, NLong value) N_NOEXCEPT;
N_API NResult NBinaryWriterSeek(HNBinaryWriter hWriter, NLong offset, NSeekOrigin origin) N_NOEXCEPT;
N_API NResult NBinaryWriterFlush(HNBinaryWriter hWriter) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteByte(HNBinaryWriter hWriter, NByte value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteSByte(HNBinaryWriter hWriter, NSByte value) N_NOEXCEPT;
/* One byte: 1 for any non-zero value, else 0. */
N_API NResult NBinaryWriterWriteBoolean(HNBinaryWriter hWriter, NBool value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteCharA(HNBinaryWriter hWriter, NAChar value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteUInt16(HNBinaryWriter hWriter, NUInt16 value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteInt16(HNBinaryWriter hWriter, NInt16 value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteUInt32(HNBinaryWriter hWriter, NUInt32 value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteInt32(HNBinaryWriter hWriter, NInt32 value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteUInt64(HNBinaryWriter hWriter, NUInt64 value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteInt64(HNBinaryWriter hWriter, NInt64 value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteSingle(HNBinaryWriter hWriter, NSingle value) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteDouble(HNBinaryWriter hWriter, NDouble value) N_NOEXCEPT;
N_API NResult NBinaryWriterWrite(HNBinaryWriter hWriter, const void *pBuffer, NSizeType count) N_NOEXCEPT;
N_API NResult NBinaryWriterWriteBytes(HNBinaryWriter hWriter, const void *pBuffer, NSizeType count) N_NOEXCEPT;

N_API NResult NBinaryReaderCreate(HNStream hStream, NBool ownsStream, NByteOrder byteOrder, HNBinaryReader *phReader) N_NOEXCEPT;
N_API NResult NBinaryReaderGetNull(HNBinaryReader *phValue) N_NOEXCEPT;
N_API NResult NBinaryReaderGetStream(HNBinaryReader hReader, HNStream *phValue) N_NOEXCEPT;
N_API NResult NBinaryReaderGetByteOrder(HNBinaryReader hReader, NByteOrder *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderGetPosition(HNBinaryReader hReader, NLong *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderSetPosition(HNBinaryReader hReader, NLong value) N_NOEXCEPT;
N_API NResult NBinaryReaderSeek(HNBinaryReader hReader, NLong offset, NSeekOrigin origin) N_NOEXCEPT;
/* The next byte as 0..255, or -1 at the end (no error). */
N_API NResult NBinaryReaderReadRawByte(HNBinaryReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadByte(HNBinaryReader hReader, NByte *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadSByte(HNBinaryReader hReader, NSByte *pValue) N_NOEXCEPT;
/* True for any non-zero byte. */
N_API NResult NBinaryReaderReadBoolean(HNBinaryReader hReader, NBool *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadCharA(HNBinaryReader hReader, NAChar *pValue) N_NOEXCEPT;
/* The next byte as a signed character (0x80..0xFF give -128..-1) without
   consuming it, or -1 at the end or on a stream that cannot seek. */
N_API NResult NBinaryReaderPeekCharA(HNBinaryReader hReader, NInt *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadUInt16(HNBinaryReader hReader, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadInt16(HNBinaryReader hReader, NInt16 *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadUInt32(HNBinaryReader hReader, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadInt32(HNBinaryReader hReader, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadUInt64(HNBinaryReader hReader, NUInt64 *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadInt64(HNBinaryReader hReader, NInt64 *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadSingle(HNBinaryReader hReader, NSingle *pValue) N_NOEXCEPT;
N_API NResult NBinaryReaderReadDouble(HNBinaryReader hReader, NDouble *pValue) N_NOEXCEPT;
/* Exactly count bytes; the three names behave identically. */
N_API NResult NBinaryReaderRead(HNBinaryReader hReader, void *pBuffer, NSizeType count) N_NOEXCEPT;
N_API NResult NBinaryReaderReadBytes(HNBinaryReader hReader, void *pBuffer, NSizeType count) N_NOEXCEPT;
N_API NResult NBinaryReaderReadAtMost(HNBinaryReader hReader, void *pBuffer, NSizeType count) N_NOEXCEPT;

N_END_C

#endif
