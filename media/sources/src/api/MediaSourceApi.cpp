// NMediaSource: a handle over one source of the combined framework.  Sources
// made here own theirs; the source a reader hands out borrows the reader's
// and reaches that reader through its owner.

#include <NMedia.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "api/MediaHandles.h"


namespace
{

// The object header is the first member, so a handle and a pointer to this struct are the same
// address; InstanceOf relies on that, and nothing may be placed before the header.
struct NMediaSourceInstance
{
	NObject header;
	IMediaSource *pSource;
	// True when disposing the handle must delete pSource. False for a borrowed source, which its
	// lender has to keep alive as long as this handle is used.
	NBool ownsSource;
};

// Filled in by NTypeDefine through NMediaSourceTypeOf; other code gets the type from that function
// rather than from these two variables.
NType sourceTypeRecord;
HNType hNMediaSourceType;

// A plain cast with no check: callers first establish the type, with N_CHECK_TYPE or, in
// NMediaSourceWrap, NTypeIsInstance.
NMediaSourceInstance &InstanceOf(HNMediaSource hSource) noexcept
{
	return *reinterpret_cast<NMediaSourceInstance *>(hSource);
}

// Runs as the type's dispose slot. A borrowed source is only forgotten here, not deleted.
void DisposeSource(HNObject hObject) noexcept
{
	NMediaSourceInstance &source = InstanceOf(hObject);
	if (source.ownsSource) delete source.pSource;
	source.pSource = nullptr;
}

// Equality is that of the sources, not of the handles, so two separate handles can be equal. A
// null other object is a valid question whose answer is false.
NResult SourceEquals(HNObject hObject, HNObject hOtherObject, NBool *pResult) noexcept
{
	N_CHECK_TYPE(hObject, NMediaSourceTypeOf);
	N_CHECK_NULL(pResult);
	*pResult = NFalse;
	if (!hOtherObject) return N_OK;
	if (hOtherObject == hObject)
	{
		*pResult = NTrue;
		return N_OK;
	}
	// An object of another type is an error here, unlike null, which is simply unequal.
	N_CHECK_TYPE(hOtherObject, NMediaSourceTypeOf);
	return NMediaSourceOf(hObject)->Equals(NMediaSourceOf(hOtherObject), pResult);
}

// Taken from the source, as equality is, so that the two can agree for different handles over
// equal sources.
NResult SourceHashCode(HNObject hObject, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hObject, NMediaSourceTypeOf);
	N_CHECK_NULL(pValue);
	return NMediaSourceOf(hObject)->GetHashCode(pValue);
}

// The unnamed format string is ignored: a source's string form is its display name.
NInt SourceToStringA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return NMediaSourceGetDisplayNameA(hObject, szValue, valueSize);
}

NInt SourceToStringW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return NMediaSourceGetDisplayNameW(hObject, szValue, valueSize);
}

// Takes pSource over whatever the outcome: on success the handle owns it, on failure it is deleted
// here. Callers must not delete it afterwards.
NResult WrapOwned(IMediaSource *pSource, HNMediaSource *phSource) noexcept
{
	const NResult result = NMediaSourceWrap(pSource, true, phSource);
	if (result < 0) delete pSource;
	return result;
}

NResult SourceClone(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NMediaSourceTypeOf);
	N_CHECK_NULL(phClonedObject);
	*phClonedObject = nullptr;
	IMediaSource *pClone = nullptr;
	// The clone is owned by its new handle even where the original was borrowed from a reader. No
	// owner is set on it here, so the format functions, which need an owning reader, do not carry
	// over with the clone.
	N_CHECK(NMediaSourceOf(hObject)->Clone(&pClone));
	return WrapOwned(pClone, phClonedObject);
}

void SetSourceSlots(NType &record) noexcept
{
	record.isCloneable = NTrue;
	record.pDispose = DisposeSource;
	record.pEquals = SourceEquals;
	record.pGetHashCode = SourceHashCode;
	record.pToStringA = SourceToStringA;
	record.pToStringW = SourceToStringW;
	record.pClone = SourceClone;
}

// A new source from the framework, wrapped in a handle that owns it.
template <typename TCreate>
NResult CreateSource(HNMediaSource *phSource, TCreate create) noexcept
{
	NErrorClear();
	// Checked and cleared before the framework is asked for anything, so every later failure
	// leaves the caller a null handle.
	N_CHECK_NULL(phSource);
	*phSource = nullptr;
	IMediaFramework *pFramework = nullptr;
	N_CHECK(NMediaFrameworkGet(&pFramework));
	IMediaSource *pSource = nullptr;
	N_CHECK(create(*pFramework, &pSource));
	return WrapOwned(pSource, phSource);
}

