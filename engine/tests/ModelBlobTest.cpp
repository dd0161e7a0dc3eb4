/*
 * Checks how models and nodes are written to bytes and read back, and how editing a model affects
 * its reference ids, cross rows and generalized flag. Most tests build a model from plain squares
 * without templates, save it and load it into a fresh one; saving again and comparing bytes then
 * stands in for comparing the models. Patched and hand-built blobs go through the same loader to
 * cover refusals and the older untagged layout. Offsets are spelled out against a 27-byte model
 * header, so a change of layout has to be carried into the tests that patch or decode bytes.
 */
#include <KitClassTest.h>
#include <KitPython.h>
#include <NObject.h>
#include <memory>
#include <sstream>

#include "../Extractor/tests/BlobTestSupport.h"
#include "EngineTestSupport.h"
#include "models/LVModel.h"
#include "shapes/LVShape.h"

namespace ModelBlobCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using Bytes = std::vector<NByte>;

namespace
{

const double noGeometry[5] = {};

// The caller owns the result: the tests either hand it to AddNode or hold it in a unique_ptr.
LVShape *Square(double side)
{
	auto *pShape = new LVShape();
	for (NPointD point : {NPointD{0, 0}, NPointD{side, 0}, NPointD{side, side}, NPointD{0, side}})
		pShape->AddPoint(&point);
	return pShape;
}

std::unique_ptr<LVModel> ModelWithNodes(int count)
{
	std::unique_ptr<LVModel> model(new LVModel());
	// The sides differ, 10, 11, 12 and so on, so nodes that swapped places would change the saved
	// bytes.
	for (int i = 0; i < count; i++) model->AddNode(nullptr, nullptr, nullptr, 0, Square(10.0 + i), noGeometry);
	return model;
}

using BlobTest::Saved;

// Returns the exception the load threw, or null on success. The buffer size is passed apart from
// the vector so that a test can claim fewer bytes than it holds.
NExceptionPtr LoadInto(LVObject &object, const Bytes &bytes, NSizeType bufferSize, NUInt32 *pSize = nullptr)
{
	NUInt32 size = 0;
	return KitClassTest::Catch([&] { object.Load(bytes.data(), bufferSize, pSize ? pSize : &size); });
}

std::vector<NUInt32> RefIds(const LVModel &model)
{
	std::vector<NUInt32> ids;
	for (NInt32 i = 0; i < model.nodes.count; i++) ids.push_back(model.nodes[i]->refId);
	return ids;
}

// Writes over four existing bytes, so offset + 4 must not pass the end of the vector.
void PutUInt32(Bytes &bytes, size_t offset, NUInt32 value)
{
	LVBlobWriter(&bytes[offset], 4).WriteUInt32(value);
}

std::string Hex(const Bytes &bytes)
{
	std::ostringstream text;
	// Printing the two halves separately keeps leading zeros: 5 gives 05. The shift and the mask
	// also promote the byte to int, so it prints as a number, not a character.
	for (NByte byte : bytes) text << std::hex << (byte >> 4) << (byte & 15);
	return text.str();
}

}

TEST(ModelBlobTest, AnEmptyModelSavesToTheKnownBytes)
{
	std::unique_ptr<LVModel> model(new LVModel());
	const Bytes bytes = Saved(*model);
	// 27 bytes of header, 4 of memory length and 82 of memory make 113.
	ASSERT_EQ(bytes.size(), 113u);
	// After the tag and version come the header size 27 in two bytes and the total 113 in four.
	// The 17 zeros are node count, next id, generalized flag, score and pair count, and the last
	// four bytes hold the memory length, 82.
	const Bytes header = {'S', 'M', 'O', 0x20, 27, 0, 113, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
		82, 0, 0, 0};
	EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 31), header);
	std::unique_ptr<LVModel> loaded(new LVModel());
	NUInt32 size = 0;
	ASSERT_EQ(LoadInto(*loaded, bytes, bytes.size(), &size), nullptr);
	EXPECT_EQ(size, 113u);
	EXPECT_EQ(Saved(*loaded), bytes);
}

