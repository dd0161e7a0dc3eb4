/*
 * Checks the template that holds several shape templates and the matcher that compares two of
 * them. Templates are filled with seeded random shapes, saved to bytes and loaded back, and saved
 * blobs are damaged to see what a load refuses. The matcher tests set a test template first, then
 * match a model against it and read the instances from the details. Equal seeds give equal
 * templates, so the expected matches are known in advance.
 */
#include "../../Extractor/tests/BlobTestSupport.h"
#include "ShapeTestSupport.h"

#include <FtrMatcherNEF.hpp>
#include <FtrTemplateNEF.hpp>
#include <KitClassTest.h>

#include <vector>

namespace NefTemplateMatcherCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using ShapeTest::Groups;
using ShapeTest::MakeShapes;

namespace
{

// levels shape templates of 40 features in 4 groups, from seed.
void Fill(FtrTemplateNEF &nefTemplate, int levels, unsigned seed)
{
	for (int i = 0; i < levels; i++)
	{
		auto shapes = std::make_unique<ShapeFeatureTemplate>();
		// The seed moves on by one for each level, so levels differ from each other while two
		// fills from the same seed agree level by level.
		MakeShapes(*shapes, Groups(40, 4), seed + static_cast<unsigned>(i));
		nefTemplate.Append(std::move(shapes));
	}
}

using BlobTest::Saved;

TEST(NefTemplateTest, EmptyTemplateIsTheBareHeader)
{
	FtrTemplateNEF empty;
	const std::vector<NByte> blob = Saved(empty);
	ASSERT_EQ(blob.size(), 14u);
	EXPECT_EQ(std::vector<NByte>(blob.begin(), blob.begin() + 6), (std::vector<NByte>{'S', 'T', 'E', 0x10, 14, 0}));
	EXPECT_EQ(blob[6], 14);
	EXPECT_EQ(blob[10], 0);
	FtrTemplateNEF loaded;
	NUInt32 size = 0;
	loaded.Load(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, 14u);
	EXPECT_EQ(loaded.GetTemplateCount(), 0);
	// GetValue leaves its argument alone when there are no shape templates, so the 7 put in must
	// survive.
	NInt32 value = 7;
	loaded.GetValue(&value);
	EXPECT_EQ(value, 7);
}

TEST(NefTemplateTest, ShapeTemplatesRoundTrip)
{
	FtrTemplateNEF original;
	Fill(original, 3, 5);
	const std::vector<NByte> blob = Saved(original);
	FtrTemplateNEF loaded;
	NUInt32 size = 0;
	loaded.Load(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, blob.size());
	ASSERT_EQ(loaded.GetTemplateCount(), 3);
	for (NInt32 i = 0; i < 3; i++)
	{
		const ShapeFeatureTemplate &a = original.GetTemplate(i), &b = loaded.GetTemplate(i);
		ASSERT_EQ(a.Count(), b.Count());
		EXPECT_EQ(std::memcmp(a.descriptors, b.descriptors, static_cast<size_t>(a.Count()) * 32), 0);
		EXPECT_EQ(std::memcmp(a.x, b.x, sizeof(float) * static_cast<size_t>(a.Count())), 0);
	}
	// Saving the loaded copy again also covers the fields not compared above, such as directions,
	// scales and groups.
	EXPECT_EQ(Saved(loaded), blob);
	NInt32 value = 0;
	loaded.GetValue(&value);
	EXPECT_EQ(value, 1);
}

TEST(NefTemplateTest, DamagedBlobsAreRefusedAndLeaveTheTemplateEmpty)
{
	FtrTemplateNEF original;
	Fill(original, 2, 9);
	const std::vector<NByte> blob = Saved(original);
	NUInt32 size = 0;
	{
		std::vector<NByte> bad = blob;
		bad[4] = 13; // header size
		FtrTemplateNEF loaded;
		EXPECT_THROW_N(loaded.Load(bad.data(), bad.size(), &size), IO::NFileFormatException, N_E_FILE_FORMAT);
	}
	{
		std::vector<NByte> bad = blob;
		bad[10] = 3; // one shape template more than there is
		FtrTemplateNEF loaded;
		EXPECT_THROW_N(loaded.Load(bad.data(), bad.size(), &size), IO::NFileFormatException, N_E_FILE_FORMAT);
		EXPECT_EQ(loaded.GetTemplateCount(), 0);
	}
	{
		std::vector<NByte> bad = blob;
		bad[0] = 'X';
		FtrTemplateNEF loaded;
		EXPECT_THROW_N(loaded.Load(bad.data(), bad.size(), &size), IO::NFileFormatException, N_E_FILE_FORMAT);
	}
	// Lengths 0, 5 and 13 end inside the 14-byte header, 20 ends just after it, and the last lacks
	// a single byte. The kind of exception is left open here.
	for (size_t cut : {size_t(0), size_t(5), size_t(13), size_t(20), blob.size() - 1})
	{
		FtrTemplateNEF loaded;
		EXPECT_NE(KitClassTest::Catch([&] { loaded.Load(blob.data(), cut, &size); }).get(), nullptr) << cut;
		EXPECT_EQ(loaded.GetTemplateCount(), 0);
	}
	std::vector<NByte> small(blob.size() - 1);
	EXPECT_THROW_N(original.Save(small.data(), small.size(), &size), NArgumentException, N_E_ARGUMENT);
}

TEST(NefMatcherTest, EveryShapeTemplatePairIsMatchedTestMajor)
{
	FtrTemplateNEF test, model;
	Fill(test, 3, 21);
	Fill(model, 3, 21);
	FtrMatcherNEF matcher;
	matcher.SetTestTemplate(&test);
	IMatchingDetails *pDetails = nullptr;
	matcher.Match(&model, &pDetails);
	auto *pResults = static_cast<MatchingDetailsNEF *>(pDetails);
	ASSERT_GE(pResults->GetCount(), 9);
	NInt32 previous = 0;
	int valid = 0;
	for (NInt32 k = 0; k < pResults->GetCount(); k++)
	{
		const auto *pInstance = pResults->GetInstance(k);
		// Numbers the pairs 0 to 8 with the model index running fastest: test 1 with model 2 gives
		// 5. Pairs without a match must carry their indices too, since -1 and -1 would give -4 and
		// break the order.
		const NInt32 key = pInstance->testTemplateIndex * 3 + pInstance->modelTemplateIndex;
		EXPECT_GE(key, previous);
		previous = key;
		if (pInstance->IsValid())
		{
			valid++;
			// Identical templates find each other.
			EXPECT_EQ(pInstance->testTemplateIndex, pInstance->modelTemplateIndex);
		}
	}
	// At least the three equal-level pairs must match; a final key of 8 shows that the last pair
	// was reached.
	EXPECT_GE(valid, 3);
	EXPECT_EQ(previous, 8);
}

TEST(NefMatcherTest, WithoutATestTemplateNothingIsFound)
{
	FtrTemplateNEF empty, model;
	Fill(model, 2, 3);
	FtrMatcherNEF matcher;
	IMatchingDetails *pDetails = nullptr;
	// The casts give both entries one type, which the braced list needs. An empty template counts
	// as none, and Match still hands out details, with no instances.
	for (IFtrTemplate *pTest : {static_cast<IFtrTemplate *>(&empty), static_cast<IFtrTemplate *>(nullptr)})
	{
		matcher.SetTestTemplate(pTest);
		EXPECT_EQ(matcher.GetTestTemplate(), nullptr);
		matcher.Match(&model, &pDetails);
		EXPECT_EQ(pDetails->GetCount(), 0);
	}
	FtrTemplateNEF test;
	Fill(test, 1, 3);
	matcher.SetTestTemplate(&test);
	matcher.Match(&empty, &pDetails);
	EXPECT_EQ(pDetails->GetCount(), 0);
	EXPECT_THROW_N(matcher.MatchExtended(), NNotImplementedException, N_E_NOT_IMPLEMENTED);
}

}

} // namespace NefTemplateMatcherCases
