/*
 * Checks a quantizer that assigns byte descriptors to their nearest codeword and counts the
 * assignments in a histogram. Most cases build a codebook blob by hand, load it, and compare the
 * result with values that can be worked out on paper. The built-in codebook is tested by its
 * properties and by a save and load round trip. Broken blobs must fail with a particular code and
 * leave the codebook in use as it was.
 */
#include <FtrTemplateNMSF.hpp>
#include <KitClassTest.h>
#include <LVQuantizer.hpp>
#include <cstring>
#include <set>
#include <vector>

namespace QuantizerCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// Writes the lowest byte first, so 18 in four bytes becomes 0x12, 0, 0, 0. At most four bytes may
// be asked for, because shifting a 32-bit value by 32 or more is undefined.
void PutUInt(std::vector<NByte> &blob, NUInt32 value, int bytes)
{
	for (int i = 0; i < bytes; i++) blob.push_back(static_cast<NByte>(value >> (8 * i)));
}

// An "SQU" blob of count codewords of length values; codeword k holds
// value(k, j) at j.
template <typename TValue>
std::vector<NByte> CodebookBlob(NUInt32 length, NUInt32 count, TValue value)
{
	// The layout is four leading bytes, a two-byte header size at offset 4, the total at 6, the
	// length at 10 and the count at 14, with values from 18 on. The header size of 10 covers the
	// bytes before the length. BadBlobsFailAndLeaveTheCodebook relies on these offsets.
	std::vector<NByte> blob = {'S', 'Q', 'U', 0x10};
	PutUInt(blob, 10, 2);
	PutUInt(blob, 18 + 4 * length * count, 4);
	PutUInt(blob, length, 4);
	PutUInt(blob, count, 4);
	for (NUInt32 k = 0; k < count; k++)
		for (NUInt32 j = 0; j < length; j++) PutUInt(blob, static_cast<NUInt32>(value(k, j)), 4);
	return blob;
}

std::vector<NByte> SavedBlob(const LVQuantizer &quantizer)
{
	NUInt32 size = 0;
	// The size is asked for first because Save refuses a buffer that is too small.
	quantizer.GetSize(&size);
	std::vector<NByte> blob(size);
	quantizer.Save(blob.data(), blob.size(), &size);
	return blob;
}

TEST(QuantizerTest, BuiltInCodebookIsACompleteDistinctSetOfByteCodewords)
{
	LVQuantizer quantizer;
	EXPECT_EQ(quantizer.GetCodebookSize(), 110u);
	EXPECT_EQ(quantizer.GetDescriptorLength(), 128u);
	const std::vector<NByte> blob = SavedBlob(quantizer);
	// 18 + 4 * 128 * 110 = 56338.
	ASSERT_EQ(blob.size(), 56338u);
	// Compared with memcmp and an explicit length, since the bytes include a zero that would end a
	// string comparison.
	EXPECT_EQ(std::memcmp(blob.data(), "SQU\x10\x0A\x00", 6), 0);

	// Codewords are centres of byte descriptors: within a byte's range, with
	// sums in the range that descriptors of unit length take, and no two
	// alike (a repeated centre would be a wasted word).
	std::set<std::vector<NInt32>> distinct;
	for (NUInt32 k = 0; k < 110; k++)
	{
		const NInt32 *pCodeword = quantizer.GetCodeword(k);
		NInt32 sum = 0;
		for (NUInt32 j = 0; j < 128; j++)
		{
			EXPECT_GE(pCodeword[j], 0);
			EXPECT_LE(pCodeword[j], 255);
			sum += pCodeword[j];
		}
		EXPECT_GE(sum, 2000) << "codeword " << k;
		EXPECT_LE(sum, 5000) << "codeword " << k;
		// A set drops duplicates, so its final size equals the number of codewords only if no two
		// are alike.
		distinct.insert(std::vector<NInt32>(pCodeword, pCodeword + 128));
	}
	EXPECT_EQ(distinct.size(), 110u);

	LVQuantizer reloaded;
	NUInt32 size = 0;
	reloaded.Load(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, 56338u);
	// Saving the reloaded codebook has to give the same bytes, which covers header and values
	// together.
	EXPECT_EQ(SavedBlob(reloaded), blob);
}

TEST(QuantizerTest, NearestCodewordTakesTheLowestIndexOnTies)
{
	LVQuantizer quantizer;
	// Codeword k is k · 10 everywhere, except that 3 and 9 lie at equal
	// distances from a descriptor of 60s.
	const auto blob = CodebookBlob(128, 12, [](NUInt32 k, NUInt32) { return k == 9 ? 30 + 60 : k * 10; });
	NUInt32 size = 0;
	quantizer.Load(blob.data(), blob.size(), &size);
	std::vector<NByte> descriptor(128, 70);
	EXPECT_EQ(quantizer.FindNearest(descriptor.data()), 7);
	// Codeword 6 is exactly 60 everywhere, so it wins at distance 0 over 3 and 9, which are both
	// 30 away in each value.
	std::fill(descriptor.begin(), descriptor.end(), 60);
	EXPECT_EQ(quantizer.FindNearest(descriptor.data()), 6);
	std::fill(descriptor.begin(), descriptor.end(), 0);
	EXPECT_EQ(quantizer.FindNearest(descriptor.data()), 0);

	// Here the tie decides: 20 lies 10 away from both codeword 3 and codeword 9, the others hold
	// 200, and the lower index wins. The length is now 2, so the descriptor has just two bytes.
	const auto tie = CodebookBlob(2, 10, [](NUInt32 k, NUInt32) { return k == 3 ? 10 : k == 9 ? 30 : 200; });
	quantizer.Load(tie.data(), tie.size(), &size);
	const NByte middle[2] = {20, 20};
	EXPECT_EQ(quantizer.FindNearest(middle), 3);

	// A codebook without codewords loads, and the search then answers -1, which a caller must not
	// use as an index.
	const auto empty = CodebookBlob(128, 0, [](NUInt32, NUInt32) { return 0; });
	quantizer.Load(empty.data(), empty.size(), &size);
	EXPECT_EQ(quantizer.FindNearest(descriptor.data()), -1);
}

