// libFuzzer entry for the stored forms of matching details: the first byte
// chooses the reader (the multi-modal details or one of the six plain
// records), the rest is the stored form.  A form that loads saves again, and
// that form loads and saves to the same bytes.

#include "FuzzCore.h"

#include <NMatchDetails.h>
#include <NMemory.h>

#include <cstdlib>
#include <vector>

namespace
{

using Bytes = std::vector<NByte>;

// Copies a saved form into a vector and releases the buffer with NFree. A failed save aborts,
// because the objects saved here have all just loaded and so must be writable.
Bytes Take(NResult result, void *pBuffer, NSizeType size)
{
	if (result < 0) abort();
	Bytes bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	return bytes;
}

// Offers Load, Save and Free under the same names as Record does, so that Check can take either
// one as its TKind.
struct Details
{
	static NResult Load(const Bytes &bytes, HNObject *phDetails)
	{
		return NMatchingDetailsLoadFromMemory(bytes.data(), bytes.size(), 0, nullptr, phDetails);
	}
	static Bytes Save(HNObject hDetails)
	{
		void *pBuffer = nullptr;
		NSizeType size = 0;
		return Take(NMatchingDetailsSaveToMemory(hDetails, 0, &pBuffer, &size), pBuffer, size);
	}
	static void Free(HNObject hDetails)
	{
		NObjectFree(hDetails);
	}
};

template <typename TRecord, NResult (*pLoad)(const void *, NSizeType, TRecord **),
	NResult (*pSave)(const TRecord *, void **, NSizeType *), void (*pFree)(TRecord *)>
struct Record
{
	static NResult Load(const Bytes &bytes, TRecord **ppRecord)
	{
		return pLoad(bytes.data(), bytes.size(), ppRecord);
	}
	static Bytes Save(TRecord *pRecord)
	{
		void *pBuffer = nullptr;
		NSizeType size = 0;
		return Take(pSave(pRecord, &pBuffer, &size), pBuffer, size);
	}
	static void Free(TRecord *pRecord)
	{
		pFree(pRecord);
	}
};

// Pastes the type name into its function names: RECORD(NFMatcherMatchDetails) picks
// NFMatcherMatchDetailsLoadFromMemory and its twins. A record type whose functions break that
// pattern does not compile here.
#define RECORD(Kind) Record<Kind, Kind##LoadFromMemory, Kind##SaveToMemory, Kind##Free>

template <typename TKind, typename TObject>
void Check(const Bytes &bytes)
{
	TObject object = nullptr;
	if (TKind::Load(bytes, &object) < 0)
	{
		// A failed load must leave the pointer null, or its caller would hold an object it does
		// not know to free.
		if (object) abort();
		return;
	}
	// The input is not compared with this save, only this save with the next one, so a form may
	// load without being reproduced byte for byte.
	const Bytes saved = TKind::Save(object);
	TKind::Free(object);
	TObject again = nullptr;
	if (TKind::Load(saved, &again) < 0) abort();
	if (TKind::Save(again) != saved) abort();
	TKind::Free(again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) return 0;
	const Bytes form(data + 1, data + size);
	// A first byte of 9 gives 9 % 7 = 2, the face record; remainder 6 goes to the default case.
	switch (data[0] % 7)
	{
	case 0: Check<Details, HNObject>(form); break;
	case 1: Check<RECORD(NMatcherMatchDetails), NMatcherMatchDetails *>(form); break;
	case 2: Check<RECORD(NlsMatcherMatchDetails), NlsMatcherMatchDetails *>(form); break;
	case 3: Check<RECORD(NfsMatcherMatchDetails), NfsMatcherMatchDetails *>(form); break;
	case 4: Check<RECORD(NFMatcherMatchDetails), NFMatcherMatchDetails *>(form); break;
	case 5: Check<RECORD(NesMatcherMatchDetails), NesMatcherMatchDetails *>(form); break;
	default: Check<RECORD(NEMatcherMatchDetails), NEMatcherMatchDetails *>(form); break;
	}
	return 0;
}