// Every field read back by python3's struct module from the layout tables.
TEST(ModelBlobTest, APythonReaderDecodesEveryField)
{
	auto model = ModelWithNodes(2);
	// 0.625, like the 0.5 below, is exact in binary, so the script's multiply by 1000 and
	// truncation give 625 and 500 without rounding trouble.
	model->nodes[0]->crossRows.Score(1) = 0.625;
	model->nodes[1]->crossRows.Applied(0) = 1;
	model->generalizationScore = 0.5f;
	model->pairCount = 2;
	model->isGeneralized = 1;
	const Bytes bytes = Saved(*model);
	const std::string script = R"(
import struct, sys
b = bytes.fromhex(sys.stdin.readline().strip())
assert b[0:3] == b'SMO' and b[3] == 0x20
hs, total, n, nxt, gen = struct.unpack_from('<HIIIB', b, 4)
score, pairs = struct.unpack_from('<fI', b, 19)
assert hs == 27 and total == len(b)
print(n, nxt, gen, int(score * 1000), pairs)
p = 27
for i in range(n):
    assert b[p:p+3] == b'SNO' and b[p+3] == 0x20
    nhs, ntotal, ref = struct.unpack_from('<HII', b, p + 4)
    q = p + 14
    kp, = struct.unpack_from('<B', b, q); q += 1
    ed, = struct.unpack_from('<B', b, q); q += 1
    tx, = struct.unpack_from('<B', b, q); q += 1
    geo, = struct.unpack_from('<B', b, q); q += 1
    assert b[q:q+3] == b'SSH'
    stotal, count = struct.unpack_from('<II', b, q + 6)
    assert stotal == 38 + 16 * count
    q += stotal
    g = struct.unpack_from('<5d', b, q); q += 40
    m, = struct.unpack_from('<I', b, q); q += 4
    scores = struct.unpack_from('<%dd' % m, b, q); q += 8 * m
    votes = struct.unpack_from('<%dI' % m, b, q); q += 4 * m
    flags = struct.unpack_from('<%dI' % m, b, q); q += 4 * m
    assert q - p == ntotal and nhs == 10
    print(ref, kp, ed, tx, geo, count, int(sum(g)), m, ' '.join(str(int(s * 1000)) for s in scores),
          ' '.join(map(str, votes)), ' '.join(map(str, flags)))
    p += ntotal
L, = struct.unpack_from('<I', b, p); p += 4
mt, w, h, c4, cb = struct.unpack_from('<5i', b, p)
print(L, mt, w, h, c4, cb, len(b) - p)
)";
	const KitTest::PythonOutput output = KitTest::RunPython(script, {Hex(bytes)});
	ASSERT_TRUE(output.succeeded);
	// Lines are the model header, the two nodes and the memory. Node 0 shows scores -1 and 0.625;
	// node 1 shows 0 and -1, then the 1 set through Applied(0). In the last line the first 82 is
	// the stored length and the final 82 the bytes left, so the memory ends exactly where the
	// model does.
	const std::vector<std::string> expected = {
		"2 2 1 500 2",
		"0 0 0 0 0 4 0 2 -1000 625 0 0 0 0",
		"1 0 0 0 0 4 0 2 0 -1000 1 0 0 0",
		"82 82 80 80 4 2 82",
	};
	EXPECT_EQ(output.lines, expected);
}

