/*
 * Keeps one process-wide null object of each stream-family kind in a file-level handle and hands
 * it out on request. Each Init function creates its object, makes it its own owner and only then
 * publishes the handle; the matching Exit function frees the object and clears the handle. The
 * binary reader and writer are built over the shared null stream, so the stream must be
 * initialised before them. Lookups go through NStreamsGetSharedNull, which checks the core module
 * before loading a handle.
 */
#include "streams/SharedNullObjects.h"

#include <NBinaryIO.h>
#include <NModules.h>
#include <NStreamReader.h>
#include <NStreams.h>
#include <NTextReaders.h>

#include <NCheck.h>

namespace {

HNStream hSharedNullStream;
HNBinaryReader hSharedNullReader;
HNBinaryWriter hSharedNullWriter;
HNTextReader hSharedNullTextReader;
HNStreamReader hSharedNullStreamReader;

// Passing the object as its own owner ties it to no other object. On failure the object is freed
// and the caller's variable nulled, so no dangling handle is left behind.
NResult OwnItself(HNObject &hObject) noexcept
{
	const NResult result = NObjectOwn(hObject, hObject);
	if (N_FAILED(result))
	{
		NObjectFree(hObject);
		hObject = nullptr;
	}
	return result;
}

void FreeShared(HNObject &hObject) noexcept
{
	// Names the object as owner again, matching the NObjectOwn call in OwnItself.
	NObjectFreeOwned(hObject, hObject);
	hObject = nullptr;
}

// The acquire loads pair with the release store in CreateShared: a thread that sees a handle also
// sees the finished object behind it.
HNObject Shared(NStreamsSharedNull which) noexcept
{
	switch (which)
	{
	case NStreamsSharedNull::stream: return __atomic_load_n(&hSharedNullStream, __ATOMIC_ACQUIRE);
	case NStreamsSharedNull::binaryReader: return __atomic_load_n(&hSharedNullReader, __ATOMIC_ACQUIRE);
	case NStreamsSharedNull::binaryWriter: return __atomic_load_n(&hSharedNullWriter, __ATOMIC_ACQUIRE);
	case NStreamsSharedNull::textReader: return __atomic_load_n(&hSharedNullTextReader, __ATOMIC_ACQUIRE);
	// Serves streamReader, and would also serve a value outside the enumeration.
	default: return __atomic_load_n(&hSharedNullStreamReader, __ATOMIC_ACQUIRE);
	}
}

template <typename TCreate>
NResult CreateShared(HNObject &hShared, TCreate create) noexcept
{
	// Works on a local handle, so a failed creation or ownership step leaves the shared handle as
	// it was.
	HNObject hObject = nullptr;
	N_CHECK(create(&hObject));
	N_CHECK(OwnItself(hObject));
	__atomic_store_n(&hShared, hObject, __ATOMIC_RELEASE);
	return N_OK;
}

}

NResult NStreamsNullStreamInit() noexcept
{
	return CreateShared(hSharedNullStream, [](HNObject *ph) noexcept { return NNullStreamCreate(ph); });
}

void NStreamsNullStreamExit() noexcept
{
	FreeShared(hSharedNullStream);
}

NResult NStreamsNullBinaryReaderInit() noexcept
{
	return CreateShared(hSharedNullReader, [](HNObject *ph) noexcept {
		// Reads the shared stream handle directly, which is why NStreamsNullStreamInit has to run
		// first.
		return NBinaryReaderCreate(hSharedNullStream, NFalse, nboLittleEndian, ph);
	});
}

void NStreamsNullBinaryReaderExit() noexcept
{
	FreeShared(hSharedNullReader);
}

NResult NStreamsNullBinaryWriterInit() noexcept
{
	return CreateShared(hSharedNullWriter, [](HNObject *ph) noexcept {
		return NBinaryWriterCreate(hSharedNullStream, NFalse, nboLittleEndian, ph);
	});
}

void NStreamsNullBinaryWriterExit() noexcept
{
	FreeShared(hSharedNullWriter);
}

NResult NStreamsNullTextReaderInit() noexcept
{
	return CreateShared(hSharedNullTextReader, [](HNObject *ph) noexcept {
		return NObjectCreate(NNullTextReaderTypeOf(), ph);
	});
}

void NStreamsNullTextReaderExit() noexcept
{
	FreeShared(hSharedNullTextReader);
}

NResult NStreamsNullStreamReaderInit() noexcept
{
	return CreateShared(hSharedNullStreamReader, [](HNObject *ph) noexcept {
		return NObjectCreate(NNullStreamReaderTypeOf(), ph);
	});
}

void NStreamsNullStreamReaderExit() noexcept
{
	FreeShared(hSharedNullStreamReader);
}

NResult NStreamsGetSharedNull(NStreamsSharedNull which, HNObject *phValue) noexcept
{
	// Has to precede the load, because the handles are filled only by the Init functions; on
	// failure *phValue is not written.
	N_CHECK(NModuleCheckInit(NCoreModuleOf(), NFalse));
	*phValue = Shared(which);
	return N_OK;
}
