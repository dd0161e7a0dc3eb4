// NMediaReader: a handle over one reader of the combined framework, with the
// handle of the reader's own source as its part.  Every live reader is on
// the open-reader list, so the media module's clean-up frees those a program
// left open.

#include <NMedia.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "api/MediaHandles.h"
#include "module/MediaFramework.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace
{

// The header has to stay the first member: InstanceOf turns a handle into this struct by a plain
// cast.
struct NMediaReaderInstance
{
	NObject header;
	IMediaReader *pReader; // owned
	HNMediaSource hSource; // owned; borrows the reader's source
};

NType readerTypeRecord;
HNType hNMediaReaderType;

// Re-entered when clean-up frees a reader, whose dispose removes it here.
std::recursive_mutex openReadersLock;
// Never destroyed: the program may end while its threads open or free
// readers.
std::vector<HNMediaReader> &openReaders = *new std::vector<HNMediaReader>;

// Reserved by the registry's init, and used again by AddOpenReader when the list has no storage,
// as after a clean-up.
constexpr size_t firstCapacity = 16;

// Checks nothing, so a handle that comes from a caller must have passed a type check first.
NMediaReaderInstance &InstanceOf(HNMediaReader hReader) noexcept
{
	return *reinterpret_cast<NMediaReaderInstance *>(hReader);
}

IMediaReader &ReaderOf(HNMediaReader hReader) noexcept
{
	return *InstanceOf(hReader).pReader;
}

// Runs when a reader handle is freed. The handle leaves the list first, so that clean-up cannot
// pick up one whose reader is being deleted. A handle that never got onto the list, because
// WrapReader failed early, is simply not found.
void DisposeReader(HNObject hObject) noexcept
{
	{
		std::lock_guard<std::recursive_mutex> lock(openReadersLock);
		for (auto it = openReaders.begin(); it != openReaders.end(); ++it)
		{
			if (*it != hObject) continue;
			openReaders.erase(it);
			break;
		}
	}
	NMediaReaderInstance &reader = InstanceOf(hObject);
	// Deleted outside this function's own lock, so a slow reader does not hold up other threads
	// here; during clean-up the caller still holds the lock.
	delete reader.pReader;
	reader.pReader = nullptr;
	// The source handle was wrapped with ownsSource false, so freeing it does not delete the
	// source it borrowed from the reader.
	NObjectFreeOwned(hObject, reader.hSource);
	reader.hSource = nullptr;
}

// Ties the freeing of a handle to DisposeReader; without this slot neither the reader nor the list
// entry would be dealt with.
void SetReaderSlots(NType &record) noexcept
{
	record.pDispose = DisposeReader;
}

// Makes room before adding, so the push_back below does not allocate and no exception can leave
// this noexcept function. A failure leaves the list as it was.
NResult AddOpenReader(HNMediaReader hReader) noexcept
{
	std::lock_guard<std::recursive_mutex> lock(openReadersLock);
	if (openReaders.size() == openReaders.capacity())
	{
		if (openReaders.size() >= size_t(INT32_MAX))
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is greater than NList.MaxCapacity");
		try
		{
			// Asks for 16 places first, then 32, 64 and so on, held at INT32_MAX. The empty case
			// needs its own value, since doubling a capacity of 0 would give no room.
			openReaders.reserve(openReaders.empty() ? firstCapacity :
				std::min(openReaders.capacity() * 2, size_t(INT32_MAX)));
		}
		catch (const std::bad_alloc &)
		{
			return NSetError(N_E_OUT_OF_MEMORY);
		}
	}
	openReaders.push_back(hReader);
	return N_OK;
}

// A new handle over pReader, which it takes over (deleted on failure).
NResult WrapReader(IMediaReader *pReader, HNMediaReader *phReader) noexcept
{
	// Holds the new object until Release passes it to the caller, so the early returns below do
	// not hand out a handle that is only partly set up.
	NHalfMadeObject object;
	NResult result = NObjectCreate(NMediaReaderTypeOf(), object.Out());
	if (result >= 0 && !object.Get()) result = NSetError(N_E_NULL_REFERENCE);
	NBool isReader = NFalse;
	if (result >= 0) result = NTypeIsInstance(NMediaReaderTypeOf(), object.Get(), &isReader);
	if (result >= 0 && !isReader) result = NSetError(N_E_INVALID_CAST);
	// The object does not have the reader yet, so it is deleted by hand. Once reader.pReader is
	// set, deleting it is DisposeReader's task, and a second delete here would be wrong.
	if (result < 0)
	{
		delete pReader;
		return NPassError(result);
	}
	NMediaReaderInstance &reader = InstanceOf(object.Get());
	reader.pReader = pReader;
	HNMediaSource hSource = nullptr;
	// Passing false leaves the source with the reader; the handle only gives callers a way to
	// reach it.
	N_CHECK(NMediaSourceWrap(pReader->GetSource(), false, &hSource));
	NHalfMadeObject source(hSource);
	// The handle is stored in the instance only after it has become the reader's part, because
	// DisposeReader frees hSource as an owned object. Until then the local holder keeps it.
	N_CHECK(NObjectOwn(object.Get(), hSource));
	reader.hSource = source.Release();
	// The last step that can fail, so a handle on the list always has both its reader and its
	// source handle.
	N_CHECK(AddOpenReader(object.Get()));
	object.Release(phReader);
	return N_OK;
}

// The checks of the calls that address one stream: it must be one the
// reader reads, then a single media type.
NResult CheckStream(HNMediaReader hReader, NMediaType mediaType) noexcept
{
	// The order decides the error: a value sharing no bit with the reader's types gives
	// N_E_ARGUMENT, even if it is no valid enum value. A combination that shares one passes this
	// test and is left to the next.
	if ((static_cast<NMediaTypes>(mediaType) & ReaderOf(hReader).GetMediaTypes()) == 0)
		return NSetError(N_E_ARGUMENT, "mediaType is invalid", "mediaType");
	if (!NMediaTypeIsValid(mediaType))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "mediaType is an invalid enum value", "mediaType");
	return N_OK;
}

