/*
 * Keeps a tree of nodes whose cell grids grow with depth, and turns it into a blob and back. Reset
 * derives the levels and grid sizes from a width and height and makes the root, NewChild hangs
 * nodes below it, and RemoveWithId takes out leaf entries by key. nodeCount and cellBytes must
 * follow each change of the tree, because GetSize works from them alone and Load compares them
 * with the blob header. Save and RemoveWithId throw while there is no root, so Reset or a
 * successful Load comes first.
 */
#include <CvAssociativeMemory.hpp>

#include <LVBlob.hpp>
#include <NExceptions.hpp>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NUInt32 BlobConstant = 4;
// Larger areas would overflow the grid arithmetic; no model comes near.
constexpr NInt32 MaxSide = 65535;

// 1 for 0, else the smallest power of two greater than t.
NInt32 PowerAbove(NInt32 t) noexcept
{
	NInt32 p = 1;
	while (t > 0 && p <= t) p <<= 1;
	return p;
}

void WriteInt64(LVBlobWriter &writer, NInt64 value)
{
	// The lowest byte goes first whatever the byte order of the machine: 258 is written as 2, 1
	// and six zeros. Shifting the unsigned form keeps negative values well defined.
	const NUInt64 bits = static_cast<NUInt64>(value);
	NByte bytes[8];
	for (int i = 0; i < 8; i++) bytes[i] = static_cast<NByte>(bits >> (8 * i));
	writer.WriteBytes(bytes, sizeof bytes);
}

NInt64 ReadInt64(LVBlobReader &reader)
{
	const NByte *p = reader.Take(8);
	NUInt64 bits = 0;
	// Each byte is widened before the shift; as a plain int it could not be shifted by 32 or more.
	for (int i = 0; i < 8; i++) bits |= static_cast<NUInt64>(p[i]) << (8 * i);
	return static_cast<NInt64>(bits);
}

NSizeType CellCount(const MemoryNode &node) noexcept
{
	return static_cast<NSizeType>(node.cols) * static_cast<NSizeType>(node.rows);
}

[[noreturn]] void ThrowNullPointer(const char *message)
{
	// The function name in the exception is fixed, so this helper suits RemoveWithId only.
	throw cv::Exception(cv::Error::StsNullPtr, message, "CvAssociativeMemory::RemoveWithId", __FILE__, __LINE__);
}

[[noreturn]] void ThrowEndOfStream()
{
	throw new IO::NEndOfStreamException();
}

[[noreturn]] void ThrowBadMemoryBlob(const NChar *message = nullptr)
{
	if (message) throw new IO::NFileFormatException(message);
	LVThrowBadBlob();
}

void WriteNode(const MemoryNode &node, LVBlobWriter &writer, NSizeType bufferSize)
{
	const NSizeType cells = CellCount(node);
	// Tested again for each node, so that a tree out of step with its counters cannot write past
	// the buffer.
	if (bufferSize - writer.GetPosition() < CvAssociativeMemory::NodeRecordSize + 2 * cells)
		ThrowArgumentException(u"bufferSize");
	writer.WriteUInt32(static_cast<NUInt32>(node.children.size()));
	WriteInt64(writer, node.id);
	WriteInt64(writer, node.aux1);
	WriteInt64(writer, node.aux2);
	WriteInt64(writer, node.key);
	// The root that Reset makes has no cells but is counted in cellBytes, so zeros are written in
	// their place to keep the blob at the size GetSize gives.
	for (NSizeType i = 0; i < cells; i++)
		writer.WriteUInt16(node.cells ? static_cast<NUInt16>(node.cells[i]) : NUInt16{0});
	for (const MemoryNode *pChild : node.children)
		if (pChild) WriteNode(*pChild, writer, bufferSize);
}

}

CvAssociativeMemory::~CvAssociativeMemory()
{
	Release();
}

void CvAssociativeMemory::GetGrid(NInt32 level, NInt32 *pCols, NInt32 *pRows) const noexcept
{
	// Levels past levelCount share the finest grid. With an extent of 320 and levelCount 6, level
	// 0 gives 320 / 128 - 1 = 1 column, level 1 gives 320 / 64 - 2 = 3, and level 6 gives 320 / 2
	// - 33 = 127.
	const NInt32 c = std::min<NInt32>(levelCount, level);
	const NInt32 d = 1 << (levelCount - c);
	const NInt32 e = (c == 0 ? 0 : 1 << (c - 1)) + 1;
	*pCols = extentX / (2 * d) - e;
	*pRows = extentY / (2 * d) - e;
}