// The reader that hands out hSource: only those sources know their formats.
NResult OwningReader(HNMediaSource hSource, HNMediaReader *phReader) noexcept
{
	N_CHECK_TYPE(hSource, NMediaSourceTypeOf);
	N_CHECK(NObjectGetOwner(hSource, phReader));
	// A source created from a file, URL or device list has no owner and ends here.
	if (!*phReader)
		return NSetError(N_E_INVALID_OPERATION, "This operation is only available on NMediaSource from NMediaReader");
	return N_OK;
}

// The reader's own function for the reader that owns hSource.
template <typename TCall>
NResult OnOwningReader(HNMediaSource hSource, TCall call) noexcept
{
	NErrorClear();
	HNMediaReader hReader = nullptr;
	N_CHECK(OwningReader(hSource, &hReader));
	return call(hReader);
}

// One body for narrow and wide text; the member pointer picks the property. The getter's result is
// returned as it is, so an error reaches the caller as a negative number in place of a length.
template <typename TChar>
NInt GetText(HNMediaSource hSource, TChar *szValue, NInt valueSize,
	NResult (IMediaSource::*getter)(TChar *, NInt)) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSource, NMediaSourceTypeOf);
	return (NMediaSourceOf(hSource)->*getter)(szValue, valueSize);
}

// Sources of a device list: deleted unless a handle took them.
struct DeviceList
{
	IMediaSource **arSources = nullptr;
	NInt count = 0;
	~DeviceList()
	{
		// Entries already taken by a handle were set to null, and deleting null does nothing, so
		// only the untaken sources go.
		for (NInt i = 0; i < count; i++) delete arSources[i];
		NFree(arSources);
	}
};

} // namespace

HNType NMediaSourceTypeOf(void) noexcept
{
	return NTypeDefine<NMediaSourceInstance>(sourceTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NMediaSource", .pSetSlots = SetSourceSlots,
		.phGlobal = &hNMediaSourceType});
}

IMediaSource *NMediaSourceOf(HNMediaSource hSource) noexcept
{
	return InstanceOf(hSource).pSource;
}

// Does not take pSource over when it fails: ownership passes only with N_OK, which is why
// WrapOwned deletes after a failure and DeviceList keeps its entry.
NResult NMediaSourceWrap(IMediaSource *pSource, bool ownsSource, HNMediaSource *phSource) noexcept
{
	*phSource = nullptr;
	NHalfMadeObject object;
	N_CHECK(NObjectCreate(NMediaSourceTypeOf(), object.Out()));
	if (!object.Get()) return NSetError(N_E_NULL_REFERENCE);
	NBool isSource = NFalse;
	N_CHECK(NTypeIsInstance(NMediaSourceTypeOf(), object.Get(), &isSource));
	if (!isSource) return NSetError(N_E_INVALID_CAST);
	// Set only after the last check that can fail. Set earlier, an owning object given up on an
	// early return could delete a source that the caller still holds and deletes too.
	InstanceOf(object.Get()).pSource = pSource;
	InstanceOf(object.Get()).ownsSource = ownsSource ? NTrue : NFalse;
	// Until this call the local guard holds the object, so the early returns above need no cleanup
	// of their own.
	object.Release(phSource);
	return N_OK;
}

NResult NMediaSourceCreateFromFileA(const NAChar *szFileName, NUInt32 flags, HNMediaSource *phSource) noexcept
{
	return CreateSource(phSource, [&](IMediaFramework &framework, IMediaSource **ppSource)
		{ return framework.CreateSourceFromFileA(szFileName, flags, ppSource); });
}

NResult NMediaSourceCreateFromFile(const NWChar *szFileName, NUInt32 flags, HNMediaSource *phSource) noexcept
{
	return CreateSource(phSource, [&](IMediaFramework &framework, IMediaSource **ppSource)
		{ return framework.CreateSourceFromFileW(szFileName, flags, ppSource); });
}

NResult NMediaSourceCreateFromUrlA(const NAChar *szUrl, NUInt32 flags, HNMediaSource *phSource) noexcept
{
	return CreateSource(phSource, [&](IMediaFramework &framework, IMediaSource **ppSource)
		{ return framework.CreateSourceFromUrlA(szUrl, flags, ppSource); });
}

