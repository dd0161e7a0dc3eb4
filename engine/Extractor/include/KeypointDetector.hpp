#ifndef KEYPOINT_DETECTOR_HPP_INCLUDED
#define KEYPOINT_DETECTOR_HPP_INCLUDED

// Scale-space keypoints of a grey image, each with one orientation and a
// descriptor of n × n cells of 8 direction bins in bytes.  Each octave is a
// stack of recursive-Gaussian levels and of their scale-normalised
// Laplacians; extrema of the Laplacian across space and scale are refined,
// weak and edge-like ones dropped, and the survivors described from the
// packed gradients of their level.  Every buffer is made by Prepare for one
// image size and kept while the size stays.

#include <FloatImage.hpp>
#include <GradientTables.hpp>
#include <LVParallel.hpp>
#include <ScaleLevelFilter.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

struct Keypoint
{
	float y, x;        // row and column in the input image
	float scale;       // sigma in input pixels
	float angle;       // radians in [-pi, pi], the gradient-direction convention
	NInt32 angleUnits; // angle · 256 / pi, truncated
	float response;    // refined Laplacian value (signed)
	float edgeMeasure; // (r + 1)² - r · tr² / det of the Laplacian's Hessian
	NByte *descriptor; // gridSize² · 8 bytes owned by the record
	Keypoint *next;
	Keypoint *previous;
};

// The response scratch: per band of rows, three rows of horizontal sums of
// three, as many and as wide as the largest use asked for.
struct KeypointScratch
{
	NInt32 bands = 0;
	NInt32 cols = 0;
	float *pBuffer = nullptr;

	KeypointScratch() = default;
	KeypointScratch(const KeypointScratch &) = delete;
	KeypointScratch &operator=(const KeypointScratch &) = delete;
	~KeypointScratch() { Release(); }
	void Release() noexcept;
	// Room for bandCount bands of rows of levelCols values.
	void Reserve(NInt32 bandCount, NInt32 levelCols);
	// R = sigma2 · (3 × 3 sum of G) - 9 sigma2 · G at every interior pixel,
	// in bands of rows on pRunner's workers when given.
	void ComputeResponse(const FloatImage *pLevel, FloatImage *pResponse, float sigma2,
		LVParallelRunner *pRunner = nullptr);
	// ComputeResponse's rows [first, last) of the level, as band (below the
	// reserved count) of any cut of the rows into bands.
	void ComputeResponseRows(const FloatImage *pLevel, FloatImage *pResponse, float sigma2, NInt32 band,
		NInt32 first, NInt32 last) noexcept;
};

class KeypointDetector
{
public:
	// Parameters: written by SetDefaultParameters, which Prepare calls for
	// every new image size.
	NInt32 binsPerCell;
	NInt32 gridSize;
	NInt32 scalesPerOctave;
	float initialSigma;
	NInt32 border;
	float contrastBase;
	float edgeRatio;
	NInt32 orientationBins;
	float orientationSigmaFactor;
	float peakRatio;
	NInt32 windowFactor;
	float cellWeightFactor;
	float clampValue;
	// Which vector routines the filters and the gradient tables use.
	NInt32 simdLevel;
	// The workers Detect cuts its work into bands for; none: the calling
	// thread alone.  The keypoints are the same, in the same order, for any
	// number of workers.
	LVParallelRunner *pRunner = nullptr;

	KeypointDetector();
	KeypointDetector(const KeypointDetector &) = delete;
	KeypointDetector &operator=(const KeypointDetector &) = delete;
	~KeypointDetector();

	void SetDefaultParameters() noexcept;
	// Builds every buffer for width × height unless they exist for it; a
	// new size resets the parameters to their defaults.
	void Prepare(NInt32 width, NInt32 height);
	// The engine's trackers call Prepare by this name.
	void SetImageSize(NInt32 width, NInt32 height) { Prepare(width, height); }
	void ReleaseBuffers() noexcept;

	// Finds the keypoints of pImage, whose values lie in [0, 1] and are
	// multiplied by 255 in place.  Returns the last keypoint found (the
	// others through previous) or NULL; they stay valid until the next
	// Detect, a Prepare for another size or destruction.
	Keypoint *Detect(FloatImage *pImage);

	// The descriptor of the point (x column, y row) at sigma scale and angle
	// (radians) into the gridSize² · 8 bytes at pOut, from a packed gradient
	// image of pImage's size (GradientTables::Compute).
	void ComputeDescriptor(const FloatImage *pImage, const NUInt32 *pGradients, float scale, float x, float y,
		float angle, NByte *pOut);

	NInt32 GetOctaveCount() const noexcept { return octaveCount_; }
	GradientTables &GetGradientTables() noexcept { return tables_; }

private:
	struct Octave;
	struct Refined;
	struct Oriented;

	void CheckParameters() const;
	void ProcessOctave(Octave &octave, const FloatImage *pCurrent, float factor);
	void FindExtrema(Octave &octave, float factor);
	void ScanRows(const Octave &octave, NInt32 level, NInt32 first, NInt32 last, std::vector<Refined> &found) const;
	bool Localise(const Octave &octave, NInt32 level, NInt32 y, NInt32 x, float edgeMeasure, Refined *pRefined) const;
	void AssignOrientations(const Octave &octave, const NUInt32 *pGradients, const Refined &point,
		std::vector<Oriented> &found) const;
	void BuildDescriptor(const NUInt32 *pGradients, NInt32 rows, NInt32 cols, float sigma, float yc, float xc,
		float angle, NInt32 angleUnits, NByte *pOut, float *pScratch) const;
	Keypoint *NewKeypointRecord();
	Keypoint *NextKeypointRecord();

	NInt32 width_ = 0;
	NInt32 height_ = 0;
	NInt32 octaveCount_ = 0;
	// The values the buffers were made for.
	NInt32 preparedScales_ = 0;
	NInt32 preparedGrid_ = 0;
	float contrastThreshold_ = 0.0f;

	Octave *pOctaves_ = nullptr;
	ScaleLevelFilter baseFilter_;
	ScaleLevelFilter *pLevelFilters_ = nullptr;
	GradientTables tables_;
	KeypointScratch scratch_;
	float *pOrientationWeights_ = nullptr; // 5120 entries, exp(-i / 1024)
	float *pCellWeights_ = nullptr;        // gridSize² at Prepare
	float *pDescriptorScratch_ = nullptr;  // 2 · gridSize² · 8 at Prepare: histogram, values

	Keypoint *pFirst_ = nullptr;
	Keypoint *pLast_ = nullptr;
	Keypoint *pCursor_ = nullptr;
	Keypoint *pLastCreated_ = nullptr;
};

}

#endif
