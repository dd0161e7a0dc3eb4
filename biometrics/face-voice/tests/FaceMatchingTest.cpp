#include <KitPython.h>
#include <KitTest.h>

#include "face/FaceMatching.h"

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

namespace FaceMatchingCases
{

using namespace Biometrics;

namespace
{

using Bytes = std::vector<NByte>;

// A stored face record (3.3) holding the blocks, all of the first one's size.
Bytes StoredFace(const std::vector<Bytes> &blocks)
{
	Bytes bytes(20);
	std::memcpy(bytes.data(), "NLR\x33", 4);
	bytes[8] = 20;
	bytes[9] = 40;
	bytes[10] = static_cast<NByte>(blocks.size());
	bytes[11] = 9;
	const NUInt32 size = static_cast<NUInt32>(blocks[0].size());
	std::memcpy(&bytes[12], &size, 4);
	bytes[16] = 0x02;
	bytes[17] = 0x03;
	for (const Bytes &block : blocks) bytes.insert(bytes.end(), block.begin(), block.end());
	const NUInt32 total = static_cast<NUInt32>(bytes.size());
	std::memcpy(&bytes[4], &total, 4);
	return bytes;
}

Bytes RandomBlock(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	Bytes block(size);
	for (NByte &value : block) value = static_cast<NByte>(random());
	return block;
}

// The block with `count` bytes from `first` on complemented.
Bytes Flipped(Bytes block, size_t first, size_t count)
{
	for (size_t i = first; i < first + count; ++i) block[i] = static_cast<NByte>(~block[i]);
	return block;
}

FaceMatchParams DefaultParams()
{
	return FaceMatchParams{INT32_MAX, INT32_MAX, 0.5, 0, {NTrue, 0.4, 0.6, 5.0}};
}

struct Context
{
	Context() { EXPECT_EQ(FaceMatchDataCreate(&pData), N_OK); }
	~Context() { FaceMatchDataFree(pData); }

	// Score of probe against gallery; the buffers stay alive for the call.
	NInt32 Match(const Bytes &probe, const Bytes &gallery, const FaceMatchParams &params = DefaultParams())
	{
		EXPECT_EQ(FaceMatchSetProbe(pData, probe.data(), probe.size(), nullptr), N_OK);
		EXPECT_EQ(FaceMatchNext(pData, gallery.data(), gallery.size(), &params), N_OK);
		return pData->score;
	}

	FaceMatchData *pData = nullptr;
};

} // namespace

TEST(FaceMatching, ScoresFollowTheCalibrationTables)
{
	// The expected scores computed from the tables by python3.
	const KitTest::PythonOutput output = KitTest::RunPython(R"(
import math
general = {0: (4.092723e-05, -1.276867, 9948.822), 8: (3.329618e-05, -1.011381, 7638.351)}
compact0 = (6.878256e-05, -1.197829, 5199.84)
def score(curve, a):
    A, B, C = curve
    return math.floor((A * a + B) * a + C + 0.5)
print(score(general[0], 31968), score(general[8], 31968), score(general[8], 31952), score(compact0, 18144))
)");
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 1u);
	std::istringstream in(output.lines[0]);
	NInt32 single = 0, large = 0, fourth = 0, compact = 0;
	in >> single >> large >> fourth >> compact;
	EXPECT_EQ(single, 10956);

	const Bytes block = RandomBlock(3996, 1);
	const Bytes one = StoredFace({block});
	Context context;
	EXPECT_EQ(context.Match(one, one), single);
	EXPECT_EQ(context.pData->kthSimilarity, 31968u);

	// 25 blocks a side (a very large template) are scored as the largest
	// count class, not left at the raw similarity.
	const Bytes many = StoredFace(std::vector<Bytes>(25, block));
	EXPECT_EQ(context.Match(many, many), large);
	EXPECT_EQ(context.pData->kthSimilarity, 31968u);

	// 9 x 9 blocks whose pairs differ by 8 (i + j) bits: the fourth best
	// pair has i + j = 2.
	std::vector<Bytes> probeBlocks, galleryBlocks;
	for (size_t i = 0; i < 9; ++i)
	{
		probeBlocks.push_back(Flipped(block, 0, i));
		galleryBlocks.push_back(Flipped(block, 100, i));
	}
	EXPECT_EQ(context.Match(StoredFace(probeBlocks), StoredFace(galleryBlocks)), fourth);
	EXPECT_EQ(context.pData->kthSimilarity, 31952u);
	FaceMatchParams second = DefaultParams();
	second.MaximumsCount = 2;
	context.Match(StoredFace(probeBlocks), StoredFace(galleryBlocks), second);
	EXPECT_EQ(context.pData->kthSimilarity, 31960u);

