/*
 * Builds keypoint templates from seeded pseudo-random values, turns them into byte blobs and back,
 * and checks the sizes, bytes, pointers and error codes that result. Fill prepares a complete
 * template, Saved gives its blob, PutUInt32 overwrites a field in a copy of that blob, and
 * LoadCode loads the copy and reports the outcome as a number. The codeword arrays (codes,
 * weights, histogram) belong to one particular keypoint set, so several cases check when they must
 * survive and when they must be dropped. Fixed seeds make the cases repeatable.
 */
#include <FtrTemplateNMSF.hpp>
#include <KitClassTest.h>
#include <LVMemory.hpp>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace TemplateNMSFCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// A quantised template of count keypoints (descriptor length 64) over
// codewords codewords, with values from seed.
void Fill(FtrTemplateNMSF &keypoints, NInt32 count, NUInt32 codewords, unsigned seed)
{
	std::mt19937 random(seed);
	// Allocate runs before the codeword arrays are set because a change of count drops them. The
	// new arrays are assigned straight over the old pointers, so the template passed in must not
	// already hold codeword arrays for the same count.
	keypoints.Allocate(count, 64);
	for (NInt32 i = 0; i < count; i++)
	{
		keypoints.x[i] = static_cast<float>(random() % 6400) / 10;
		keypoints.y[i] = static_cast<float>(random() % 4800) / 10;
		keypoints.direction[i] = static_cast<float>(random() % 628) / 100 - 3.14f;
		keypoints.scale[i] = 1.5f + static_cast<float>(random() % 100) / 10;
		for (NInt32 j = 0; j < 64; j++) keypoints.descriptors[i * 64 + j] = static_cast<NByte>(random());
	}
	keypoints.meanEdgeMeasure = 3.25f;
	keypoints.pairCount = 17;
	keypoints.codebookSize = codewords;
	keypoints.codes = LVAllocateArray<NInt32>(static_cast<NSizeType>(count));
	keypoints.weights = LVAllocateArray<NInt32>(static_cast<NSizeType>(count));
	keypoints.histogram = LVAllocateArray<double>(codewords);
	// The bins must start at zero because the next loop adds 1 / count to the bin of a keypoint's
	// code, which makes the histogram sum to about 1. With a count of 0 they simply stay zero.
	for (NUInt32 k = 0; k < codewords; k++) keypoints.histogram[k] = 0;
	for (NInt32 i = 0; i < count; i++)
	{
		keypoints.codes[i] = static_cast<NInt32>(random() % codewords);
		keypoints.weights[i] = 1 + static_cast<NInt32>(random() % 3);
		keypoints.histogram[keypoints.codes[i]] += 1.0 / count;
	}
}

