/*
 * Turns plain match records into bytes and back, through a stream or a memory buffer. A save does
 * not write the struct: it writes from the object behind the handle, so a score edited in the
 * struct is not stored. A load reads into a new object and then builds the record over it with the
 * Create functions. RecordStorage supplies what differs between kinds, the templates after it hold
 * the shared steps, and a macro defines the public functions of the kinds other than the full
 * record.
 */
#include <NCheck.h>
#include <NCreateVerified.h>

#include "matching/DetailsContainer.h"
#include "matching/MatchDetailsRecords.h"

// Saving and loading the plain records: each writes the stored form of the
// object (or the part of it) it mirrors, and loads into a new object that
// the new record owns.  Every save and load starts with a clear error
// record, so that it is empty after a success.

using namespace Biometrics;

namespace
{

// The kind-specific halves of save and load.
template <typename TRecord>
struct RecordStorage;

// The part kinds offer Write and ReadInto. ReadInto fills the given object and builds the record
// over it as owner; if it fails, the object is still the caller's to free.
template <>
struct RecordStorage<NlsMatcherMatchDetails>
{
	static NResult Write(const NlsMatcherMatchDetails &record, HNBinaryWriter hWriter) noexcept
	{
		// The handle is a plain struct field that a caller can change, so its type is checked
		// before it is used as a container.
		N_CHECK(NCheckInstance(record.hMatchingDetails, NMatchingDetailsTypeOf(), "hMatchingDetails"));
		return WriteFaceBlock(record.hMatchingDetails, hWriter, 0, 1);
	}

	static NResult ReadInto(HNObject hMatchingDetails, HNBinaryReader hReader, NlsMatcherMatchDetails **ppMatchDetails) noexcept
	{
		N_CHECK(ReadFaceBlock(hMatchingDetails, hReader, 0, 1));
		return NlsMatcherMatchDetailsCreate(hMatchingDetails, NTrue, ppMatchDetails);
	}
};

template <>
struct RecordStorage<NfsMatcherMatchDetails>
{
	static NResult Write(const NfsMatcherMatchDetails &record, HNBinaryWriter hWriter) noexcept
	{
		N_CHECK(NCheckInstance(record.hMatchingDetails, NMatchingDetailsTypeOf(), "hMatchingDetails"));
		return WriteFingerBlock(record.hMatchingDetails, hWriter, 0, 2, record.IsPalm != 0);
	}

	static NResult ReadInto(HNObject hMatchingDetails, HNBinaryReader hReader, NfsMatcherMatchDetails **ppMatchDetails) noexcept
	{
		// The stored block tells whether it holds palms, so the caller need not know; the answer
		// becomes the new record's IsPalm.
		bool palm = false;
		N_CHECK(ReadFingerBlock(hMatchingDetails, hReader, 0, 2, &palm));
		return NfsMatcherMatchDetailsCreate(hMatchingDetails, NTrue, palm ? NTrue : NFalse, ppMatchDetails);
	}
};

template <>
struct RecordStorage<NesMatcherMatchDetails>
{
	static NResult Write(const NesMatcherMatchDetails &record, HNBinaryWriter hWriter) noexcept
	{
		N_CHECK(NCheckInstance(record.hMatchingDetails, NMatchingDetailsTypeOf(), "hMatchingDetails"));
		return WriteIrisBlock(record.hMatchingDetails, hWriter, 0, 1);
	}

	static NResult ReadInto(HNObject hMatchingDetails, HNBinaryReader hReader, NesMatcherMatchDetails **ppMatchDetails) noexcept
	{
		N_CHECK(ReadIrisBlock(hMatchingDetails, hReader, 0, 1));
		return NesMatcherMatchDetailsCreate(hMatchingDetails, NTrue, ppMatchDetails);
	}
};

// The single-record kinds always save element 0 of their part: the record
// keeps no index of its own.
template <>
struct RecordStorage<NFMatcherMatchDetails>
{
	static NResult Write(const NFMatcherMatchDetails &record, HNBinaryWriter hWriter) noexcept
	{
		HNObject hElement = nullptr;
		N_CHECK(record.IsPalm ? NMatchingDetailsGetPalm(record.hMatchingDetails, 0, &hElement)
							  : NMatchingDetailsGetFinger(record.hMatchingDetails, 0, &hElement));
		return NFMatchingDetailsWriteStored(hElement, hWriter, 0, 3);
	}

	static NResult CreateElement(HNObject *phElement) noexcept
	{
		return NFMatchingDetailsCreate(NFalse, -1, -1, -1, -1, -1, -1, phElement);
	}

	static NResult ReadElement(HNObject hElement, HNBinaryReader hReader) noexcept
	{
		return NFMatchingDetailsReadStored(hElement, hReader, 0, 3);
	}

