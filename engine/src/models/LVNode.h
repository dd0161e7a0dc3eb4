#ifndef LV_NODE_H_INCLUDED
#define LV_NODE_H_INCLUDED

// One learned example of a model: the feature templates taken from one
// outlined object, the outline, and the node's rows of the model's pairwise
// match table (one entry per node of the model, in node order).  Stored as
// blob "SNO " 2.0 inside the model's blob:
//   0 frame (header size 10), 10 refId u32, then for the keypoint, edge and
//   texture templates a presence byte and the template's blob, hasGeometry
//   u8, the outline's blob, five f64 g4 g0 g1 g2 g3 (zeros without
//   geometry), M u32, M f64 scores, M u32 votes, M u32 flags.
// The older untagged form (read only): total u32, refId u32, keypoint and
// texture templates, hasGeometry u8, the outline, the five f64; no rows.

#include <FtrTemplateNMSF.hpp>
#include <LVBlob.hpp>
#include <LVMemory.hpp>
#include <ModelAccess.hpp>

namespace Tessivar::Lumivane::Internal
{

class LVShape;

class LVNode : public LVObject, public IModelNodeAccess
{
public:
	static constexpr LVTypeTag Tag = LVMakeTag('S', 'N', 'O', 2, 0);
	static constexpr NUInt16 HeaderSize = 10;
	// The fewest bytes any node blob, tagged or not, can take.
	static constexpr NSizeType MinimumBlobSize = 9;

	NUInt32 refId = 0;
	FtrTemplateNMSF *keypointTemplate = nullptr;
	// The edge and texture templates; owned, NULL when absent.
	IFtrTemplate *edgeTemplate = nullptr;
	IFtrTemplate *textureTemplate = nullptr;
	NUInt32 hasGeometry = 0;
	LVShape *outline = nullptr;
	double geometry[5] = {};
	// Scores (-1: not computed), votes and flags against every node of the
	// model, in node order.
	NodeCrossMatchRows crossRows;

	LVNode() noexcept : LVObject(&Tag) {}
	~LVNode() override { Reset(); }

	// Frees the templates, the outline and the rows; every field 0.
	void Reset() noexcept;

	// What generalisation and aggregation read and keep of a node.
	FtrTemplateNMSF *GetKeypointTemplate() const override { return keypointTemplate; }
	OutlineRect GetOutlineMinAreaRect() const override;
	NodeCrossMatchRows &GetCrossMatchRows() override { return crossRows; }

	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override;
	void GetSize(NUInt32 *pSize) const override;

private:
	NUInt64 StoredSize() const;
	void ReadV2(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize);
	void ReadLegacy(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize);
	// A presence byte and, when set, the template behind it.
	template <typename TTemplate>
	void ReadTemplate(LVBlobReader &reader, NUInt32 total, TTemplate **ppTemplate);
	void ReadOutline(LVBlobReader &reader);
	void ReadGeometry(LVBlobReader &reader);
};

}

#endif
