/*
 * Joins up to five sub-templates in one object and in one stored container. Reading goes through
 * ReadBlocks, which finds the blocks inside the caller's buffer; each is then parsed by its row's
 * function and given to Attach. Saving lets the sub-templates write themselves behind a gap left
 * for the header, after which SaveFromTemplates fills the gap and checks the result. Attach is the
 * one place that fills a slot, and it owns or frees what it is given. The enum, the kind table and
 * the arrays built from parameter lists share one order and must change together.
 */
#include <NBiometrics.h>
#include <NBiometricTypes.h>
#include <NCreateVerified.h>
#include <NTemplate.h>
#include <NTypeDefinition.h>

#include "record/StoredBytes.h"
#include "template/TemplateFamily.h"
#include "template/TemplateMessage.h"

#include <cstring>

// The multi-modal template: five slots, one for each kind of template, in
// the order fingers, faces, irises, palms, voices, which is also the order
// of writing.  Everything a kind differs in is one row of the kind table.

using namespace Biometrics;

namespace
{

// The values index the kind table, the slots and the block arrays. kindCount is both the length of
// those arrays and the answer for "no kind".
enum Kind
{
	fingers,
	faces,
	irises,
	palms,
	voices,
	kindCount
};

// The strings serve only to build messages and parameter names: title "Faces" becomes "phFaces" or
// "hSrcFaces", for example.
struct KindRow
{
	const char *name;        // "fingers"
	const char *title;       // "Fingers"
	const char *described;   // "finger NFTemplate"
	const char *oneOf;       // what "More than one ..." names
	NByte magic[3];
	// Left as zeros for fingers and palms, whose bare records share one magic; BareKind tells
	// those two apart by itself.
	NByte bareRecordMagic[3];
	bool finger;             // an NFTemplate of the slot's kind, checked when attaching
	NResult (*create)(NUInt32 flags, HNObject *phTemplate);
	NResult (*createFromMemory)(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
		HNObject *phTemplate);
	NResult (*save)(HNObject hTemplate, void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize);
	NResult (*validate)(const void *pBuffer, NSizeType bufferSize);
	NResult (*clone)(HNObject hTemplate, HNObject *phClone);
};

// NFTemplateCreateEx wants the kind as well, so this and CreatePalms fix it to fit the create
// pointer.
NResult CreateFingers(NUInt32 flags, HNObject *phTemplate) noexcept
{
	return NFTemplateCreateEx(NFalse, flags, phTemplate);
}

NResult CreatePalms(NUInt32 flags, HNObject *phTemplate) noexcept
{
	return NFTemplateCreateEx(NTrue, flags, phTemplate);
}

// Fingers and palms share their read, save, validate and clone functions and differ in magic and
// create. Voices need NSTemplateClone, because their type has no clone procedure for the generic
// NObjectClone to use.
const KindRow kinds[kindCount] = {
	{"fingers", "Fingers", "finger NFTemplate", "finger NFTemplate", {'N', 'F', 'T'}, {}, true,
		CreateFingers, NFTemplateCreateFromMemory, NFTemplateSaveToMemory, NFTemplateValidate, NObjectClone},
	{"faces", "Faces", "NLTemplate", "NLTemplate", {'N', 'L', 'T'}, {'N', 'L', 'R'}, false, NLTemplateCreateEx,
		NLTemplateCreateFromMemory, NLTemplateSaveToMemory, NLTemplateValidate, NObjectClone},
	{"irises", "Irises", "NETemplate", "NETemplate", {'N', 'E', 'T'}, {'N', 'E', 'R'}, false, NETemplateCreateEx,
		NETemplateCreateFromMemory, NETemplateSaveToMemory, NETemplateValidate, NObjectClone},
	{"palms", "Palms", "palm NFTemplate", "palm NFTemplate", {'N', 'P', 'T'}, {}, true, CreatePalms,
		NFTemplateCreateFromMemory, NFTemplateSaveToMemory, NFTemplateValidate, NObjectClone},
	{"voices", "Voices", "NSTemplate", "NSTemplate", {'N', 'S', 'T'}, {'N', 'S', 'R'}, false,
		NSTemplateCreateEx, NSTemplateCreateFromMemory, NSTemplateSaveToMemory, NSTemplateValidate, NSTemplateClone},
};

constexpr NByte signature[3] = {'N', 'T', 0};
// The high four bits are the major version and the low four the minor, so this is 1.0. ReadBlocks
// accepts major 1 with whatever minor.
constexpr NByte writtenVersion = 0x10;

struct NTemplateData
{
	// Must stay the first member, since DataOf treats the object handle as a pointer to this
	// struct.
	NObject header;
	// Null marks an empty slot. A filled one holds a sub-template owned by this object.
	HNObject slots[kindCount];
};

NTemplateData &DataOf(HNObject hTemplate) noexcept
{
	// Nothing is checked here, so callers must have passed the handle through NCheckInstance
	// first.
	return *reinterpret_cast<NTemplateData *>(hTemplate);
}

// What a stored multi-modal template holds.
struct StoredBlocks
{
	// The version, size and header size stay zero when the buffer is a bare template or record.
	// The block pointers lead into the caller's buffer, which must outlive their use.
	NUInt16 version;
	NUInt32 size;
	NByte headerSize;
	const void *blocks[kindCount];
	NSizeType sizes[kindCount];
};

bool Begins(const NByte *p, const NByte (&magic)[3]) noexcept
{
	// A magic starting with zero means the row has none; without that test, zero bytes in the
	// buffer would match it. At least three bytes must be readable at p.
	return magic[0] != 0 && memcmp(p, magic, 3) == 0;
}

// The kind of a bare stored template or record, or kindCount for none.
int BareKind(const NByte *p, NSizeType size) noexcept
{
	static constexpr NByte fingerRecord[3] = {'N', 'F', 'R'};
	// The impression byte at offset 10 is consulted only from major version 3 on: a version byte
	// of 0x30 gives 3 and reads it, while 0x20 gives 2 and means fingers at once. The size test
	// comes first so that the byte is not read past the end.
	if (Begins(p, fingerRecord))
	{
		// Too short to tell: a finger record, whose own read then fails.
		const bool palm = size > 10 && (p[3] >> 4) >= 3 && NFImpressionTypeIsPalm(static_cast<NFImpressionType>(p[10]));
		return palm ? palms : fingers;
	}
	for (int kind = 0; kind < kindCount; ++kind)
		if (Begins(p, kinds[kind].magic) || Begins(p, kinds[kind].bareRecordMagic)) return kind;
	return kindCount;
}

// The kind of a block inside a stored template, or kindCount for none.
int BlockKind(const NByte *p) noexcept
{
	// Bare record magics are left out on purpose of the search: inside a container, a record block
	// counts as unknown.
	for (int kind = 0; kind < kindCount; ++kind)
		if (Begins(p, kinds[kind].magic)) return kind;
	return kindCount;
}

NResult ReadBlocks(const void *pBuffer, NSizeType bufferSize, StoredBlocks &stored, bool walk) noexcept
{
	// A null buffer returns before stored is touched; later failures leave in it whatever was read
	// up to then.
	N_CHECK_NULL(pBuffer);
	if (bufferSize < 3) return StoredShort();
	stored = StoredBlocks{};
	const NByte *p = static_cast<const NByte *>(pBuffer);
	// Without the container signature, the whole buffer is taken as one block of its kind,
	// whatever its length, and its contents are left for that kind's own reader.
	if (memcmp(p, signature, 3) != 0)
	{
		const int kind = BareKind(p, bufferSize);
		if (kind == kindCount) return StoredMalformed("Invalid NTemplate format identifier");
		stored.blocks[kind] = p;
		stored.sizes[kind] = bufferSize;
		return N_OK;
	}
	// The fixed header fields below reach up to offset 9, so all ten bytes must be there first.
	if (bufferSize < templateHeaderSize) return StoredShort();
	if ((p[3] >> 4) != 1) return StoredMalformed("Invalid NTemplate version");
	const NByte headerSize = p[8];
	if (headerSize < templateHeaderSize)
		return StoredMalformed("NTemplate stored header size is less than minimal possible value");
	const NUInt32 total = LoadU32(p + 4);
	// This keeps the first subtraction of position from total in the walk from going below zero.
	if (total < headerSize) return StoredMalformed("NTemplate stored size is less than expected");
	// Bytes after the stored total are allowed and ignored.
	if (bufferSize < total) return StoredShort();
	// The two halves of the byte are spread over 16 bits: 0x10 becomes 0x0100.
	stored.version = static_cast<NUInt16>((p[3] >> 4) << 8 | (p[3] & 0x0F));
	stored.size = total;
	stored.headerSize = headerSize;
	// Without the walk only the header has been checked, and the blocks stay null.
	if (!walk) return N_OK;
	// Starts at the stored header size and not at ten, so a longer header is stepped over.
	NSizeType position = headerSize;
	for (int i = 0; i < p[9]; ++i)
	{
		const NSizeType left = total - position;
		// Ten bytes must remain, or the magic and the size field of the block could lie outside
		// the container.
		if (left < templateHeaderSize) return StoredMalformed("Invalid stored NTemplate size: no space for sub template header");
		const NByte *pBlock = p + position;
		const NUInt32 size = LoadU32(pBlock + 4);
		// Together with the check above, this keeps position from passing total, so the next value
		// of left cannot wrap.
		if (size > left) return StoredMalformed("Invalid stored NTemplate size: no space for sub template");
		const int kind = BlockKind(pBlock);
		// A block of unknown kind is no error: it is stepped over by its stored size. An object
		// made from the buffer does not hold it, so saving that object drops it.
		if (kind != kindCount)
		{
			if (stored.blocks[kind])
				return StoredMalformed(TemplateMessage("More than one %s in a NTemplate", kinds[kind].oneOf));
			stored.blocks[kind] = pBlock;
			stored.sizes[kind] = size;
		}
		position += size;
	}
	// The counted blocks must end exactly at the total: with a 10-byte header and blocks of 40 and
	// 30 bytes, it must be 80.
	if (position != total) return StoredMalformed("NTemplate size is greater than expected");
	return N_OK;
}

NResult CalculateSize(const NSizeType (&sizes)[kindCount], NSizeType *pSize) noexcept
{
	NUInt64 total = templateHeaderSize;
	for (int kind = 0; kind < kindCount; ++kind)
	{
		// Zero stands for an absent sub-template; sizes from 1 to 9 cannot hold a header and are
		// refused. Sizes of 50, 0, 0, 30 and 0 give 10 + 50 + 30 = 90.
		if (sizes[kind] != 0 && sizes[kind] < templateHeaderSize)
			return NSetError(N_E_ARGUMENT,
				TemplateMessage("%sTemplateSize is less than minimal possible value", kinds[kind].name));
		total += sizes[kind];
	}
	N_CHECK_NULL(pSize);
	// The container stores its total in a 32-bit field, so a larger sum could not be written.
	if (total > 0xFFFFFFFFu) return NSetError(N_E_OVERFLOW, "NTemplate size is greater than N_UINT_MAX");
	*pSize = static_cast<NSizeType>(total);
	return N_OK;
}

NResult SaveFromTemplates(const void *const (&blocks)[kindCount], const NSizeType (&sizes)[kindCount], void *pBuffer,
	NSizeType bufferSize, NSizeType *pSize) noexcept
{
	// Pointer and size must agree: both given or both absent. This runs even for a size query, so
	// a query needs the real block pointers too.
	for (int kind = 0; kind < kindCount; ++kind)
	{
		if (!blocks[kind] && sizes[kind] != 0)
		{
			TemplateMessage param("p%sTemplate", kinds[kind].title);
			return NSetErrorArgNull(param);
		}
		// A block given with no bytes would have its header read past its end.
		if (blocks[kind] && sizes[kind] == 0)
			return NSetError(N_E_ARGUMENT,
				TemplateMessage("%sTemplateSize is less than minimal possible value", kinds[kind].name));
	}
	NSizeType total = 0;
	N_CHECK(CalculateSize(sizes, &total));
	N_CHECK_NULL(pSize);
	// A null buffer asks for the size alone; the magics and stored sizes of the blocks are not
	// looked at on this path.
	if (!pBuffer)
	{
		*pSize = total;
		return N_OK;
	}
	if (bufferSize < total) return NSetError(N_E_ARGUMENT, "bufferSize is less than required");
	NByte *out = static_cast<NByte *>(pBuffer);
	// This count goes into the byte that ReadBlocks uses as the limit of its walk.
	NUInt32 present = 0;
	for (const void *pBlock : blocks) present += pBlock ? 1 : 0;
	// The header fields add up to 3 + 1 + 4 + 1 + 1 = 10 bytes, which the check after them
	// confirms.
	StoredWriter writer{out, 0};
	writer.Bytes(signature, 3);
	writer.Byte(writtenVersion);
	writer.U32(static_cast<NUInt32>(total));
	writer.Byte(static_cast<NUInt32>(templateHeaderSize));
	writer.Byte(present);
	if (writer.position != templateHeaderSize)
		return NSetError(N_E_FAILED, "Actual and calculated sizes of saved NTemplate header do not match");
	for (int kind = 0; kind < kindCount; ++kind)
	{
		const NByte *pBlock = static_cast<const NByte *>(blocks[kind]);
		if (!pBlock) continue;
		// A present block is at least a template header long.
		if (!Begins(pBlock, kinds[kind].magic))
			return NSetError(N_E_ARGUMENT,
				TemplateMessage("p%sTemplate does not specify a %s", kinds[kind].title, kinds[kind].described));
		// ReadBlocks moves from block to block by this stored size, so a different value would
		// make it look for the next block in the wrong place.
		if (LoadU32(pBlock + 4) != sizes[kind])
			return NSetError(N_E_ARGUMENT, TemplateMessage("%sTemplateSize value is not equal to %s stored size",
				kinds[kind].name, kinds[kind].described));
		// NTemplateSaveToMemory passes blocks that already lie in place in this same buffer, so
		// those are skipped; memmove copes with a source that overlaps its target.
		if (out + writer.position != pBlock) memmove(out + writer.position, pBlock, sizes[kind]);
		writer.position += sizes[kind];
	}
	if (writer.position != total) return NSetError(N_E_FAILED, "Actual and calculated sizes of saved NTemplate do not match");
	*pSize = total;
	return N_OK;
}

// Gives a slot its sub-template, or frees the sub-template.
NResult Attach(HNObject hTemplate, int kind, HNObject hSub) noexcept
{
	NTemplateData &data = DataOf(hTemplate);
	const KindRow &row = kinds[kind];
	NResult result = N_OK;
	// One object type serves both the fingers and the palms slot, so the type check alone cannot
	// tell them apart and the kind must be asked for.
	if (row.finger)
	{
		TemplateMessage name("h%s", row.title);
		result = NCheckInstance(hSub, NFTemplateTypeOf(), name);
		NBool isPalm = NFalse;
		if (N_SUCCEEDED(result)) result = NFTemplateIsPalm(hSub, &isPalm);
		if (N_SUCCEEDED(result) && (isPalm != NFalse) != (kind == palms))
			result = NSetError(N_E_ARGUMENT, kind == palms ? "Can not add finger NFTemplate as palms to the NTemplate"
														   : "Can not add palm NFTemplate as fingers to the NTemplate");
	}
	// A filled slot is never replaced; the caller has to remove the old sub-template first.
	if (N_SUCCEEDED(result) && data.slots[kind])
		result = NSetError(N_E_INVALID_OPERATION, TemplateMessage("NTemplate already contains %s", row.name));
	if (N_SUCCEEDED(result)) result = NObjectOwn(hTemplate, hSub);
	if (N_FAILED(result))
	{
		// Reached from each failed step above, so callers must not free hSub themselves after an
		// error.
		NObjectFreeOwned(hTemplate, hSub);
		return NPassError(result);
	}
	// Set only once ownership has succeeded, so a failed call leaves the slot as it was.
	data.slots[kind] = hSub;
	return N_OK;
}

// Checks the template and the out-handle, makes a sub-template with make
// and attaches it.
template <typename TMake>
NResult AddMade(HNObject hTemplate, int kind, HNObject *phSub, TMake make) noexcept
{
	// The handle and the out-pointer are checked before make runs, so a bad argument creates
	// nothing.
	N_CHECK(NCheckInstance(hTemplate, NTemplateTypeOf(), "hTemplate"));
	if (!phSub)
	{
		TemplateMessage name("ph%s", kinds[kind].title);
		return NSetErrorArgNull(name);
	}
	*phSub = nullptr;
	HNObject hSub = nullptr;
	// A filled slot is noticed only afterwards, in Attach, which then frees the object just made.
	// *phSub stays null on either failure.
	N_CHECK(make(&hSub));
	N_CHECK(Attach(hTemplate, kind, hSub));
	*phSub = hSub;
	return N_OK;
}

void FreeSlots(HNObject hTemplate) noexcept
{
	NTemplateData &data = DataOf(hTemplate);
	// Serves both disposal and NTemplateClear. Since a cleared template lives on, each slot must
	// go back to null or it would keep a freed handle.
	for (HNObject &hSub : data.slots)
	{
		NObjectFreeOwned(hTemplate, hSub);
		hSub = nullptr;
	}
}

NResult CloneTemplate(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK(NCheckInstance(hObject, NTemplateTypeOf(), "hObject"));
	N_CHECK_NULL(phClonedObject);
	NTemplateData &source = DataOf(hObject);
	// Each sub-template is cloned through its own row, so the copy shares none with the source.
	// N_CHECK inside the lambda returns from the lambda, handing the error to NCreateVerified.
	return NCreateVerified(NTemplateTypeOf(), phClonedObject, [&](HNObject hCopy) noexcept {
		for (int kind = 0; kind < kindCount; ++kind)
		{
			if (!source.slots[kind]) continue;
			HNObject hSub = nullptr;
			N_CHECK(kinds[kind].clone(source.slots[kind], &hSub));
			N_CHECK(Attach(hCopy, kind, hSub));
		}
		return N_OK;
	});
}

void SetSlots(NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pDispose = FreeSlots;
	type.pClone = CloneTemplate;
}

NType typeRecord;
HNType hNTemplateType;

NResult GetSlot(HNObject hTemplate, int kind, HNObject *phValue) noexcept
{
	N_CHECK(NCheckInstance(hTemplate, NTemplateTypeOf(), "hTemplate"));
	// An empty slot is not an error: the value is null and the result N_OK. The handle given out
	// is the slot's own, with no reference added here.
	N_CHECK_NULL(phValue);
	*phValue = DataOf(hTemplate).slots[kind];
	return N_OK;
}

NResult AddEmpty(HNObject hTemplate, int kind, NUInt32 flags, HNObject *phSub) noexcept
{
	return AddMade(hTemplate, kind, phSub, [&](HNObject *phNew) noexcept { return kinds[kind].create(flags, phNew); });
}

NResult AddFromMemory(HNObject hTemplate, int kind, const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize, HNObject *phSub) noexcept
{
	// Cleared ahead of the checks in AddMade, so a call refused there reports zero bytes read.
	if (pSize) *pSize = 0;
	return AddMade(hTemplate, kind, phSub, [&](HNObject *phNew) noexcept {
		return kinds[kind].createFromMemory(pBuffer, bufferSize, flags, pSize, phNew);
	});
}

NResult AddCopy(HNObject hTemplate, int kind, HNObject hSource, HNObject *phSub) noexcept
{
	// AddMade repeats this check; doing it here as well means a bad template is reported before a
	// missing source.
	N_CHECK(NCheckInstance(hTemplate, NTemplateTypeOf(), "hTemplate"));
	if (!hSource)
	{
		TemplateMessage name("hSrc%s", kinds[kind].title);
		return NSetErrorArgNull(name);
	}
	// Only the clone is attached; the source handle is never passed to Attach, so it is not freed
	// on failure.
	return AddMade(hTemplate, kind, phSub, [&](HNObject *phNew) noexcept { return kinds[kind].clone(hSource, phNew); });
}

NResult RemoveSlot(HNObject hTemplate, int kind) noexcept
{
	N_CHECK(NCheckInstance(hTemplate, NTemplateTypeOf(), "hTemplate"));
	// A reference, so that the assignment below empties the slot itself and the kind can be added
	// again.
	HNObject &hSub = DataOf(hTemplate).slots[kind];
	NObjectFreeOwned(hTemplate, hSub);
	hSub = nullptr;
	return N_OK;
}

} // namespace