	// Blocks of different sizes compare their common length; a 2268-byte
	// side takes the compact table.
	const Bytes shortBlock(block.begin(), block.begin() + 2268);
	EXPECT_EQ(context.Match(one, StoredFace({shortBlock})), compact);
	EXPECT_EQ(context.pData->kthSimilarity, 8u * 2268);

	FaceMatchParams raw = DefaultParams();
	raw.Normalization.Use = NFalse;
	EXPECT_EQ(context.Match(one, one, raw), 31968);
}

// Every comparison through the context's counter, counted, with the table
// counter's count beside it.
int counterCalls = 0;
bool countersAgree = true;

NInt32 CountingCounter(const void *pA, const void *pB, NSizeType byteLength, void *pContext) noexcept
{
	++counterCalls;
	const NInt32 fast = EqualBitsCountSse2(pA, pB, byteLength, pContext);
	countersAgree = countersAgree && fast == EqualBitsCount(pA, pB, byteLength, nullptr);
	return fast;
}

TEST(FaceMatching, SinglePairsGoThroughTheContextsCounter)
{
	Context context;
	ASSERT_NE(context.pData->pSse2Table, nullptr);
	ASSERT_EQ(context.pData->pCompare, &EqualBitsCountSse2);
	context.pData->pCompare = CountingCounter;
	FaceMatchParams raw = DefaultParams();
	raw.Normalization.Use = NFalse;
	// Sizes with and without whole 64-byte blocks, and the compact one.
	for (size_t size : {3996u, 2268u, 60u, 64u, 8188u})
	{
		SCOPED_TRACE(size);
		const Bytes block = RandomBlock(size, static_cast<unsigned>(size));
		const Bytes other = Flipped(RandomBlock(size, static_cast<unsigned>(size)), 0, size / 3);
		counterCalls = 0;
		countersAgree = true;
		const NInt32 score = context.Match(StoredFace({block}), StoredFace({other}), raw);
		EXPECT_EQ(counterCalls, 1);
		EXPECT_TRUE(countersAgree);
		EXPECT_EQ(score, EqualBitsCount(block.data(), other.data(), size, nullptr));
		EXPECT_EQ(score, static_cast<NInt32>(8 * (size - size / 3)));
	}
}

TEST(FaceMatching, QuickRejectAndRefusedRecords)
{
	const Bytes block = RandomBlock(3996, 2);
	const Bytes complement = Flipped(block, 0, block.size());
	// The first pair has no equal bit: nothing else is compared, though
	// every later pair is identical.
	const Bytes probe = StoredFace({block, block});
	const Bytes gallery = StoredFace({complement, block, block});
	Context context;
	EXPECT_EQ(context.Match(probe, gallery), 0);
	EXPECT_EQ(context.pData->kthSimilarity, 0u);
	// At a slightly stricter ratio a first pair just above half is refused too.
	const Bytes half = Flipped(block, 0, 1990);
	FaceMatchParams strict = DefaultParams();
	strict.QuickRejectRatio = 0.505;
	context.Match(probe, StoredFace({half, block}), strict);
	EXPECT_EQ(context.pData->kthSimilarity, 8u * (3996 - 1990));
	// At the plain ratio it passes, and the rest is compared: the fourth best
	// of two identical and two half-equal pairs.
	FaceMatchParams best = DefaultParams();
	best.MaximumsCount = 1;
	context.Match(probe, StoredFace({half, block}), best);
	EXPECT_EQ(context.pData->kthSimilarity, 8u * 3996);
	context.Match(probe, StoredFace({half, block}));
	EXPECT_EQ(context.pData->kthSimilarity, 8u * (3996 - 1990));

	const Bytes broken(10, 0);
	EXPECT_LT(FaceMatchNext(context.pData, broken.data(), broken.size(), &strict), 0);
	EXPECT_EQ(context.pData->score, 0);
	HNObject hDetails = nullptr;
	ASSERT_EQ(FaceMatchSetProbe(context.pData, probe.data(), probe.size(), &hDetails), N_OK);
	NBiometricType type = nbtNone;
	EXPECT_EQ(NMatchingDetailsBaseGetBiometricType(hDetails, &type), N_OK);
	EXPECT_EQ(type, nbtFace);
	NObjectFree(hDetails);
	EXPECT_EQ(FaceMatchDataCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppData is NULL", "ppData");
	FaceMatchDataFree(nullptr);
}

} // namespace FaceMatchingCases
