// The NIST_COM record: a growable list of ASCII key and value pairs whose
// first entry counts the entries.

#include <NistCom.h>

#include <NMedia.h>
#include <NMemory.h>
#include <NNumbers.h>
#include <NTypeDefinition.h>

#include "MediaCheck.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace {


// An entry owns both blocks. The key is zero-terminated and keyLength leaves the terminator out;
// the value has only its length to mark its end.
struct NistComEntry
{
	NAChar *szKey;
	NInt keyLength;
	NAChar *arValue; // no terminator; NULL when empty
	NInt valueLength;
};

// The object base comes first because a handle is cast straight to this struct. Nothing here sets
// count and capacity after NObjectCreate, so the code depends on their starting at zero.
struct NistComInstance
{
	NObject base;
	NistComEntry *arEntries;
	NInt count;
	NInt capacity;
};

constexpr NInt initialCapacity = 16;
// Key of the entry whose value holds the number of entries, itself included.
constexpr char signatureKey[] = "NIST_COM";
constexpr NInt signatureKeyLength = 8;

NType nistComTypeRecord;
HNType hNistComType;

// A plain cast with no check; the public functions run CheckHandle before they use it.
NistComInstance *NistComOf(HNistCom hNistCom) noexcept
{
	return reinterpret_cast<NistComInstance *>(hNistCom);
}

// Taking NUInt lets the same test serve narrow bytes, widened through NByte, and the wide
// characters of NistComSetValueW.
bool IsWhitespace(NUInt c) noexcept
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsAscii(NUInt c) noexcept
{
	return c < 0x80;
}

// Also used for an entry that is only half built, whose missing blocks are still null.
void FreeEntry(NistComEntry &entry) noexcept
{
	NFree(entry.szKey);
	NFree(entry.arValue);
	entry = {};
}

// Frees the entries' blocks before the array that points to them, then leaves the record empty.
// The object's own memory is not freed here.
void NistComDispose(HNObject hObject) noexcept
{
	NistComInstance *record = NistComOf(hObject);
	for (NInt i = 0; i < record->count; i++) FreeEntry(record->arEntries[i]);
	NFree(record->arEntries);
	record->arEntries = nullptr;
	record->count = 0;
	record->capacity = 0;
}

void SetNistComSlots(NType &type) noexcept
{
	type.pDispose = NistComDispose;
}

// A copy of length bytes into a new block, zero-terminated when asked; an
// empty unterminated copy is no block at all.
NResult CopyBytes(const NAChar *arSource, NInt length, bool terminate, NAChar **parCopy) noexcept
{
	*parCopy = nullptr;
	// Success with a null result: this is how an empty value comes to be stored as NULL.
	if (length == 0 && !terminate) return N_OK;
	void *pBlock = nullptr;
	N_CHECK(NAlloc(static_cast<NSizeType>(length) + (terminate ? 1 : 0), &pBlock));
	NAChar *arCopy = static_cast<NAChar *>(pBlock);
	if (length > 0) memcpy(arCopy, arSource, static_cast<size_t>(length));
	if (terminate) arCopy[length] = '\0';
	*parCopy = arCopy;
	return N_OK;
}

// Replaces an entry's value by a copy of the bytes; the old value stays
// when the copy cannot be made.
NResult ReplaceValue(NistComEntry &entry, const NAChar *arValue, NInt length) noexcept
{
	// Copying before freeing also allows arValue to point into the entry's own old value.
	NAChar *arCopy = nullptr;
	N_CHECK(CopyBytes(arValue, length, false, &arCopy));
	NFree(entry.arValue);
	entry.arValue = arCopy;
	entry.valueLength = length;
	return N_OK;
}