	// LoadElementRecord asks this after ReadElement, so the type tested is that of the element as
	// loaded.
	static DetailsPart PartOfElement(HNObject hElement) noexcept
	{
		return DetailsOf<NMatchingDetailsBaseData>(hElement).biometricType == nbtPalm ? DetailsPart::palms
																					  : DetailsPart::fingers;
	}

	static NResult CreateRecord(HNObject hMatchingDetails, DetailsPart part, NFMatcherMatchDetails **ppMatchDetails) noexcept
	{
		// Index 0, because LoadElementRecord places its one element there.
		return NFMatcherMatchDetailsCreate(hMatchingDetails, NTrue, part == DetailsPart::palms ? NTrue : NFalse, 0,
			ppMatchDetails);
	}
};

template <>
struct RecordStorage<NEMatcherMatchDetails>
{
	static NResult Write(const NEMatcherMatchDetails &record, HNBinaryWriter hWriter) noexcept
	{
		HNObject hElement = nullptr;
		N_CHECK(NMatchingDetailsGetIris(record.hMatchingDetails, 0, &hElement));
		return NEMatchingDetailsWriteStored(hElement, hWriter, 0, 1);
	}

	static NResult CreateElement(HNObject *phElement) noexcept
	{
		return NEMatchingDetailsCreate(phElement);
	}

	static NResult ReadElement(HNObject hElement, HNBinaryReader hReader) noexcept
	{
		return NEMatchingDetailsReadStored(hElement, hReader, 0, 1);
	}

	// An iris has just one part to go to, so the element is not consulted.
	static DetailsPart PartOfElement(HNObject) noexcept
	{
		return DetailsPart::irises;
	}

	static NResult CreateRecord(HNObject hMatchingDetails, DetailsPart, NEMatcherMatchDetails **ppMatchDetails) noexcept
	{
		return NEMatcherMatchDetailsCreate(hMatchingDetails, NTrue, 0, ppMatchDetails);
	}
};

template <typename TRecord>
NResult SaveRecord(const TRecord *pMatchDetails, HNStream hStream) noexcept
{
	NErrorClear();
	// Refused here, because the lambda below dereferences the record.
	if (!pMatchDetails) return NSetErrorArgNull("pMatchDetails");
	N_CHECK_NULL(hStream);
	return WithWriter(hStream,
		[&](HNBinaryWriter hWriter) noexcept { return RecordStorage<TRecord>::Write(*pMatchDetails, hWriter); });
}

template <typename TSave>
NResult SaveRecordToMemory(void **ppBuffer, NSizeType *pBufferSize, TSave save) noexcept
{
	// Cleared here as well as in the save, so that the clearing comes before any work
	// SaveToNewBuffer does itself.
	NErrorClear();
	return SaveToNewBuffer(ppBuffer, pBufferSize, save);
}

template <typename TRead>
NResult LoadRecord(HNStream hStream, void *ppMatchDetails, TRead read) noexcept
{
	NErrorClear();
	N_CHECK_NULL(hStream);
	// Tested before read runs, because the readers begin by setting *ppMatchDetails to null. The
	// pointer is only tested here, so its type does not matter.
	N_CHECK_NULL(ppMatchDetails);
	return WithReader(hStream, read);
}

// The part kinds: a block read into a new object that the record then owns.
template <typename TRecord>
NResult LoadPartRecord(HNStream hStream, TRecord **ppMatchDetails) noexcept
{
	return LoadRecord(hStream, ppMatchDetails, [&](HNBinaryReader hReader) noexcept {
		*ppMatchDetails = nullptr;
		NHalfMadeObject details;
		N_CHECK(NMatchingDetailsCreate(details.Out()));
		N_CHECK(RecordStorage<TRecord>::ReadInto(details.Get(), hReader, ppMatchDetails));
		// Released only now that the record owns the object; otherwise the guard would free it
		// under the record. If ReadInto fails, the guard still holds the object and frees it.
		details.Release();
		return N_OK;
	});
}

// The single-record kinds: one element read, then placed alone in its part
// of a new object.
template <typename TRecord>
NResult LoadElementRecord(HNStream hStream, TRecord **ppMatchDetails) noexcept
{
	using Storage = RecordStorage<TRecord>;
	return LoadRecord(hStream, ppMatchDetails, [&](HNBinaryReader hReader) noexcept {
		*ppMatchDetails = nullptr;
		NHalfMadeObject element;
		N_CHECK(Storage::CreateElement(element.Out()));
		N_CHECK(Storage::ReadElement(element.Get(), hReader));
		NHalfMadeObject details;
		N_CHECK(NMatchingDetailsCreate(details.Out()));
		const DetailsPart part = Storage::PartOfElement(element.Get());
		// Room for one element has to exist before index 0 can be filled.
		N_CHECK(GrowPart(details.Get(), part, 1));
		N_CHECK(AdoptElement(details.Get(), part, 0, element.Get()));
		// The object now owns the element, so the element's guard must let go. Should CreateRecord
		// then fail, the guard on details still frees the object.
		element.Release();
		N_CHECK(Storage::CreateRecord(details.Get(), part, ppMatchDetails));
		details.Release();
		return N_OK;
	});
}

template <typename TRecord, typename TLoad>
NResult LoadRecordFromMemory(const void *pBuffer, NSizeType bufferSize, TRecord **ppMatchDetails, TLoad load) noexcept
{
	NErrorClear();
	// Cleared before LoadFromBuffer, so a failure there leaves null too; a null ppMatchDetails is
	// passed on for load to report.
	if (ppMatchDetails) *ppMatchDetails = nullptr;
	return LoadFromBuffer(pBuffer, bufferSize, nullptr,
		[&](HNStream hStream) noexcept { return load(hStream, ppMatchDetails); });
}

} // namespace