// A reader over a new source, which is freed again; the reader keeps a copy.
template <typename TCreateSource>
NResult CreateOverSource(NMediaType mediaTypes, NUInt32 flags, NUInt32 sourceFlags, HNMediaReader *phReader,
	TCreateSource createSource) noexcept
{
	// Common to the four creations from a file or a URL, which differ only in the createSource
	// they pass. The output pointer is checked before a source is made, so that failure has
	// nothing to free.
	NErrorClear();
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	HNMediaSource hSource = nullptr;
	N_CHECK(createSource(&hSource));
	// sourceFlags have done their work in createSource; NMediaReaderCreate takes them but does not
	// use them.
	const NResult result = NMediaReaderCreate(hSource, mediaTypes, flags, sourceFlags, phReader);
	NObjectFree(hSource);
	return result;
}

// Common to the sound and image reads. It tests the result step by step instead of returning
// early, so that each failure, a bad handle included, reaches the lines that reset the outputs: no
// sample, time stamp -1, duration 0. The time stamp and duration pointers may be null as far as
// this function goes, and are passed to the reader as they are.
template <typename TRead, typename THandle>
NResult Read(HNMediaReader hReader, NLong *pTimeStamp, NLong *pDuration, THandle *phSample, const char *name,
	TRead read) noexcept
{
	NResult result = NCheckInstance(hReader, NMediaReaderTypeOf(), "hReader");
	if (result >= 0 && !phSample) result = NSetErrorArgNull(name);
	if (result >= 0) result = read(ReaderOf(hReader), phSample, pTimeStamp, pDuration);
	if (result >= 0) return result;
	if (phSample) *phSample = nullptr;
	if (pTimeStamp) *pTimeStamp = -1;
	if (pDuration) *pDuration = 0;
	return NPassError(result);
}

} // namespace

HNType NMediaReaderTypeOf(void) noexcept
{
	return NTypeDefine<NMediaReaderInstance>(readerTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NMediaReader", .pSetSlots = SetReaderSlots,
		.phGlobal = &hNMediaReaderType});
}