TEST(QuantizerTest, QuantizeFillsCodesWeightsAndTheNormalisedHistogram)
{
	LVQuantizer quantizer;
	const auto blob = CodebookBlob(128, 8, [](NUInt32 k, NUInt32) { return k * 10; });
	NUInt32 size = 0;
	quantizer.Load(blob.data(), blob.size(), &size);

	FtrTemplateNMSF keypoints;
	keypoints.Allocate(4, 64);
	// Set to the number of loaded codewords, which is also the length of the histogram vector that
	// Quantize fills.
	keypoints.codebookSize = 8;
	// The starting values differ from the expected ones, so an entry that Quantize leaves out is
	// noticed.
	std::vector<NInt32> codes(4, -1), weights(4, 0);
	std::vector<double> histogram(8, 9.0);
	// The template borrows the vectors' memory. The pointers are taken back after Quantize, before
	// the template is destroyed, because the vectors own that memory.
	keypoints.codes = codes.data();
	keypoints.weights = weights.data();
	keypoints.histogram = histogram.data();
	std::vector<NByte> descriptors(4 * 128, 50);
	// The last of the four descriptors is nearest to codeword 2, at 20. The other three match
	// codeword 5 exactly, so the histogram holds 3/4 and 1/4.
	std::fill(descriptors.begin() + 3 * 128, descriptors.end(), 21);
	quantizer.Quantize(descriptors.data(), &keypoints);
	keypoints.codes = nullptr;
	keypoints.weights = nullptr;
	keypoints.histogram = nullptr;

	EXPECT_EQ(codes, (std::vector<NInt32>{5, 5, 5, 2}));
	EXPECT_EQ(weights, (std::vector<NInt32>{1, 1, 1, 1}));
	EXPECT_EQ(histogram, (std::vector<double>{0, 0, 0.25, 0, 0, 0.75, 0, 0}));
}

TEST(QuantizerTest, BadBlobsFailAndLeaveTheCodebook)
{
	// Length 4 and count 3 give 18 + 48 = 66 bytes. The total fits in its lowest byte, so changing
	// the byte at offset 6 alone sets a new total.
	const auto good = CodebookBlob(4, 3, [](NUInt32 k, NUInt32 j) { return k + j; });
	const struct
	{
		const char *name;
		size_t offset; // byte to change, or the size to cut to when value < 0
		int value;
		NResult code;
	} cases[] = {
		{"total one more", 6, 18 + 48 + 1, N_E_FORMAT},
		{"other letters", 0, 'X', N_E_FILE_FORMAT},
		{"major version 2", 3, 0x20, N_E_FILE_FORMAT},
		{"header size 9", 4, 9, N_E_FILE_FORMAT},
		{"total below 18", 6, 17, N_E_FAILED},
		{"buffer shorter than the total", 40, -1, N_E_END_OF_STREAM},
		{"buffer shorter than the frame", 9, -1, N_E_FAILED},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<NByte> blob = good;
		// Cutting to 40 bytes leaves a whole header whose total of 66 exceeds the buffer, while
		// cutting to 9 ends inside the total field itself. The two fail with different codes.
		if (c.value < 0)
			blob.resize(c.offset);
		else
			blob[c.offset] = static_cast<NByte>(c.value);
		// A new quantizer for each case starts with the built-in codebook, so 110 and 128
		// afterwards show that the failed load changed neither count.
		LVQuantizer quantizer;
		NUInt32 size = 0;
		const NExceptionPtr pError = KitClassTest::Catch([&] { quantizer.Load(blob.data(), blob.size(), &size); });
		// An assertion and not an expectation, since the next line dereferences the exception.
		ASSERT_TRUE(pError);
		EXPECT_EQ(pError->GetCode(), c.code);
		EXPECT_EQ(quantizer.GetCodebookSize(), 110u);
		EXPECT_EQ(quantizer.GetDescriptorLength(), 128u);
	}
	LVQuantizer quantizer;
	NUInt32 size = 0;
	EXPECT_THROW_N(quantizer.Load(nullptr, 10, &size), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(quantizer.GetSize(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	// Far below the 56338 bytes that the built-in codebook needs.
	std::vector<NByte> small(100);
	EXPECT_THROW_N(quantizer.Save(small.data(), small.size(), &size), NArgumentException, N_E_ARGUMENT);
}

}

} // namespace QuantizerCases