// Writes the count as decimal text into entry 0, which must already exist. The count is passed in
// because InsertChecked calls this before the record has grown.
NResult SetSignature(NistComInstance *record, NInt count) noexcept
{
	if (count < 1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than one", "value");
	NAChar digits[16];
	const NResult length = NInt32ToStringDstA(count, nullptr, digits, static_cast<NInt>(sizeof(digits)), NFalse);
	if (N_FAILED(length)) return NPassError(length);
	return ReplaceValue(record->arEntries[0], digits, length);
}

// Room for one more entry: the capacity doubles, from 16 at least.
NResult Reserve(NistComInstance *record) noexcept
{
	// Capacity goes 0, 16, 32 and so on. The doubling is done in long long and then capped, so it
	// cannot overflow NInt. The record takes the new block and capacity only after the
	// reallocation has succeeded.
	if (record->count < record->capacity) return N_OK;
	if (record->capacity == INT_MAX) return NSetError(N_E_OVERFLOW);
	const long long wanted = record->capacity < initialCapacity ? initialCapacity : 2LL * record->capacity;
	const NInt capacity = wanted > INT_MAX ? INT_MAX : static_cast<NInt>(wanted);
	void *pEntries = record->arEntries;
	N_CHECK(NReAllocRowRaw(&pEntries, static_cast<NSizeType>(capacity), sizeof(NistComEntry)));
	record->arEntries = static_cast<NistComEntry *>(pEntries);
	record->capacity = capacity;
	return N_OK;
}

NResult CheckHandle(HNistCom hNistCom) noexcept
{
	return NCheckInstance(hNistCom, NistComTypeOf(), "hNistCom");
}

// For existing entries only, so index == count is refused here, while InsertChecked accepts it as
// the end position.
NResult CheckIndex(const NistComInstance *record, NInt index) noexcept
{
	if (index < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index");
	if (index >= record->count)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", "index");
	return N_OK;
}

// The entry of a checked handle and index.
NResult EntryOf(HNistCom hNistCom, NInt index, NistComEntry **ppEntry) noexcept
{
	// The result points into arEntries and holds only until the next insertion, which may move the
	// entries.
	N_CHECK(CheckHandle(hNistCom));
	NistComInstance *record = NistComOf(hNistCom);
	N_CHECK(CheckIndex(record, index));
	*ppEntry = &record->arEntries[index];
	return N_OK;
}

// Checks a value's bytes: ASCII and no whitespace; name is the argument's.
NResult CheckValueBytes(const NAChar *arValue, NInt length, const char *name) noexcept
{
	// Whitespace is refused because the text form separates keys and values by it: a value with a
	// space in it would be split by Parse. With length 0 nothing is read, so arValue may then be
	// null.
	char message[64];
	for (NInt i = 0; i < length; i++)
	{
		// Going through NByte keeps bytes from 0x80 up positive where char is signed.
		const NUInt c = static_cast<NByte>(arValue[i]);
		if (!IsAscii(c))
		{
			snprintf(message, sizeof(message), "Non-ASCII char in %s", name);
			return NSetError(N_E_FORMAT, message);
		}
		if (IsWhitespace(c))
		{
			snprintf(message, sizeof(message), "%s contains whitespace", name);
			return NSetError(N_E_FORMAT, message);
		}
	}
	return N_OK;
}

// Everything that can fail comes before the entries are shifted, so a failed insertion leaves the
// record's entries and count as they were. The new entry has an empty value. Equal keys are not
// looked for, so duplicates are possible.
NResult InsertChecked(NistComInstance *record, NInt index, const NAChar *szKey) noexcept
{
	const size_t keyLength = szKey ? strlen(szKey) : 0;
	if (keyLength == 0) return NSetError(N_E_FORMAT, "szKey has zero length");
	if (keyLength > INT_MAX - 1) return NSetError(N_E_OVERFLOW);
	N_CHECK(CheckValueBytes(szKey, static_cast<NInt>(keyLength), "szKey"));
	if (index < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index");
	if (index > record->count) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than NList.Count", "index");

	NistComEntry entry = {};
	N_CHECK(CopyBytes(szKey, static_cast<NInt>(keyLength), true, &entry.szKey));
	entry.keyLength = static_cast<NInt>(keyLength);
	// Reserve goes first: once it succeeds, count is below capacity and count + 1 cannot overflow.
	// In an empty record there is no entry 0 to update yet, so the signature step is skipped and
	// NistComCreate does it afterwards.
	NResult result = Reserve(record);
	if (N_SUCCEEDED(result) && record->count > 0) result = SetSignature(record, record->count + 1);
	if (N_FAILED(result))
	{
		FreeEntry(entry);
		return result;
	}
	// Opens a gap at index; the ranges overlap, hence memmove. With count 5 and index 2, entries
	// 2..4 move to 3..5; at the end nothing moves.
	memmove(&record->arEntries[index + 1], &record->arEntries[index],
		static_cast<size_t>(record->count - index) * sizeof(NistComEntry));
	// The struct copy hands the key block over to the record, so the local entry must not be freed
	// after this.
	record->arEntries[index] = entry;
	record->count++;
	return N_OK;
}

// Appends an entry whose key and value were taken from a text.
NResult AppendParsed(NistComInstance *record, const NAChar *arKey, NInt keyLength, const NAChar *arValue,
	NInt valueLength) noexcept
{
	// Entry 0 is not updated here: while parsing it already holds the count declared in the text.
	// The record changes only once both copies and the room for them exist.
	NistComEntry entry = {};
	NResult result = CopyBytes(arKey, keyLength, true, &entry.szKey);
	if (N_SUCCEEDED(result)) result = CopyBytes(arValue, valueLength, false, &entry.arValue);
	if (N_SUCCEEDED(result)) result = Reserve(record);
	if (N_FAILED(result))
	{
		FreeEntry(entry);
		return result;
	}
	entry.keyLength = keyLength;
	entry.valueLength = valueLength;
	record->arEntries[record->count++] = entry;
	return N_OK;
}

// Each round takes one key and the value after it. For "NIST_COM 2", newline, "A 5" the first
// round sets declared to 2 and stores entry 0, and the second stores A with value 5, which reaches
// the count and ends the parse. Text after the last declared entry is not looked at. The caller
// discards the record on failure, so entries stored so far may stay in it.
NResult Parse(NistComInstance *record, const NAChar *arText, NSizeType size) noexcept
{
	NSizeType position = 0;
	NInt declared = 1;
	while (true)
	{
		while (position < size && IsWhitespace(static_cast<NByte>(arText[position]))) position++;
		if (position == size) break;

		const NSizeType keyStart = position;
		while (position < size && !IsWhitespace(static_cast<NByte>(arText[position])))
		{
			if (!IsAscii(static_cast<NByte>(arText[position]))) return NSetErrorFileFormat("Non-ASCII char in NIST_COM key");
			position++;
		}
		const NSizeType keyLength = position - keyStart;
		while (position < size && (arText[position] == ' ' || arText[position] == '\t')) position++;
		// Only spaces and tabs were skipped after the key. A line that ends there gives an empty
		// value instead of taking the next line's key as its value.
		const NSizeType valueStart = position;
		while (position < size && !IsWhitespace(static_cast<NByte>(arText[position])))
		{
			if (!IsAscii(static_cast<NByte>(arText[position]))) return NSetErrorFileFormat("Non-ASCII char in NIST_COM value");
			position++;
		}
		const NSizeType valueLength = position - valueStart;
		if (keyLength > INT_MAX - 1 || valueLength > INT_MAX) return NSetError(N_E_OVERFLOW);

		if (record->count == 0)
		{
			// Just the first eight bytes are compared, so a longer first key with this beginning
			// passes as well.
			if (keyLength < signatureKeyLength || memcmp(arText + keyStart, signatureKey, signatureKeyLength) != 0)
				return NSetErrorFileFormat("Invalid NIST_COM signature");
			// Stays false when the first entry has no value, so a missing number is refused like
			// an unreadable one.
			NBool parsed = NFalse;
			NInt32 number = 0;
			if (valueLength > 0)
				N_CHECK(NInt32TryParseA(arText + valueStart, static_cast<NInt>(valueLength), nnsDecimal, &number, &parsed));
			if (!parsed || number < 1) return NSetErrorFileFormat("NIST_COM signature has invalid number of items");
			declared = number;
		}
		N_CHECK(AppendParsed(record, arText + keyStart, static_cast<NInt>(keyLength), arText + valueStart,
			static_cast<NInt>(valueLength)));
		// The count includes the signature, so a declared number of 1 ends the parse after the
		// first entry.
		if (record->count == declared) return N_OK;
	}
	// Reached when the text ends before the declared number of entries, and also for empty input.
	return NSetError(N_E_END_OF_STREAM);
}

// Writes the text form into arBuffer (NULL: measures only).
NResult Save(const NistComInstance *record, NAChar *arBuffer, NSizeType bufferSize, NSizeType *pSize) noexcept
{
	NSizeType size = 0;
	for (NInt i = 0; i < record->count; i++)
	{
		const NistComEntry &entry = record->arEntries[i];
		// The 2 stands for the space and the newline. A fresh record, "NIST_COM 1" and its
		// newline, takes 8 + 1 + 2 = 11 bytes.
		const NSizeType entrySize = static_cast<NSizeType>(entry.keyLength) + static_cast<NSizeType>(entry.valueLength) + 2;
		if (arBuffer)
		{
			// Tested before each entry is written, so nothing goes past bufferSize. On failure
			// earlier entries are already in the buffer and *pSize is not set. No terminating zero
			// is written or counted.
			if (size + entrySize > bufferSize)
				return NSetError(N_E_ARGUMENT, "bufferSize is less than size of the NIST_COM", "bufferSize");
			NAChar *p = arBuffer + size;
			memcpy(p, entry.szKey, static_cast<size_t>(entry.keyLength));
			p += entry.keyLength;
			*p++ = ' ';
			// An empty value has a null arValue, which must not reach memcpy.
			if (entry.valueLength > 0) memcpy(p, entry.arValue, static_cast<size_t>(entry.valueLength));
			p += entry.valueLength;
			*p = '\n';
		}
		size += entrySize;
	}
	*pSize = size;
	return N_OK;
}

}

// The type record and handle are file-wide, so each call works on the same definition; CheckHandle
// uses it to test handles.
HNType NistComTypeOf(void) noexcept
{
	return NTypeDefine<NistComInstance>(nistComTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NistCom", .pSetSlots = SetNistComSlots,
		.phGlobal = &hNistComType});
}

NResult NistComCreate(NUInt, HNistCom *phNistCom) noexcept
{
	N_CHECK_NULL(phNistCom);
	*phNistCom = nullptr;
	HNistCom hNistCom = nullptr;
	N_CHECK(NObjectCreate(NistComTypeOf(), &hNistCom));
	NistComInstance *record = NistComOf(hNistCom);
	// Inserting into an empty record does not set the count, so it is set separately. The new
	// record then has one entry, NIST_COM with value 1. The caller's handle stays null until both
	// steps have succeeded.
	NResult result = InsertChecked(record, 0, signatureKey);
	if (N_SUCCEEDED(result)) result = SetSignature(record, 1);
	if (N_FAILED(result))
	{
		NObjectFree(hNistCom);
		return NPassError(result);
	}
	*phNistCom = hNistCom;
	return N_OK;
}

NResult NistComCreateFromMemory(const void *arBuffer, NSizeType bufferSize, NUInt, HNistCom *phNistCom) noexcept
{
	N_CHECK_NULL(phNistCom);
	*phNistCom = nullptr;
	// A null buffer of size 0 is let through and fails in Parse as the end of the stream.
	if (!arBuffer && bufferSize != 0) return NSetErrorArgNull("arBuffer");
	HNistCom hNistCom = nullptr;
	N_CHECK(NObjectCreate(NistComTypeOf(), &hNistCom));
	const NResult result = Parse(NistComOf(hNistCom), static_cast<const NAChar *>(arBuffer), bufferSize);
	if (N_FAILED(result))
	{
		NObjectFree(hNistCom);
		return NPassError(result);
	}
	*phNistCom = hNistCom;
	return N_OK;
}

// The count includes the signature entry.
NResult NistComGetCount(HNistCom hNistCom, NInt *pValue) noexcept
{
	N_CHECK(CheckHandle(hNistCom));
	N_CHECK_NULL(pValue);
	*pValue = NistComOf(hNistCom)->count;
	return N_OK;
}

// Hands out the record's own block, not a copy, so the caller must not free it. Key blocks are not
// replaced, so the pointer outlives insertions, which move only the entry structs.
NResult NistComGetKey(HNistCom hNistCom, NInt index, const NAChar **pszValue) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	N_CHECK_NULL(pszValue);
	*pszValue = pEntry->szKey;
	return N_OK;
}