// GetSize supplies the buffer length and Save then overwrites size with what it wrote, so the
// check proves that the two agree.
std::vector<NByte> Saved(const FtrTemplateNMSF &keypoints)
{
	NUInt32 size = 0;
	keypoints.GetSize(&size);
	std::vector<NByte> blob(size);
	keypoints.Save(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, blob.size());
	return blob;
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The
// four bytes from offset must lie inside the blob.
void PutUInt32(std::vector<NByte> &blob, size_t offset, NUInt32 value)
{
	for (int i = 0; i < 4; i++) blob[offset + static_cast<size_t>(i)] = static_cast<NByte>(value >> (8 * i));
}

// Returns 0 when Load throws nothing, otherwise the exception's code, so success and failure can
// be compared in the same way.
NResult LoadCode(FtrTemplateNMSF &keypoints, const std::vector<NByte> &blob)
{
	NUInt32 size = 0;
	const NExceptionPtr pError = KitClassTest::Catch([&] { keypoints.Load(blob.data(), blob.size(), &size); });
	return pError ? pError->GetCode() : 0;
}

TEST(TemplateNMSFTest, SavesAndLoadsByteExactly)
{
	for (const NInt32 count : {0, 1, 37})
	{
		FtrTemplateNMSF keypoints;
		Fill(keypoints, count, 110, 7);
		const std::vector<NByte> blob = Saved(keypoints);
		// A keypoint takes 88 bytes: 16 for its four floats, 64 for the descriptor, 4 for the code
		// and 4 for the weight. With 37 keypoints and 110 codewords the blob is 30 + 3256 + 880 =
		// 4166 bytes.
		ASSERT_EQ(blob.size(), 30u + 88u * static_cast<unsigned>(count) + 8u * 110u);
		EXPECT_EQ(std::memcmp(blob.data(), "STN\x20\x12\x00", 6), 0);

		FtrTemplateNMSF loaded;
		NUInt32 size = 0;
		loaded.Load(blob.data(), blob.size(), &size);
		EXPECT_EQ(size, blob.size());
		ASSERT_EQ(loaded.GetKeypointCount(), count);
		EXPECT_EQ(loaded.GetDescriptorLength(), 64);
		EXPECT_EQ(loaded.pairCount, 17u);
		EXPECT_EQ(loaded.meanEdgeMeasure, 3.25f);
		void *pBlock = nullptr, *pLoadedBlock = nullptr;
		keypoints.GetBuffer(&pBlock);
		loaded.GetBuffer(&pLoadedBlock);
		// The block holds 80 bytes a keypoint plus 12 more and leaves out codes and weights, so
		// with no keypoints 12 bytes are still compared.
		EXPECT_EQ(std::memcmp(pBlock, pLoadedBlock, static_cast<size_t>(count) * 80 + 12), 0);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.x) % 16, 0u);
		EXPECT_EQ(Saved(loaded), blob);
	}
}

TEST(TemplateNMSFTest, StagedTotalsAndBadFieldsAreRefused)
{
	FtrTemplateNMSF keypoints;
	Fill(keypoints, 12, 5, 3);
	const std::vector<NByte> good = Saved(keypoints);
	const NUInt32 total = static_cast<NUInt32>(good.size());
	const NUInt32 n = 12, nd = 12 * 64;
	// The total stands at offset 6 and the keypoint count at 10. The descriptors end at 26 + 16n +
	// nd, K takes the next four bytes, and the codes start at 30 + 16n + nd. Several totals are
	// therefore one byte short of a boundary, and the expected code depends on which boundary is
	// missed. The huge count times 4 wraps to 0 in 32 bits, and code 5 is the first one outside a
	// codebook of 5.
	const struct
	{
		const char *name;
		size_t offset;
		NUInt32 value;
		NResult code;
	} cases[] = {
		{"total one short", 6, total - 1, N_E_FORMAT},
		{"total short of the descriptors", 6, 16 * n + nd + 25, N_E_FILE_FORMAT},
		{"total short of K", 6, 16 * n + nd + 29, N_E_FORMAT},
		{"total short of the histogram", 6, 20 * n + nd + 30 + 8 * 5 - 1, N_E_FORMAT},
		{"total past the buffer", 6, total + 1, N_E_FILE_FORMAT},
		{"header size 17", 4, 17 | (total << 16), N_E_FILE_FORMAT},
		{"a huge keypoint count", 10, 0x40000000, N_E_FILE_FORMAT},
		{"a code outside the codebook", 30 + 16 * n + nd + 4 * 3, 5, N_E_FILE_FORMAT},
		{"a negative code", 30 + 16 * n + nd, 0xFFFFFFFF, N_E_FILE_FORMAT},
		{"major version 3", 0, 'S' | 'T' << 8 | 'N' << 16 | 0x30u << 24, N_E_FILE_FORMAT},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<NByte> blob = good;
		// The header size has only two bytes, so a four-byte write here would also change the
		// first half of the total at offset 6.
		if (c.offset == 4)
		{
			blob[4] = static_cast<NByte>(c.value);
			blob[5] = 0;
		}
		else
			PutUInt32(blob, c.offset, c.value);
		FtrTemplateNMSF loaded;
		// Starting from a filled template proves that the failed load clears old contents, not
		// merely that it adds none.
		Fill(loaded, 3, 2, 1);
		EXPECT_EQ(LoadCode(loaded, blob), c.code);
		// A failed load leaves an empty template.
		EXPECT_EQ(loaded.GetKeypointCount(), 0);
		EXPECT_EQ(loaded.codes, nullptr);
		EXPECT_EQ(loaded.pairCount, 0u);
	}

	// A larger header size is allowed; the fields still start at 18.
	std::vector<NByte> wide = good;
	wide[4] = 20;
	FtrTemplateNMSF loaded;
	EXPECT_EQ(LoadCode(loaded, wide), 0);
	EXPECT_EQ(loaded.GetKeypointCount(), 12);
	// Seventeen bytes are one short of the 18-byte header.
	EXPECT_EQ(LoadCode(loaded, std::vector<NByte>(good.begin(), good.begin() + 17)), N_E_FAILED);
}

