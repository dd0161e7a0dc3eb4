/*
 * Holds the texts of argument errors for waits, events, semaphores, mutexes and threads, one text
 * for an abandoned mutex, and trace lines that name a call. The arrays are inline, so the source
 * files that include the header share one object for each text and linking meets no duplicate
 * definitions.
 */
#ifndef KIT_THREAD_MESSAGES_H_INCLUDED
#define KIT_THREAD_MESSAGES_H_INCLUDED

namespace KitMessages
{

inline constexpr char HWaitObjectIsNull[] = "hWaitObject is NULL";
inline constexpr char HWaitObjectTypeIsNotExpected[] = "hWaitObject type is not the one that is expected";
/* By this wording minus one itself is accepted, while the milliseconds text further down draws its
   line at zero. */
inline constexpr char TimeOutMillisecondsIsLessThanMinusOne[] = "timeOutMilliseconds is less than minus one";
inline constexpr char PhSyncEventIsNull[] = "phSyncEvent is NULL";
inline constexpr char HSyncEventIsNull[] = "hSyncEvent is NULL";
inline constexpr char HSyncEventTypeIsNotExpected[] = "hSyncEvent type is not the one that is expected";
inline constexpr char PhSemaphoreIsNull[] = "phSemaphore is NULL";
inline constexpr char InitialCountIsLessThanZero[] = "initialCount is less than zero";
inline constexpr char HSemaphoreIsNull[] = "hSemaphore is NULL";
inline constexpr char HSemaphoreTypeIsNotExpected[] = "hSemaphore type is not the one that is expected";
inline constexpr char PhMutexIsNull[] = "phMutex is NULL";
inline constexpr char HMutexIsNull[] = "hMutex is NULL";
inline constexpr char HMutexTypeIsNotExpected[] = "hMutex type is not the one that is expected";
inline constexpr char PThreadStartIsNull[] = "pThreadStart is NULL";
inline constexpr char PhThreadIsNull[] = "phThread is NULL";
inline constexpr char HThreadIsNull[] = "hThread is NULL";
inline constexpr char HThreadTypeIsNotExpected[] = "hThread type is not the one that is expected";
inline constexpr char MillisecondsIsLessThanZero[] = "milliseconds is less than zero";
inline constexpr char AbandonedMutex[] = "The wait completed due to an abandoned mutex";

/* The three leading spaces are part of the text, and no line break ends it. */
inline constexpr char AtWaitForSingleObject[] = "   at WaitForSingleObject";
inline constexpr char AtReleaseSemaphore[] = "   at ReleaseSemaphore";
inline constexpr char AtReleaseMutex[] = "   at ReleaseMutex";

}

#endif