TEST(ModelBlobTest, SaveAndLoadReproduceTheModelByteForByte)
{
	auto model = ModelWithNodes(3);
	model->RemoveNode(1);
	// RemoveNode leaves the removed node's entry in the rows of the others. It is dropped by hand
	// here, because rows of three entries beside two nodes would be refused on load.
	model->nodes[0]->crossRows.RemoveAt(1);
	model->nodes[1]->crossRows.RemoveAt(1);
	model->nodes[1]->hasGeometry = 1;
	for (int i = 0; i < 5; i++) model->nodes[1]->geometry[i] = i + 0.5;
	model->generalizationScore = 0.25f;
	const Bytes bytes = Saved(*model);
	std::unique_ptr<LVModel> loaded(new LVModel());
	ASSERT_EQ(LoadInto(*loaded, bytes, bytes.size()), nullptr);
	EXPECT_EQ(RefIds(*loaded), (std::vector<NUInt32>{0, 2}));
	// The gap left by id 1 survives, and the next id is still 3.
	EXPECT_EQ(loaded->nextRefId, 3u);
	EXPECT_EQ(loaded->nodes[1]->geometry[4], 4.5);
	EXPECT_EQ(loaded->nodes[1]->outline->Points().size(), 4u);
	EXPECT_EQ(Saved(*loaded), bytes);
}

TEST(ModelBlobTest, ReferenceIdsOnlyGrowUntilTheModelIsCleared)
{
	auto model = ModelWithNodes(3);
	EXPECT_EQ(RefIds(*model), (std::vector<NUInt32>{0, 1, 2}));
	for (NInt32 i = 0; i < 3; i++)
	{
		EXPECT_EQ(model->nodes[i]->crossRows.GetLength(), 3);
		EXPECT_EQ(model->nodes[i]->crossRows.Score(2), -1.0);
	}
	model->isGeneralized = 1;
	model->RemoveNode(1);
	EXPECT_EQ(RefIds(*model), (std::vector<NUInt32>{0, 2}));
	EXPECT_EQ(model->isGeneralized, 0u);
	// The freed id 1 is not handed out again; the new node gets 3.
	model->AddNode(nullptr, nullptr, nullptr, 0, Square(3), noGeometry);
	EXPECT_EQ(RefIds(*model), (std::vector<NUInt32>{0, 2, 3}));
	model->isGeneralized = 1;
	// There are three nodes, so index 7 is refused, yet the generalized flag is reset all the
	// same.
	EXPECT_THROW_N(model->RemoveNode(7), NArgumentException, N_E_ARGUMENT);
	EXPECT_EQ(model->isGeneralized, 0u);
	model->Clear();
	model->AddNode(nullptr, nullptr, nullptr, 0, Square(3), noGeometry);
	EXPECT_EQ(RefIds(*model), (std::vector<NUInt32>{0}));
}

TEST(ModelBlobTest, AnOwnedModelIsLockedAndItsCloneIsNot)
{
	auto model = ModelWithNodes(2);
	std::unique_ptr<LVModel> owner(new LVModel());
	ASSERT_EQ(NObjectOwn(owner->GetHandle(), model->GetHandle()), N_OK);
	// Saving only reads, so it still works on an owned model.
	const Bytes bytes = Saved(*model);
	EXPECT_THROW_N(model->AddNode(nullptr, nullptr, nullptr, 0, Square(1), noGeometry), NInvalidOperationException,
		N_E_INVALID_OPERATION);
	EXPECT_THROW_N(model->RemoveNode(0), NInvalidOperationException, N_E_INVALID_OPERATION);
	EXPECT_THROW_N(model->Clear(), NInvalidOperationException, N_E_INVALID_OPERATION);
	EXPECT_TRUE(KitClassTest::IsException(LoadInto(*model, bytes, bytes.size()).get(),
		NInvalidOperationException::ClassInfo, N_E_INVALID_OPERATION));
	// Both nodes are still there, so the lock is checked before a load clears anything. A bad
	// blob, by contrast, leaves the model empty.
	EXPECT_EQ(model->nodes.count, 2);

	// Clone returns a raw pointer that the caller must release. The copy has no owner and so is
	// not locked.
	std::unique_ptr<LVModel> clone(static_cast<LVModel *>(model->Clone()));
	EXPECT_FALSE(clone->IsLocked());
	EXPECT_EQ(Saved(*clone), bytes);
	NObjectDisown(owner->GetHandle(), model->GetHandle());
	EXPECT_FALSE(model->IsLocked());
}

