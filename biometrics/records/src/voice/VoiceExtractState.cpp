/*
 * Makes, resizes and releases the voice extractor's memory blocks. A block is kept while its
 * recorded size still fits, and a null pointer marks it as missing whatever the recorded size
 * says. Releasing therefore always clears the pointer, and a failed allocation leaves a state that
 * the next sizing call recognises and rebuilds.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "voice/VoiceExtractState.h"

namespace
{

template <typename T>
void Release(T *&p) noexcept
{
	NFree(p);
	p = nullptr;
}

template <typename T, size_t n>
void ReleaseAll(T *(&blocks)[n]) noexcept
{
	for (T *&p : blocks) Release(p);
}

// Makes *pp a zeroed block of count elements unless it already has that
// size (held in *pSize).
template <typename T>
NResult Remake(T *&p, NInt32 &size, NSizeType count) noexcept
{
	// A block of the right size is kept with its old contents; only a new one is zeroed.
	if (p && static_cast<NSizeType>(size) == count) return N_OK;
	Release(p);
	size = 0;
	void *pNew = nullptr;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(count), sizeof(T), &pNew));
	p = static_cast<T *>(pNew);
	size = static_cast<NInt32>(count);
	return N_OK;
}

}

NResult VoiceAnalyzerSetOrder(VoiceAnalysisState &state, NInt32 order) noexcept
{
	// The order alone is not enough: an earlier call may have failed after storing it, leaving
	// some blocks null.
	bool made = state.order == order;
	for (double *p : state.pCoefficients) made = made && p;
	if (made) return N_OK;
	ReleaseAll(state.pCoefficients);
	state.order = order;
	for (double *&p : state.pCoefficients)
	{
		void *pNew = nullptr;
		// An order of 12 gives 13 values per block; widening before the addition keeps it from
		// overflowing 32 bits.
		N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(order) + 1, sizeof(double), &pNew));
		p = static_cast<double *>(pNew);
	}
	return N_OK;
}

void VoiceLpcFree(VoiceLpcArea *pArea) noexcept
{
	ReleaseAll(pArea->pBlocks);
}

void VoiceAnalyzerFree(VoiceAnalysisState *pState) noexcept
{
	ReleaseAll(pState->pCoefficients);
	Release(pState->pFrame);
	Release(pState->pAllPass);
	ReleaseAll(pState->pFrameMatrices);
	VoiceLpcFree(&pState->lpc);
}

void VoiceExtractorFreeState(HNObject hExtractor) noexcept
{
	// The cast relies on the object header being the first member of VoiceExtractorData.
	VoiceExtractorData &extractor = *reinterpret_cast<VoiceExtractorData *>(hExtractor);
	VoiceExtractState &extract = extractor.extract;
	ReleaseAll(extract.pFrameValues);
	ReleaseAll(extract.pBlockValues);
	Release(extract.pFeatureMatrix);
	Release(extract.pFeatureScratch);
	Release(extract.pRowMatrix);
	ReleaseAll(extract.pSquareMatrices);
	VoiceAnalyzerFree(&extract.analysisState);
	VoiceLpcFree(&extract.lpcArea);
	NObjectFree(extractor.stream.hSoundBuffer);
	extractor.stream.hSoundBuffer = nullptr;
	Release(extractor.stream.pSamples);
}

NResult VoiceStreamReset(VoiceStream *pStream) noexcept
{
	N_CHECK_NULL(pStream);
	pStream->started = 0;
	Release(pStream->pSamples);
	// Length and capacity go to 0 with the samples they describe.
	pStream->length = 0;
	pStream->allocatedLength = 0;
	return N_OK;
}

NResult VoiceExtractSizeBlocks(VoiceExtractState &extract, NInt32 m, NInt32 maxBinFrames, NInt32 analysisOrder) noexcept
{
	// For m = 4 this is 10 columns, so the scratch block holds 10 values, the feature matrix 20
	// and each square matrix 16.
	const NInt32 featureColumns = m * (m + 1) / 2;
	constexpr NInt32 subrecords = 2;
	if (!extract.pFeatureMatrix || !extract.pFeatureScratch || extract.featureRows != subrecords
		|| extract.featureColumns != featureColumns)
	{
		// Both blocks share one pair of recorded dimensions, so they are replaced together, and
		// the dimensions are stored only after both exist.
		Release(extract.pFeatureMatrix);
		Release(extract.pFeatureScratch);
		NInt32 scratch = 0, matrix = 0;
		N_CHECK(Remake(extract.pFeatureScratch, scratch, featureColumns));
		N_CHECK(Remake(extract.pFeatureMatrix, matrix, subrecords * featureColumns));
		extract.featureRows = subrecords;
		extract.featureColumns = featureColumns;
	}
	if (!extract.pRowMatrix || extract.rowMatrixRows != subrecords || extract.rowMatrixColumns != maxBinFrames)
	{
		NInt32 size = 0;
		Release(extract.pRowMatrix);
		// Up to 2^31 rows each: the product leaves 32 bits and the
		// allocation refuses it.
		const NSizeType rows = static_cast<NSizeType>(subrecords) * static_cast<NSizeType>(maxBinFrames);
		N_CHECK(Remake(extract.pRowMatrix, size, rows));
		extract.rowMatrixRows = subrecords;
		extract.rowMatrixColumns = maxBinFrames;
		// The new matrix holds no rows yet, so the count of the old one must not survive.
		extract.rowMatrixCount = 0;
	}
	if (!extract.pSquareMatrices[0] || !extract.pSquareMatrices[1] || extract.squareMatrixSize != m * m)
	{
		ReleaseAll(extract.pSquareMatrices);
		for (double *&p : extract.pSquareMatrices)
		{
			NInt32 size = 0;
			N_CHECK(Remake(p, size, m * m));
		}
		extract.squareMatrixSize = m * m;
	}
	return VoiceAnalyzerSetOrder(extract.analysisState, analysisOrder);
}
