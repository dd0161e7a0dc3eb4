#ifndef LV_MODEL_CLASS_H_INCLUDED
#define LV_MODEL_CLASS_H_INCLUDED

// A learned object: its nodes in learning order, the summary of its last
// generalisation, the counter that numbers its nodes and its associative
// memory.  A core object (handle HLVModel) and a stored engine object, blob
// "SMO " 2.0:
//   0 frame (header size 27), 10 node count N u32, 14 nextRefId u32,
//   18 isGeneralized u8, 19 generalizationScore f32, 23 pairCount u32,
//   27 the N node blobs, then L u32 and the L-byte memory blob.
// The older untagged form (read only): total u32, N u32, nextRefId u32, the
// nodes, L and the memory.
// A model is locked exactly while it has an owner (the recognition set);
// the changing calls and Load refuse a locked model before changing it.
// Generalisation and aggregation reach the nodes and the generalisation
// summary (pairCount, generalizationScore, isGeneralized) through the
// model interface the feature code defines.

#include <CvAssociativeMemory.hpp>
#include <LVContainers.hpp>
#include <LVModel.h>
#include <ModelAccess.hpp>
#include <NNativeObject.hpp>

#include "models/LVNode.h"

namespace Tessivar::Lumivane::Internal
{

class LVModel : public Tessivar::Internal::NNativeObject,
				public LVObject,
				public IModelAccess,
				public ModelCrossMatchState
{
public:
	static constexpr LVTypeTag Tag = LVMakeTag('S', 'M', 'O', 2, 0);
	static constexpr NUInt16 HeaderSize = 27;
	static constexpr NSizeType LegacyHeaderSize = 12;
	// The area and level count of every model's memory.
	static constexpr NInt32 MemorySide = 80;

	static HNType TypeOf() noexcept { return LVModelTypeOf(); }

	GrowablePtrVector<LVNode> nodes;
	// Entries keyed by node reference id.
	AssociativeMemoryPtr memory;
	NUInt32 nextRefId = 0;

	LVModel();
	~LVModel() override;
	N_CLASS_INFO_DECLARE

	bool IsLocked();

	// Appends a node holding the templates and the shape, which the model
	// takes over (they are freed if the call fails).  geometry: five values.
	void AddNode(FtrTemplateNMSF *pKeypointTemplate, IFtrTemplate *pEdgeTemplate, IFtrTemplate *pTextureTemplate,
		NUInt32 hasGeometry, LVShape *pShape, const double *geometry);
	void RemoveNode(NUInt32 id);
	void Clear();

	Tessivar::NObject *Clone() override;

	NInt32 GetNodeCount() const override { return nodes.count; }
	// index in [0, GetNodeCount()), else the out-of-range error.
	IModelNodeAccess *GetNode(NInt32 index) const override;
	ModelCrossMatchState &GetCrossMatchState() override { return *this; }

	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override;
	void GetSize(NUInt32 *pSize) const override;

private:
	void CheckUnlocked();
	void ForgetMemoryEntries(NInt32 id) noexcept;
	void Empty();
	void ReadV2(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize);
	void ReadLegacy(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize);
	void ReadContent(LVBlobReader &reader, NUInt32 total, NUInt32 nodeCount, NUInt32 *pSize);
};
N_CLASS_INFO_DEFINE(LVModel, Tessivar::Internal::NNativeObject)

}

#endif
