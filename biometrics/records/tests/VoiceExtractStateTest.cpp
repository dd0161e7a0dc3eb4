/*
 * Checks which heap blocks and handles of a voice extractor are released and which survive, by
 * filling a zeroed instance by hand and calling the release functions on it. The first case sizes
 * the blocks three times, adds what extraction and streaming would hold, and frees twice; the
 * second resets the stream alone. Both end in VoiceExtractorFreeState, so that nothing they
 * allocated outlives them.
 */
#include <KitTest.h>
#include <NMemory.h>
#include <NSoundBuffer.h>

#include "voice/VoiceExtractState.h"

#include <memory>

namespace VoiceExtractStateCases
{

namespace
{

constexpr NSoundFormat mono16S = 0x411001;

// An extractor instance of zeros, as the extractor's initialisation leaves
// it before the recompute step.
std::unique_ptr<VoiceExtractorData> ZeroedExtractor()
{
	return std::make_unique<VoiceExtractorData>();
}

} // namespace

// The default settings (m = 24, 1024 binary frames) make blocks of 300, 600,
// 2048 and 576 values; freeing releases them and everything the extraction
// and the stream added (LeakSanitizer sees anything kept).
TEST(VoiceExtractState, FreeStateReleasesEveryBlock)
{
	auto extractor = ZeroedExtractor();
	VoiceExtractState &extract = extractor->extract;
	// With m = 24 the expected sizes are 24 * 25 / 2 = 300 columns, two rows of them for 600, and
	// 24 * 24 = 576.
	ASSERT_EQ(VoiceExtractSizeBlocks(extract, 24, 1024, 20), N_OK);
	EXPECT_EQ(extract.featureColumns, 300);
	EXPECT_EQ(extract.featureRows * extract.featureColumns, 600);
	EXPECT_EQ(extract.rowMatrixRows * extract.rowMatrixColumns, 2048);
	EXPECT_EQ(extract.squareMatrixSize, 576);
	double *const pMatrix = extract.pFeatureMatrix;
	// Asking for the same sizes again must keep the block, which the saved pointer shows; a new m
	// must change the layout, here to 12 * 13 / 2 = 78 columns.
	ASSERT_EQ(VoiceExtractSizeBlocks(extract, 24, 1024, 20), N_OK);
	EXPECT_EQ(extract.pFeatureMatrix, pMatrix);
	ASSERT_EQ(VoiceExtractSizeBlocks(extract, 12, 1024, 20), N_OK);
	EXPECT_EQ(extract.featureColumns, 78);

	// What extraction and streaming add.
	for (double *&p : extract.lpcArea.pBlocks) ASSERT_EQ(NAlloc(64, reinterpret_cast<void **>(&p)), N_OK);
	ASSERT_EQ(NAlloc(64, reinterpret_cast<void **>(&extract.pFrameValues[1])), N_OK);
	ASSERT_EQ(NAlloc(64, reinterpret_cast<void **>(&extract.analysisState.lpc.pBlocks[3])), N_OK);
	ASSERT_EQ(NSoundBufferCreate(mono16S, 8000, 100, 0, &extractor->stream.hSoundBuffer), N_OK);
	ASSERT_EQ(NAlloc(64, reinterpret_cast<void **>(&extractor->stream.pSamples)), N_OK);
	extractor->stream.started = 1;

	VoiceExtractorFreeState(&extractor->header);
	EXPECT_EQ(extract.pFeatureMatrix, nullptr);
	EXPECT_EQ(extract.pRowMatrix, nullptr);
	EXPECT_EQ(extract.pSquareMatrices[1], nullptr);
	EXPECT_EQ(extract.analysisState.pCoefficients[6], nullptr);
	EXPECT_EQ(extract.lpcArea.pBlocks[5], nullptr);
	EXPECT_EQ(extractor->stream.hSoundBuffer, nullptr);
	EXPECT_EQ(extractor->stream.pSamples, nullptr);
	// Counts and Started keep their values.
	EXPECT_EQ(extract.featureColumns, 78);
	EXPECT_EQ(extractor->stream.started, 1);
	// The second call meets cleared pointers beside counts that are still set, so freeing must not
	// go by the counts.
	VoiceExtractorFreeState(&extractor->header);
}

TEST(VoiceExtractState, StreamResetKeepsTheSoundOfThePhrase)
{
	auto extractor = ZeroedExtractor();
	VoiceStream &stream = extractor->stream;
	ASSERT_EQ(NSoundBufferCreate(mono16S, 8000, 100, 0, &stream.hSoundBuffer), N_OK);
	const HNObject hSound = stream.hSoundBuffer;
	ASSERT_EQ(NAlloc(80, reinterpret_cast<void **>(&stream.pSamples)), N_OK);
	stream.started = 1;
	stream.length = 7;
	stream.allocatedLength = 10;
	ASSERT_EQ(VoiceStreamReset(&stream), N_OK);
	EXPECT_EQ(stream.started, 0);
	EXPECT_EQ(stream.pSamples, nullptr);
	EXPECT_EQ(stream.length, 0);
	EXPECT_EQ(stream.allocatedLength, 0);
	// The same handle must remain: a reset drops the samples, but the stream goes on owning the
	// sound until the final free.
	EXPECT_EQ(stream.hSoundBuffer, hSound);
	EXPECT_EQ(VoiceStreamReset(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pStream is NULL", "pStream");
	VoiceExtractorFreeState(&extractor->header);
}

} // namespace VoiceExtractStateCases
