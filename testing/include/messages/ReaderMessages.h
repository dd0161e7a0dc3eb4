#ifndef KIT_READER_MESSAGES_H_INCLUDED
#define KIT_READER_MESSAGES_H_INCLUDED

// Text, stream and configuration readers (with HReaderIsNull,
// HReaderTypeIsNotExpected, PhReaderIsNull, HStreamIsNull and
// DoesNotSupportReading of StreamMessages.h, PValueIsNull, PhValueIsNull and
// ValueSizeIsInsufficient of ObjectsMessages.h, PResultIsNull of
// MemoryMessages.h).
namespace KitMessages::Readers
{

inline constexpr char ReadingStartedInOtherFormat[] = "Reading has already started in other format";
inline constexpr char CountIsLessThanOne[] = "count is less than one";
inline constexpr char SzBufferIsNull[] = "szBuffer is NULL";
inline constexpr char PCharsReadIsNull[] = "pCharsRead is NULL";
inline constexpr char PszValueIsNull[] = "pszValue is NULL";
inline constexpr char ArValuesIsNull[] = "arValues is NULL";
inline constexpr char EncodingIsInvalid[] = "encoding is an invalid enum value";
inline constexpr char PhConfigReaderIsNull[] = "phConfigReader is NULL";
inline constexpr char PStateIsNull[] = "pState is NULL";

}

#endif