NResult NistComGetKeyLength(HNistCom hNistCom, NInt index, NInt *pValue) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	N_CHECK_NULL(pValue);
	*pValue = pEntry->keyLength;
	return N_OK;
}

// Points at the record's own bytes, without a terminator and null for an empty value, so it has to
// be used with NistComGetValueLength. Setting this entry's value frees the block; for entry 0 an
// insertion does so too, as it rewrites the count.
NResult NistComGetValue(HNistCom hNistCom, NInt index, const NAChar **parValue) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	N_CHECK_NULL(parValue);
	*parValue = pEntry->arValue;
	return N_OK;
}

NResult NistComGetValueLength(HNistCom hNistCom, NInt index, NInt *pValue) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	N_CHECK_NULL(pValue);
	*pValue = pEntry->valueLength;
	return N_OK;
}

// The value's length comes back as the result. A null arValue asks for the length alone, so a
// caller can size its buffer and call again. No terminator is added.
NResult NistComGetValueDst(HNistCom hNistCom, NInt index, NAChar *arValue, NInt valueLength) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	if (!arValue) return pEntry->valueLength;
	if (valueLength < pEntry->valueLength) return NSetError(N_E_ARGUMENT, "dstLength is insufficient", "valueLength");
	if (pEntry->valueLength > 0) memcpy(arValue, pEntry->arValue, static_cast<size_t>(pEntry->valueLength));
	return pEntry->valueLength;
}