void CvAssociativeMemory::Reset(NInt32 newWidth, NInt32 newHeight, NInt32 levels)
{
	if (newWidth > MaxSide) ThrowArgumentOutOfRangeException(u"width", u"width is too large");
	if (newHeight > MaxSide) ThrowArgumentOutOfRangeException(u"height", u"height is too large");
	// The old tree goes before the counters are zeroed, since DeleteNode counts them down. The
	// size checks come earlier still, so a rejected size leaves the old tree in place.
	Release();
	nodeCount = cellBytes = 0;
	maxLevel = 0;
	nextId = reserved = 0;

	// The minimum of 40 keeps both extents at 40 or more, so m / 6 below is at least 6 and its
	// logarithm is positive.
	width = std::max(newWidth, 40);
	height = std::max(newHeight, 40);
	// A width of 320 gives 32 >> 1 = 16, the next power is 32, and the extent is 320; a width of
	// 100 gives 5, then 8, and an extent of 80.
	extentX = 10 * PowerAbove((width / 10) >> 1);
	extentY = 10 * PowerAbove((height / 10) >> 1);
	const NInt32 m = std::min(extentX, extentY);
	const float logM = static_cast<float>(std::log(static_cast<double>(m / 6)));
	const float log2 = static_cast<float>(std::log(2.0));
	// For m = 320, m / 6 is 53, whose base 2 logarithm is about 5.7, so levelCount is 6. For m =
	// 40 it is 3.
	levelCount = static_cast<NInt16>(static_cast<NInt32>(logM / log2) + 1);
	NInt16 leaf = static_cast<NInt16>(levels);
	// Zero levels asks for the default depth: 5 for m = 320, where levelCount is 6, but the full 3
	// for m = 40.
	if (leaf == 0) leaf = m > 40 ? static_cast<NInt16>(levelCount - 1) : levelCount;
	leafLevel = std::min(leaf, levelCount);

	auto pRoot = std::make_unique<MemoryNode>();
	pRoot->pMemory = this;
	GetGrid(0, &pRoot->cols, &pRoot->rows);
	nodeCount = 1;
	cellBytes += static_cast<NInt32>(2 * CellCount(*pRoot));
	nextId += 1;
	pRoot->id = nextId;
	pRoot_ = pRoot.release();
}

MemoryNode *CvAssociativeMemory::NewChild(MemoryNode &parent)
{
	auto pChild = std::make_unique<MemoryNode>();
	pChild->pMemory = this;
	pChild->level = static_cast<NInt16>(parent.level + 1);
	GetGrid(pChild->level, &pChild->cols, &pChild->rows);
	// The array form of make_unique zeroes the cells.
	pChild->cells = std::make_unique<NInt16[]>(CellCount(*pChild));
	// A slot remembered by RemoveFrom is filled before the list grows. The unique_ptr keeps
	// ownership until the parent holds the pointer, so a failing push_back leaks nothing.
	if (parent.freeSlot >= 0)
	{
		parent.children[static_cast<NSizeType>(parent.freeSlot)] = pChild.get();
		parent.freeSlot = -1;
	}
	else
		parent.children.push_back(pChild.get());
	nodeCount += 1;
	cellBytes += static_cast<NInt32>(2 * CellCount(*pChild));
	maxLevel = std::max(maxLevel, pChild->level);
	return pChild.release();
}

void CvAssociativeMemory::DeleteNode(MemoryNode *pNode) noexcept
{
	if (!pNode) return;
	// Children go first, and each deleted node is taken off the counters, so removing a whole
	// branch keeps GetSize right.
	for (MemoryNode *pChild : pNode->children) DeleteNode(pChild);
	nodeCount -= 1;
	if (pNode->cells) cellBytes -= static_cast<NInt32>(2 * CellCount(*pNode));
	delete pNode;
}

void CvAssociativeMemory::Release() noexcept
{
	DeleteNode(pRoot_);
	pRoot_ = nullptr;
}

bool CvAssociativeMemory::RemoveFrom(MemoryNode &node, NInt32 key)
{
	// Returns whether the parent should delete this node. A leaf answers by its key; an inner node
	// asks to go when each of its slots held a child removed in this pass. The root always stays.
	if (node.level == leafLevel) return &node != pRoot_ && node.key == key;
	bool allDeleted = true;
	for (NSizeType i = 0; i < node.children.size(); i++)
	{
		MemoryNode *pChild = node.children[i];
		if (!pChild)
		{
			node.freeSlot = static_cast<NInt32>(i);
			allDeleted = false;
		}
		else if (RemoveFrom(*pChild, key))
		{
			DeleteNode(pChild);
			node.children[i] = nullptr;
		}
		else
			allDeleted = false;
	}
	return allDeleted && &node != pRoot_;
}

void CvAssociativeMemory::RemoveWithId(const NInt32 *apData)
{
	if (!pRoot_) ThrowNullPointer("Associative memory is not created");
	if (!apData) ThrowNullPointer("NULL apData pointer ");
	RemoveFrom(*pRoot_, *apData);
}

