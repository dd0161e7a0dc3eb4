/*
 * Holds the features of a template in one memory block: a 12-byte header, seven arrays of 4-byte
 * values and the descriptors. Reserve sizes the block and SetFeature fills it, or Load does both.
 * BuildGroupMatrices then finds the runs of equal group values, and BuildIndex adds a FLANN index
 * per group for FindNearest to search. Groups and matrices point into the block, so Reserve drops
 * them together with the indexes. Save writes the same data as a flat blob.
 */
#include <LVBlob.hpp>
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <ShapeFeatureTemplate.hpp>
#include <flann/flann.hpp>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NSizeType HeaderBytes = 12;
// 16 leading bytes of sizes and flags, and a 4-byte tail.
constexpr NSizeType BlobFixedBytes = 20;
constexpr int IndexTrees = 4;
constexpr int SearchChecks = 16;

}

ShapeFeatureTemplate::ShapeFeatureTemplate() = default;

ShapeFeatureTemplate::~ShapeFeatureTemplate()
{
	Release();
}

void ShapeFeatureTemplate::Release() noexcept
{
	if (!pAllocation_) return;
	LVFree(pAllocation_);
	indexes_.clear();
	matrices_.clear();
	groups_.Clear();
	indexBuilt_ = 0;
	x = y = direction = direction2 = direction3 = scale = nullptr;
	group = nullptr;
	descriptors = nullptr;
	pHeader_ = nullptr;
	pAllocation_ = nullptr;
	capacity_ = 0;
}

void ShapeFeatureTemplate::Reserve(NInt32 count, NInt32 descriptorSize)
{
	if (count < 0) ThrowArgumentLessThanZeroException(u"count");
	if (descriptorSize < 0) ThrowArgumentLessThanZeroException(u"descriptorSize");
	// Each feature takes 28 bytes for six floats and a group number, plus its descriptor: 100
	// features of 32 bytes need 12 + 6000 = 6012. The limit keeps the size, with 16 spare bytes,
	// within 32 bits.
	const NUInt64 needed = HeaderBytes + static_cast<NUInt64>(count) * (static_cast<NUInt64>(descriptorSize) + 28);
	if (needed > UINT32_MAX - 16) throw new NOverflowException();
	// Indexes and groups describe the old features.
	indexes_.clear();
	matrices_.clear();
	groups_.Clear();
	indexBuilt_ = 0;
	// A block that is large enough is reused, so old values stay in it until they are overwritten.
	if (capacity_ < needed)
	{
		Release();
		pAllocation_ = LVAllocateArray<NByte>(static_cast<NSizeType>(needed) + 16);
		capacity_ = static_cast<NSizeType>(needed);
	}
	// The header goes where the descriptor block, 12 + 28N bytes on, starts
	// on a 16-byte boundary.
	const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(pAllocation_);
	// Makes start + shift + 12 + 28N a multiple of 16. With an aligned start and N = 1 the shift
	// is 8, and 8 + 12 + 28 = 48. It is 15 at most, which the 16 spare bytes cover.
	const std::uintptr_t shift = (4 * static_cast<std::uintptr_t>(count) + 4 - start) & 15;
	pHeader_ = reinterpret_cast<NUInt32 *>(pAllocation_ + shift);
	SetLayout(count, descriptorSize);
}

void ShapeFeatureTemplate::SetLayout(NInt32 count, NInt32 descriptorSize)
{
	const NUInt64 needed = HeaderBytes + static_cast<NUInt64>(count) * (static_cast<NUInt64>(descriptorSize) + 28);
	if (!pHeader_ || capacity_ < needed) ThrowInvalidOperationException(u"Object too small");
	NByte *pBase = reinterpret_cast<NByte *>(pHeader_) + HeaderBytes;
	const NSizeType n = static_cast<NSizeType>(count);
	float *pFloats = reinterpret_cast<float *>(pBase);
	x = pFloats;
	y = pFloats + n;
	direction = pFloats + 2 * n;
	direction2 = pFloats + 3 * n;
	direction3 = pFloats + 4 * n;
	scale = pFloats + 5 * n;
	group = reinterpret_cast<NInt32 *>(pFloats + 6 * n);
	descriptors = pBase + 28 * n;
	pHeader_[0] = static_cast<NUInt32>(needed);
	pHeader_[1] = static_cast<NUInt32>(count);
	pHeader_[2] = static_cast<NUInt32>(descriptorSize);
}