NResult NistComSetValue(HNistCom hNistCom, NInt index, const NAChar *arValue, NInt valueLength) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	if (valueLength < -1) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "valueLength is less than zero", "valueLength");
	// Null is allowed with length 0 or -1 and makes the value empty.
	if (!arValue && valueLength > 0) return NSetErrorArgNull("arValue");
	// -1 means that arValue is zero-terminated and its length is to be measured.
	if (valueLength == -1)
	{
		const size_t length = arValue ? strlen(arValue) : 0;
		if (length > INT_MAX) return NSetError(N_E_OVERFLOW);
		valueLength = static_cast<NInt>(length);
	}
	N_CHECK(CheckValueBytes(arValue, valueLength, "arValue"));
	return ReplaceValue(*pEntry, arValue, valueLength);
}

// Null or an empty string clears the value. All characters are checked before memory is taken, and
// the old value is freed only once the new block exists, so a failure leaves the entry unchanged.
NResult NistComSetValueW(HNistCom hNistCom, NInt index, const NWChar *szValue) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	NSizeType length = 0;
	if (szValue)
	{
		while (szValue[length] != 0)
		{
			const NUInt c = szValue[length];
			if (!IsAscii(c)) return NSetError(N_E_FORMAT, "Non-ASCII char in szValue");
			if (IsWhitespace(c)) return NSetError(N_E_FORMAT, "szValue contains whitespace");
			// The limit also keeps the length within NInt for the cast at the end.
			if (++length >= (NSizeType{1} << 30)) return NSetError(N_E_OVERFLOW);
		}
	}
	NAChar *arNarrow = nullptr;
	if (length > 0)
	{
		void *pBlock = nullptr;
		N_CHECK(NAlloc(length, &pBlock));
		arNarrow = static_cast<NAChar *>(pBlock);
		// Each character was found to be below 0x80, so narrowing loses nothing.
		for (NSizeType i = 0; i < length; i++) arNarrow[i] = static_cast<NAChar>(szValue[i]);
	}
	NFree(pEntry->arValue);
	pEntry->arValue = arNarrow;
	pEntry->valueLength = static_cast<NInt>(length);
	return N_OK;
}

