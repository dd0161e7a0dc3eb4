/*
 * Checks the storage of one shape template: its size and alignment, the division into groups, the
 * saved form and the indexed nearest-feature search. Templates come from MakeShapes, which
 * reserves room, sets the features and builds the groups; the index is a separate step that must
 * precede a search. Saved bytes are patched at known offsets to show which headers a load refuses.
 */
#include "ShapeTestSupport.h"
#include <KitClassTest.h>
#include <cstdint>
#include <cstring>

namespace ShapeFeatureTemplateCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using ShapeTest::MakeShapes;

namespace
{

// Asks for the size first and saves into a buffer of just that size. The 0xEE filling makes bytes
// that Save leaves unwritten visible to the tests.
std::vector<NByte> Saved(const ShapeFeatureTemplate &shapes)
{
	NUInt32 size = 0;
	shapes.GetSize(&size);
	std::vector<NByte> blob(size, 0xEE);
	shapes.Save(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, blob.size());
	return blob;
}

// Turns a refused load into its error code and a successful one into 0, so that tables of bad
// blobs can compare plain numbers.
NResult LoadCode(ShapeFeatureTemplate &shapes, const std::vector<NByte> &blob)
{
	NUInt32 size = 0;
	const NExceptionPtr pError = KitClassTest::Catch([&] { shapes.Load(blob.data(), blob.size(), &size); });
	return pError ? pError->GetCode() : 0;
}

TEST(ShapeFeatureTemplateTest, LayoutSizesAndValue)
{
	ShapeFeatureTemplate shapes;
	NUInt32 size = 0;
	NInt32 value = -1;
	shapes.Reserve(0, 32);
	shapes.GetSize(&size);
	EXPECT_EQ(size, 20u);
	shapes.Reserve(100, 32);
	shapes.GetSize(&size);
	// 20 bytes of fixed size and 60 for each feature, 32 of them descriptor: 20 + 60 * 100 = 6020.
	// The first word of the buffer holds 8 less.
	EXPECT_EQ(size, 6020u);
	void *pBuffer = nullptr;
	shapes.GetBuffer(&pBuffer);
	EXPECT_EQ(static_cast<NUInt32 *>(pBuffer)[0], 6012u);
	EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shapes.descriptors) % 16, 0u);
	// None of these counts is a multiple of four, so the alignment can't come from the count
	// alone. 10 and 11 lie on either side of the limit at which the value turns to 1.
	for (const NInt32 count : {7, 10, 11, 13})
	{
		shapes.Reserve(count, 32);
		EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shapes.descriptors) % 16, 0u) << count;
		shapes.GetValue(&value);
		EXPECT_EQ(value, count > 10 ? 1 : 0);
	}

	float x, y, direction, scale;
	// The last Reserve was for 13 features, so 12 is the highest index and 13 is just past the
	// end.
	for (const NInt32 index : {-1, 13})
		EXPECT_THROW_N(shapes.GetFeature(index, &x, &y, &direction, &scale), NArgumentOutOfRangeException,
			N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_THROW_N(shapes.GetFeature(0, &x, nullptr, &direction, &scale), NArgumentNullException, N_E_ARGUMENT_NULL);
	shapes.Reserve(0, 32);
	EXPECT_THROW_N(shapes.GetFeature(0, &x, &y, &direction, &scale), NArgumentOutOfRangeException,
		N_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(ShapeFeatureTemplateTest, RunsOfEqualGroupsBecomeGroups)
{
	ShapeFeatureTemplate shapes;
	MakeShapes(shapes, {0, 0, 1, 1, 1, 3}, 1);
	ASSERT_EQ(shapes.GetGroupCount(), 3);
	// First index and count of each run. Group number 2 is absent and leaves no gap, so position 2
	// holds group number 3. Descriptor offsets are in bytes: the second run starts at 2 * 32 = 64.
	const NInt32 expected[3][2] = {{0, 2}, {2, 3}, {5, 1}};
	for (NInt32 i = 0; i < 3; i++)
	{
		EXPECT_EQ(shapes.GetGroup(i).firstIndex, expected[i][0]);
		EXPECT_EQ(shapes.GetGroup(i).count, expected[i][1]);
		EXPECT_EQ(shapes.GetGroup(i).descriptorOffset, expected[i][0] * 32);
	}
	ShapeFeatureTemplate empty;
	MakeShapes(empty, {}, 1);
	// Without features there is still one group, with a count of 0.
	ASSERT_EQ(empty.GetGroupCount(), 1);
	EXPECT_EQ(empty.GetGroup(0).count, 0);
}

TEST(ShapeFeatureTemplateTest, BlobsRoundTripAndBadTotalsAreRefused)
{
	ShapeFeatureTemplate shapes;
	MakeShapes(shapes, ShapeTest::Groups(40, 4), 2);
	shapes.BuildIndex();
	const std::vector<NByte> blob = Saved(shapes);
	ASSERT_EQ(blob.size(), 20u + 60u * 40u);
	EXPECT_EQ(blob[12], 1); // the index flag
	// The reserved tail is not written.
	EXPECT_EQ(blob[blob.size() - 1], 0xEE);

	ShapeFeatureTemplate loaded;
	EXPECT_EQ(LoadCode(loaded, blob), 0);
	EXPECT_TRUE(loaded.IsIndexBuilt());
	EXPECT_EQ(Saved(loaded), blob);

	std::vector<NByte> unindexed = blob;
	unindexed[12] = 0;
	EXPECT_EQ(LoadCode(loaded, unindexed), 0);
	EXPECT_FALSE(loaded.IsIndexBuilt());
	std::vector<float> dists(40);
	std::vector<NInt32> indices(40, 7);
	// With the index flag cleared the load builds no index, and the search then answers -1 for all
	// 40 query features, replacing the 7s.
	loaded.FindNearest(shapes, dists.data(), indices.data());
	EXPECT_EQ(indices, std::vector<NInt32>(40, -1));

	// Each case overwrites one 32-bit header field: the total at 0, the count at 4 or the
	// descriptor size at 8. 41 features need 60 bytes more than the blob has. 0x20000000
	// descriptors of 32 bytes come to 2^34, which is 0 in 32 bits, so that case tries the size
	// check with an overflow.
	const struct
	{
		const char *name;
		size_t offset;
		NUInt32 value;
	} cases[] = {
		{"total four short", 0, 20 + 60 * 40 - 4},
		{"total past the buffer", 0, 20 + 60 * 40 + 1},
		{"count too large", 4, 41},
		{"a huge count", 4, 0x20000000},
		{"descriptors shorter than the matcher reads", 8, 16},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<NByte> bad = blob;
		std::memcpy(&bad[c.offset], &c.value, 4);
		EXPECT_EQ(LoadCode(loaded, bad), N_E_FILE_FORMAT);
	}
	// 15 bytes end inside the 20 bytes of fixed size.
	EXPECT_EQ(LoadCode(loaded, std::vector<NByte>(blob.begin(), blob.begin() + 15)), N_E_FILE_FORMAT);
	std::vector<NByte> small(100);
	NUInt32 size = 0;
	EXPECT_THROW_N(shapes.Save(small.data(), small.size(), &size), NArgumentException, N_E_ARGUMENT);
}

TEST(ShapeFeatureTemplateTest, IndexSearchStaysInTheQueryFeaturesGroup)
{
	ShapeFeatureTemplate model;
	// 400 features in 4 groups make 100 in each of the groups 0 to 3, so the query gets 200 copies
	// and 5 features without a counterpart.
	MakeShapes(model, ShapeTest::Groups(400, 4), 3);
	model.BuildIndex();
	// The query: the model's own features of groups 1 and 3, and group 5,
	// which the model lacks.
	ShapeFeatureTemplate query;
	std::vector<NInt32> groups;
	std::vector<NInt32> sources;
	for (NInt32 i = 0; i < 400; i++)
		if (model.group[i] == 1 || model.group[i] == 3)
		{
			groups.push_back(model.group[i]);
			sources.push_back(i);
		}
	for (NInt32 i = 0; i < 5; i++) groups.push_back(5);
	MakeShapes(query, groups, 4);
	// The copies take over descriptors but not positions: the search must find them by descriptor
	// and group. sources remembers which model feature each one came from.
	for (size_t j = 0; j < sources.size(); j++)
		std::memcpy(query.descriptors + j * 32, model.descriptors + static_cast<size_t>(sources[j]) * 32, 32);
	std::vector<float> dists(groups.size());
	std::vector<NInt32> indices(groups.size(), 12345);
	model.FindNearest(query, dists.data(), indices.data());
	NInt32 exact = 0;
	for (size_t j = 0; j < sources.size(); j++)
	{
		ASSERT_GE(indices[j], 0);
		// The result is an index into the whole model, not one within the group.
		EXPECT_EQ(model.group[indices[j]], groups[j]);
		if (indices[j] == sources[j] && dists[j] == 0.0f) exact++;
	}
	// An approximate search, but copies are found.
	EXPECT_GE(exact, static_cast<NInt32>(sources.size() * 95 / 100));
	for (size_t j = sources.size(); j < groups.size(); j++) EXPECT_EQ(indices[j], -1);
}

}

} // namespace ShapeFeatureTemplateCases