// Needs a Reserve with a count above index first. Copies the matcher's 32 descriptor bytes; in
// longer descriptors the rest is left unchanged.
void ShapeFeatureTemplate::SetFeature(const EdgePairFeature &feature, NInt32 index, NInt32 groupValue)
{
	if (index < 0 || index >= Count()) throw new NArgumentOutOfRangeException();
	if (DescriptorSize() < ShapeDescriptorBytes) ThrowInvalidOperationException(u"Object too small");
	x[index] = feature.x;
	y[index] = feature.y;
	direction[index] = feature.direction;
	direction2[index] = feature.direction2;
	direction3[index] = feature.direction3;
	scale[index] = feature.scale;
	group[index] = groupValue;
	std::memcpy(descriptors + static_cast<NSizeType>(index) * static_cast<NSizeType>(DescriptorSize()),
		feature.descriptor, ShapeDescriptorBytes);
}

void ShapeFeatureTemplate::BuildGroups()
{
	groups_.Clear();
	const NInt32 count = Count(), size = DescriptorSize();
	auto add = [&](NInt32 first, NInt32 length) {
		groups_.Resize(groups_.count + 1);
		groups_[groups_.count - 1] = FeatureGroup{descriptors + static_cast<NSizeType>(first) * static_cast<NSizeType>(size),
			length, first * size, first};
	};
	if (count == 0)
	{
		add(0, 0);
		return;
	}
	NInt32 first = 0;
	// Goes one step past the end to close the last run: group values 0 0 1 1 1 give first index 0
	// with length 2, then 2 with length 3. Equal values that are not adjacent form separate
	// groups.
	for (NInt32 i = 1; i <= count; i++)
		if (i == count || group[i] != group[first])
		{
			add(first, i - first);
			first = i;
		}
}

// Later calls return while matrices exist, so group numbers must be final beforehand. The matrices
// refer to the descriptors in the block.
void ShapeFeatureTemplate::BuildGroupMatrices()
{
	if (!pHeader_) return;
	if (groups_.count == 0) BuildGroups();
	if (groups_.count == 0 || !matrices_.empty()) return;
	for (NInt32 i = 0; i < groups_.count; i++)
		matrices_.push_back(std::make_unique<DescriptorMatrix>(const_cast<unsigned char *>(groups_[i].descriptors),
			static_cast<size_t>(groups_[i].count), static_cast<size_t>(DescriptorSize())));
}

void ShapeFeatureTemplate::BuildIndex()
{
	if (indexBuilt_ || matrices_.empty() || !indexes_.empty()) return;
	// An empty group gets an entry too, since FindNearest uses the group's number as the position
	// in indexes_.
	for (const auto &matrix : matrices_)
	{
		indexes_.push_back(std::make_unique<Index>(*matrix, flann::KDTreeIndexParams(IndexTrees)));
		// An empty group has nothing to index; FLANN refuses to build it.
		if (matrix->rows > 0) indexes_.back()->buildIndex();
	}
	indexBuilt_ = 1;
}

NInt32 ShapeFeatureTemplate::FindGroupOfValue(NInt32 value) const noexcept
{
	// Empty groups are skipped because their first index names no feature.
	for (NInt32 i = 0; i < groups_.count; i++)
		if (groups_[i].count > 0 && group[groups_[i].firstIndex] == value) return i;
	return -1;
}

// Both arrays need room for query.Count() entries. A query feature is compared only with features
// of the same group value; where there are none, or no index is built, its distance and index stay
// -1.
void ShapeFeatureTemplate::FindNearest(const ShapeFeatureTemplate &query, float *pDists, NInt32 *pIndices) const
{
	if (!pDists) ThrowArgumentNullException(u"dists");
	if (!pIndices) ThrowArgumentNullException(u"indices");
	// Nothing is left from an earlier search: unreached features have no
	// neighbour.
	std::fill(pDists, pDists + query.Count(), -1.0f);
	std::fill(pIndices, pIndices + query.Count(), -1);
	if (!indexBuilt_ || matrices_.empty() || groups_.count == 0 || indexes_.empty()) return;
	if (query.DescriptorSize() != DescriptorSize()) return;
	// Query groups are paired with this template's by group value.
	for (NInt32 q = 0; q < query.groups_.count; q++)
	{
		const FeatureGroup &queryGroup = query.groups_[q];
		if (queryGroup.count == 0) continue;
		const NInt32 own = FindGroupOfValue(query.group[queryGroup.firstIndex]);
		if (own < 0 || groups_[own].count == 0) continue;
		const size_t rows = static_cast<size_t>(queryGroup.count);
		DescriptorMatrix queries(const_cast<unsigned char *>(queryGroup.descriptors), rows,
			static_cast<size_t>(DescriptorSize()));
		// Views onto the caller's arrays, so knnSearch writes this group's results straight to
		// their place.
		flann::Matrix<int> indices(pIndices + queryGroup.firstIndex, rows, 1);
		flann::Matrix<float> dists(pDists + queryGroup.firstIndex, rows, 1);
		flann::SearchParams parameters(SearchChecks, 0.0f, true);
		indexes_[static_cast<size_t>(own)]->knnSearch(queries, indices, dists, 1, parameters);
		// FLANN counts rows within the group: row 3 of a group starting at feature 40 becomes 43.
		for (size_t j = 0; j < rows; j++)
			if (indices[j][0] >= 0) indices[j][0] += groups_[own].firstIndex;
	}
}

