/*
 * Checks the associative memory through its fields and through the byte blob it saves and loads.
 * The helpers build blobs by hand, a 44-byte header followed by node records, so the expected
 * layout does not depend on the code under test. The tests compare these bytes with what Save
 * writes, feed them to Load, and read counts, grids and child slots from the tree. A memory has a
 * root only after Reset or a Load that succeeds; the error cases rest on that, and on a failed
 * Load dropping the root that was there before.
 */
#include <CvAssociativeMemory.hpp>
#include <KitClassTest.h>
#include <opencv2/core.hpp>
#include <cstdint>
#include <vector>

namespace AssociativeMemoryCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

using Bytes = std::vector<NByte>;

// Appends the low size bytes of value, lowest byte first, whatever the byte order of the machine:
// 0x0102 in 2 bytes becomes 02, 01. size may be at most 8, as a shift by 64 bits is undefined.
void Put(Bytes &bytes, uint64_t value, int size)
{
	for (int i = 0; i < size; i++) bytes.push_back(static_cast<NByte>(value >> (8 * i)));
}

// Fields stand in blob order and are filled by position. Their byte offsets are total 0, width 4,
// height 8, constant 12, cellBytes 16, maxLevel 20, leafLevel 22, nodeCount 24, nextId 28 and
// reserved 36; the tests patch blobs by these numbers.
struct BlobHeader
{
	uint32_t total;
	int32_t width = 80, height = 80;
	uint32_t constant = 4;
	// Bytes of the cells of all nodes, at 2 bytes a cell, without the 36 fixed bytes of each
	// record.
	int32_t cellBytes;
	int16_t maxLevel, leafLevel;
	int32_t nodeCount;
	int64_t nextId = 1, reserved = 0;
};

// Written field by field, since a copy of the struct would carry the padding and byte order of the
// platform.
Bytes Header(const BlobHeader &h)
{
	Bytes bytes;
	Put(bytes, h.total, 4);
	Put(bytes, static_cast<uint32_t>(h.width), 4);
	Put(bytes, static_cast<uint32_t>(h.height), 4);
	Put(bytes, h.constant, 4);
	Put(bytes, static_cast<uint32_t>(h.cellBytes), 4);
	Put(bytes, static_cast<uint16_t>(h.maxLevel), 2);
	Put(bytes, static_cast<uint16_t>(h.leafLevel), 2);
	Put(bytes, static_cast<uint32_t>(h.nodeCount), 4);
	Put(bytes, static_cast<uint64_t>(h.nextId), 8);
	Put(bytes, static_cast<uint64_t>(h.reserved), 8);
	return bytes;
}

// One node record: slot count, id, aux1, aux2, key, then cells of value
// cellValue.
void Node(Bytes &bytes, uint32_t slots, int64_t id, int32_t key, int cells, int16_t cellValue = 0)
{
	Put(bytes, slots, 4);
	Put(bytes, static_cast<uint64_t>(id), 8);
	// Eight different bytes in aux1 show up a field that is dropped or reordered between Load and
	// Save.
	Put(bytes, 0x1122334455667788ull, 8);
	Put(bytes, 0, 8);
	Put(bytes, static_cast<uint64_t>(static_cast<int64_t>(key)), 8);
	for (int i = 0; i < cells; i++) Put(bytes, static_cast<uint16_t>(cellValue), 2);
}

// Takes the buffer length from GetSize and requires Save to report the same count, so each use
// also checks the two against each other.
Bytes Save(const CvAssociativeMemory &memory)
{
	Bytes bytes(memory.GetSize());
	NUInt32 size = 0;
	memory.Save(bytes.data(), bytes.size(), &size);
	EXPECT_EQ(size, bytes.size());
	return bytes;
}