NResult NistComSetValueInt32(HNistCom hNistCom, NInt index, NInt32 value) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	// The longest number, -2147483648, has 11 characters and fits. Digits and a sign need no
	// CheckValueBytes.
	NAChar digits[16];
	const NResult length = NInt32ToStringDstA(value, nullptr, digits, static_cast<NInt>(sizeof(digits)), NFalse);
	if (N_FAILED(length)) return NPassError(length);
	return ReplaceValue(*pEntry, digits, length);
}

NResult NistComSetValueDouble(HNistCom hNistCom, NInt index, NDouble value) noexcept
{
	NistComEntry *pEntry = nullptr;
	N_CHECK(EntryOf(hNistCom, index, &pEntry));
	NAChar *arText = nullptr;
	const NResult length = NDoubleToStringA(value, "F6", NFalse, &arText);
	if (N_FAILED(length)) return NPassError(length);
	// The result is kept so that arText, allocated by the conversion, is freed whether or not the
	// value could be replaced.
	const NResult result = ReplaceValue(*pEntry, arText, length);
	NFree(arText);
	return result;
}

// Accepts an index from 0 to the count. The value starts empty and is given by one of the set
// functions.
NResult NistComInsert(HNistCom hNistCom, NInt index, const NAChar *szKey) noexcept
{
	N_CHECK(CheckHandle(hNistCom));
	return InsertChecked(NistComOf(hNistCom), index, szKey);
}

