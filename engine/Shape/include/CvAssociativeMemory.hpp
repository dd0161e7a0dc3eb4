#ifndef CV_ASSOCIATIVE_MEMORY_HPP_INCLUDED
#define CV_ASSOCIATIVE_MEMORY_HPP_INCLUDED

// A tree of grid nodes over a rectangular area, whose leaves are entries
// keyed by a model node's reference id.  Each model owns one; only its root
// is made by the model, deeper nodes come from stored blobs.  Stored form
// (little-endian, untagged):
//   0  total = 44 + 36 nodeCount + cellBytes, width, height, the constant
//      4, cellBytes (u32/i32 each); maxLevel, leafLevel (i16);
//      nodeCount (i32); nextId, reserved (i64)
//   44 the root's node record: slot count (u32), id, aux1, aux2 (i64), key
//      sign-extended to 64 bits, the cells (i16, row after row), then the
//      records of the non-empty children.

#include <NTypes.h>
#include <memory>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class CvAssociativeMemory;
class LVBlobReader;

struct MemoryNode
{
	NInt64 id = 0;
	NInt64 aux1 = 0;
	NInt64 aux2 = 0;
	NInt32 key = 0;
	CvAssociativeMemory *pMemory = nullptr;
	NInt32 cols = 0;
	NInt32 rows = 0;
	// None for the root, whose cells read as 0.
	std::unique_ptr<NInt16[]> cells;
	// Removed children leave empty slots.
	std::vector<MemoryNode *> children;
	// The last empty slot a removal met; the next new child fills it.
	NInt32 freeSlot = -1;
	NInt16 level = 0;
};

class CvAssociativeMemory
{
public:
	static constexpr NUInt32 HeaderSize = 44;
	static constexpr NUInt32 NodeRecordSize = 36;

	NInt32 width = 0, height = 0;
	NInt32 extentX = 0, extentY = 0;
	NInt16 levelCount = 0;
	NInt16 leafLevel = 0;
	NInt16 maxLevel = 0;
	NInt32 nodeCount = 0;
	NInt32 cellBytes = 0;
	NInt64 nextId = 0;
	NInt64 reserved = 0;

	CvAssociativeMemory() = default;
	CvAssociativeMemory(const CvAssociativeMemory &) = delete;
	CvAssociativeMemory &operator=(const CvAssociativeMemory &) = delete;
	~CvAssociativeMemory();

	const MemoryNode *GetRoot() const noexcept { return pRoot_; }
	// The grid of the nodes of level.
	void GetGrid(NInt32 level, NInt32 *pCols, NInt32 *pRows) const noexcept;

	// A root over width x height (each at least 40) and leafLevel from
	// levels (0: the default for the area).
	void Reset(NInt32 width, NInt32 height, NInt32 levels);
	// Removes the entries whose key is *apData (OpenCV's null-pointer error
	// without root or apData).
	void RemoveWithId(const NInt32 *apData);
	NUInt32 GetSize() const noexcept;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const;
	// On failure the memory has no root.
	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize);
	// Deletes the tree; the root's cells stay counted until the next Reset.
	void Release() noexcept;

private:
	MemoryNode *NewChild(MemoryNode &parent);
	void DeleteNode(MemoryNode *pNode) noexcept;
	bool RemoveFrom(MemoryNode &node, NInt32 key);
	void ReadNode(MemoryNode &node, LVBlobReader &reader);

	MemoryNode *pRoot_ = nullptr;
};

// The model's owning handle of its memory.
class AssociativeMemoryPtr
{
public:
	// The pool block size is the model's choice; nodes are kept on the heap
	// whatever it is.
	void Create(NInt32 poolBlockSize);
	void Reset(NInt32 width, NInt32 height, NInt32 levels) { Get().Reset(width, height, levels); }
	void RemoveWithId(const NInt32 *apData) { Get().RemoveWithId(apData); }
	NUInt32 GetSize() const { return Get().GetSize(); }
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const { Get().Save(pBuffer, bufferSize, pSize); }
	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) { Get().Load(pBuffer, bufferSize, pSize); }
	void Release() noexcept { memory_.reset(); }
	bool IsCreated() const noexcept { return memory_ != nullptr; }
	CvAssociativeMemory &Get() const;

private:
	std::unique_ptr<CvAssociativeMemory> memory_;
};

}

#endif
