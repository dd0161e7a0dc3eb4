#ifndef SHAPE_FEATURE_TEMPLATE_HPP_INCLUDED
#define SHAPE_FEATURE_TEMPLATE_HPP_INCLUDED

// One set of edge-pair features of an image: position, three orientation
// angles, scale, group and a byte descriptor per feature, as arrays in one
// buffer whose descriptor block starts on a 16-byte boundary:
//   header: total = 12 + N · (28 + D), N, D (u32 each)
//   x, y, direction, direction2, direction3, scale (f32), group (int32): N each
//   descriptors: N · D bytes
// Features are stored sorted by group; each run of one group can get its
// own nearest-neighbour index (FLANN KD-trees over the L1 distance), so that
// a search never leaves its group.  The blob is untagged: its first field is
// its own size.

#include <LVContainers.hpp>
#include <memory>
#include <vector>

namespace flann
{
template <typename T>
struct L1;
template <typename Distance>
class Index;
template <typename T>
class Matrix;
}

namespace Tessivar::Lumivane::Internal
{

// The record the edge features hand to a template: six values and a
// 32-byte descriptor.
struct EdgePairFeature
{
	float x, y, direction, direction2, direction3, scale;
	NByte descriptor[32];
};

// L1 distances of 32-byte shape descriptors lie in [0, 32 · 255].
constexpr NInt32 ShapeUnitConstant = 8160;
constexpr NInt32 ShapeDistanceLimit = ShapeUnitConstant / 2;
// The descriptor bytes the shape matcher compares.
constexpr NInt32 ShapeDescriptorBytes = 32;

class ShapeFeatureTemplate
{
public:
	struct FeatureGroup
	{
		const NByte *descriptors;
		NInt32 count;
		NInt32 descriptorOffset;
		NInt32 firstIndex;
	};

	float *x = nullptr;
	float *y = nullptr;
	float *direction = nullptr;
	float *direction2 = nullptr;
	float *direction3 = nullptr;
	float *scale = nullptr;
	NInt32 *group = nullptr;
	NByte *descriptors = nullptr;

	ShapeFeatureTemplate();
	ShapeFeatureTemplate(const ShapeFeatureTemplate &) = delete;
	ShapeFeatureTemplate &operator=(const ShapeFeatureTemplate &) = delete;
	virtual ~ShapeFeatureTemplate();

	virtual void GetCount(NInt32 *pCount) const;
	virtual void GetFeature(NInt32 index, float *pX, float *pY, float *pDirection, float *pScale) const;
	// The blob: the in-memory buffer with a flag word for the index after the
	// header and 4 reserved bytes at the end, which Save does not write.
	virtual void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize);
	virtual void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const;
	virtual void GetSize(NUInt32 *pSize) const;
	virtual void GetBuffer(void **pBuffer) const;
	// 1 when the template has more than 10 features.
	virtual void GetValue(NInt32 *pValue) const;

	// Makes the buffer ready for count features of descriptorSize bytes and
	// writes its header; a large enough buffer is reused.
	void Reserve(NInt32 count, NInt32 descriptorSize);
	void SetFeature(const EdgePairFeature &feature, NInt32 index, NInt32 groupValue);
	// One group per run of equal group values, and a descriptor matrix each.
	void BuildGroupMatrices();
	void BuildIndex();
	// For each feature of query, the nearest feature of its group in this
	// template's indexes: distance and template-wide index.  Features whose
	// group this template lacks get distance -1 and index -1.  dists and
	// indices hold at least query's count entries.
	void FindNearest(const ShapeFeatureTemplate &query, float *pDists, NInt32 *pIndices) const;
	void Release() noexcept;

	NInt32 Count() const noexcept { return pHeader_ ? static_cast<NInt32>(pHeader_[1]) : 0; }
	NInt32 DescriptorSize() const noexcept { return pHeader_ ? static_cast<NInt32>(pHeader_[2]) : 0; }
	bool HasBuffer() const noexcept { return pHeader_ != nullptr; }
	bool IsIndexBuilt() const noexcept { return indexBuilt_ != 0; }
	NInt32 GetGroupCount() const noexcept { return groups_.count; }
	const FeatureGroup &GetGroup(NInt32 index) const noexcept { return groups_[index]; }

private:
	using Index = flann::Index<flann::L1<unsigned char>>;
	using DescriptorMatrix = flann::Matrix<unsigned char>;

	void SetLayout(NInt32 count, NInt32 descriptorSize);
	void BuildGroups();
	NInt32 FindGroupOfValue(NInt32 value) const noexcept;

	SimpleVector<FeatureGroup> groups_;
	std::vector<std::unique_ptr<Index>> indexes_;
	std::vector<std::unique_ptr<DescriptorMatrix>> matrices_;
	NByte indexBuilt_ = 0;
	NUInt32 *pHeader_ = nullptr;
	NByte *pAllocation_ = nullptr;
	NSizeType capacity_ = 0;
};

}

#endif