// Reserves the first places ahead, so the first sixteen readers are listed without an allocation.
// Calling it again is harmless, as reserve never shrinks the list.
NResult NMediaReaderRegistryInit() noexcept
{
	std::lock_guard<std::recursive_mutex> lock(openReadersLock);
	try
	{
		openReaders.reserve(firstCapacity);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

// The newest reader goes first; its dispose takes it off the list.
void NMediaReaderRegistryUninit() noexcept
{
	for (;;)
	{
		// Taken anew for each reader, so a thread waiting to open or free one can get in between
		// rounds. That is why the list is tested again each time instead of being walked with an
		// iterator.
		std::lock_guard<std::recursive_mutex> lock(openReadersLock);
		if (openReaders.empty()) break;
		HNMediaReader hReader = openReaders.back();
		NObjectFree(hReader);
		// A handle its dispose could not take off must not be freed twice.
		if (!openReaders.empty() && openReaders.back() == hReader) openReaders.pop_back();
	}
	std::lock_guard<std::recursive_mutex> lock(openReadersLock);
	// Swapping with an empty vector gives the storage back, which clear would keep. The list
	// itself stays usable, and a later AddOpenReader starts again from firstCapacity.
	std::vector<HNMediaReader>().swap(openReaders);
}

// The unnamed parameter is the source flags, which have no effect here because the source already
// exists.
NResult NMediaReaderCreate(HNMediaSource hMediaSource, NMediaType mediaTypes, NUInt32 flags, NUInt32,
	HNMediaReader *phReader) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hMediaSource, NMediaSourceTypeOf);
	N_CHECK_NULL(phReader);
	*phReader = nullptr;
	IMediaFramework *pFramework = nullptr;
	// Comes before any reader is made, as the first call also brings the module's deferred init
	// about.
	N_CHECK(NMediaFrameworkGet(&pFramework));
	IMediaReader *pReader = nullptr;
	N_CHECK(pFramework->CreateReader(NMediaSourceOf(hMediaSource), static_cast<NMediaTypes>(mediaTypes), flags,
		&pReader));
	// pReader now belongs to WrapReader, which also deals with it on failure, so nothing is left
	// to delete here.
	return WrapReader(pReader, phReader);
}

NResult NMediaReaderCreateFromFileA(const NAChar *szFileName, NMediaType mediaTypes, NUInt32 flags,
	NUInt32 sourceFlags, HNMediaReader *phReader) noexcept
{
	return CreateOverSource(mediaTypes, flags, sourceFlags, phReader, [&](HNMediaSource *phSource) noexcept
		{ return NMediaSourceCreateFromFileA(szFileName, sourceFlags, phSource); });
}

NResult NMediaReaderCreateFromFile(const NWChar *szFileName, NMediaType mediaTypes, NUInt32 flags,
	NUInt32 sourceFlags, HNMediaReader *phReader) noexcept
{
	return CreateOverSource(mediaTypes, flags, sourceFlags, phReader, [&](HNMediaSource *phSource) noexcept
		{ return NMediaSourceCreateFromFile(szFileName, sourceFlags, phSource); });
}

NResult NMediaReaderCreateFromUrlA(const NAChar *szUrl, NMediaType mediaTypes, NUInt32 flags, NUInt32 sourceFlags,
	HNMediaReader *phReader) noexcept
{
	return CreateOverSource(mediaTypes, flags, sourceFlags, phReader, [&](HNMediaSource *phSource) noexcept
		{ return NMediaSourceCreateFromUrlA(szUrl, sourceFlags, phSource); });
}

NResult NMediaReaderCreateFromUrl(const NWChar *szUrl, NMediaType mediaTypes, NUInt32 flags, NUInt32 sourceFlags,
	HNMediaReader *phReader) noexcept
{
	return CreateOverSource(mediaTypes, flags, sourceFlags, phReader, [&](HNMediaSource *phSource) noexcept
		{ return NMediaSourceCreateFromUrl(szUrl, sourceFlags, phSource); });
}

// Hands out the reader's own handle without adding a reference. It is freed together with the
// reader, so the caller must not free it or keep it longer.
NResult NMediaReaderGetSource(HNMediaReader hReader, HNMediaSource *phSource) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(phSource);
	*phSource = InstanceOf(hReader).hSource;
	return N_OK;
}

NResult NMediaReaderGetMediaTypes(HNMediaReader hReader, NMediaType *pValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = static_cast<NMediaType>(ReaderOf(hReader).GetMediaTypes());
	return N_OK;
}

NResult NMediaReaderGetFlags(HNMediaReader hReader, NUInt32 *pValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = ReaderOf(hReader).GetFlags();
	return N_OK;
}

NResult NMediaReaderStart(HNMediaReader hReader) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	return ReaderOf(hReader).Start();
}

NResult NMediaReaderStop(HNMediaReader hReader) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	return ReaderOf(hReader).Stop();
}