// An 80 x 80 memory (grids 1, 9, 49 and 225 cells at levels 0 to 3) with
// two branches: root - A - A1 - leaf 7, and root - B - B1 - leaves 7 and 9.
Bytes TreeBlob()
{
	Bytes nodes;
	// Records run depth first: a node, then the whole subtree of its first slot, then the next
	// slot. Only the slot counts tie children to a parent.
	Node(nodes, 2, 1, 0, 1);
	Node(nodes, 1, 2, 0, 9, 3);
	Node(nodes, 1, 3, 0, 49, -2);
	Node(nodes, 0, 4, 7, 225, 1);
	Node(nodes, 1, 5, 0, 9);
	Node(nodes, 2, 6, 0, 49);
	Node(nodes, 0, 7, 7, 225);
	Node(nodes, 0, 8, 9, 225, -5);
	// The cells are 1 + 2 * 9 + 2 * 49 + 3 * 225 = 792, hence 1584 bytes, and the blob has 44 +
	// 288 + 1584 = 1916.
	Bytes blob = Header({44 + 36 * 8 + 1584, 80, 80, 4, 1584, 3, 3, 8, 9, 77});
	blob.insert(blob.end(), nodes.begin(), nodes.end());
	return blob;
}

// Gives the code of the exception that Load throws, or 0 when it throws none.
NResult LoadCode(CvAssociativeMemory &memory, const Bytes &blob)
{
	NUInt32 size = 0;
	auto pException = KitClassTest::Catch([&] { memory.Load(blob.data(), blob.size(), &size); });
	return pException ? pException->GetCode() : 0;
}

}

TEST(AssociativeMemoryTest, ResetOfTheModelsAreaAndItsBlob)
{
	CvAssociativeMemory memory;
	memory.Reset(80, 80, 0);
	EXPECT_EQ(memory.levelCount, 4);
	EXPECT_EQ(memory.leafLevel, 3);
	EXPECT_EQ(memory.nodeCount, 1);
	EXPECT_EQ(memory.cellBytes, 2);
	ASSERT_EQ(memory.GetSize(), 82u);
	ASSERT_NE(memory.GetRoot(), nullptr);
	EXPECT_EQ(memory.GetRoot()->cols, 1);
	EXPECT_EQ(memory.GetRoot()->rows, 1);
	NInt32 expected[][2] = {{1, 1}, {3, 3}, {7, 7}, {15, 15}, {31, 31}};
	// Level 4 lies one below the leaf level, and its grid is still defined. Each step doubles the
	// side and adds one.
	for (NInt32 level = 0; level <= 4; level++)
	{
		NInt32 cols = 0, rows = 0;
		memory.GetGrid(level, &cols, &rows);
		EXPECT_EQ(cols, expected[level][0]) << level;
		EXPECT_EQ(rows, expected[level][1]) << level;
	}

	Bytes blob = Header({82, 80, 80, 4, 2, 0, 3, 1, 1, 0});
	Node(blob, 0, 1, 0, 1);
	// aux1 of a new root is 0.
	for (int i = 44 + 12; i < 44 + 20; i++) blob[static_cast<size_t>(i)] = 0;
	EXPECT_EQ(Save(memory), blob);

	// Loading it back reports its size and leaves the same memory.
	CvAssociativeMemory loaded;
	NUInt32 size = 0;
	loaded.Load(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, 82u);
	EXPECT_EQ(Save(loaded), blob);
}