NUInt32 CvAssociativeMemory::GetSize() const noexcept
{
	return static_cast<NUInt32>(HeaderSize + static_cast<NInt64>(NodeRecordSize) * nodeCount + cellBytes);
}

void CvAssociativeMemory::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	const NUInt32 size = GetSize();
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	if (!pRoot_) ThrowInvalidOperationException(u"Associative memory is not created");
	if (bufferSize < size) ThrowArgumentException(u"bufferSize");

	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteUInt32(size);
	writer.WriteInt32(width);
	writer.WriteInt32(height);
	writer.WriteUInt32(BlobConstant);
	writer.WriteInt32(cellBytes);
	writer.WriteUInt16(static_cast<NUInt16>(maxLevel));
	writer.WriteUInt16(static_cast<NUInt16>(leafLevel));
	writer.WriteInt32(nodeCount);
	WriteInt64(writer, nextId);
	WriteInt64(writer, reserved);
	WriteNode(*pRoot_, writer, bufferSize);
	LVFinishSave(writer, size, pSize);
}

void CvAssociativeMemory::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	// The argument checks sit inside the try as well, so any failure, even a null pointer, drops
	// the current tree and leaves the memory without a root.
	try
	{
		if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
		if (!pSize) ThrowArgumentNullException(u"pSize");
		if (bufferSize < HeaderSize) ThrowEndOfStream();

		LVBlobReader reader(pBuffer, bufferSize);
		const NUInt32 total = reader.ReadUInt32();
		const NInt32 blobWidth = reader.ReadInt32();
		const NInt32 blobHeight = reader.ReadInt32();
		const NUInt32 constant = reader.ReadUInt32();
		const NInt32 blobCellBytes = reader.ReadInt32();
		reader.ReadUInt16(); // maxLevel follows from the nodes read
		const NInt16 blobLeafLevel = static_cast<NInt16>(reader.ReadUInt16());
		const NInt32 blobNodeCount = reader.ReadInt32();
		const NInt64 blobNextId = ReadInt64(reader);
		const NInt64 blobReserved = ReadInt64(reader);
		if (bufferSize < total) ThrowEndOfStream();
		if (total < HeaderSize) ThrowBadMemoryBlob();
		if (constant != BlobConstant) ThrowBadMemoryBlob(u"Size of input data do not match to actual settings");
		if (blobWidth > MaxSide || blobHeight > MaxSide) ThrowBadMemoryBlob();

		Reset(blobWidth, blobHeight, blobLeafLevel);
		// Reset has already given the root an id and moved nextId on; the stored values replace
		// both, the id in ReadNode.
		nextId = blobNextId;
		reserved = blobReserved;
		ReadNode(*pRoot_, reader);

		// The buffer may be longer than the blob, but the nodes read must end exactly at total and
		// reproduce both stored counters.
		if (total != reader.GetPosition() || blobNodeCount != nodeCount || blobCellBytes != cellBytes)
			ThrowBadMemoryBlob();
		*pSize = total;
	}
	catch (...)
	{
		Release();
		throw;
	}
}

void CvAssociativeMemory::ReadNode(MemoryNode &node, LVBlobReader &reader)
{
	if (&node != pRoot_ && !node.cells) ThrowInvalidOperationException(u"Abase is not Created");
	const NSizeType cells = CellCount(node);
	// The whole record is checked before any of it is read, so the reads below stay inside the
	// buffer.
	if (reader.GetRemaining() < NodeRecordSize + 2 * cells) ThrowEndOfStream();
	const NUInt32 slotCount = reader.ReadUInt32();
	node.id = ReadInt64(reader);
	node.aux1 = ReadInt64(reader);
	node.aux2 = ReadInt64(reader);
	node.key = static_cast<NInt32>(ReadInt64(reader));
	if (node.cells)
		for (NSizeType i = 0; i < cells; i++) node.cells[i] = static_cast<NInt16>(reader.ReadUInt16());
	else
		reader.Skip(2 * cells);
	if (slotCount & 0x80000000u) return;
	// Entries sit at the leaf level: nothing below it, which also bounds
	// the recursion whatever a blob claims.
	if (slotCount > 0 && node.level >= leafLevel) ThrowBadMemoryBlob();
	// NewChild sets the level and grid that the recursive call needs to know its record length. A
	// huge slotCount ends in an exception as soon as the buffer runs out.
	for (NUInt32 k = 0; k < slotCount; k++) ReadNode(*NewChild(node), reader);
}

void AssociativeMemoryPtr::Create(NInt32 /*poolBlockSize*/)
{
	// Replaces and destroys an earlier memory, so references obtained from Get must not be kept
	// across this call.
	memory_ = std::make_unique<CvAssociativeMemory>();
}

CvAssociativeMemory &AssociativeMemoryPtr::Get() const
{
	if (!memory_) ThrowInvalidOperationException(u"Associative memory is not created");
	return *memory_;
}

}
