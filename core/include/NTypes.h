#ifndef N_TYPES_H_INCLUDED
#define N_TYPES_H_INCLUDED

/* Basic types of the kit's handle API, shared by every library. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define N_EXTERN_C extern "C"
#define N_BEGIN_C extern "C" {
#define N_END_C }
#define N_NOEXCEPT noexcept
#else
#define N_EXTERN_C
#define N_BEGIN_C
#define N_END_C
#define N_NOEXCEPT
#endif

/* Every handle API function is exported by name from the kit's shared
   libraries; everything else stays hidden (-fvisibility=hidden). */
#define N_EXPORT __attribute__((visibility("default")))
#define N_API N_EXTERN_C N_EXPORT
/* The C++ classes of a library's class layer, and its free functions, are
   exported whole (vtables, type information, static records), so that every
   shared library and plug-in of a process shares one copy of them: write
   `class N_CLASS_EXPORT NFoo` and `N_CLASS_EXPORT void NFooHelper()`. */
#define N_CLASS_EXPORT N_EXPORT

typedef int8_t NInt8;
typedef uint8_t NUInt8;
typedef int16_t NInt16;
typedef uint16_t NUInt16;
typedef int32_t NInt32;
typedef uint32_t NUInt32;
typedef int64_t NInt64;
typedef uint64_t NUInt64;
typedef uint8_t NByte;
typedef int8_t NSByte;
typedef int16_t NShort;
typedef uint16_t NUShort;
typedef int32_t NInt;
typedef uint32_t NUInt;
typedef int64_t NLong;
typedef uint64_t NULong;
typedef float NSingle;
typedef double NDouble;
typedef float NFloat;

typedef size_t NSizeType;
typedef ptrdiff_t NSSizeType;
typedef intptr_t NIntPtr;
typedef uintptr_t NUIntPtr;

/* Result codes: zero and positive are success, negative values come from the
   one table of failure codes (NErrors.h). */
typedef int32_t NResult;
typedef int32_t NBool;
#define NTrue 1
#define NFalse 0

/* Narrow texts are UTF-8; wide texts are UTF-16 code units. */
typedef char NAChar;
typedef char16_t NWChar;
typedef NWChar NChar;

#define N_UINT8_MAX UINT8_MAX
#define N_INT8_MIN INT8_MIN
#define N_INT8_MAX INT8_MAX
#define N_UINT16_MAX UINT16_MAX
#define N_INT16_MIN INT16_MIN
#define N_INT16_MAX INT16_MAX
#define N_UINT32_MAX UINT32_MAX
#define N_INT32_MIN INT32_MIN
#define N_INT32_MAX INT32_MAX
#define N_UINT64_MAX UINT64_MAX
#define N_INT64_MIN INT64_MIN
#define N_INT64_MAX INT64_MAX
#define N_UINT_MAX UINT32_MAX
#define N_INT_MIN INT32_MIN
#define N_INT_MAX INT32_MAX

/* Enumerations that callers may fill from stored data or outside values are
   32-bit, so every 32-bit value is representable (and refused by the validity
   checks, not undefined). */
#ifdef __cplusplus
#define N_ENUM_INT32 : NInt32
#else
#define N_ENUM_INT32
#endif

#define N_SUCCEEDED(result) ((result) >= 0)
#define N_FAILED(result) ((result) < 0)

/* Every handle is the address of an object header; the typed names are
   aliases so that any handle can be passed where an HNObject is expected. */
typedef struct NObject_ *HNObject;
typedef HNObject HNType;
typedef HNObject HNModule;
typedef HNObject HNError;
typedef HNObject HNPluginModule;
typedef HNObject HNPlugin;
typedef HNObject HNPluginManager;
typedef HNObject HNThread;
typedef HNObject HNWaitObject;
typedef HNObject HNSyncEvent;
typedef HNObject HNSemaphore;
typedef HNObject HNMutex;
typedef HNObject HNSocket;
typedef HNObject HNDll;
typedef HNObject HNDynamicBindings;
typedef HNObject HNStopwatch;
typedef HNObject HNStream;
typedef HNObject HNMemoryStream;
typedef HNObject HNFileStream;
typedef HNObject HNCustomStream;
typedef HNObject HNBufferedStream;
typedef HNObject HNNullStream;
typedef HNObject HNBinaryReader;
typedef HNObject HNBinaryWriter;
typedef HNObject HNTextReader;
typedef HNObject HNStringReader;
typedef HNObject HNStreamReader;
typedef HNObject HNConfigReader;
typedef HNObject HNFileEnumerator;

#endif