NResult NMediaSourceCreateFromUrl(const NWChar *szUrl, NUInt32 flags, HNMediaSource *phSource) noexcept
{
	return CreateSource(phSource, [&](IMediaFramework &framework, IMediaSource **ppSource)
		{ return framework.CreateSourceFromUrlW(szUrl, flags, ppSource); });
}

NResult NMediaSourceGetDevices(NMediaType mediaType, NUInt32 flags, HNMediaSource **parhDevices,
	NInt *pDeviceCount) noexcept
{
	NErrorClear();
	// Each output is cleared before either is checked, so when one pointer is null the other is
	// still reset.
	if (parhDevices) *parhDevices = nullptr;
	if (pDeviceCount) *pDeviceCount = 0;
	N_CHECK_NULL(parhDevices);
	N_CHECK_NULL(pDeviceCount);
	IMediaFramework *pFramework = nullptr;
	N_CHECK(NMediaFrameworkGet(&pFramework));
	DeviceList devices;
	N_CHECK(pFramework->GetDevices(mediaType, flags, &devices.arSources, &devices.count));
	void *pBlock = nullptr;
	// At least one slot is allocated, so finding no devices gives a non-null array with a count of
	// 0.
	N_CHECK(NCAlloc(sizeof(HNMediaSource) * static_cast<NSizeType>(devices.count > 0 ? devices.count : 1), &pBlock));
	auto *arhDevices = static_cast<HNMediaSource *>(pBlock);
	for (NInt i = 0; i < devices.count; i++)
	{
		const NResult result = NMediaSourceWrap(devices.arSources[i], true, &arhDevices[i]);
		if (result < 0)
		{
			// Only the first i slots hold handles. With three devices and a failure at i = 1,
			// handle 0 goes here together with its source, and the DeviceList destructor deletes
			// sources 1 and 2.
			NObjectFreeArray(arhDevices, i);
			return result;
		}
		// The handle owns the source now; left in the list, it would be deleted a second time on
		// return.
		devices.arSources[i] = nullptr;
	}
	*parhDevices = arhDevices;
	*pDeviceCount = devices.count;
	return N_OK;
}

NInt NMediaSourceGetIdA(HNMediaSource hSource, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText(hSource, szValue, valueSize, &IMediaSource::GetIdA);
}

NInt NMediaSourceGetIdW(HNMediaSource hSource, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText(hSource, szValue, valueSize, &IMediaSource::GetIdW);
}

NInt NMediaSourceGetDisplayNameA(HNMediaSource hSource, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText(hSource, szValue, valueSize, &IMediaSource::GetDisplayNameA);
}

NInt NMediaSourceGetDisplayNameW(HNMediaSource hSource, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText(hSource, szValue, valueSize, &IMediaSource::GetDisplayNameW);
}

NResult NMediaSourceGetMediaTypes(HNMediaSource hSource, NMediaType *pValue) noexcept
{
	// The source handle keeps no format state: this and the three functions below pass the call to
	// the owning reader, and the lambda does not run if there is none.
	return OnOwningReader(hSource, [&](HNMediaReader hReader) noexcept
		{ return NMediaReaderGetMediaTypes(hReader, pValue); });
}

NResult NMediaSourceGetFormats(HNMediaSource hSource, NMediaType mediaType, HNMediaFormat **parhMediaFormats,
	NInt *pFormatCount) noexcept
{
	return OnOwningReader(hSource, [&](HNMediaReader hReader) noexcept
		{ return NMediaReaderGetFormats(hReader, mediaType, parhMediaFormats, pFormatCount); });
}

NResult NMediaSourceGetCurrentFormat(HNMediaSource hSource, NMediaType mediaType, HNMediaFormat *phMediaFormat) noexcept
{
	return OnOwningReader(hSource, [&](HNMediaReader hReader) noexcept
		{ return NMediaReaderGetCurrentFormat(hReader, mediaType, phMediaFormat); });
}

NResult NMediaSourceSetCurrentFormat(HNMediaSource hSource, NMediaType mediaType, HNMediaFormat hMediaFormat) noexcept
{
	// Changes the reader itself, so the new format is also what the reader's own functions work
	// with.
	return OnOwningReader(hSource, [&](HNMediaReader hReader) noexcept
		{ return NMediaReaderSetCurrentFormat(hReader, mediaType, hMediaFormat); });
}
