#ifndef N_STREAM_KIND_H_INCLUDED
#define N_STREAM_KIND_H_INCLUDED

// What the stream kinds share: the record and instance casts, the origin
// check and the one seek rule, and the guard of a half-made stream.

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

// A stream being made by a creating function: freed on every way out unless
// handed to the caller with Release.
class NHalfMadeObject
{
public:
	NHalfMadeObject() noexcept = default;
	NHalfMadeObject(const NHalfMadeObject &) = delete;
	NHalfMadeObject &operator=(const NHalfMadeObject &) = delete;
	~NHalfMadeObject() { NObjectFree(hObject_); }

	HNObject *Out() noexcept { return &hObject_; }
	HNObject Get() const noexcept { return hObject_; }
	template <typename TInstance>
	TInstance *As() const noexcept { return reinterpret_cast<TInstance *>(hObject_); }

	void Release(HNObject *phObject) noexcept
	{
		*phObject = hObject_;
		hObject_ = nullptr;
	}

private:
	HNObject hObject_ = nullptr;
};

// Creating functions clear the caller's out-handle before any check, so that
// every failure leaves it NULL.
inline void NClearOutHandle(HNObject *phObject) noexcept
{
	if (phObject) *phObject = nullptr;
}

// Creates an object of a stream kind with its capabilities.
NResult NStreamKindCreate(HNType hType, NBool canRead, NBool canWrite, NBool canSeek, NHalfMadeObject &stream) noexcept;

#endif
