/*
 * Texts for streams of several kinds, for the binary reader and writer on top of them, and for the
 * deque. General argument and capability texts come first, then those tied to one kind of stream.
 * The namespace repeats names found elsewhere, such as PValueIsNull and SzPathIsNull, so code
 * should qualify them by the group it means. Text and configuration readers also use several of
 * the names, so a rename here affects them too.
 */
#ifndef KIT_STREAM_MESSAGES_H_INCLUDED
#define KIT_STREAM_MESSAGES_H_INCLUDED

namespace KitMessages::Streams
{

// Arguments
inline constexpr char HStreamIsNull[] = "hStream is NULL";
inline constexpr char HStreamTypeIsNotExpected[] = "hStream type is not the one that is expected";
inline constexpr char PValueIsNull[] = "pValue is NULL";
inline constexpr char PhValueIsNull[] = "phValue is NULL";
inline constexpr char PhStreamIsNull[] = "phStream is NULL";
inline constexpr char PCountReadIsNull[] = "pCountRead is NULL";
inline constexpr char PBufferIsNull[] = "pBuffer is NULL";
// KitMessages has an array with this name and text for lists; inside Streams this one hides it.
inline constexpr char ValueIsLessThanZero[] = "value is less than zero";
inline constexpr char OriginIsInvalid[] = "origin is an invalid enum value";
inline constexpr char PSrcRowIsNull[] = "pSrcRow is NULL";
inline constexpr char PDstRowIsNull[] = "pDstRow is NULL";
inline constexpr char PSrcBufferIsNull[] = "pSrcBuffer is NULL";
inline constexpr char PDstBufferIsNull[] = "pDstBuffer is NULL";

// Capabilities
inline constexpr char DoesNotSupportSeeking[] = "The specified stream does not support seeking";
inline constexpr char DoesNotSupportReading[] = "The specified stream does not support reading";
inline constexpr char DoesNotSupportWriting[] = "The specified stream does not support writing";

// Memory stream
inline constexpr char CapacityIsGreaterThanMaxCapacity[] = "capacity is greater than maxCapacity";
inline constexpr char PCanLengthGrowToIsNull[] = "pCanLengthGrowTo is NULL";
inline constexpr char PLengthChangedIsNull[] = "pLengthChanged is NULL";
inline constexpr char PpValueIsNull[] = "ppValue is NULL";
inline constexpr char PpBufferIsNull[] = "ppBuffer is NULL";
inline constexpr char PBufferSizeIsNull[] = "pBufferSize is NULL";
// Concerns access to the buffer; the next text concerns ownership. A stream may own a buffer that
// it does not expose.
inline constexpr char BufferIsNotPubliclyVisible[] = "Memory stream buffer is not publicly visible";
inline constexpr char DoesNotOwnBuffer[] = "Memory stream does not own buffer";
inline constexpr char BufferIsNotGrowable[] = "NBuffer is not growable";
// The limit is that of NBuffer, not of the stream, and a value equal to MaxSize does not fit.
inline constexpr char ValueIsGreaterThanMaxSize[] = "value is greater than NBuffer.MaxSize";
// For example, moving by -5 from position 3 gives -2. Position 0 is the start itself and does not
// fit.
inline constexpr char PositionBeforeStart[] = "Can not set stream position before the start of the stream";
inline constexpr char CanNotGrowEmbedded[] = "Can not grow embedded memory stream beyond its length";
// The single-byte and block writes have separate texts, so the text shows which kind of write ran
// past the end.
inline constexpr char CanNotWriteByteBeyondEnd[] = "Can not write byte beyond the end of the memory stream";
inline constexpr char CanNotWriteBeyondEnd[] = "Can not write beyond the end of the memory stream";

// Binary reader and writer
inline constexpr char HWriterIsNull[] = "hWriter is NULL";
inline constexpr char HWriterTypeIsNotExpected[] = "hWriter type is not the one that is expected";
inline constexpr char HReaderIsNull[] = "hReader is NULL";
inline constexpr char HReaderTypeIsNotExpected[] = "hReader type is not the one that is expected";
inline constexpr char PhWriterIsNull[] = "phWriter is NULL";
inline constexpr char PhReaderIsNull[] = "phReader is NULL";
// Says that the value is no member of the enum, not that the order is unsupported by the stream.
inline constexpr char ByteOrderIsInvalid[] = "byteOrder is an invalid enum value";

// File stream
inline constexpr char SzPathIsNull[] = "szPath is NULL";
inline constexpr char AccessIsInvalid[] = "access is invalid";
inline constexpr char ShareIsInvalid[] = "share is invalid";
inline constexpr char ModeIsInvalid[] = "mode is invalid";
// Both mode and access may be valid alone; the text is about the combination.
inline constexpr char AppendWithRead[] = "mode nfmAppend specified with access nfaRead";
// Names access other than nfaWrite, which is a stricter condition than merely lacking write
// access.
inline constexpr char TruncateWithoutWrite[] = "mode nfmTruncate specified with access other than nfaWrite";
inline constexpr char HandleIsNull[] = "handle is NULL";
// The A and W forms name the ANSI and wide-character Windows functions, so the text shows which
// one was called.
inline constexpr char AtCreateFileA[] = "   at CreateFileA";
inline constexpr char AtCreateFileW[] = "   at CreateFileW";
inline constexpr char AtSetFilePointer[] = "   at SetFilePointer";

// Custom and buffered streams
inline constexpr char PWriteByteIsNull[] = "pWriteByte is NULL";
inline constexpr char HInnerStreamIsNull[] = "hInnerStream is NULL";
// Zero fits this text as well as negative sizes, so the smallest size outside it is 1.
inline constexpr char BufferSizeIsLessThanOne[] = "bufferSize is less than one";
// MAX_INT here is plain text inside the string, not a macro that gets expanded.
inline constexpr char BufferSizeIsLargerThanMaxInt[] = "buffer size is larger than MAX_INT";

// Deque
inline constexpr char DequeIsEmpty[] = "NDeque is empty";
inline constexpr char DequeIsNotGrowable[] = "NDeque is not growable";
inline constexpr char ValueIsGreaterThanDequeMaxCapacity[] = "value is greater than NDeque.MaxCapacity";
// Matches the list text in form but names NDeque, and the longer constant name keeps the two
// apart. With a Count of 4, a value of 3 fits.
inline constexpr char ValueIsLessThanDequeCount[] = "value is less than NDeque.Count";

}

#endif