NResult NMatcherMatchDetailsSaveToStream(const NMatcherMatchDetails *pMatchDetails, HNStream hStream) noexcept
{
	NErrorClear();
	if (!pMatchDetails) return NSetErrorArgNull("pMatchDetails");
	// The bytes are those of a bare details object saved with flags 0. A null stream or a handle
	// of the wrong type is refused in the called function.
	return NMatchingDetailsSaveToStream(pMatchDetails->hMatchingDetails, hStream, 0);
}

NResult NMatcherMatchDetailsSaveToMemory(const NMatcherMatchDetails *pMatchDetails, void **ppBuffer,
	NSizeType *pBufferSize) noexcept
{
	return SaveRecordToMemory(ppBuffer, pBufferSize,
		[&](HNStream hStream) noexcept { return NMatcherMatchDetailsSaveToStream(pMatchDetails, hStream); });
}

NResult NMatcherMatchDetailsLoadFromStream(HNStream hStream, NMatcherMatchDetails **ppMatchDetails) noexcept
{
	NErrorClear();
	if (ppMatchDetails) *ppMatchDetails = nullptr;
	NHalfMadeObject details;
	N_CHECK(NMatchingDetailsLoadFromStream(hStream, 0, details.Out()));
	// A null ppMatchDetails is refused only here, after the stream has been read, and the guard
	// then frees the loaded object. On success the record owns it, which is why the guard releases
	// it next.
	N_CHECK(NMatcherMatchDetailsCreate(details.Get(), ppMatchDetails));
	details.Release();
	return N_OK;
}

NResult NMatcherMatchDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize,
	NMatcherMatchDetails **ppMatchDetails) noexcept
{
	return LoadRecordFromMemory(pBuffer, bufferSize, ppMatchDetails, NMatcherMatchDetailsLoadFromStream);
}

// Defines the four public functions of one kind; load names the template that reads it. The memory
// forms run the same code on a stream lent by the buffer helpers, so the null checks on record and
// stream stay in SaveRecord and LoadRecord.
#define N_PLAIN_RECORD_STORAGE(Kind, load) \
	NResult Kind##SaveToStream(const Kind *pMatchDetails, HNStream hStream) noexcept \
	{ \
		return SaveRecord(pMatchDetails, hStream); \
	} \
	NResult Kind##SaveToMemory(const Kind *pMatchDetails, void **ppBuffer, NSizeType *pBufferSize) noexcept \
	{ \
		return SaveRecordToMemory(ppBuffer, pBufferSize, \
			[&](HNStream hStream) noexcept { return SaveRecord(pMatchDetails, hStream); }); \
	} \
	NResult Kind##LoadFromStream(HNStream hStream, Kind **ppMatchDetails) noexcept \
	{ \
		return load(hStream, ppMatchDetails); \
	} \
	NResult Kind##LoadFromMemory(const void *pBuffer, NSizeType bufferSize, Kind **ppMatchDetails) noexcept \
	{ \
		return LoadRecordFromMemory(pBuffer, bufferSize, ppMatchDetails, Kind##LoadFromStream); \
	}

// The second argument has to suit the kind's RecordStorage: LoadPartRecord calls ReadInto, while
// LoadElementRecord calls CreateElement, ReadElement, PartOfElement and CreateRecord. A wrong
// pairing does not compile.
N_PLAIN_RECORD_STORAGE(NlsMatcherMatchDetails, LoadPartRecord)
N_PLAIN_RECORD_STORAGE(NfsMatcherMatchDetails, LoadPartRecord)
N_PLAIN_RECORD_STORAGE(NesMatcherMatchDetails, LoadPartRecord)
N_PLAIN_RECORD_STORAGE(NFMatcherMatchDetails, LoadElementRecord)
N_PLAIN_RECORD_STORAGE(NEMatcherMatchDetails, LoadElementRecord)