TEST(AssociativeMemoryTest, AreasAndLevels)
{
	struct Case
	{
		NInt32 width, height;
		NInt32 extentX, extentY, levelCount, leafLevel, rootCols, rootRows;
	} cases[] = {
		{40, 40, 40, 40, 3, 3, 1, 1},
		{100, 60, 80, 40, 3, 3, 4, 1},
		{160, 160, 160, 160, 5, 4, 1, 1},
		{640, 480, 640, 320, 6, 5, 4, 1},
	};
	// 100 x 60 is cut to 80 x 40 and 640 x 480 to 640 x 320. Both are then twice as wide as high
	// and get a root of 4 x 1 cells, while the square areas start from one cell.
	for (const Case &c : cases)
	{
		CvAssociativeMemory memory;
		memory.Reset(c.width, c.height, 0);
		EXPECT_EQ(memory.extentX, c.extentX) << c.width;
		EXPECT_EQ(memory.extentY, c.extentY) << c.width;
		EXPECT_EQ(memory.levelCount, c.levelCount) << c.width;
		EXPECT_EQ(memory.leafLevel, c.leafLevel) << c.width;
		EXPECT_EQ(memory.GetRoot()->cols, c.rootCols) << c.width;
		EXPECT_EQ(memory.GetRoot()->rows, c.rootRows) << c.width;
	}

	// Smaller areas are taken as 40 x 40.
	CvAssociativeMemory small, forty;
	small.Reset(10, 10, 0);
	forty.Reset(40, 40, 0);
	EXPECT_EQ(Save(small), Save(forty));
	// Asked levels cap at the level count.
	small.Reset(80, 80, 9);
	EXPECT_EQ(small.leafLevel, 4);
	small.Reset(80, 80, 2);
	EXPECT_EQ(small.leafLevel, 2);
	EXPECT_THROW_N(small.Reset(70000, 80, 0), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(AssociativeMemoryTest, TreeBlobRoundTripAndRemoval)
{
	const Bytes blob = TreeBlob();
	CvAssociativeMemory memory;
	NUInt32 size = 0;
	memory.Load(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, blob.size());
	EXPECT_EQ(memory.nodeCount, 8);
	EXPECT_EQ(memory.cellBytes, 1584);
	EXPECT_EQ(memory.maxLevel, 3);
	EXPECT_EQ(memory.nextId, 9);
	EXPECT_EQ(memory.reserved, 77);
	EXPECT_EQ(Save(memory), blob);

	// The memory with only its root loses nothing.
	CvAssociativeMemory rootOnly;
	rootOnly.Reset(80, 80, 0);
	const NInt32 key = 7;
	rootOnly.RemoveWithId(&key);
	EXPECT_EQ(rootOnly.nodeCount, 1);
	EXPECT_EQ(rootOnly.GetSize(), 82u);

	// Key 7 takes branch A whole and one leaf of B1; empty slots stay.
	memory.RemoveWithId(&key);
	// Root, B, B1 and the leaf with key 9 remain. A1 and A go because their only child went.
	EXPECT_EQ(memory.nodeCount, 4);
	EXPECT_EQ(memory.cellBytes, 2 + 18 + 98 + 450);
	const Bytes after = Save(memory);
	// An emptied slot adds no bytes: the slot count still includes it, but no record stands in its
	// place.
	ASSERT_EQ(after.size(), 44u + 36 * 4 + 568);
	EXPECT_EQ(after[44], 2); // the root still has two slots
	ASSERT_EQ(memory.GetRoot()->children.size(), 2u);
	EXPECT_EQ(memory.GetRoot()->children[0], nullptr);
	EXPECT_EQ(memory.GetRoot()->children[1]->children[0]->children[1]->key, 9);

	memory.Release();
	EXPECT_EQ(memory.GetRoot(), nullptr);
	EXPECT_EQ(memory.nodeCount, 0);
	EXPECT_EQ(memory.cellBytes, 2); // the root's cells until the next Reset
}

TEST(AssociativeMemoryTest, ErrorsWithoutRootOrPointers)
{
	CvAssociativeMemory memory;
	NUInt32 size = 0;
	// Larger than the 82 bytes of a lone root, so it is the missing root that makes Save fail.
	Bytes buffer(200);
	const auto pException = KitClassTest::Catch([&] { memory.Save(buffer.data(), buffer.size(), &size); });
	ASSERT_TRUE(KitClassTest::IsException(pException.get(), NInvalidOperationException::ClassInfo,
		N_E_INVALID_OPERATION));
	EXPECT_EQ(KitClassTest::Text(pException->GetMessage()), u"Associative memory is not created");

	const NInt32 key = 1;
	// A missing root surfaces here as cv::Exception, not as the NInvalidOperationException that
	// Save throws.
	try
	{
		memory.RemoveWithId(&key);
		ADD_FAILURE() << "nothing thrown";
	}
	catch (const cv::Exception &e)
	{
		EXPECT_EQ(e.code, cv::Error::StsNullPtr);
		EXPECT_EQ(e.err, "Associative memory is not created");
		EXPECT_EQ(e.func, "CvAssociativeMemory::RemoveWithId");
	}
	memory.Reset(80, 80, 0);
	try
	{
		memory.RemoveWithId(nullptr);
		ADD_FAILURE() << "nothing thrown";
	}
	catch (const cv::Exception &e)
	{
		EXPECT_EQ(e.err, "NULL apData pointer ");
	}

	EXPECT_THROW_N(memory.Save(nullptr, 100, &size), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(memory.Save(buffer.data(), 100, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(memory.Save(buffer.data(), 81, &size), NArgumentException, N_E_ARGUMENT);

	// A failed Load leaves no root, a null pSize included.
	const Bytes blob = Save(memory);
	EXPECT_THROW_N(memory.Load(blob.data(), blob.size(), nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_EQ(memory.GetRoot(), nullptr);
	// A new root is needed here, or the null root checked at the end could be left from the Load
	// above.
	memory.Reset(80, 80, 0);
	Bytes five = blob;
	five[12] = 5;
	const auto pBadConstant = KitClassTest::Catch([&] { memory.Load(five.data(), five.size(), &size); });
	ASSERT_TRUE(KitClassTest::IsException(pBadConstant.get(), IO::NFileFormatException::ClassInfo, N_E_FILE_FORMAT));
	EXPECT_EQ(KitClassTest::Text(pBadConstant->GetMessage()), u"Size of input data do not match to actual settings");
	EXPECT_EQ(memory.GetRoot(), nullptr);
}

TEST(AssociativeMemoryTest, HostileBlobsAreRefused)
{
	const Bytes good = TreeBlob();
	// Copies the good blob and overwrites size bytes at offset, so that a case differs from it in
	// one field only.
	const auto edited = [&](size_t offset, uint64_t value, int size) {
		Bytes bytes = good;
		for (int i = 0; i < size; i++) bytes[offset + static_cast<size_t>(i)] = static_cast<NByte>(value >> (8 * i));
		return bytes;
	};
	// A chain one level below the leaves (grids of 1, 9, 49, 225 and 961).
	Bytes deep = Header({44 + 36 * 5 + 2 * (1 + 9 + 49 + 225 + 961), 80, 80, 4, 2 * (1 + 9 + 49 + 225 + 961), 4, 3, 5});
	// Total, cell bytes and node count agree here, with 1245 cells in 2490 bytes; only the depth,
	// four below the root against a leafLevel of 3, does not fit.
	const int cells[] = {1, 9, 49, 225, 961};
	for (int level = 0; level < 5; level++) Node(deep, level < 4 ? 1 : 0, level, 0, cells[level]);
	Bytes manySlots = Header({82, 80, 80, 4, 2, 0, 3, 1});
	Node(manySlots, 0x7FFFFFFF, 1, 0, 1);
	Bytes topBitSlots = Header({82, 80, 80, 4, 2, 0, 3, 1});
	// If only the low bits counted, this record would announce five children that the blob does
	// not hold.
	Node(topBitSlots, 0x80000005, 1, 0, 1);

	// In the case of a leaf with children, the offset skips the header, root, A and A1: 44 + 38 +
	// 54 + 134 = 270, the slot count of the first leaf.
	struct Case
	{
		const char *what;
		Bytes blob;
		NResult code;
	} cases[] = {
		{"shorter than the header", Bytes(good.begin(), good.begin() + 43), N_E_END_OF_STREAM},
		{"total beyond the buffer", Bytes(good.begin(), good.end() - 1), N_E_END_OF_STREAM},
		{"total below the header", edited(0, 43, 4), N_E_FILE_FORMAT},
		{"total short of the records", edited(0, good.size() - 2, 4), N_E_FILE_FORMAT},
		{"width above 65535", edited(4, 65536, 4), N_E_FILE_FORMAT},
		{"huge height", edited(8, 0x7FFFFFFF, 4), N_E_FILE_FORMAT},
		{"node count", edited(24, 9, 4), N_E_FILE_FORMAT},
		{"cell bytes", edited(16, 1586, 4), N_E_FILE_FORMAT},
		{"a leaf with children", edited(44 + 36 + 2 + 36 + 18 + 36 + 98, 1, 4), N_E_FILE_FORMAT},
		{"nodes below the levels", deep, N_E_FILE_FORMAT},
		{"more slots than bytes", manySlots, N_E_END_OF_STREAM},
		{"fewer levels than the nodes", edited(22, 1, 2), N_E_FILE_FORMAT},
	};
	for (const Case &c : cases)
	{
		CvAssociativeMemory memory;
		// Starts from a live root, so the null root afterwards shows that the refused blob cost
		// the memory its old content.
		memory.Reset(80, 80, 0);
		EXPECT_EQ(LoadCode(memory, c.blob), c.code) << c.what;
		EXPECT_EQ(memory.GetRoot(), nullptr) << c.what;
	}

	// A slot count with its top bit set reads no children.
	CvAssociativeMemory memory;
	EXPECT_EQ(LoadCode(memory, topBitSlots), 0);
	EXPECT_EQ(memory.nodeCount, 1);
}

} // namespace AssociativeMemoryCases
