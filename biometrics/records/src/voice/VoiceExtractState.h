#ifndef VOICE_EXTRACT_STATE_H_INCLUDED
#define VOICE_EXTRACT_STATE_H_INCLUDED

// The voice extractor's working state: what the extractor owns beside its
// parameters, who makes each block, and the two operations that release
// everything (VoiceExtractorFreeState, the type's dispose step and the
// first step of a reset) and return the stream to idle (VoiceStreamReset).
// The extractor itself (its parameters, the recompute step, the analysis
// and streaming) builds on this header: its parameters and the settings
// derived from them lead VoiceExtractState, before the work fields.

#include <NObject.h>

// A second LPC work area: six blocks of doubles, sized by the extraction.
// It is the exponential smoother's state: the blocks are the forward level
// and ramp, the backward level and ramp and the two outputs, and the
// coefficients below follow from its time constant.
struct VoiceLpcArea
{
	NInt32 length;
	double *pBlocks[6];
	NInt32 capacity;
	double g0, a, b, c0, d, e, decay, w;
	double alpha;
};

// The LPC analysis of the frames: seven coefficient blocks of order + 1
// doubles, the frame copies and frame matrices the analysis grows, and an
// LPC work area of its own.
struct VoiceAnalysisState
{
	NInt32 order;
	double *pCoefficients[7];
	NInt32 frameCapacity;
	NInt32 frameRows;
	double *pFrame;
	double *pAllPass;
	double *pFrameMatrices[3];
	VoiceLpcArea lpc;
	NInt32 windowed;
	double lambda;
	double maxReflection; // largest reflection magnitude of the recursion
	NInt32 frameStart;
	NInt32 frameEnd;
	NInt32 frameCopyCapacity; // of pFrame and pAllPass
};

// The "Extract" group's parameters and the settings derived from them.
struct VoiceExtractSettings
{
	NInt32 maxPhraseDuration; // ms
	NInt32 phraseId;
	NInt32 order;
	NInt32 dimension;
	NInt32 maxBinFrames;
	double lambda0, lambda1, sigma0, sigma1;
	double frameDurationSec, frameStepSec;
	NBool useDefaultSampleRate;
	double defaultSampleRate;
	NInt32 streamCount;
	double lambdas[2];
	double sigmas[2];
	NInt32 frameLength;
};

// The work fields of the extract record.  Counts and capacities say
// nothing while their pointer is null.
struct VoiceExtractState
{
	VoiceExtractSettings settings;
	double *pFrameValues[2];
	double *pBlockValues[2];
	NInt32 frameValuesCapacity;
	NInt32 blockValuesCapacity;
	NInt32 frameValuesCount;
	double *pFeatureScratch;   // featureColumns values
	double *pFeatureMatrix;    // featureRows x featureColumns
	NInt32 featureRows;
	NInt32 featureColumns;
	NUInt64 *pRowMatrix;       // rowMatrixRows x rowMatrixColumns
	NInt32 rowMatrixRows;
	NInt32 rowMatrixColumns;
	NInt32 rowMatrixCount;
	double *pSquareMatrices[2]; // squareMatrixSize values each
	NInt32 squareMatrixSize;
	VoiceAnalysisState analysisState;
	VoiceLpcArea lpcArea;
};

// The sound of the phrase being streamed.  The sound buffer is kept from
// one phrase to the next.
struct VoiceStream
{
	NInt32 unused;
	NInt32 started;
	HNObject hSoundBuffer;
	double *pSamples;
	NInt32 length;
	NInt32 allocatedLength;
};

// The extractor instance: its three parameter groups' storage.
struct VoiceExtractorData
{
	NObject header;
	VoiceExtractState extract;
	NInt32 generalizationUnused;
	VoiceStream stream;
};

// Releases every block the working state owns and the stream's sound
// buffer and samples, leaving their pointers null; counts, capacities and
// Started keep their values.
void VoiceExtractorFreeState(HNObject hExtractor) noexcept;
// Started 0, Samples dropped; the sound buffer stays.  -11 "pStream is
// NULL".
NResult VoiceStreamReset(VoiceStream *pStream) noexcept;
void VoiceAnalyzerFree(VoiceAnalysisState *pState) noexcept;
// The seven coefficient blocks for an analysis order: made again only when
// the order changes or a block is missing.
NResult VoiceAnalyzerSetOrder(VoiceAnalysisState &state, NInt32 order) noexcept;
void VoiceLpcFree(VoiceLpcArea *pArea) noexcept;

// The blocks the recompute step makes for feature dimension m, at most
// maxBinFrames rows and the analysis order: each made again only when its
// size no longer fits.
NResult VoiceExtractSizeBlocks(VoiceExtractState &extract, NInt32 m, NInt32 maxBinFrames, NInt32 analysisOrder) noexcept;

#endif
