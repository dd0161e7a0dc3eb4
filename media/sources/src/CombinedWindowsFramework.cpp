/*
 * Presents two media frameworks, Media Foundation and DirectShow, as one by wrapping their sources
 * in pairs. A listed device or a file becomes a combined source with a primary half and perhaps a
 * secondary one. Opening a reader tries the framework of the primary half first, then that of the
 * secondary, and the resulting reader forwards its calls to whichever half opened. Ownership
 * travels by raw pointer: the functions that take a source or reader also delete it when they
 * fail, so a caller must drop its own pointer whatever the result.
 */
#include "CombinedWindowsFramework.h"

#include <NMemory.h>
#include <NStrings.h>

#include <vector>

namespace
{

// A pointer to member lets ReadText serve both the id and the display name; the call still
// dispatches virtually to the framework's own source class.
typedef NResult (IMediaSource::*TextGetter)(NWChar *, NInt);

// Reads in two passes: a NULL buffer gives the character count, then the text is fetched into a
// string of that size. A negative count is an error code and is passed on.
NResult ReadText(IMediaSource *source, TextGetter getter, std::u16string &text)
{
	NInt length = (source->*getter)(nullptr, 0);
	if (length < 0) return NPassError(length);
	text.assign(static_cast<size_t>(length), u'\0');
	// The size passed counts the terminator, which lands in the extra element a string keeps past
	// its length: 5 characters are read with a size of 6.
	N_CHECK((source->*getter)(text.data(), length + 1));
	return N_OK;
}

// Sources owned until handed out.
struct OwnedSources
{
	std::vector<IMediaSource *> sources;
	~OwnedSources()
	{
		for (IMediaSource *source : sources) delete source;
	}
};

// Moves one framework's devices into list, which must arrive empty because the clean-up below uses
// its size as an index into the array.
NResult TakeDevices(IMediaFramework *framework, NMediaType mediaType, NUInt32 flags, OwnedSources &list)
{
	IMediaSource **sources = nullptr;
	NInt count = 0;
	N_CHECK(framework->GetDevices(mediaType, flags, &sources, &count));
	try
	{
		for (NInt i = 0; i < count; ++i) list.sources.push_back(sources[i]);
	}
	catch (const std::bad_alloc &)
	{
		// The list already owns the first size() sources, so only the rest are deleted here. If
		// the fourth of 5 cannot be added, the size is 3 and entries 3 and 4 go.
		for (NInt i = static_cast<NInt>(list.sources.size()); i < count; ++i) delete sources[i];
		NFree(sources);
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// Frees the array alone; the sources in it now belong to the list.
	NFree(sources);
	return N_OK;
}

// Whether the secondary list's device is the same as the combined entry's
// primary: DirectShow video ids contain Media Foundation's; Media Foundation
// audio names start with DirectShow's.
NResult Matches(NMediaType mediaType, bool directShowPrimary, IMediaSource *primary, IMediaSource *other, bool &match)
{
	// The two frameworks' texts are not compared symmetrically, so the halves are first sorted by
	// framework, whichever of them is primary.
	IMediaSource *mediaFoundation = directShowPrimary ? other : primary;
	IMediaSource *directShow = directShowPrimary ? primary : other;
	std::u16string a, b;
	NBool result = NFalse;
	if (mediaType == nmtVideo)
	{
		N_CHECK(ReadText(directShow, &IMediaSource::GetIdW, a));
		N_CHECK(ReadText(mediaFoundation, &IMediaSource::GetIdW, b));
		N_CHECK(NStrOrCharsContainsW(a.c_str(), static_cast<NInt>(a.size()), b.c_str(), static_cast<NInt>(b.size()),
			NFalse, &result));
	}
	else
	{
		N_CHECK(ReadText(mediaFoundation, &IMediaSource::GetDisplayNameW, a));
		N_CHECK(ReadText(directShow, &IMediaSource::GetDisplayNameW, b));
		N_CHECK(NStrOrCharsStartsWithW(a.c_str(), static_cast<NInt>(a.size()), b.c_str(), static_cast<NInt>(b.size()),
			NFalse, &result));
	}
	match = result != NFalse;
	return N_OK;
}

}

NResult NCombinedWindowsFramework::Create(IMediaFramework *pMediaFoundation, IMediaFramework *pDirectShow,
	IMediaFramework **ppFramework)
{
	auto *framework = new (std::nothrow) NCombinedWindowsFramework;
	if (!framework)
	{
		delete pMediaFoundation;
		delete pDirectShow;
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// Either pointer may be NULL; the methods test for that before use, and deleting NULL does
	// nothing.
	framework->mediaFoundation_ = pMediaFoundation;
	framework->directShow_ = pDirectShow;
	*ppFramework = framework;
	return N_OK;
}

NCombinedWindowsFramework::~NCombinedWindowsFramework()
{
	delete mediaFoundation_;
	delete directShow_;
}

// Tells whether source was made by one of the two frameworks held here, by comparing pointers. The
// test for a NULL framework matters: without it a source that has none would match an absent
// mediaFoundation_.
bool NCombinedWindowsFramework::Holds(IMediaSource *source) const
{
	auto *base = dynamic_cast<NWindowsMediaSourceBase *>(source);
	return base && base->Framework() && (base->Framework() == mediaFoundation_ || base->Framework() == directShow_);
}

NResult NCombinedWindowsFramework::GetDevices(NMediaType mediaType, NUInt32 flags, IMediaSource ***parSources,
	NInt *pCount)
{
	// The outputs are cleared before the checks and filled only at the very end, so a failed call
	// leaves NULL and 0.
	if (parSources) *parSources = nullptr;
	if (pCount) *pCount = 0;
	// Exactly one type is accepted; audio and video combined in one value is refused.
	if (mediaType != nmtAudio && mediaType != nmtVideo)
		return NSetError(N_E_ARGUMENT, "mediaType is invalid", "mediaType");
	if (!parSources) return NSetErrorArgNull("pppSources");
	if (!pCount) return NSetErrorArgNull("pSourceCount");
	// These lists free whatever is still in them on every return path, which is why the loops
	// below set an entry to NULL once its source has been handed on.
	OwnedSources mediaFoundationList, directShowList;
	if (mediaFoundation_ && !(flags & N_COMBINED_NO_MEDIA_FOUNDATION))
		N_CHECK(TakeDevices(mediaFoundation_, mediaType, flags, mediaFoundationList));
	if (directShow_ && !(flags & N_COMBINED_NO_DIRECT_SHOW))
		N_CHECK(TakeDevices(directShow_, mediaType, flags, directShowList));
	bool directShowPrimary = (flags & N_COMBINED_DIRECT_SHOW_PRIMARY) != 0;
	OwnedSources &primaryList = directShowPrimary ? directShowList : mediaFoundationList;
	OwnedSources &otherList = directShowPrimary ? mediaFoundationList : directShowList;

	std::vector<NCombinedWindowsSource *> combined;
	// Deletes the combined sources made so far, and with them the halves they own; halves not yet
	// wrapped stay with the lists.
	auto cleanUp = [&combined] {
		for (NCombinedWindowsSource *source : combined) delete source;
	};
	try
	{
		// Each device adds at most one entry, so this reservation covers the worst case and the
		// later push_back calls, which stand outside any try block, cannot reallocate or throw.
		combined.reserve(primaryList.sources.size() + otherList.sources.size());
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	for (IMediaSource *&primary : primaryList.sources)
	{
		NCombinedWindowsSource *source = nullptr;
		NResult result = NCombinedWindowsSource::Create(primary, &source);
		// Create has taken the source, or deleted it on failure; leaving it in the list would
		// delete it twice.
		primary = nullptr;
		if (result < 0)
		{
			cleanUp();
			return result;
		}
		combined.push_back(source);
	}
	// Fixed before the second loop appends its own entries, so a device of the other list is
	// compared with primaries only, never with its own framework's devices. With 3 primaries and 2
	// others of which one matches, the result has 4 entries; with N_COMBINED_NO_MERGE it has 5.
	size_t primaryCount = combined.size();
	bool merge = !(flags & N_COMBINED_NO_MERGE) && primaryCount > 0;
	for (IMediaSource *&other : otherList.sources)
	{
		NCombinedWindowsSource *target = nullptr;
		for (size_t i = 0; merge && i < primaryCount && !target; ++i)
		{
			bool match = false;
			NResult result = Matches(mediaType, directShowPrimary, combined[i]->Primary(), other, match);
			if (result < 0)
			{
				// The device is still in its list at this point, so the list frees it.
				cleanUp();
				return result;
			}
			if (match) target = combined[i];
		}
		NResult result;
		if (target)
		{
			result = target->AttachSecondary(other);
		}
		else
		{
			// A device without a counterpart gets an entry of its own, with itself as the primary
			// half.
			NCombinedWindowsSource *source = nullptr;
			result = NCombinedWindowsSource::Create(other, &source);
			if (result >= 0) combined.push_back(source);
		}
		// Both branches above took the device, even when they failed.
		other = nullptr;
		if (result < 0)
		{
			cleanUp();
			return result;
		}
	}
	// The caller's array: room for 16 at first, doubled as needed.
	size_t capacity = 16;
	while (capacity < combined.size()) capacity *= 2;
	// For example, 20 sources get 32 slots. With no devices at all the call still succeeds and
	// returns a 16-slot array with a count of 0, which the caller has to free.
	void *block = nullptr;
	NResult result = NAlloc(capacity * sizeof(IMediaSource *), &block);
	if (result < 0)
	{
		cleanUp();
		return NPassError(result);
	}
	auto *array = static_cast<IMediaSource **>(block);
	for (size_t i = 0; i < combined.size(); ++i) array[i] = combined[i];
	*parSources = array;
	*pCount = static_cast<NInt>(combined.size());
	return N_OK;
}

NResult NCombinedWindowsFramework::CreateSourceFromFileA(const NAChar *szFileName, NUInt32 flags,
	IMediaSource **ppSource)
{
	return NWithWideText(szFileName, [&](const NWChar *wide) { return CreateSourceFromFileW(wide, flags, ppSource); });
}

NResult NCombinedWindowsFramework::CreateSourceFromFileW(const NWChar *szFileName, NUInt32 flags,
	IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	*ppSource = nullptr;
	IMediaSource *mediaFoundationSource = nullptr, *directShowSource = nullptr;
	bool useMediaFoundation = mediaFoundation_ && !(flags & N_COMBINED_NO_MEDIA_FOUNDATION);
	bool useDirectShow = directShow_ && !(flags & N_COMBINED_NO_DIRECT_SHOW);
	if (!useMediaFoundation && !useDirectShow) return NSetError(N_E_ARGUMENT, "flags is invalid", "flags");
	// Nothing is owned yet, so a plain early return is enough; from here on every failure has to
	// delete this source.
	if (useMediaFoundation) N_CHECK(mediaFoundation_->CreateSourceFromFileW(szFileName, flags, &mediaFoundationSource));
	if (useDirectShow)
	{
		NResult result = directShow_->CreateSourceFromFileW(szFileName, flags, &directShowSource);
		if (result < 0)
		{
			delete mediaFoundationSource;
			return result;
		}
	}
	bool directShowPrimary = (flags & N_COMBINED_DIRECT_SHOW_PRIMARY) != 0;
	IMediaSource *primary = directShowPrimary ? directShowSource : mediaFoundationSource;
	IMediaSource *secondary = directShowPrimary ? mediaFoundationSource : directShowSource;
	// The preferred framework may be absent or switched off by flags; the other half then moves
	// up, since a combined source cannot exist without a primary.
	if (!primary)
	{
		primary = secondary;
		secondary = nullptr;
	}
	NCombinedWindowsSource *source = nullptr;
	NResult result = NCombinedWindowsSource::Create(primary, &source);
	if (result < 0)
	{
		delete secondary;
		return result;
	}
	if (secondary)
	{
		// On failure AttachSecondary has already deleted the secondary, so only the combined
		// source remains to be freed.
		result = source->AttachSecondary(secondary);
		if (result < 0)
		{
			delete source;
			return result;
		}
	}
	*ppSource = source;
	return N_OK;
}

NResult NCombinedWindowsFramework::CreateSourceFromUrlA(const NAChar *szUrl, NUInt32 flags, IMediaSource **ppSource)
{
	return NWithWideText(szUrl, [&](const NWChar *wide) { return CreateSourceFromUrlW(wide, flags, ppSource); });
}

NResult NCombinedWindowsFramework::CreateSourceFromUrlW(const NWChar *szUrl, NUInt32 flags, IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	*ppSource = nullptr;
	// URLs are opened through DirectShow alone, so the combined source has no secondary and
	// CreateReader has nothing to fall back on.
	if ((flags & N_COMBINED_NO_DIRECT_SHOW) || !directShow_) return NSetError(N_E_ARGUMENT, "flags is invalid", "flags");
	IMediaSource *primary = nullptr;
	N_CHECK(directShow_->CreateSourceFromUrlW(szUrl, flags, &primary));
	NCombinedWindowsSource *source = nullptr;
	N_CHECK(NCombinedWindowsSource::Create(primary, &source));
	*ppSource = source;
	return N_OK;
}

NResult NCombinedWindowsFramework::CreateReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags,
	IMediaReader **ppReader)
{
	if (ppReader) *ppReader = nullptr;
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(ppReader);
	auto *source = dynamic_cast<NCombinedWindowsSource *>(pSource);
	if (!source || !Holds(source->Primary())) return NSetError(N_E_ARGUMENT, "pSource is invalid", "pSource");
	// The cast result is used unchecked, so a half must pass Holds before it is given to this.
	auto frameworkOf = [](IMediaSource *half) { return dynamic_cast<NWindowsMediaSourceBase *>(half)->Framework(); };
	IMediaReader *base = nullptr;
	NResult result = frameworkOf(source->Primary())->CreateReader(source->Primary(), mediaTypes, flags, &base);
	if (result < 0)
	{
		// Without a secondary the primary's error is the answer; with one, the outcome of the
		// second attempt replaces it.
		if (!source->Secondary()) return result;
		if (!Holds(source->Secondary())) return NSetError(N_E_ARGUMENT, "pSource is invalid", "pSource");
		N_CHECK(frameworkOf(source->Secondary())->CreateReader(source->Secondary(), mediaTypes, flags, &base));
	}
	return NCombinedWindowsReader::Create(base, source, ppReader);
}

NResult NCombinedWindowsFramework::IsUrlSupported(NBool *pResult)
{
	N_CHECK_NULL(pResult);
	*pResult = NFalse;
	if (mediaFoundation_) N_CHECK(mediaFoundation_->IsUrlSupported(pResult));
	// DirectShow is asked only when Media Foundation is absent or answered no.
	if (!*pResult && directShow_) N_CHECK(directShow_->IsUrlSupported(pResult));
	return N_OK;
}

NResult NCombinedWindowsSource::Create(IMediaSource *pPrimary, NCombinedWindowsSource **ppSource)
{
	*ppSource = nullptr;
	auto *base = dynamic_cast<NWindowsMediaSourceBase *>(pPrimary);
	if (!base)
	{
		delete pPrimary;
		return NSetError(N_E_ARGUMENT, "pSource is invalid", "pSource");
	}
	auto *source = new (std::nothrow) NCombinedWindowsSource;
	if (!source)
	{
		delete pPrimary;
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// Set before anything else can fail, so that deleting the combined source also frees the
	// primary.
	source->primary_ = pPrimary;
	NResult result = source->AssignFrom(*base, nullptr);
	if (result >= 0 && base->DeviceId())
	{
		try
		{
			// Kept apart from the base class's id, which AttachSecondary overwrites with the
			// joined one.
			source->primaryDeviceId_ = *base->DeviceId();
		}
		catch (const std::bad_alloc &)
		{
			result = NSetError(N_E_OUT_OF_MEMORY);
		}
	}
	if (result < 0)
	{
		delete source;
		return result;
	}
	*ppSource = source;
	return N_OK;
}

NCombinedWindowsSource::~NCombinedWindowsSource()
{
	delete secondary_;
	delete primary_;
}

NResult NCombinedWindowsSource::AttachSecondary(IMediaSource *pSecondary)
{
	auto *base = dynamic_cast<NWindowsMediaSourceBase *>(pSecondary);
	// Sources without a device id, on either side, are paired with the id left as it is.
	if (DeviceId() && base && base->DeviceId())
	{
		NResult result = N_OK;
		try
		{
			// Built from the primary's own id, not the current one, so attaching again replaces
			// the second part: "A" with "B" gives "A|B", and a later "C" gives "A|C".
			result = SetDeviceId(primaryDeviceId_ + u"|" + *base->DeviceId());
		}
		catch (const std::bad_alloc &)
		{
			result = NSetError(N_E_OUT_OF_MEMORY);
		}
		if (result < 0)
		{
			delete pSecondary;
			return result;
		}
	}
	delete secondary_;
	secondary_ = pSecondary;
	return N_OK;
}

// Copies both halves, so the clone shares neither with this source and can outlive it.
NResult NCombinedWindowsSource::Clone(IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	*ppSource = nullptr;
	IMediaSource *primary = nullptr, *secondary = nullptr;
	N_CHECK(primary_->Clone(&primary));
	if (secondary_)
	{
		NResult result = secondary_->Clone(&secondary);
		if (result < 0)
		{
			delete primary;
			return result;
		}
	}
	NCombinedWindowsSource *copy = nullptr;
	NResult result = Create(primary, &copy);
	if (result < 0)
	{
		delete secondary;
		return result;
	}
	// Base fields as they are here, the joined id included.
	result = copy->AssignFrom(*this, nullptr);
	if (result < 0)
	{
		delete secondary;
		delete copy;
		return result;
	}
	// Assigned directly because the joined id has just been copied; until this line the secondary
	// is not owned by the copy and is deleted separately on failure.
	copy->secondary_ = secondary;
	*ppSource = copy;
	return N_OK;
}

// A combined source has no native object of its own; CreateReader passes the halves to their own
// frameworks instead.
NResult NCombinedWindowsSource::CreateNativeSource(void *, NMediaTypes, void **)
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NResult NCombinedWindowsReader::Create(IMediaReader *pBaseReader, NCombinedWindowsSource *pOriginalSource,
	IMediaReader **ppReader)
{
	if (!pBaseReader) return NSetErrorArgNull("pBaseReader");
	if (!pOriginalSource)
	{
		delete pBaseReader;
		return NSetErrorArgNull("pOriginalSource");
	}
	auto *reader = new (std::nothrow) NCombinedWindowsReader;
	if (!reader)
	{
		delete pBaseReader;
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	reader->base_ = pBaseReader;
	// The original stays with the caller, who may free it while the reader lives on.
	NResult result = pOriginalSource->Clone(&reader->source_);
	if (result < 0)
	{
		delete reader;
		return result;
	}
	*ppReader = reader;
	return N_OK;
}

NCombinedWindowsReader::~NCombinedWindowsReader()
{
	delete source_;
	delete base_;
}

// This and the calls below go straight to the reader that opened. The choice of half was made in
// CreateReader, so a later failure is returned as it is and does not switch to the secondary.
NResult NCombinedWindowsReader::GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount)
{
	return base_->GetFormats(mediaType, parFormats, pCount);
}

NResult NCombinedWindowsReader::GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat)
{
	return base_->GetCurrentFormat(mediaType, phFormat);
}

NResult NCombinedWindowsReader::SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat)
{
	return base_->SetCurrentFormat(mediaType, hFormat);
}

NResult NCombinedWindowsReader::GetLength(NLong *pValue)
{
	return base_->GetLength(pValue);
}

NResult NCombinedWindowsReader::GetPicturesStart(NLong *pValue)
{
	return base_->GetPicturesStart(pValue);
}

NResult NCombinedWindowsReader::GetPosition(NLong *pValue)
{
	return base_->GetPosition(pValue);
}

NResult NCombinedWindowsReader::SetPosition(NLong value)
{
	return base_->SetPosition(value);
}

NResult NCombinedWindowsReader::Start()
{
	return base_->Start();
}

NResult NCombinedWindowsReader::ReadImage(HNImage *phImage, NLong *pTimeStamp, NLong *pDuration)
{
	return base_->ReadImage(phImage, pTimeStamp, pDuration);
}

NResult NCombinedWindowsReader::ReadSound(HNSoundBuffer *phSoundBuffer, NLong *pTimeStamp, NLong *pDuration)
{
	return base_->ReadSound(phSoundBuffer, pTimeStamp, pDuration);
}

NResult NCombinedWindowsReader::Stop()
{
	return base_->Stop();
}

NResult NCombinedWindowsReader::IsRunning(NBool *pValue)
{
	return base_->IsRunning(pValue);
}

// Returns the reader's own combined clone, not the base reader's source; the reader deletes it, so
// the pointer must not be freed by the caller or used after the reader is gone.
IMediaSource *NCombinedWindowsReader::GetSource()
{
	return source_;
}

NMediaTypes NCombinedWindowsReader::GetMediaTypes()
{
	return base_->GetMediaTypes();
}

NUInt32 NCombinedWindowsReader::GetFlags()
{
	return base_->GetFlags();
}