// The handle is still checked first, so a wrong one gives the type error and not
// N_E_NOT_IMPLEMENTED.
NResult NMediaReaderPause(HNMediaReader hReader) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NResult NMediaReaderReadSound(HNMediaReader hReader, NLong *pTimeStamp, NLong *pDuration,
	HNSoundBuffer *phSoundBuffer) noexcept
{
	// The lambda puts the arguments in the reader's order: the sample first, then the time stamp
	// and the duration.
	return Read(hReader, pTimeStamp, pDuration, phSoundBuffer, "phSoundBuffer",
		[](IMediaReader &reader, HNSoundBuffer *phSample, NLong *pStamp, NLong *pLength) noexcept
		{ return reader.ReadSound(phSample, pStamp, pLength); });
}

NResult NMediaReaderReadImage(HNMediaReader hReader, NLong *pTimeStamp, NLong *pDuration, HNImage *phImage) noexcept
{
	return Read(hReader, pTimeStamp, pDuration, phImage, "phImage",
		[](IMediaReader &reader, HNImage *phSample, NLong *pStamp, NLong *pLength) noexcept
		{ return reader.ReadImage(phSample, pStamp, pLength); });
}

// Reports two states only, 2 while the reader runs and 0 otherwise.
NResult NMediaReaderGetState(HNMediaReader hReader, NInt *pValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(pValue);
	NBool running = NFalse;
	N_CHECK(ReaderOf(hReader).IsRunning(&running));
	*pValue = running ? 2 : 0;
	return N_OK;
}

// A length of -1 means it was not found; NMediaReaderSetPosition relies on that value.
NResult NMediaReaderGetLength(HNMediaReader hReader, NLong *pValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(pValue);
	return ReaderOf(hReader).GetLength(pValue);
}

// For use inside the library. Unlike its neighbours it does not clear the current error first.
NResult NMediaReaderGetPicturesStart(HNMediaReader hReader, NLong *pValue) noexcept
{
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(pValue);
	return ReaderOf(hReader).GetPicturesStart(pValue);
}

NResult NMediaReaderGetPosition(HNMediaReader hReader, NLong *pValue) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(pValue);
	return ReaderOf(hReader).GetPosition(pValue);
}

// The file name is asked for with no buffer, just to learn whether there is one: a source without
// a file name skips the check and goes straight to the reader.
NResult NMediaReaderSetPosition(HNMediaReader hReader, NLong value) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	IMediaReader &reader = ReaderOf(hReader);
	// A file's pictures that have neither a length nor a first time (a large
	// raw H.264 stream, timed only by counting from its start) hold nothing
	// a time could be found by: both paths refuse the seek at once, where
	// it would otherwise fail later and unexplained (the session's next
	// Start, the graph's seek itself, with "Unspecified error").
	if ((reader.GetMediaTypes() & nmtVideo) && reader.GetSource()->GetFileNameW(nullptr, 0) > 0)
	{
		NLong length = 0, picturesStart = 0;
		N_CHECK(reader.GetLength(&length));
		N_CHECK(reader.GetPicturesStart(&picturesStart));
		// Both have to be unknown. A file with length -1 whose pictures start at 0 still goes on
		// to the reader's SetPosition.
		if (length == -1 && picturesStart == -1)
			return NSetError(N_E_INVALID_OPERATION,
				"Seeking is not supported for this file: its length was not found and its pictures carry no times to "
				"seek by");
	}
	return reader.SetPosition(value);
}

NResult NMediaReaderGetFormats(HNMediaReader hReader, NMediaType mediaType, HNMediaFormat **parhMediaFormats,
	NInt *pFormatCount) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	// Has to follow the type check, since CheckStream reads the instance behind the handle without
	// testing it.
	N_CHECK(CheckStream(hReader, mediaType));
	N_CHECK_NULL(parhMediaFormats);
	N_CHECK_NULL(pFormatCount);
	return ReaderOf(hReader).GetFormats(mediaType, parhMediaFormats, pFormatCount);
}

NResult NMediaReaderGetCurrentFormat(HNMediaReader hReader, NMediaType mediaType, HNMediaFormat *phMediaFormat) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK(CheckStream(hReader, mediaType));
	N_CHECK_NULL(phMediaFormat);
	return ReaderOf(hReader).GetCurrentFormat(mediaType, phMediaFormat);
}

NResult NMediaReaderSetCurrentFormat(HNMediaReader hReader, NMediaType mediaType, HNMediaFormat hMediaFormat) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	NBool running = NFalse;
	N_CHECK(ReaderOf(hReader).IsRunning(&running));
	N_CHECK(CheckStream(hReader, mediaType));
	// A null format is refused and not taken as a wish for some default.
	N_CHECK_NULL(hMediaFormat);
	return ReaderOf(hReader).SetCurrentFormat(mediaType, hMediaFormat);
}