TEST(TemplateNMSFTest, OlderUntaggedBlobsLoadWithoutCodewords)
{
	const NUInt32 n = 3, d = 4;
	// This layout has five 32-bit fields, then the four float arrays, then the descriptors: 20 +
	// 48 + 12 = 80 bytes. There is no tag and no codeword data.
	std::vector<NByte> blob(20 + 16 * n + n * d);
	PutUInt32(blob, 0, 2);
	PutUInt32(blob, 4, static_cast<NUInt32>(blob.size()));
	PutUInt32(blob, 8, 1);
	PutUInt32(blob, 12, n);
	PutUInt32(blob, 16, d);
	const float one = 1.5f;
	std::memcpy(&blob[20 + 4 * n], &one, 4); // y[0]
	blob[20 + 16 * n + 5] = 0xA3;
	FtrTemplateNMSF keypoints;
	Fill(keypoints, 3, 4, 2); // codeword arrays of the same count are not kept
	EXPECT_EQ(LoadCode(keypoints, blob), 0);
	EXPECT_EQ(keypoints.GetKeypointCount(), 3);
	EXPECT_EQ(keypoints.y[0], 1.5f);
	EXPECT_EQ(keypoints.descriptors[5], 0xA3);
	EXPECT_EQ(keypoints.codes, nullptr);
	EXPECT_EQ(keypoints.codebookSize, 0u);

	std::vector<NByte> wrong = blob;
	PutUInt32(wrong, 4, static_cast<NUInt32>(blob.size()) + 1);
	EXPECT_EQ(LoadCode(keypoints, wrong), N_E_FILE_FORMAT);
	wrong = blob;
	PutUInt32(wrong, 8, 2);
	EXPECT_EQ(LoadCode(keypoints, wrong), N_E_FILE_FORMAT);
	// Reported as the older readers did.
	EXPECT_EQ(LoadCode(keypoints, std::vector<NByte>(blob.begin(), blob.begin() + 19)), N_E_ARGUMENT_NULL);
}