HNType NTemplateTypeOf(void) noexcept
{
	return NTypeDefine<NTemplateData>(typeRecord, {.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NTemplate", .pSetSlots = SetSlots, .phGlobal = &hNTemplateType});
}

NResult NTemplateCreate(HNTemplate *phTemplate) noexcept
{
	N_CHECK_NULL(phTemplate);
	return NCreateVerified(NTemplateTypeOf(), phTemplate, [](HNObject) noexcept { return N_OK; });
}

NResult NTemplateCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNTemplate *phTemplate) noexcept
{
	if (pSize) *pSize = 0;
	N_CHECK_NULL(phTemplate);
	*phTemplate = nullptr;
	N_CHECK_NULL(pBuffer);
	StoredBlocks stored{};
	// The walk is needed here because the blocks it finds are what gets parsed.
	N_CHECK(ReadBlocks(pBuffer, bufferSize, stored, true));
	N_CHECK(NCreateVerified(NTemplateTypeOf(), phTemplate, [&](HNObject hTemplate) noexcept {
		for (int kind = 0; kind < kindCount; ++kind)
		{
			if (!stored.blocks[kind]) continue;
			HNObject hSub = nullptr;
			// No size is asked back, as the container has already given the length of each block.
			N_CHECK(kinds[kind].createFromMemory(stored.blocks[kind], stored.sizes[kind], flags, nullptr, &hSub));
			N_CHECK(Attach(hTemplate, kind, hSub));
		}
		return N_OK;
	}));
	// Set only after the blocks have been parsed and attached; on an earlier failure it keeps the
	// zero from the start.
	if (pSize) *pSize = stored.size;
	return N_OK;
}

NResult NTemplateClear(HNTemplate hTemplate) noexcept
{
	N_CHECK(NCheckInstance(hTemplate, NTemplateTypeOf(), "hTemplate"));
	FreeSlots(hTemplate);
	return N_OK;
}

NResult NTemplateSaveToMemory(HNTemplate hTemplate, void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) noexcept
{
	N_CHECK(NCheckInstance(hTemplate, NTemplateTypeOf(), "hTemplate"));
	N_CHECK_NULL(pSize);
	// A null buffer with size zero is the size query that NTemplateGetSize makes; null with a size
	// is an error.
	if (!pBuffer && bufferSize != 0) return NSetErrorArgNull("pBuffer");
	if (pBuffer && bufferSize < templateHeaderSize) return NSetError(N_E_ARGUMENT, "bufferSize is less than required");
	NTemplateData &data = DataOf(hTemplate);
	const void *blocks[kindCount] = {};
	NSizeType sizes[kindCount] = {};
	NByte *out = static_cast<NByte *>(pBuffer);
	// The first ten bytes are left free for the header, which SaveFromTemplates writes at the end.
	NSizeType position = templateHeaderSize;
	for (int kind = 0; kind < kindCount; ++kind)
	{
		if (!data.slots[kind]) continue;
		// Without this test, bufferSize - position in the next call could wrap to a huge value.
		if (out && bufferSize < position) return NSetError(N_E_ARGUMENT, "bufferSize is less than required");
		NByte *pPlace = out ? out + position : nullptr;
		// In a size query each sub-template gets a null place and zero length, and only reports
		// its size.
		N_CHECK(kinds[kind].save(data.slots[kind], pPlace, out ? bufferSize - position : 0, flags, &sizes[kind]));
		blocks[kind] = pPlace;
		position += sizes[kind];
	}
	// In a query the block pointers are all null while sizes are not, a mix SaveFromTemplates
	// refuses, so the sum is taken directly.
	if (!out) return CalculateSize(sizes, pSize);
	return SaveFromTemplates(blocks, sizes, pBuffer, bufferSize, pSize);
}

NResult NTemplateGetSize(HNTemplate hTemplate, NUInt32 flags, NSizeType *pSize) noexcept
{
	return NTemplateSaveToMemory(hTemplate, nullptr, 0, flags, pSize);
}

// Kind is pasted into function and parameter names, kind is the enum value that picks the slot,
// and HKind is the handle type.
#define N_DEFINE_TEMPLATE_KIND_API(Kind, kind, HKind) \
	NResult NTemplateGet##Kind(HNTemplate hTemplate, HKind *phValue) noexcept \
	{ \
		return GetSlot(hTemplate, kind, phValue); \
	} \
	NResult NTemplateAdd##Kind##Ex(HNTemplate hTemplate, NUInt32 flags, HKind *ph##Kind) noexcept \
	{ \
		return AddEmpty(hTemplate, kind, flags, ph##Kind); \
	} \
	NResult NTemplateAdd##Kind##FromMemory(HNTemplate hTemplate, const void *pBuffer, NSizeType bufferSize, \
		NUInt32 flags, NSizeType *pSize, HKind *ph##Kind) noexcept \
	{ \
		return AddFromMemory(hTemplate, kind, pBuffer, bufferSize, flags, pSize, ph##Kind); \
	} \
	NResult NTemplateAdd##Kind##Copy(HNTemplate hTemplate, HKind hSrc##Kind, HKind *ph##Kind) noexcept \
	{ \
		return AddCopy(hTemplate, kind, hSrc##Kind, ph##Kind); \
	} \
	NResult NTemplateRemove##Kind(HNTemplate hTemplate) noexcept \
	{ \
		return RemoveSlot(hTemplate, kind); \
	}

// Fingers and palms have the same handle type, so the compiler cannot catch a mix-up; Attach does
// so at run time.
N_DEFINE_TEMPLATE_KIND_API(Fingers, fingers, HNFTemplate)
N_DEFINE_TEMPLATE_KIND_API(Faces, faces, HNLTemplate)
N_DEFINE_TEMPLATE_KIND_API(Irises, irises, HNETemplate)
N_DEFINE_TEMPLATE_KIND_API(Palms, palms, HNFTemplate)
N_DEFINE_TEMPLATE_KIND_API(Voices, voices, HNSTemplate)

NResult NTemplateAddFingers(HNTemplate hTemplate, HNFTemplate *phFingers) noexcept
{
	return AddEmpty(hTemplate, fingers, 0, phFingers);
}

NResult NTemplateAddFaces(HNTemplate hTemplate, HNLTemplate *phFaces) noexcept
{
	return AddEmpty(hTemplate, faces, 0, phFaces);
}

NResult NTemplateAddIrises(HNTemplate hTemplate, HNETemplate *phIrises) noexcept
{
	return AddEmpty(hTemplate, irises, 0, phIrises);
}

NResult NTemplateAddPalms(HNTemplate hTemplate, HNFTemplate *phPalms) noexcept
{
	return AddEmpty(hTemplate, palms, 0, phPalms);
}

NResult NTemplateCalculateSize(NSizeType fingersTemplateSize, NSizeType facesTemplateSize,
	NSizeType irisesTemplateSize, NSizeType palmsTemplateSize, NSizeType voicesTemplateSize, NSizeType *pSize) noexcept
{
	// The parameters must be listed in the order of Kind, since CalculateSize indexes the array by
	// it.
	const NSizeType sizes[kindCount] = {fingersTemplateSize, facesTemplateSize, irisesTemplateSize, palmsTemplateSize,
		voicesTemplateSize};
	return CalculateSize(sizes, pSize);
}

NResult NTemplateSaveFromTemplates(const void *pFingersTemplate, NSizeType fingersTemplateSize,
	const void *pFacesTemplate, NSizeType facesTemplateSize, const void *pIrisesTemplate, NSizeType irisesTemplateSize,
	const void *pPalmsTemplate, NSizeType palmsTemplateSize, const void *pVoicesTemplate, NSizeType voicesTemplateSize,
	void *pBuffer, NSizeType bufferSize, NSizeType *pSize) noexcept
{
	const void *const blocks[kindCount] = {pFingersTemplate, pFacesTemplate, pIrisesTemplate, pPalmsTemplate,
		pVoicesTemplate};
	const NSizeType sizes[kindCount] = {fingersTemplateSize, facesTemplateSize, irisesTemplateSize, palmsTemplateSize,
		voicesTemplateSize};
	return SaveFromTemplates(blocks, sizes, pBuffer, bufferSize, pSize);
}

NResult NTemplateReadMemory(const void *pBuffer, NSizeType bufferSize, NUInt16 *pVersion, NUInt32 *pSize,
	NByte *pHeaderSize, const void **ppFingers, NSizeType *pFingersSize, const void **ppFaces, NSizeType *pFacesSize,
	const void **ppIrises, NSizeType *pIrisesSize, const void **ppPalms, NSizeType *pPalmsSize, const void **ppVoices,
	NSizeType *pVoicesSize) noexcept
{
	const void **addresses[kindCount] = {ppFingers, ppFaces, ppIrises, ppPalms, ppVoices};
	NSizeType *sizes[kindCount] = {pFingersSize, pFacesSize, pIrisesSize, pPalmsSize, pVoicesSize};
	bool walk = false;
	// Asking for a single address or size is enough to start the walk. With none requested only
	// the header is checked, so damaged blocks go unnoticed.
	for (int kind = 0; kind < kindCount; ++kind) walk = walk || addresses[kind] || sizes[kind];
	StoredBlocks stored{};
	NResult result = ReadBlocks(pBuffer, bufferSize, stored, walk);
	// For a null argument the outputs are left untouched; after other failures they are still
	// written below.
	if (result == N_E_ARGUMENT_NULL) return NPassError(result);
	for (int kind = 0; kind < kindCount; ++kind)
	{
		// A failed walk may have found some blocks already, so they are withheld as null and zero.
		// The header values below are still reported, as ReadBlocks stores them before it walks.
		if (addresses[kind]) *addresses[kind] = N_SUCCEEDED(result) ? stored.blocks[kind] : nullptr;
		if (sizes[kind]) *sizes[kind] = N_SUCCEEDED(result) ? stored.sizes[kind] : 0;
	}
	if (pVersion) *pVersion = stored.version;
	if (pSize) *pSize = stored.size;
	if (pHeaderSize) *pHeaderSize = stored.headerSize;
	return N_FAILED(result) ? NPassError(result) : N_OK;
}

NResult NTemplateValidate(const void *pBuffer, NSizeType bufferSize) noexcept
{
	StoredBlocks stored{};
	N_CHECK(ReadBlocks(pBuffer, bufferSize, stored, true));
	// The container's structure has passed by now; each block found is then checked by its own
	// kind, stopping at the first failure.
	for (int kind = 0; kind < kindCount; ++kind)
		if (stored.blocks[kind]) N_CHECK(kinds[kind].validate(stored.blocks[kind], stored.sizes[kind]));
	return N_OK;
}
