#ifndef N_STREAM_KIND_H_INCLUDED
#define N_STREAM_KIND_H_INCLUDED

// What the stream kinds share: the record and instance casts, the origin
// check and the one seek rule, and the out-handle clearing of creating functions.

#include <NScoped.hpp>
#include <NStreams.h>

#include "NCheck.h"

inline NStream *StreamOf(HNStream hStream) noexcept
{
	return reinterpret_cast<NStream *>(hStream);
}

inline const NStreamType *StreamTypeRecordOf(HNStream hStream) noexcept
{
	return reinterpret_cast<const NStreamType *>(hStream->hType);
}

// -16 "origin is an invalid enum value" for origins other than 0, 1 and 2.
NResult NStreamCheckOrigin(NSeekOrigin origin) noexcept;

// The position a seek asks for: offset, position + offset, or length - offset
// (origin 2 counts back from the end).  The origin must be valid.
NLong NStreamSeekTarget(NLong position, NLong length, NLong offset, NSeekOrigin origin) noexcept;

// Creating functions clear the caller's out-handle before any check, so that
// every failure leaves it NULL.
inline void NClearOutHandle(HNObject *phObject) noexcept
{
	if (phObject) *phObject = nullptr;
}

// Creates an object of a stream kind with its capabilities.
NResult NStreamKindCreate(HNType hType, NBool canRead, NBool canWrite, NBool canSeek, NHalfMadeObject &stream) noexcept;

#endif
