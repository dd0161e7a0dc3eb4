/*
 * Checks how finger, palm, face, iris and multi-modal templates are stored, read back, cloned and
 * refused. The tests take bytes from a save helper or lay them out with Container, pass them to a
 * read, check or validate call, and compare result codes, last errors and saved bytes. The layout
 * they rely on is a header of at least 10 bytes (three magic bytes, a version, a four-byte total,
 * the header size and a count), then the records or sub-templates back to back. OwnedHandle holds
 * the top-level objects, while handles got from a parent template are plain and are not freed
 * here.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NBiometricTypes.h>
#include <NERecord.h>
#include <NFTemplate.h>
#include <NLRecord.h>
#include <NTemplate.h>

#include <cstring>
#include <memory>
#include <vector>

namespace TemplateCases
{

using KitTest::OwnedHandle;

namespace
{

// Understood by both saving and reading; the stored-form test passes it to each.
constexpr NUInt32 firstRecordOnly = 0x100;

using Bytes = std::vector<NByte>;

// The first call sizes the buffer and the second fills it. Both need the same flags: with
// firstRecordOnly in just one of them the sizes would differ for a template of several records.
Bytes SaveTemplate(HNObject hTemplate, NUInt32 flags = 0)
{
	NSizeType size = 0;
	EXPECT_EQ(NFTemplateGetSize(hTemplate, flags, &size), N_OK);
	Bytes bytes(size);
	EXPECT_EQ(NFTemplateSaveToMemory(hTemplate, bytes.data(), bytes.size(), flags, &size), N_OK);
	EXPECT_EQ(size, bytes.size());
	return bytes;
}

Bytes SaveRecord(HNFRecord hRecord, NUInt32 flags = 0)
{
	NSizeType size = 0;
	EXPECT_EQ(NFRecordGetSize(hRecord, flags, &size), N_OK);
	Bytes bytes(size);
	EXPECT_EQ(NFRecordSaveToMemory(hRecord, bytes.data(), bytes.size(), flags, &size), N_OK);
	return bytes;
}

// A finger template of count records whose widths tell them apart.
OwnedHandle FingerTemplate(int count)
{
	OwnedHandle hTemplate;
	EXPECT_EQ(NFTemplateCreate(hTemplate.out()), N_OK);
	for (int i = 0; i < count; ++i)
	{
		// For a count of 3 the widths are 100, 101 and 102 and the minutiae lie at x 10, 11 and
		// 12. RecordWidth can then show which record ended up at an index.
		HNFRecord hRecord = nullptr;
		EXPECT_EQ(NFTemplateAddNewRecord(hTemplate, static_cast<NUInt16>(100 + i), 480, 500, 500, 0, &hRecord), N_OK);
		NFMinutia m{static_cast<NUInt16>(10 + i), 20, nfmtEnd, 7, 0, 255, 255};
		EXPECT_EQ(NFRecordAddMinutia(hRecord, &m), N_OK);
	}
	return hTemplate;
}

NUInt16 RecordWidth(HNObject hTemplate, NInt index)
{
	HNFRecord hRecord = nullptr;
	EXPECT_EQ(NFTemplateGetRecord(hTemplate, index, &hRecord), N_OK);
	NUInt16 width = 0;
	EXPECT_EQ(NFRecordGetWidth(hRecord, &width), N_OK);
	return width;
}

// A template header around the records, as the stored form lays it out.
Bytes Container(const char *magic, NByte version, NByte headerSize, NByte count, const Bytes &records)
{
	// Three bytes are copied whatever the string's length, so "NT" contributes its closing zero as
	// the third.
	Bytes bytes(magic, magic + 3);
	bytes.push_back(version);
	const NUInt32 total = static_cast<NUInt32>(headerSize + records.size());
	// Lowest byte first: a 10-byte header with 20 bytes of records gives a total of 30, stored as
	// 30, 0, 0, 0.
	for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<NByte>(total >> (8 * i)));
	bytes.push_back(headerSize);
	bytes.push_back(count);
	// Ten bytes are written by now. A headerSize of 12 adds two zero bytes before the first
	// record; one below 10 would cut off the count.
	bytes.resize(headerSize);
	bytes.insert(bytes.end(), records.begin(), records.end());
	return bytes;
}

// Reads a stored template from a block of exactly its bytes, so ASan sees
// any read past them.
NResult ReadExact(const Bytes &bytes, NUInt32 flags, OwnedHandle &hTemplate, NSizeType *pSize = nullptr)
{
	// An empty input still gets a block of one byte, while the size passed on stays 0.
	std::unique_ptr<NByte[]> copy(new NByte[bytes.size() + (bytes.empty() ? 1 : 0)]);
	// The data pointer of an empty vector may be null, which memcpy does not allow even for zero
	// bytes.
	if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
	return NFTemplateCreateFromMemory(copy.get(), bytes.size(), flags, pSize, hTemplate.out());
}

} // namespace

TEST(FingerTemplate, StoredFormAndRoundTrip)
{
	OwnedHandle empty;
	ASSERT_EQ(NFTemplateCreate(empty.out()), N_OK);
	// Only the header is left: the letters NFT, version byte 0x10, a total of 10, header size 10
	// and no records.
	EXPECT_EQ(SaveTemplate(empty), (Bytes{0x4E, 0x46, 0x54, 0x10, 0x0A, 0, 0, 0, 0x0A, 0}));

	OwnedHandle three = FingerTemplate(3);
	Bytes stored = SaveTemplate(three);
	EXPECT_EQ(NFTemplateValidate(stored.data(), stored.size()), N_OK);
	// Starts at the opposite of the expected answer, so a call that left it alone would fail the
	// check below.
	NBool isPalm = NTrue;
	NUInt16 version = 0;
	NUInt32 size = 0;
	NByte headerSize = 0;
	NInt count = 0;
	const void *records[3] = {};
	NSizeType sizes[3] = {};
	ASSERT_EQ(NFTemplateReadMemory(stored.data(), stored.size(), &isPalm, &version, &size, &headerSize, &count, records,
				  sizes),
		N_OK);
	EXPECT_EQ(isPalm, NFalse);
	// The version byte 0x10 is reported as 0x100: its high nibble is the major version and goes to
	// the high byte.
	EXPECT_EQ(version, 0x100);
	EXPECT_EQ(size, stored.size());
	EXPECT_EQ(headerSize, 10);
	ASSERT_EQ(count, 3);
	// The pointers lead into the caller's buffer and not to copies, so they are good only as long
	// as stored lives. The second record begins where the first one ends.
	EXPECT_EQ(records[0], stored.data() + 10);
	EXPECT_EQ(static_cast<const NByte *>(records[1]), static_cast<const NByte *>(records[0]) + sizes[0]);

	OwnedHandle back;
	NSizeType used = 0;
	ASSERT_EQ(ReadExact(stored, 0, back, &used), N_OK);
	EXPECT_EQ(used, stored.size());
	// Saving again must give the same bytes, which compares every stored field at once without
	// reading them one by one.
	EXPECT_EQ(SaveTemplate(back), stored);
	OwnedHandle clone;
	ASSERT_EQ(NObjectClone(three, clone.out()), N_OK);
	EXPECT_EQ(SaveTemplate(clone), stored);

	// The first record only, when saving and when reading.
	Bytes first = SaveTemplate(three, firstRecordOnly);
	// Byte 9 is the count. It must say 1 and not 3, or a reader would look for records that were
	// not written.
	EXPECT_EQ(first[9], 1);
	EXPECT_EQ(first.size(), 10 + sizes[0]);
	OwnedHandle one;
	ASSERT_EQ(ReadExact(stored, firstRecordOnly, one, &used), N_OK);
	// Although one record is kept, the size used covers all three, so a caller reading on from
	// there lands behind the whole template.
	EXPECT_EQ(used, stored.size());
	ASSERT_EQ(NFTemplateGetRecordCount(one, &count), N_OK);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(RecordWidth(one, 0), 100);

	// A longer header: the first record starts where the header says.
	Bytes recordBytes(stored.begin() + 10, stored.end());
	OwnedHandle wide;
	// Version byte 0x13 has major 1 and is accepted like 0x10. Finding width 102 at index 2 shows
	// that all three records were read from offset 12 on.
	ASSERT_EQ(ReadExact(Container("NFT", 0x13, 12, 3, recordBytes), 0, wide), N_OK);
	EXPECT_EQ(RecordWidth(wide, 2), 102);

	// Every shortened copy is refused.
	for (size_t length = 0; length < stored.size(); ++length)
	{
		OwnedHandle shortened;
		EXPECT_LT(ReadExact(Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(length)), 0, shortened), 0)
			<< length;
		// A failed read must hand out no handle, even when some records were complete before the
		// bytes ran out.
		EXPECT_EQ(shortened.get(), nullptr);
	}
}

TEST(FingerTemplate, BareRecordsStandForOneRecordTemplates)
{
	OwnedHandle palm;
	ASSERT_EQ(NFRecordCreateEx(NTrue, 640, 480, 500, 500, 0, palm.out()), N_OK);
	Bytes bare = SaveRecord(palm);
	NBool isPalm = NFalse, isRecord = NFalse;
	// Starts at 7, as size does, to show that the call writes 0: a bare record has no template
	// header to take a version or a total from.
	NUInt16 version = 7;
	NUInt32 size = 7;
	NInt count = 0;
	ASSERT_EQ(NFTemplateReadMemory(bare.data(), bare.size(), &isPalm, &version, &size, nullptr, &count, nullptr, nullptr),
		N_OK);
	EXPECT_EQ(isPalm, NTrue);
	EXPECT_EQ(version, 0);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(count, 1);
	ASSERT_EQ(NFTemplateCheck(bare.data(), bare.size(), &isPalm, &isRecord), N_OK);
	EXPECT_EQ(isRecord, NTrue);
	EXPECT_EQ(isPalm, NTrue);
	OwnedHandle hTemplate;
	// For a bare record the size used comes back as 0, not as the record's length, so a caller
	// can't use it to step past the record.
	NSizeType used = 9;
	ASSERT_EQ(ReadExact(bare, 0, hTemplate, &used), N_OK);
	EXPECT_EQ(used, 0u);
	ASSERT_EQ(NFTemplateIsPalm(hTemplate, &isPalm), N_OK);
	EXPECT_EQ(isPalm, NTrue);
	ASSERT_EQ(NFTemplateGetRecordCountMem(bare.data(), bare.size(), &count), N_OK);
	EXPECT_EQ(count, 1);

	// Too short to tell its kind: a finger record, whose own read fails.
	const Bytes tiny{'N', 'F', 'R', 0x30, 0, 0, 0};
	isPalm = NTrue;
	// An exact block as in ReadExact, which can't serve here because it goes on to create the
	// template. Sorting the bytes by kind succeeds; only creating from them fails.
	std::unique_ptr<NByte[]> exact(new NByte[tiny.size()]);
	memcpy(exact.get(), tiny.data(), tiny.size());
	ASSERT_EQ(NFTemplateReadMemory(exact.get(), tiny.size(), &isPalm, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
		N_OK);
	EXPECT_EQ(isPalm, NFalse);
	OwnedHandle none;
	EXPECT_EQ(ReadExact(tiny, 0, none), N_E_END_OF_STREAM);
}

TEST(FingerTemplate, MalformedStoredTemplatesAreRefused)
{
	OwnedHandle finger;
	ASSERT_EQ(NFRecordCreate(640, 480, 500, 500, 0, finger.out()), N_OK);
	// The same finger record in two stored forms. Each is put into a palm container below, because
	// the mismatch has to be noticed in both.
	const Bytes v2 = SaveRecord(finger);
	const Bytes v3 = SaveRecord(finger, 0x30000000);
	Bytes notARecord = v2;
	// The third byte is part of the record's magic, so the container stays sound while its record
	// is no longer recognised.
	notARecord[2] = 'X';
	Bytes bigRecord = v2;
	// Byte 4 belongs to the record's own stored size. With 200 there the record claims more bytes
	// than the container's total leaves for it.
	bigRecord[4] = 200;
	struct Case
	{
		// Shown in the trace, and also compared in the loop to find the case whose header needs a
		// patch; a new name must be changed in both places.
		const char *name;
		Bytes bytes;
		NResult result;
		const char *message;
	};
	const Case cases[] = {
		{"palm template with a version 2 record", Container("NPT", 0x10, 10, 1, v2), N_E_FILE_FORMAT,
			"Palm NFTemplate contains finger NFRecord or vice versa"},
		{"palm template with a version 3 finger record", Container("NPT", 0x10, 10, 1, v3), N_E_FILE_FORMAT,
			"Palm NFTemplate contains finger NFRecord or vice versa"},
		{"major 2", Container("NFT", 0x20, 10, 1, v2), N_E_FILE_FORMAT, "Invalid NFTemplate version"},
		{"unknown magic", Container("NXT", 0x10, 10, 1, v2), N_E_FILE_FORMAT, "Invalid NFTemplate format identifier"},
		{"header size 9", Container("NFT", 0x10, 10, 1, v2), N_E_FILE_FORMAT,
			"NFTemplate stored header size is less than minimal possible value"},
		{"record not an NFRecord", Container("NFT", 0x10, 10, 1, notARecord), N_E_FILE_FORMAT,
			"NFTemplate record is not a NFRecord"},
		{"record past the total", Container("NFT", 0x10, 10, 1, bigRecord), N_E_FILE_FORMAT,
			"Invalid stored NFTemplate size: no space for NFRecord"},
		{"no room for a second record", Container("NFT", 0x10, 10, 2, v2), N_E_FILE_FORMAT,
			"Invalid stored NFTemplate size: no space for NFRecord header"},
		{"bytes after the records", Container("NFT", 0x10, 10, 0, v2), N_E_FILE_FORMAT,
			"NFTemplate size is greater than expected"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Bytes bytes = c.bytes;
		// Container can't build this one, since resizing to 9 would drop the count byte. Only the
		// stored header size changes; the count and the record stay where they were.
		if (std::string(c.name) == "header size 9") bytes[8] = 9;
		OwnedHandle hTemplate;
		EXPECT_EQ(ReadExact(bytes, 0, hTemplate), c.result);
		// Checked before the validate call below, which fails as well and could replace the last
		// error.
		EXPECT_LAST_ERROR(c.result, c.message, nullptr);
		EXPECT_EQ(NFTemplateValidate(bytes.data(), bytes.size()), c.result);
	}
	Bytes total = Container("NFT", 0x10, 10, 0, {});
	// The low byte of the total: 9 is one less than the header alone takes up.
	total[4] = 9;
	OwnedHandle hTemplate;
	EXPECT_EQ(ReadExact(total, 0, hTemplate), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "NFTemplate stored size is less than expected", nullptr);
	const Bytes three{'N', 'F', 'T'};
	// Three bytes hold the magic but not the version byte that the check needs next, so the input
	// ends too early. The exact block lets ASan see a read of the fourth byte.
	std::unique_ptr<NByte[]> exact(new NByte[3]);
	memcpy(exact.get(), three.data(), 3);
	EXPECT_EQ(NFTemplateCheck(exact.get(), 3, nullptr, nullptr), N_E_END_OF_STREAM);
	// Four bytes are enough to reach the version, so this is refused for its major number and not
	// for its length.
	const Bytes major2{'N', 'P', 'T', 0x20};
	EXPECT_EQ(NFTemplateCheck(major2.data(), major2.size(), nullptr, nullptr), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "Invalid NFTemplate major version", nullptr);
}

TEST(FingerTemplate, RecordsOfTheWrongKindOrBeyondTheLimitAreRefused)
{
	OwnedHandle hTemplate = FingerTemplate(0);
	NInt capacity = 0;
	ASSERT_EQ(NFTemplateSetRecordCapacity(hTemplate, 5), N_OK);
	ASSERT_EQ(NFTemplateGetRecordCapacity(hTemplate, &capacity), N_OK);
	// Asking for 5 gives 16, so the requested capacity is a lower bound and not the exact value.
	EXPECT_EQ(capacity, 16);
	HNFRecord hRecord = nullptr;
	for (int i = 0; i < NFT_MAX_RECORD_COUNT; ++i)
		ASSERT_EQ(NFTemplateAddNewRecord(hTemplate, 10, 10, 500, 500, 0, &hRecord), N_OK);
	EXPECT_EQ(NFTemplateAddNewRecord(hTemplate, 10, 10, 500, 500, 0, &hRecord), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "NFTemplate already contains NFT_MAX_RECORD_COUNT records", nullptr);
	// The handle still held the last record added, so null here shows that a refused add clears
	// it.
	EXPECT_EQ(hRecord, nullptr);
	NInt count = 0;
	ASSERT_EQ(NFTemplateGetRecordCount(hTemplate, &count), N_OK);
	EXPECT_EQ(count, NFT_MAX_RECORD_COUNT);
	ASSERT_EQ(NFTemplateRemoveRecord(hTemplate, 0), N_OK);
	// The stored count is one byte and so can't pass 255. From 255 records, removing one leaves
	// indexes 0 to 253, and 254 is the first one out of range.
	EXPECT_EQ(NFTemplateRemoveRecord(hTemplate, 254), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", nullptr);
	ASSERT_EQ(NFTemplateClear(hTemplate), N_OK);
	ASSERT_EQ(NFTemplateGetRecordCount(hTemplate, &count), N_OK);
	EXPECT_EQ(count, 0);

	OwnedHandle palmRecord;
	ASSERT_EQ(NFRecordCreateEx(NTrue, 10, 10, 500, 500, 0, palmRecord.out()), N_OK);
	// The template is empty again but still refuses a palm record: its kind is fixed when it is
	// created and not taken from the first record added.
	EXPECT_EQ(NFTemplateAddRecordCopy(hTemplate, palmRecord, &hRecord), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Can not add to palm NFTemplate finger NFRecord or vice versa", nullptr);
	OwnedHandle face;
	ASSERT_EQ(NLRecordCreate(0, face.out()), N_OK);
	EXPECT_EQ(NFTemplateAddRecordCopy(hTemplate, face, &hRecord), N_E_ARGUMENT);
	// The last argument is the parameter name the error carries, null where it carries none.
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hRecord type is not the one that is expected", "hRecord");

	// Stored records of the wrong kind or size.
	const Bytes palmBytes = SaveRecord(palmRecord);
	const void *records[] = {palmBytes.data()};
	NSizeType sizes[] = {palmBytes.size()};
	Bytes out(1000);
	NSizeType size = 0;
	// The first argument states the kind of template to write. The same palm record is refused
	// with NFalse and accepted with NTrue, which gives the NPT magic.
	EXPECT_EQ(NFTemplateSaveFromRecords(NFalse, 1, records, sizes, out.data(), out.size(), &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "One of arPRecords elements specifies finger NFRecord in palm NFTemplate or vice versa",
		nullptr);
	ASSERT_EQ(NFTemplateSaveFromRecords(NTrue, 1, records, sizes, out.data(), out.size(), &size), N_OK);
	EXPECT_EQ(memcmp(out.data(), "NPT", 3), 0);
	// One byte short of the size stored in the record itself. The two must be equal, so a caller
	// can't pass a rounded or a buffer size.
	sizes[0] = palmBytes.size() - 1;
	EXPECT_EQ(NFTemplateSaveFromRecords(NTrue, 1, records, sizes, out.data(), out.size(), &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "One of arRecordSizes elements value is not equal to corresponding NFRecord stored size",
		nullptr);
	// Here only sizes are passed and no records, so a size can be held against the minimum alone.
	sizes[0] = 18;
	EXPECT_EQ(NFTemplateCalculateSize(NFalse, 1, sizes, &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "One of arRecordSizes elements is less than minimal possible value", nullptr);
	// The array has one element, so this call relies on the count being refused before any size is
	// read.
	EXPECT_EQ(NFTemplateCalculateSize(NFalse, 256, sizes, &size), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is greater than NFT_MAX_RECORD_COUNT", "recordCount");
}

// The face and iris members follow the same rules with their own names and
// quirks.
TEST(FeatureTemplates, MembersKeepTheirNamesAndQuirks)
{
	OwnedHandle face;
	ASSERT_EQ(NLTemplateCreate(face.out()), N_OK);
	HNLRecord hFace = nullptr;
	ASSERT_EQ(NLTemplateAddNewRecord(face, 0, &hFace), N_OK);
	NSizeType size = 0;
	ASSERT_EQ(NLTemplateGetSize(face, 0, &size), N_OK);
	Bytes stored(size);
	ASSERT_EQ(NLTemplateSaveToMemory(face, stored.data(), stored.size(), 0, &size), N_OK);
	// The 10-byte header plus a face record without features, which takes 20 bytes.
	EXPECT_EQ(stored.size(), 10u + 20);
	EXPECT_EQ(memcmp(stored.data(), "NLT\x10", 4), 0);
	EXPECT_EQ(NLTemplateValidate(stored.data(), stored.size()), N_OK);
	// The record starts at offset 10, so this is the third letter of its magic.
	stored[10 + 2] = 'X';
	EXPECT_EQ(NLTemplateValidate(stored.data(), stored.size()), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "NLTemplate record is not a NLRecord", nullptr);

	OwnedHandle iris;
	ASSERT_EQ(NETemplateCreate(iris.out()), N_OK);
	HNERecord hIris = nullptr;
	ASSERT_EQ(NETemplateAddNewRecord(iris, 640, 480, 0, &hIris), N_OK);
	OwnedHandle irisClone;
	ASSERT_EQ(NObjectClone(iris, irisClone.out()), N_OK);
	NInt count = 0;
	ASSERT_EQ(NETemplateGetRecordCount(irisClone, &count), N_OK);
	EXPECT_EQ(count, 1);
	Bytes irisStored = Container("NET", 0x10, 10, 0, {});
	irisStored[4] = 9;
	EXPECT_EQ(NETemplateValidate(irisStored.data(), irisStored.size()), N_E_FILE_FORMAT);
	// The iris template reports this error under the name NFTemplate, and the test holds it to
	// that text.
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "NFTemplate stored size is less than expected", nullptr);
	NBool isRecord = NTrue;
	// A total of 10 matches a header with no records, so the same bytes are now accepted, and as a
	// template rather than a bare record.
	irisStored[4] = 10;
	ASSERT_EQ(NETemplateCheck(irisStored.data(), irisStored.size(), &isRecord), N_OK);
	EXPECT_EQ(isRecord, NFalse);
	EXPECT_EQ(NETemplateCheck("NLT\x10", 4, &isRecord), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "Invalid NETemplate format identifier", nullptr);
	// The iris template's clone step names its out-pointer without the
	// prefix.
	EXPECT_EQ(reinterpret_cast<const NType *>(NETemplateTypeOf())->pClone(iris, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hClonedObject is NULL", "hClonedObject");
	EXPECT_EQ(reinterpret_cast<const NType *>(NLTemplateTypeOf())->pClone(face, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phClonedObject is NULL", "phClonedObject");
	// The face template's records are face records only by what its
	// adders make: it clones whatever it is given.
	HNObject hAdded = nullptr;
	EXPECT_EQ(NLTemplateAddRecordCopy(face, hIris, &hAdded), N_OK);
}

namespace
{

// A stored multi-modal template around the blocks.
Bytes MultiModal(NByte count, const std::vector<Bytes> &blocks)
{
	// The count is passed separately from the blocks, so a test can announce more blocks than it
	// supplies.
	Bytes records;
	for (const Bytes &block : blocks) records.insert(records.end(), block.begin(), block.end());
	Bytes bytes = Container("NT", 0x10, 10, count, records);
	bytes[2] = 0;
	return bytes;
}

Bytes SaveMultiModal(HNTemplate hTemplate)
{
	NSizeType size = 0;
	EXPECT_EQ(NTemplateGetSize(hTemplate, 0, &size), N_OK);
	Bytes bytes(size);
	EXPECT_EQ(NTemplateSaveToMemory(hTemplate, bytes.data(), bytes.size(), 0, &size), N_OK);
	return bytes;
}

} // namespace

TEST(MultiModalTemplate, StoredFormInAnyBlockOrder)
{
	OwnedHandle empty;
	ASSERT_EQ(NTemplateCreate(empty.out()), N_OK);
	EXPECT_EQ(SaveMultiModal(empty), (Bytes{0x4E, 0x54, 0x00, 0x10, 0x0A, 0, 0, 0, 0x0A, 0}));

	OwnedHandle full;
	ASSERT_EQ(NTemplateCreate(full.out()), N_OK);
	HNFTemplate hFingers = nullptr, hPalms = nullptr;
	HNETemplate hIrises = nullptr;
	HNSTemplate hVoices = nullptr;
	// Palms are added before fingers, yet the saved order below is fixed: the order of the add
	// calls must not show in the stored bytes.
	ASSERT_EQ(NTemplateAddPalms(full, &hPalms), N_OK);
	ASSERT_EQ(NTemplateAddFingers(full, &hFingers), N_OK);
	ASSERT_EQ(NTemplateAddIrises(full, &hIrises), N_OK);
	ASSERT_EQ(NTemplateAddVoicesEx(full, 0, &hVoices), N_OK);
	HNFRecord hRecord = nullptr;
	// Only the palms get a record. Fingers and irises stay bare 10-byte headers, which puts the
	// first three blocks at offsets 10, 20 and 30.
	ASSERT_EQ(NFTemplateAddNewRecord(hPalms, 640, 480, 500, 500, 0, &hRecord), N_OK);
	Bytes stored = SaveMultiModal(full);
	// Fingers, irises, palms, voices: the palm block after the iris block.
	EXPECT_EQ(stored[9], 4);
	EXPECT_EQ(memcmp(stored.data() + 10, "NFT", 3), 0);
	EXPECT_EQ(memcmp(stored.data() + 20, "NET", 3), 0);
	EXPECT_EQ(memcmp(stored.data() + 30, "NPT", 3), 0);
	EXPECT_EQ(NTemplateValidate(stored.data(), stored.size()), N_OK);
	OwnedHandle back;
	NSizeType size = 0;
	ASSERT_EQ(NTemplateCreateFromMemory(stored.data(), stored.size(), 0, &size, back.out()), N_OK);
	EXPECT_EQ(size, stored.size());
	EXPECT_EQ(SaveMultiModal(back), stored);
	OwnedHandle clone;
	ASSERT_EQ(NObjectClone(full, clone.out()), N_OK);
	EXPECT_EQ(SaveMultiModal(clone), stored);

	// Voices before fingers, an unknown block between them.
	const Bytes voices{'N', 'S', 'T', 0x10, 10, 0, 0, 0, 10, 0};
	// Total 12: a 10-byte header and two bytes of content. The reader has to step over it by that
	// total, which puts the fingers at 10 + 10 + 12 = 32.
	const Bytes unknown{'N', 'X', 'T', 0x10, 12, 0, 0, 0, 10, 0, 1, 2};
	const Bytes fingers{'N', 'F', 'T', 0x10, 10, 0, 0, 0, 10, 0};
	const Bytes reordered = MultiModal(3, {voices, unknown, fingers});
	// pFaces starts at a non-null address, so finding null later shows that the call clears the
	// pointer of a block that is absent.
	const void *pVoices = nullptr, *pFingers = nullptr, *pFaces = &size;
	NSizeType voicesSize = 0, fingersSize = 0;
	NUInt16 version = 0;
	ASSERT_EQ(NTemplateReadMemory(reordered.data(), reordered.size(), &version, nullptr, nullptr, &pFingers, &fingersSize,
				  &pFaces, nullptr, nullptr, nullptr, nullptr, nullptr, &pVoices, &voicesSize),
		N_OK);
	EXPECT_EQ(version, 0x100);
	EXPECT_EQ(pVoices, reordered.data() + 10);
	EXPECT_EQ(pFingers, reordered.data() + 32);
	EXPECT_EQ(fingersSize, 10u);
	EXPECT_EQ(pFaces, nullptr);
	EXPECT_EQ(NTemplateValidate(reordered.data(), reordered.size()), N_OK);

	const Bytes faces{'N', 'L', 'T', 0x10, 10, 0, 0, 0, 10, 0};
	// Unknown blocks may be skipped, but a known kind may appear once at most, since the template
	// has one slot for each.
	const Bytes twice = MultiModal(2, {faces, faces});
	EXPECT_EQ(NTemplateValidate(twice.data(), twice.size()), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "More than one NLTemplate in a NTemplate", nullptr);
	// One byte short of a header: the count is missing, so the input ends before the total of 9
	// can matter.
	const Bytes nine{'N', 'T', 0, 0x10, 9, 0, 0, 0, 9};
	std::unique_ptr<NByte[]> exact(new NByte[nine.size()]);
	memcpy(exact.get(), nine.data(), nine.size());
	EXPECT_EQ(NTemplateValidate(exact.get(), nine.size()), N_E_END_OF_STREAM);
	// Two blocks are announced and one is there. The first fits exactly and leaves no bytes for
	// the second header.
	const Bytes past = MultiModal(2, {faces});
	EXPECT_EQ(NTemplateValidate(past.data(), past.size()), N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "Invalid stored NTemplate size: no space for sub template header", nullptr);
}

// A sub-template given by a pointer with no bytes is refused before its
// header is looked at.
TEST(MultiModalTemplate, SavingABlockOfNoBytesIsRefused)
{
	const NByte one = 'N';
	// The block holds a single byte, so ASan would report a read that went on to the second letter
	// of the magic.
	std::unique_ptr<NByte[]> exact(new NByte[1]{one});
	Bytes out(64);
	NSizeType size = 0;
	EXPECT_EQ(NTemplateSaveFromTemplates(nullptr, 0, exact.get(), 0, nullptr, 0, nullptr, 0, nullptr, 0, out.data(),
				  out.size(), &size),
		N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "facesTemplateSize is less than minimal possible value", nullptr);
}

TEST(MultiModalTemplate, BareTemplatesAndRecordsAndFullSlots)
{
	OwnedHandle face;
	ASSERT_EQ(NLRecordCreate(0, face.out()), N_OK);
	NSizeType size = 0;
	ASSERT_EQ(NLRecordGetSize(face, 0, &size), N_OK);
	Bytes bareFace(size);
	ASSERT_EQ(NLRecordSaveToMemory(face, bareFace.data(), bareFace.size(), 0, &size), N_OK);
	const void *pFaces = nullptr;
	NSizeType facesSize = 0;
	NUInt16 version = 9;
	ASSERT_EQ(NTemplateReadMemory(bareFace.data(), bareFace.size(), &version, nullptr, nullptr, nullptr, nullptr, &pFaces,
				  &facesSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
		N_OK);
	// A bare record is sorted into the slot of its kind, with its whole buffer as the block and
	// version 0, as there is no outer header.
	EXPECT_EQ(pFaces, bareFace.data());
	EXPECT_EQ(facesSize, bareFace.size());
	EXPECT_EQ(version, 0);
	OwnedHandle fromFace;
	ASSERT_EQ(NTemplateCreateFromMemory(bareFace.data(), bareFace.size(), 0, &size, fromFace.out()), N_OK);
	EXPECT_EQ(size, 0u);
	HNLTemplate hFaces = nullptr;
	// The bare record was wrapped on the way in: the new template has a face template, and that
	// holds the one record.
	ASSERT_EQ(NTemplateGetFaces(fromFace, &hFaces), N_OK);
	NInt count = 0;
	ASSERT_EQ(NLTemplateGetRecordCount(hFaces, &count), N_OK);
	EXPECT_EQ(count, 1);

	OwnedHandle palm;
	ASSERT_EQ(NFRecordCreateEx(NTrue, 640, 480, 500, 500, 0, palm.out()), N_OK);
	const Bytes barePalm = SaveRecord(palm);
	const void *pPalms = nullptr;
	ASSERT_EQ(NTemplateReadMemory(barePalm.data(), barePalm.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
				  nullptr, nullptr, nullptr, &pPalms, nullptr, nullptr, nullptr),
		N_OK);
	// The bare palm record goes to the palms pointer, so the record itself tells which of the two
	// slots it belongs to.
	EXPECT_EQ(pPalms, barePalm.data());
	// Too short to tell its kind: fingers, whose own read fails.
	const Bytes tiny{'N', 'F', 'R', 0x30, 0, 0, 0};
	std::unique_ptr<NByte[]> exact(new NByte[tiny.size()]);
	memcpy(exact.get(), tiny.data(), tiny.size());
	const void *pFingers = nullptr;
	ASSERT_EQ(NTemplateReadMemory(exact.get(), tiny.size(), nullptr, nullptr, nullptr, &pFingers, nullptr, nullptr,
				  nullptr, nullptr, nullptr, &pPalms, nullptr, nullptr, nullptr),
		N_OK);
	EXPECT_EQ(pFingers, exact.get());
	// pPalms still held the address of barePalm from the call before, so null shows that this call
	// reset it.
	EXPECT_EQ(pPalms, nullptr);
	OwnedHandle none;
	EXPECT_EQ(NTemplateCreateFromMemory(exact.get(), tiny.size(), 0, nullptr, none.out()), N_E_END_OF_STREAM);

	// A full slot refuses every adder, which frees what it made.
	OwnedHandle hTemplate;
	ASSERT_EQ(NTemplateCreate(hTemplate.out()), N_OK);
	HNSTemplate hVoices = nullptr;
	ASSERT_EQ(NTemplateAddVoicesEx(hTemplate, 0, &hVoices), N_OK);
	// Starts as a valid handle, so the null check after the refused add means something.
	HNSTemplate hMore = hVoices;
	EXPECT_EQ(NTemplateAddVoicesEx(hTemplate, 0, &hMore), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "NTemplate already contains voices", nullptr);
	EXPECT_EQ(hMore, nullptr);
	const Bytes voices{'N', 'S', 'T', 0x10, 10, 0, 0, 0, 10, 0};
	EXPECT_EQ(NTemplateAddVoicesFromMemory(hTemplate, voices.data(), voices.size(), 0, nullptr, &hMore),
		N_E_INVALID_OPERATION);
	EXPECT_EQ(NTemplateAddVoicesCopy(hTemplate, hVoices, &hMore), N_E_INVALID_OPERATION);
	OwnedHandle faceRecord;
	ASSERT_EQ(NLRecordCreate(0, faceRecord.out()), N_OK);
	// Unlike the face template, the voice template checks the type of a record before copying it.
	EXPECT_EQ(NSTemplateAddRecordCopy(hVoices, faceRecord, &hMore), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hRecord type is not the one that is expected", "hRecord");

	// Fingers and palms slots take finger and palm templates only.
	OwnedHandle palmTemplate;
	ASSERT_EQ(NFTemplateCreateEx(NTrue, 0, palmTemplate.out()), N_OK);
	HNFTemplate hFingers = nullptr;
	EXPECT_EQ(NTemplateAddFingersCopy(hTemplate, palmTemplate, &hFingers), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Can not add palm NFTemplate as fingers to the NTemplate", nullptr);
	EXPECT_EQ(NTemplateAddPalmsCopy(hTemplate, faceRecord, &hFingers), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hPalms type is not the one that is expected", "hPalms");
	EXPECT_EQ(NTemplateRemoveVoices(hTemplate), N_OK);
	// Asking for an empty slot is not an error: the call succeeds and gives a null handle, so
	// callers must test the handle as well as the result.
	ASSERT_EQ(NTemplateGetVoices(hTemplate, &hVoices), N_OK);
	EXPECT_EQ(hVoices, nullptr);
}

} // namespace TemplateCases