TEST(ModelBlobTest, BadBlobsFailAndLeaveAnEmptyModel)
{
	const Bytes good = Saved(*ModelWithNodes(2));
	// Each patch starts from a fresh copy of the good blob, so the cases stay independent. The
	// offsets are 4 for header size, 6 for total and 10 for node count.
	auto patched = [&](size_t offset, NUInt32 value) {
		Bytes bytes = good;
		PutUInt32(bytes, offset, value);
		return bytes;
	};
	Bytes versionThree = good;
	versionThree[3] = 0x30;
	// The total claims one byte too many and a spare byte is added. With that byte in the buffer
	// the content falls short of the total, a format error; without it the buffer itself is too
	// short, an end of stream.
	Bytes oneMore = patched(6, static_cast<NUInt32>(good.size() + 1));
	oneMore.push_back(0);
	// Dropping the top bit of 0x80000002 would give 2, the true count, so that case catches a
	// masked or narrowed count. The header size has only two bytes, so its patch also covers the
	// low half of the total, which the shift by 16 writes back unchanged.
	const struct
	{
		const char *name;
		Bytes bytes;
		NSizeType bufferSize;
		NResult code;
	} cases[] = {
		{"version byte 0x30", versionThree, good.size(), N_E_FILE_FORMAT},
		{"total one more, buffer that long", oneMore, oneMore.size(), N_E_FILE_FORMAT},
		{"total one more, buffer ends with the content", oneMore, good.size(), N_E_END_OF_STREAM},
		{"node count with its top bit", patched(10, 0x80000002u), good.size(), N_E_FILE_FORMAT},
		{"node count beyond the bytes", patched(10, 0x7FFFFFFFu), good.size(), N_E_FILE_FORMAT},
		{"buffer shorter than the total", good, 60, N_E_END_OF_STREAM},
		{"header size below 27", patched(4, 26 | (good.size() << 16)), good.size(), N_E_FILE_FORMAT},
		{"shorter than 12", good, 11, N_E_FAILED},
	};
	for (const auto &test : cases)
	{
		SCOPED_TRACE(test.name);
		// Starting with one node makes the empty result below proof that the failed load cleared
		// the model.
		auto model = ModelWithNodes(1);
		NExceptionPtr failure = LoadInto(*model, test.bytes, test.bufferSize);
		ASSERT_NE(failure, nullptr);
		EXPECT_EQ(failure->GetCode(), test.code);
		EXPECT_EQ(model->nodes.count, 0);
		EXPECT_EQ(model->nextRefId, 0u);
		EXPECT_EQ(Saved(*model).size(), 113u);
	}
}

TEST(ModelBlobTest, RowsThatDisagreeWithTheNodeCountAreRefused)
{
	auto model = ModelWithNodes(2);
	// Node 1 now has one entry in a model of two nodes. Saving does not object; the loader has to.
	model->nodes[1]->crossRows.Resize(1);
	const Bytes bytes = Saved(*model);
	std::unique_ptr<LVModel> loaded(new LVModel());
	NExceptionPtr failure = LoadInto(*loaded, bytes, bytes.size());
	ASSERT_NE(failure, nullptr);
	EXPECT_EQ(failure->GetCode(), N_E_FILE_FORMAT);
	EXPECT_EQ(loaded->nodes.count, 0);
}