TEST(TemplateNMSFTest, CopiesNeverKeepCodewordsOfAnotherKeypointSet)
{
	FtrTemplateNMSF source, copy;
	Fill(source, 20, 6, 4);
	Fill(copy, 50, 9, 5);
	// The target starts out larger in both keypoints and codewords, so equal blobs show that
	// nothing of its old 50 keypoints or 9 codewords remains.
	copy.CopyFrom(source);
	EXPECT_EQ(Saved(copy), Saved(source));

	FtrTemplateNMSF bare;
	bare.Allocate(20, 64);
	copy.CopyFrom(bare);
	EXPECT_EQ(copy.codes, nullptr);
	EXPECT_EQ(copy.histogram, nullptr);
	EXPECT_EQ(copy.codebookSize, 0u);

	// Saving a template that was never quantised fails like the core copy
	// of a missing array.
	std::vector<NByte> blob(10000);
	NUInt32 size = 0;
	EXPECT_THROW_N(bare.Save(blob.data(), blob.size(), &size), NArgumentNullException, N_E_ARGUMENT_NULL);

	// A block large enough is reused, but the codeword arrays go with the
	// count.
	Fill(copy, 30, 6, 6);
	copy.Allocate(10, 64);
	EXPECT_EQ(copy.codes, nullptr);
	Fill(copy, 30, 6, 6);
	// Allocating the same count again keeps the codeword arrays; only a different count drops
	// them.
	copy.Allocate(30, 64);
	EXPECT_NE(copy.codes, nullptr);

	void *pBlock = nullptr;
	source.GetBuffer(&pBlock);
	FtrTemplateNMSF fromBlock;
	Fill(fromBlock, 20, 6, 8);
	fromBlock.LoadKeypointBlock(pBlock);
	EXPECT_EQ(std::memcmp(fromBlock.x, source.x, 20 * 80), 0);
	EXPECT_EQ(fromBlock.codes, nullptr);
	EXPECT_THROW_N(fromBlock.LoadKeypointBlock(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
}

TEST(TemplateNMSFTest, ExpansionPutsLowNibblesFirstInEachGroupOfSixteen)
{
	FtrTemplateNMSF packed, expanded;
	Fill(packed, 2, 3, 9);
	packed.descriptors[64 + 0] = 0xA3;
	// Byte 17 is position 1 of group 1. Groups expand to 32 bytes, so its low nibble C goes to 32
	// + 1 and its high nibble 5 to 32 + 16 + 1.
	packed.descriptors[64 + 17] = 0x5C;
	expanded.CopyExpanded(packed);
	ASSERT_EQ(expanded.GetDescriptorLength(), 128);
	const NByte *p = expanded.GetDescriptor(1);
	EXPECT_EQ(p[0], 3);
	EXPECT_EQ(p[16], 10);
	EXPECT_EQ(p[32 + 1], 0xC);
	EXPECT_EQ(p[32 + 16 + 1], 5);
	for (int k = 0; k < 64; k++)
	{
		const NByte b = packed.descriptors[k];
		const int group = k / 16, at = k % 16;
		EXPECT_EQ(expanded.descriptors[group * 32 + at], b & 15);
		EXPECT_EQ(expanded.descriptors[group * 32 + 16 + at], b >> 4);
	}
	EXPECT_EQ(std::memcmp(expanded.x, packed.x, 2 * 16), 0);
	ASSERT_NE(expanded.codes, nullptr);
	EXPECT_EQ(expanded.codes[1], packed.codes[1]);

	NByte full[4] = {0x1F, 0xE2, 0x80, 0x7F};
	NByte out[2];
	// Packing keeps the high nibbles and joins neighbours, the first one low: 0x1F and 0xE2 give
	// 0xE1, and 0x80 and 0x7F give 0x78.
	PackDescriptor(full, 2, out);
	EXPECT_EQ(out[0], 0xE1);
	EXPECT_EQ(out[1], 0x78);
}

TEST(TemplateNMSFTest, ValueCountAndKeypointAccess)
{
	FtrTemplateNMSF keypoints;
	NInt32 value = -1;
	// The value turns from 0 to 1 between 10 and 11 keypoints.
	for (const auto &[count, expected] : {std::pair{10, 0}, std::pair{11, 1}})
	{
		keypoints.Allocate(count, 64);
		keypoints.GetValue(&value);
		EXPECT_EQ(value, expected);
	}
	NInt32 count = 0;
	keypoints.GetCount(&count);
	EXPECT_EQ(count, 11);
	keypoints.x[10] = 4.0f;
	keypoints.scale[10] = 2.0f;
	float x = 0, y = 0, direction = 0, scale = 0;
	keypoints.GetKeypoint(10, &x, &y, &direction, &scale);
	EXPECT_EQ(x, 4.0f);
	EXPECT_EQ(scale, 2.0f);
	EXPECT_THROW_N(keypoints.GetKeypoint(11, &x, &y, &direction, &scale), NArgumentOutOfRangeException,
		N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_THROW_N(keypoints.GetKeypoint(-1, &x, &y, &direction, &scale), NArgumentOutOfRangeException,
		N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_THROW_N(keypoints.GetKeypoint(0, &x, &y, nullptr, &scale), NArgumentNullException, N_E_ARGUMENT_NULL);

	FtrTemplateNMSF empty;
	empty.GetValue(&value);
	EXPECT_EQ(value, 0);
	NUInt32 size = 0;
	empty.GetSize(&size);
	// With no keypoints and no codebook only the fixed 30 bytes remain.
	EXPECT_EQ(size, 30u);
}

}

} // namespace TemplateNMSFCases