NResult NistComAdd(HNistCom hNistCom, const NAChar *szKey, NInt *pIndex) noexcept
{
	N_CHECK(CheckHandle(hNistCom));
	NistComInstance *record = NistComOf(hNistCom);
	// Taken before the insertion raises the count: it is both the end position and the index
	// reported. pIndex may be null.
	const NInt index = record->count;
	N_CHECK(InsertChecked(record, index, szKey));
	if (pIndex) *pIndex = index;
	return N_OK;
}

// A key that is not there is no error: the result is N_OK with *pIndex at -1. Among duplicates the
// lowest index wins. Lengths must be equal, so a mere prefix does not match, and letter case
// counts.
NResult NistComFind(HNistCom hNistCom, const NAChar *szKey, NInt *pIndex) noexcept
{
	N_CHECK(CheckHandle(hNistCom));
	N_CHECK_NULL(szKey);
	N_CHECK_NULL(pIndex);
	const NistComInstance *record = NistComOf(hNistCom);
	const size_t keyLength = strlen(szKey);
	*pIndex = -1;
	for (NInt i = 0; i < record->count; i++)
	{
		const NistComEntry &entry = record->arEntries[i];
		if (static_cast<size_t>(entry.keyLength) == keyLength && memcmp(entry.szKey, szKey, keyLength) == 0)
		{
			*pIndex = i;
			break;
		}
	}
	return N_OK;
}

// With a null arBuffer the bufferSize is ignored and only the needed size is returned.
NResult NistComSaveToMemory(HNistCom hNistCom, void *arBuffer, NSizeType bufferSize, NUInt, NSizeType *pSize) noexcept
{
	N_CHECK(CheckHandle(hNistCom));
	N_CHECK_NULL(pSize);
	return Save(NistComOf(hNistCom), static_cast<NAChar *>(arBuffer), bufferSize, pSize);
}

// Measures through the same code that writes, so the size always agrees with what saving needs, as
// long as the record is not changed in between.
NResult NistComGetSize(HNistCom hNistCom, NUInt flags, NSizeType *pSize) noexcept
{
	return NistComSaveToMemory(hNistCom, nullptr, 0, flags, pSize);
}