TEST(ModelBlobTest, LegacyNodeAndModelBlobsRead)
{
	// A legacy node: total, refId 5, no keypoint template, no texture
	// template, hasGeometry 1, a tagged outline, g4 g0 g1 g2 g3.
	std::unique_ptr<LVShape> square(Square(2));
	const Bytes outline = Saved(*square);
	// Four bytes are held for the total, which is filled in once the node is complete.
	Bytes node(4, 0);
	for (NByte byte : {5, 0, 0, 0, 0, 0, 1}) node.push_back(byte);
	node.insert(node.end(), outline.begin(), outline.end());
	for (double value : {4.0, 0.0, 1.0, 2.0, 3.0})
	{
		Bytes eight(8);
		LVBlobWriter(eight.data(), 8).WriteDouble(value);
		node.insert(node.end(), eight.begin(), eight.end());
	}
	PutUInt32(node, 0, static_cast<NUInt32>(node.size()));

	const Bytes empty = Saved(*ModelWithNodes(0));
	// An empty model has no node blobs, so whatever follows its 27-byte header is the memory
	// length and the memory.
	const Bytes memory(empty.begin() + 27, empty.end());
	// The legacy header is just total, node count and next id, four bytes each.
	Bytes legacy(12, 0);
	legacy.insert(legacy.end(), node.begin(), node.end());
	legacy.insert(legacy.end(), memory.begin(), memory.end());
	PutUInt32(legacy, 0, static_cast<NUInt32>(legacy.size()));
	PutUInt32(legacy, 4, 1);
	PutUInt32(legacy, 8, 6);

	std::unique_ptr<LVModel> model(new LVModel());
	NUInt32 size = 0;
	ASSERT_EQ(LoadInto(*model, legacy, legacy.size(), &size), nullptr);
	EXPECT_EQ(size, legacy.size());
	ASSERT_EQ(model->nodes.count, 1);
	const LVNode &loaded = *model->nodes[0];
	EXPECT_EQ(loaded.refId, 5u);
	EXPECT_EQ(loaded.crossRows.GetLength(), 0);
	EXPECT_EQ(loaded.edgeTemplate, nullptr);
	EXPECT_EQ(loaded.geometry[0], 0.0);
	// The 4.0 stored first lands in the last slot, and the values after it fill slots 0 to 3.
	EXPECT_EQ(loaded.geometry[4], 4.0);
	EXPECT_EQ(model->nextRefId, 6u);
	EXPECT_EQ(model->isGeneralized, 0u);
	// Written back as a tagged node with no rows.
	const Bytes saved = Saved(loaded);
	EXPECT_EQ(saved[0], 'S');
	// 18 bytes of header, id and flags, the outline, five doubles in 40 bytes and a zero row count
	// in 4.
	EXPECT_EQ(saved.size(), 15u + 3 + outline.size() + 40 + 4);

	Bytes legacyBadTotal = node;
	// One less than the real size, so the total disagrees with the content; the failed load must
	// not leave an outline behind.
	PutUInt32(legacyBadTotal, 0, static_cast<NUInt32>(node.size() - 1));
	LVNode bad;
	EXPECT_EQ(LoadInto(bad, legacyBadTotal, legacyBadTotal.size())->GetCode(), N_E_FILE_FORMAT);
	EXPECT_EQ(bad.outline, nullptr);
}

TEST(ModelBlobTest, NodeRowsFollowTheirTable)
{
	LVNode node;
	NodeCrossMatchRows &rows = node.GetCrossMatchRows();
	rows.Resize(2);
	rows.Score(0) = 0.5;
	// An index just past the end is ignored without an exception, unlike Score, which throws
	// below.
	rows.RemoveAt(2);
	EXPECT_EQ(rows.GetLength(), 2);
	rows.RemoveAt(0);
	ASSERT_EQ(rows.GetLength(), 1);
	// The 0.5 went with entry 0, and the -1 of entry 1 moved down into its place.
	EXPECT_EQ(rows.Score(0), -1.0);
	// Resizing to the present length must keep the entry as it is.
	rows.Resize(1);
	EXPECT_EQ(rows.Score(0), -1.0);
	EXPECT_THROW_N(rows.Score(1), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
}

} // namespace ModelBlobCases
