#ifndef LV_MODEL_MEMORY_H_INCLUDED
#define LV_MODEL_MEMORY_H_INCLUDED

// The model's associative memory as the model sees it: made empty over an
// area, entries removed by node reference id, stored and loaded as one
// untagged blob.  The blob is kept as its bytes here; an empty memory over
// w x h is the header (total, w, h, 4, cell bytes 2, max level 0, leaf
// level 3, node count 1, next id 1, reserved 0) and a root record with no
// slots, id 1 and one zero cell.

#include <NTypes.h>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class ModelMemory
{
public:
	static constexpr NUInt32 HeaderSize = 44;

	void Reset(NInt32 width, NInt32 height, NInt32 levels);
	// Entries keyed by *pId go; the stored bytes hold none the model added.
	void RemoveWithId(const NInt32 *pId) noexcept;
	NUInt32 GetSize() const noexcept { return static_cast<NUInt32>(bytes_.size()); }
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const;
	// Takes the blob's own total, checked against its header and bufferSize.
	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize);

private:
	std::vector<NByte> bytes_;
};

}

#endif