void ShapeFeatureTemplate::GetCount(NInt32 *pCount) const
{
	if (!pCount) ThrowArgumentNullException(u"pCount");
	*pCount = Count();
}

void ShapeFeatureTemplate::GetFeature(NInt32 index, float *pX, float *pY, float *pDirection, float *pScale) const
{
	NInt32 count = 0;
	GetCount(&count);
	if (!pX) ThrowArgumentNullException(u"pX");
	if (!pY) ThrowArgumentNullException(u"pY");
	if (!pDirection) ThrowArgumentNullException(u"pDirection");
	if (!pScale) ThrowArgumentNullException(u"pScale");
	// The checks come before the first write, so a failed call leaves the outputs untouched.
	if (index < 0 || index >= count) throw new NArgumentOutOfRangeException();
	*pX = x[index];
	*pY = y[index];
	*pDirection = direction[index];
	*pScale = scale[index];
}

// Eight bytes more than the size kept in the header: 100 features of 32 bytes give 20 + 6000 =
// 6020.
void ShapeFeatureTemplate::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	*pSize = static_cast<NUInt32>(BlobFixedBytes +
		static_cast<NUInt64>(Count()) * (static_cast<NUInt64>(DescriptorSize()) + 28));
}

// Hands out the template's own block, which a later Reserve frees if it has to grow.
void ShapeFeatureTemplate::GetBuffer(void **pBuffer) const
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	*pBuffer = pHeader_;
}

void ShapeFeatureTemplate::GetValue(NInt32 *pValue) const
{
	if (!pValue) ThrowArgumentNullException(u"pValue");
	*pValue = Count() > 10 ? 1 : 0;
}

void ShapeFeatureTemplate::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	NUInt32 size = 0;
	GetSize(&size);
	if (bufferSize < size) ThrowArgumentException(u"bufferSize");
	const NSizeType n = static_cast<NSizeType>(Count());
	const NSizeType descriptorBytes = n * static_cast<NSizeType>(DescriptorSize());
	if (size < BlobFixedBytes || size != BlobFixedBytes + 28 * n + descriptorBytes) LVThrowEngineError();
	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteUInt32(size);
	writer.WriteUInt32(static_cast<NUInt32>(n));
	writer.WriteUInt32(static_cast<NUInt32>(DescriptorSize()));
	// Records only that an index existed; its trees are not stored, and Load builds them anew.
	writer.WriteUInt8(indexBuilt_);
	writer.WriteUInt8(0);
	writer.WriteUInt16(0);
	for (const float *pArray : {x, y, direction, direction2, direction3, scale})
		for (NSizeType i = 0; i < n; i++) writer.WriteFloat(pArray[i]);
	for (NSizeType i = 0; i < n; i++) writer.WriteInt32(group[i]);
	if (descriptorBytes > 0) writer.WriteBytes(descriptors, descriptorBytes);
	*pSize = size;
}

void ShapeFeatureTemplate::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	if (bufferSize < 16) LVThrowBadBlob();
	LVBlobReader header(pBuffer, bufferSize);
	const NUInt64 total = header.ReadUInt32();
	const NUInt64 n = header.ReadUInt32();
	const NUInt64 d = header.ReadUInt32();
	// Takes in the flag byte together with the three zero bytes that Save writes after it.
	const NUInt32 flag = header.ReadUInt32();
	// The blob lies within the buffer and the matcher's 32 descriptor bytes
	// within every descriptor; the reserved tail is not needed.
	if (total > bufferSize || total < BlobFixedBytes + 28 * n || (n > 0 && d < ShapeDescriptorBytes))
		LVThrowBadBlob();
	// The check above bounds n by total / 28, so n * d cannot overflow 64 bits here.
	if (total != BlobFixedBytes + 28 * n + n * d) LVThrowBadBlob();
	const NInt32 count = static_cast<NInt32>(n);
	// Reached only once the sizes agree, so a blob refused above leaves the present features in
	// place.
	Reserve(count, static_cast<NInt32>(d));
	LVBlobReader reader(static_cast<const NByte *>(pBuffer) + 16, static_cast<NSizeType>(total) - 16);
	for (float *pArray : {x, y, direction, direction2, direction3, scale})
		for (NInt32 i = 0; i < count; i++) pArray[i] = reader.ReadFloat();
	for (NInt32 i = 0; i < count; i++) group[i] = reader.ReadInt32();
	if (n * d > 0) reader.ReadBytes(descriptors, static_cast<NSizeType>(n * d));
	*pSize = static_cast<NUInt32>(total);
	// Groups come from the group numbers just loaded, and BuildIndex needs the matrices made from
	// them.
	BuildGroupMatrices();
	if (flag != 0) BuildIndex();
}

}
