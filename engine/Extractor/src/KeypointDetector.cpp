/*
 * Finds keypoints in a float image and stores one record, with its descriptor, for each
 * orientation found at a point. Detect scales the pixels, blurs them into the first octave and
 * walks the octaves, each half the size of the one before; ProcessOctave fills an octave's levels
 * and responses, and FindExtrema scans, refines, orients and describes its points. Prepare makes
 * the buffers for one image size, and parameters changed afterwards must stay within them. The
 * records form a linked list that the next Detect overwrites from the start, so results must be
 * used before then.
 */
#include <KeypointDetector.hpp>
#include "KeypointRefinement.h"
#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NInt32 OrientationWeightCount = 5120;
constexpr NInt32 InitialKeypointRecords = 1001;
constexpr NInt32 OrientationHistogramBins = 32;
constexpr NInt32 DescriptorBins = 8;
constexpr NInt32 MaxLocalisationMoves = 5;
// The smallest bands worth handing to another worker: rows of a filter or
// scan, points to describe.
constexpr NInt32 MinimumRowBand = 32;
constexpr NInt32 MinimumPointBand = 4;

// Whether v is the largest (v > 0) or smallest (v <= 0) of the 3 × 3
// neighbourhood of (y, x) in level; ties pass.
// Inlined: the scan calls it for every pixel above the contrast floor.
[[gnu::always_inline]] inline bool IsNeighbourhoodExtremum(const FloatImage *pLevel, NInt32 y, NInt32 x,
	float v) noexcept
{
	// Rows y - 1 to y + 1 and columns x - 1 to x + 1 are read unchecked, so the caller keeps a
	// border of at least 1. The centre is compared too, which matters when the level is a
	// neighbour of the one v came from.
	for (NInt32 dy = -1; dy <= 1; dy++)
	{
		const float *p = pLevel->Row(y + dy) + x;
		if (v > 0.0f)
		{
			if (p[-1] > v || p[0] > v || p[1] > v) return false;
		}
		else if (p[-1] < v || p[0] < v || p[1] < v)
			return false;
	}
	return true;
}

}

struct KeypointDetector::Octave
{
	NInt32 rows = 0;
	NInt32 cols = 0;
	NInt32 levelCount = 0;
	FloatImage **levels = nullptr;    // G0 .. G(s+1)
	FloatImage **responses = nullptr; // R0 .. R(s+1)
	FloatImage *visited = nullptr;
	// Per level G1 .. Gs, whose extrema are looked for: its integer copy
	// and its packed gradients.
	NInt32 **work = nullptr;
	NUInt32 **gradients = nullptr;

	void Create(NInt32 octaveRows, NInt32 octaveCols, NInt32 count)
	{
		rows = octaveRows;
		cols = octaveCols;
		levels = LVAllocateArray<FloatImage *>(static_cast<NSizeType>(count), true);
		responses = LVAllocateArray<FloatImage *>(static_cast<NSizeType>(count), true);
		work = LVAllocateArray<NInt32 *>(static_cast<NSizeType>(count), true);
		gradients = LVAllocateArray<NUInt32 *>(static_cast<NSizeType>(count), true);
		// Set only once the four arrays exist: if one of their allocations throws, the count is
		// still 0 and Release frees the arrays without looking into them.
		levelCount = count;
		for (NInt32 i = 0; i < count; i++)
		{
			levels[i] = CreateFloatImage(rows, cols);
			responses[i] = CreateFloatImage(rows, cols);
		}
		const NSizeType pixels = static_cast<NSizeType>(rows) * static_cast<NSizeType>(cols);
		const NSizeType padded = static_cast<NSizeType>(rows) * static_cast<NSizeType>(levels[0]->paddedCols);
		// With s = 4 there are 6 levels, and levels 1 to 4 get these buffers; 0 and 5 get none.
		for (NInt32 i = 1; i + 1 < count; i++)
		{
			work[i] = LVAllocateAlignedArray<NInt32>(padded + 4, true);
			gradients[i] = LVAllocateArray<NUInt32>(pixels, true);
		}
		visited = CreateFloatImage(rows, cols);
	}

	void Release() noexcept
	{
		for (NInt32 i = 0; i < levelCount; i++)
		{
			if (levels) ReleaseFloatImage(levels[i]);
			if (responses) ReleaseFloatImage(responses[i]);
			if (work) LVFreeAligned(work[i]);
			if (gradients) LVFree(gradients[i]);
		}
		LVFree(levels);
		LVFree(responses);
		LVFree(work);
		LVFree(gradients);
		ReleaseFloatImage(visited);
		*this = Octave();
	}
};

KeypointDetector::KeypointDetector()
{
	SetDefaultParameters();
	simdLevel = ProcessorSimdLevel();
}

KeypointDetector::~KeypointDetector()
{
	ReleaseBuffers();
}

void KeypointDetector::SetDefaultParameters() noexcept
{
	binsPerCell = 8;
	gridSize = 4;
	scalesPerOctave = 4;
	initialSigma = 1.6f;
	border = 5;
	contrastBase = 20.48f;
	edgeRatio = 10.0f;
	orientationBins = 32;
	orientationSigmaFactor = 1.5f;
	peakRatio = 0.8f;
	windowFactor = 3;
	cellWeightFactor = 1.0f;
	clampValue = 0.2f;
}

void KeypointDetector::ReleaseBuffers() noexcept
{
	for (NInt32 i = 0; i < octaveCount_; i++) pOctaves_[i].Release();
	if (pOctaves_) std::destroy_n(pOctaves_, octaveCount_);
	LVFree(pOctaves_);
	pOctaves_ = nullptr;
	octaveCount_ = 0;
	// The number of filters comes from preparedScales_, which must therefore not be cleared until
	// they are destroyed.
	if (pLevelFilters_) std::destroy_n(pLevelFilters_, preparedScales_ + 2);
	LVFree(pLevelFilters_);
	pLevelFilters_ = nullptr;
	baseFilter_.Release();
	tables_.ReleaseWorkBuffer();
	scratch_.Release();
	LVFree(pOrientationWeights_);
	LVFree(pCellWeights_);
	LVFree(pDescriptorScratch_);
	pOrientationWeights_ = pCellWeights_ = pDescriptorScratch_ = nullptr;
	for (Keypoint *p = pFirst_; p;)
	{
		Keypoint *pNext = p->next;
		LVFree(p->descriptor);
		LVDelete(p);
		p = pNext;
	}
	pFirst_ = pLast_ = pCursor_ = pLastCreated_ = nullptr;
	// A zero preparedGrid_ makes the next Prepare rebuild even for the same size, and makes
	// ComputeDescriptor refuse to run.
	preparedScales_ = preparedGrid_ = 0;
	width_ = height_ = 0;
}

Keypoint *KeypointDetector::NewKeypointRecord()
{
	// Sized by the prepared grid, 4 * 4 * 8 = 128 bytes by default, so a record stays large enough
	// when gridSize is lowered later.
	NByte *pDescriptor = LVAllocateArray<NByte>(
		static_cast<NSizeType>(preparedGrid_) * static_cast<NSizeType>(preparedGrid_) * DescriptorBins, true);
	Keypoint *p;
	try
	{
		p = LVNew<Keypoint>();
	}
	catch (...)
	{
		LVFree(pDescriptor);
		throw;
	}
	*p = Keypoint();
	p->descriptor = pDescriptor;
	p->previous = pLast_;
	if (pLast_)
		pLast_->next = p;
	else
		pFirst_ = p;
	pLast_ = p;
	return p;
}

Keypoint *KeypointDetector::NextKeypointRecord()
{
	// Records left from an earlier run are reused first. At the end of the list a new one is
	// appended; its next is null, so the cursor stays null and the following call appends again.
	Keypoint *p = pCursor_ ? pCursor_ : NewKeypointRecord();
	pCursor_ = p->next;
	pLastCreated_ = p;
	return p;
}

void KeypointDetector::Prepare(NInt32 width, NInt32 height)
{
	// For an unchanged size the buffers and the caller's parameter changes are kept; a new size
	// resets the parameters to their defaults.
	if (width == width_ && height == height_ && preparedGrid_ != 0) return;
	if (width < 0) ThrowArgumentLessThanZeroException(u"width");
	if (height < 0) ThrowArgumentLessThanZeroException(u"height");
	ReleaseBuffers();
	SetDefaultParameters();
	try
	{
		const NInt32 n = gridSize, s = scalesPerOctave;
		// Set before anything is allocated, because ReleaseBuffers counts the filters by
		// preparedScales_ and NewKeypointRecord sizes descriptors by preparedGrid_.
		preparedGrid_ = n;
		preparedScales_ = s;

		pCellWeights_ = LVAllocateArray<float>(static_cast<NSizeType>(n * n));
		const NInt32 h = n / 2;
		const float sigmaC = static_cast<float>(cellWeightFactor * 0.5 * n);
		for (NInt32 a = 0; a < n; a++)
			for (NInt32 b = 0; b < n; b++)
				pCellWeights_[a * n + b] = static_cast<float>(
					std::exp(-static_cast<double>((b - h) * (b - h) + (a - h) * (a - h)) / (2.0 * sigmaC * sigmaC)));

		pOrientationWeights_ = LVAllocateArray<float>(OrientationWeightCount);
		for (NInt32 i = 0; i < OrientationWeightCount; i++)
		{
			// Index i stands for a squared distance over twice sigma squared of i / 1024, the
			// scaling AssignOrientations uses.
			const float exponent = static_cast<float>(-i / 1024.0);
			pOrientationWeights_[i] = static_cast<float>(std::exp(static_cast<double>(exponent)));
		}

		// Blurs add in squares: the input counts as already blurred by 0.5, so reaching 1.6 takes
		// the root of 2.56 - 0.25, about 1.52. The base filter is set up only in Prepare, so a
		// later change of initialSigma does not reach it.
		const float baseSigma = std::sqrt(static_cast<float>(initialSigma * initialSigma - 0.25));

		pLevelFilters_ = LVAllocateArray<ScaleLevelFilter>(static_cast<NSizeType>(s + 2));
		for (NInt32 i = 0; i < s + 2; i++) ::new (pLevelFilters_ + i) ScaleLevelFilter();

		NInt32 count = 0;
		// Halving stops once a side is 12 or less, with a border of 5: an image of 100 x 80 gives
		// octaves of 100 x 80, 50 x 40 and 25 x 20, since 12 x 10 is too small.
		for (NInt32 w = width, hh = height; w > 2 * border + 2 && hh > 2 * border + 2; w /= 2, hh /= 2) count++;
		pOctaves_ = LVAllocateArray<Octave>(static_cast<NSizeType>(count));
		for (NInt32 i = 0; i < count; i++) ::new (pOctaves_ + i) Octave();
		// Stored before Create runs, so that the octaves are still released when Create fails.
		octaveCount_ = count;
		for (NInt32 i = 0, w = width, hh = height; i < count; i++, w /= 2, hh /= 2) pOctaves_[i].Create(hh, w, s + 2);

		if (count > 0) baseFilter_.Setup(width, height, pOctaves_[0].levels[0]->paddedCols, baseSigma);

		tables_.FillAngleTable();
		tables_.FillBinTable();
		tables_.AllocateAligned(width, height);

		for (NInt32 i = 0; i < InitialKeypointRecords; i++) NewKeypointRecord();
		pDescriptorScratch_ = LVAllocateArray<float>(static_cast<NSizeType>(2 * n * n * DescriptorBins));
	}
	catch (...)
	{
		ReleaseBuffers();
		throw;
	}
	width_ = width;
	height_ = height;
}

// Parameters changed after Prepare must stay within the buffers it made.
void KeypointDetector::CheckParameters() const
{
	if (scalesPerOctave < 1 || scalesPerOctave > preparedScales_)
		ThrowArgumentOutOfRangeException(u"scalesPerOctave", u"scalesPerOctave exceeds the prepared levels");
	if (gridSize < 1 || gridSize > preparedGrid_)
		ThrowArgumentOutOfRangeException(u"gridSize", u"gridSize exceeds the prepared descriptor size");
	if (border < 1) ThrowArgumentOutOfRangeException(u"border", u"border is less than one");
	if (windowFactor < 1) ThrowArgumentOutOfRangeException(u"windowFactor", u"windowFactor is less than one");
}

Keypoint *KeypointDetector::Detect(FloatImage *pImage)
{
	if (!pImage) ThrowArgumentNullException(u"pImage");
	Prepare(pImage->cols, pImage->rows);
	CheckParameters();
	contrastThreshold_ = contrastBase / static_cast<float>(scalesPerOctave);
	pCursor_ = pFirst_;
	pLastCreated_ = nullptr;

	baseFilter_.simdLevel = simdLevel;
	tables_.simdLevel = simdLevel;
	for (NInt32 i = 0; i < preparedScales_ + 2; i++) pLevelFilters_[i].simdLevel = simdLevel;

	// The base blur goes straight into the first octave's first level, in
	// the same bands as the scaling, which it reads row by row.
	const bool blur = octaveCount_ > 0 && 0.5f < initialSigma;
	if (blur) baseFilter_.CheckImages(pImage, pOctaves_[0].levels[0]);
	RunBands(pRunner, pImage->rows, MinimumRowBand, 1, [&](NInt32, NInt32 first, NInt32 last) {
		for (NInt32 y = first; y < last; y++)
		{
			// Scaled in the caller's image, which keeps the new values: passing the same image
			// again multiplies it by 255 once more.
			float *p = pImage->Row(y);
			for (NInt32 x = 0; x < pImage->cols; x++) p[x] *= 255.0f;
		}
		if (blur) baseFilter_.ApplyRows(pImage, pOctaves_[0].levels[0], first, last);
	});
	if (octaveCount_ == 0) return nullptr;
	if (blur) baseFilter_.ApplyColumns(pOctaves_[0].levels[0], pRunner);

	const FloatImage *pCurrent = blur ? pOctaves_[0].levels[0] : pImage;
	float factor = 1.0f;
	for (NInt32 i = 0; i < octaveCount_; i++)
	{
		ProcessOctave(pOctaves_[i], pCurrent, factor);
		if (i + 1 < octaveCount_)
		{
			// Level s carries twice the initial blur; at half the size that is the initial blur
			// again, so the next octave can start from it with the same sigmas.
			DecimateFloatImage(pOctaves_[i].levels[scalesPerOctave], pOctaves_[i + 1].levels[0]);
			pCurrent = pOctaves_[i + 1].levels[0];
		}
		factor *= 2.0f;
	}
	// The newest record, or null when none was found; earlier ones are reached through previous,
	// and any records after it are spare.
	return pLastCreated_;
}

// Each band of rows that blurs level j - 1 into level j along the rows also
// takes level j - 1's response and integer copy, which read the same rows
// of level j - 1; the column pass follows in bands of columns.
void KeypointDetector::ProcessOctave(Octave &octave, const FloatImage *pCurrent, float factor)
{
	const NInt32 s = scalesPerOctave;
	// Sigma grows by k per level, about 1.189 for s = 4, so it doubles after s levels.
	const float k = static_cast<float>(std::pow(2.0, 1.0 / s));
	// The blur to add between levels is sigma times the root of k * k - 1, since blurs add in
	// squares: 1.6 * 0.644 = 1.03 for the first.
	const double root = std::sqrt(static_cast<double>(k * k) - 1.0);
	const Octave &first = pOctaves_[0];
	if (pCurrent != octave.levels[0]) CopyFloatImage(pCurrent, octave.levels[0]);
	scratch_.Reserve(CountBands(pRunner, octave.rows, MinimumRowBand), octave.cols);
	float sigma = initialSigma;
	for (NInt32 j = 1; j <= s + 1; j++)
	{
		const float g = static_cast<float>(sigma * root);
		ScaleLevelFilter &filter = pLevelFilters_[j - 1];
		// Sigma restarts in each octave, so filters set up once fit the later octaves too; they
		// are sized for the first octave, the largest, and narrowed below.
		if (filter.sigma != g) filter.Setup(first.cols, first.rows, first.levels[0]->paddedCols, g);
		filter.width = octave.cols;
		filter.height = octave.rows;
		const FloatImage *pSource = octave.levels[j - 1];
		FloatImage *pDestination = octave.levels[j];
		filter.CheckImages(pSource, pDestination);
		const float sigma2 = sigma * sigma;
		NInt32 *pWork = j - 1 >= 1 && j - 1 <= s ? octave.work[j - 1] : nullptr;
		RunBands(pRunner, octave.rows, MinimumRowBand, 1, [&](NInt32 band, NInt32 from, NInt32 to) {
			filter.ApplyRows(pSource, pDestination, from, to);
			scratch_.ComputeResponseRows(pSource, octave.responses[j - 1], sigma2, band, from, to);
			if (pWork) tables_.ConvertRows(pSource, pWork, from, to);
		});
		// Must wait until the row passes of all bands are done, because a column crosses every
		// band.
		filter.ApplyColumns(pDestination, pRunner);
		sigma = sigma * k;
	}
	scratch_.ComputeResponse(octave.levels[s + 1], octave.responses[s + 1], sigma * sigma, pRunner);
	FindExtrema(octave, factor);
}

// A candidate refined to its sub-pixel place, before the test of whether
// its pixel already gave a keypoint.
struct KeypointDetector::Refined
{
	NInt32 level;   // the level whose extremum it is
	NInt32 y, x;    // the pixel the refinement ended on
	float sigma;    // in the octave's pixels
	float yc, xc;   // sub-pixel position in the octave's pixels
	float response; // the refined Laplacian value
	float edgeMeasure;
};

// One keypoint to be: a refined point with one of its orientations; its
// descriptor is kept beside it.
struct KeypointDetector::Oriented
{
	// Points into FindExtrema's kept list, which must not grow once orientations are taken.
	const Refined *pPoint;
	float angle;
	NInt32 angleUnits;
};

// The work of every level runs in two passes of bands: one band of rows
// computes the gradient entries of its rows and finds the extrema in them,
// level by level; then the points kept get their orientations and
// descriptors in bands of points.  Which pixel already gave a keypoint is
// decided in between, in level and scan order, and the keypoints are
// recorded in that order, so the list is the same for any number of bands.
void KeypointDetector::FindExtrema(Octave &octave, float factor)
{
	const NInt32 s = scalesPerOctave;
	FloatImage *pVisited = octave.visited;
	const NSizeType length = static_cast<NSizeType>(gridSize) * static_cast<NSizeType>(gridSize) * DescriptorBins;
	// Has to use the same arguments as the RunBands call below, because the band numbers index
	// found.
	const NInt32 bands = CountBands(pRunner, octave.rows, MinimumRowBand);
	// found[(level - 1) * bands + band]
	std::vector<std::vector<Refined>> found(static_cast<size_t>(s) * static_cast<size_t>(bands));
	RunBands(pRunner, octave.rows, MinimumRowBand, 1, [&](NInt32 band, NInt32 first, NInt32 last) {
		for (NInt32 y = first; y < last; y++)
			std::memset(pVisited->Row(y), 0, static_cast<NSizeType>(pVisited->paddedCols) * sizeof(float));
		// Entries are made for the border rows too, since orientation and descriptor windows can
		// reach into them; only the scan leaves them out.
		const NInt32 scanFirst = std::max(first, border), scanLast = std::min(last, octave.rows - border);
		for (NInt32 level = 1; level <= s; level++)
		{
			tables_.ComputeEntryRows(octave.levels[level], octave.work[level], octave.gradients[level], first, last);
			if (scanFirst < scanLast)
				ScanRows(octave, level, scanFirst, scanLast,
					found[static_cast<size_t>(level - 1) * static_cast<size_t>(bands) + static_cast<size_t>(band)]);
		}
	});

	std::vector<Refined> kept;
	for (const std::vector<Refined> &part : found)
		for (const Refined &point : part)
		{
			// Different candidates can end on the same pixel after refinement, in one level or in
			// several; the first in this order keeps it.
			float &visited = pVisited->At(point.y, point.x);
			if (visited > 0.0f) continue;
			visited = 1.0f;
			kept.push_back(point);
		}

	const NInt32 keptCount = static_cast<NInt32>(kept.size());
	const size_t pointBands = static_cast<size_t>(CountBands(pRunner, keptCount, MinimumPointBand));
	std::vector<std::vector<Oriented>> oriented(pointBands);
	std::vector<std::vector<NByte>> descriptors(pointBands);
	RunBands(pRunner, keptCount, MinimumPointBand, 1, [&](NInt32 band, NInt32 first, NInt32 last) {
		std::vector<Oriented> &points = oriented[static_cast<size_t>(band)];
		std::vector<NByte> &bytes = descriptors[static_cast<size_t>(band)];
		// Each band has its own scratch; the member pDescriptorScratch_ would be written by
		// several bands at once.
		std::vector<float> scratch(2 * length);
		for (NInt32 i = first; i < last; i++)
		{
			const Refined &point = kept[static_cast<size_t>(i)];
			const NUInt32 *pGradients = octave.gradients[point.level];
			const size_t before = points.size();
			AssignOrientations(octave, pGradients, point, points);
			// Resized before the address is taken below, because growing may move the bytes.
			bytes.resize(points.size() * length);
			for (size_t k = before; k < points.size(); k++)
			{
				const Oriented &o = points[k];
				BuildDescriptor(pGradients, octave.rows, octave.cols, o.pPoint->sigma, o.pPoint->yc, o.pPoint->xc,
					o.angle, o.angleUnits, bytes.data() + k * length, scratch.data());
			}
		}
	});
	for (size_t band = 0; band < pointBands; band++)
		for (size_t k = 0; k < oriented[band].size(); k++)
		{
			const Oriented &o = oriented[band][k];
			Keypoint *p = NextKeypointRecord();
			p->angle = o.angle;
			p->angleUnits = o.angleUnits;
			p->y = factor * o.pPoint->yc;
			p->x = factor * o.pPoint->xc;
			p->scale = factor * o.pPoint->sigma;
			p->response = o.pPoint->response;
			p->edgeMeasure = o.pPoint->edgeMeasure;
			// With a lowered gridSize only the front of the descriptor is written and the rest
			// keeps its earlier bytes.
			std::memcpy(p->descriptor, descriptors[band].data() + k * length, length);
		}
}

// The extrema of rows [first, last) of the level that pass the contrast,
// edge and refinement tests, in scan order.
void KeypointDetector::ScanRows(const Octave &octave, NInt32 level, NInt32 first, NInt32 last,
	std::vector<Refined> &found) const
{
	// A looser limit than the final one, 4.096 against 5.12 by default, because refinement can
	// raise the value; Localise applies the full threshold.
	const float threshold = 0.8f * contrastThreshold_;
	const float r = edgeRatio, r1 = (r + 1.0f) * (r + 1.0f);
	const FloatImage *pR = octave.responses[level];
	const FloatImage *pBelow = octave.responses[level - 1], *pAbove = octave.responses[level + 1];
	for (NInt32 y = first; y < last; y++)
	{
		const float *row = pR->Row(y), *up = pR->Row(y - 1), *down = pR->Row(y + 1);
		for (NInt32 x = border; x < octave.cols - border; x++)
		{
			const float v = row[x];
			if (!(threshold < std::fabs(v))) continue;
			if (!IsNeighbourhoodExtremum(pR, y, x, v) || !IsNeighbourhoodExtremum(pBelow, y, x, v) ||
				!IsNeighbourhoodExtremum(pAbove, y, x, v))
				continue;
			const float dxx = row[x - 1] - 2.0f * v + row[x + 1];
			const float dyy = up[x] - 2.0f * v + down[x];
			const float dxy = ((down[x + 1] - down[x - 1]) - (up[x + 1] - up[x - 1])) * 0.25f;
			const float tr = dxx + dyy, det = dxx * dyy - dxy * dxy;
			// Keeps points with tr * tr / det below 121 / 10 = 12.1, without dividing. A det of 0
			// or less fails, so the division below has a positive divisor.
			if (!(r * (tr * tr) < r1 * det)) continue;
			Refined point;
			if (Localise(octave, level, y, x, r1 - r * (tr * tr) / det, &point)) found.push_back(point);
		}
	}
}

bool KeypointDetector::Localise(const Octave &octave, NInt32 level, NInt32 y, NInt32 x, float edgeMeasure,
	Refined *pRefined) const
{
	const FloatImage *pBelow = octave.responses[level - 1], *pR = octave.responses[level],
					 *pAbove = octave.responses[level + 1];
	float offset[3], gradient[3], value;
	// Up to 5 moves of one pixel; the pass after the last keeps its offset whatever its size, and
	// the 1.5 limits below judge it. Only y and x move, the level stays.
	for (NInt32 moves = MaxLocalisationMoves;; moves--)
	{
		value = pR->At(y, x);
		const float two = 2.0f * value;
		// Index 0 is the level direction, 1 is y and 2 is x, in the gradient, the matrix and the
		// offset.
		gradient[0] = (pAbove->At(y, x) - pBelow->At(y, x)) / 2.0f;
		gradient[1] = (pR->At(y + 1, x) - pR->At(y - 1, x)) / 2.0f;
		gradient[2] = (pR->At(y, x + 1) - pR->At(y, x - 1)) / 2.0f;
		float h[3][3];
		h[0][0] = pBelow->At(y, x) - two + pAbove->At(y, x);
		h[1][1] = pR->At(y - 1, x) - two + pR->At(y + 1, x);
		h[2][2] = pR->At(y, x - 1) - two + pR->At(y, x + 1);
		h[0][1] = h[1][0] =
			((pAbove->At(y + 1, x) - pAbove->At(y - 1, x)) - (pBelow->At(y + 1, x) - pBelow->At(y - 1, x))) * 0.25f;
		h[0][2] = h[2][0] =
			((pAbove->At(y, x + 1) - pAbove->At(y, x - 1)) - (pBelow->At(y, x + 1) - pBelow->At(y, x - 1))) * 0.25f;
		h[1][2] = h[2][1] =
			((pR->At(y + 1, x + 1) - pR->At(y + 1, x - 1)) - (pR->At(y - 1, x + 1) - pR->At(y - 1, x - 1))) * 0.25f;

		// A singular system has no offset and drops the candidate.
		if (!SolveRefinement(h, gradient, offset)) return false;

		NInt32 newY = y, newX = x;
		// An offset up to 0.6 stays on the pixel. Moves go no further out than row 3 or rows - 3,
		// so the neighbours read next exist.
		if (offset[1] > 0.6f && y < octave.rows - 3)
			newY = y + 1;
		else if (offset[1] < -0.6f && y > 3)
			newY = y - 1;
		if (offset[2] > 0.6f && x < octave.cols - 3)
			newX = x + 1;
		else if (offset[2] < -0.6f && x > 3)
			newX = x - 1;
		if (moves > 0 && (newY != y || newX != x))
		{
			y = newY;
			x = newX;
			continue;
		}
		break;
	}

	// Half of gradient times offset is added: value 10 with gradient 2 and offset 0.5 in one
	// direction becomes 10.5.
	const float refined = value + 0.5f * (gradient[0] * offset[0] + gradient[1] * offset[1] + gradient[2] * offset[2]);
	// Needed before the limits, which a NaN would pass because each comparison with it is false.
	if (!std::isfinite(refined)) return false;
	if (std::fabs(offset[0]) > 1.5f || std::fabs(offset[1]) > 1.5f || std::fabs(offset[2]) > 1.5f ||
		std::fabs(refined) < contrastThreshold_)
		return false;
	// Level 2 with offset 0.4 and 4 scales gives 2 to the power 0.6, about 1.52, and times 1.6 a
	// sigma of 2.43.
	const float exponent = (static_cast<float>(level) + offset[0]) / static_cast<float>(scalesPerOctave);
	pRefined->level = level;
	pRefined->y = y;
	pRefined->x = x;
	pRefined->sigma = static_cast<float>(std::pow(2.0, static_cast<double>(exponent))) * initialSigma;
	pRefined->yc = static_cast<float>(y) + offset[1];
	pRefined->xc = static_cast<float>(x) + offset[2];
	pRefined->response = refined;
	pRefined->edgeMeasure = edgeMeasure;
	return true;
}

// The point's orientations, the peaks of its smoothed gradient-direction
// histogram, appended to found.
void KeypointDetector::AssignOrientations(const Octave &octave, const NUInt32 *pGradients, const Refined &point,
	std::vector<Oriented> &found) const
{
	const float sigma = point.sigma, yc = point.yc, xc = point.xc;
	const NInt32 Y = static_cast<NInt32>(yc + 0.5f), X = static_cast<NInt32>(xc + 0.5f);
	const float sigmaW = orientationSigmaFactor * sigma;
	// For sigma 2, sigmaW is 3 and the window reaches U = 9 pixels; a squared distance of 81 times
	// 1024 / 18 comes to about index 4608, a weight of exp(-4.5).
	const NInt32 U = static_cast<NInt32>(3.0f * sigmaW);
	const float weightScale = 1024.0f / (2.0f * sigmaW * sigmaW);
	const float limit = static_cast<float>(U * U) + 0.5f;

	float histogram[OrientationHistogramBins] = {};
	const NInt32 rowEnd = std::min(Y + U, octave.rows - 2), colEnd = std::min(X + U, octave.cols - 2);
	for (NInt32 row = std::max(0, Y - U); row < rowEnd; row++)
	{
		const NUInt32 *pEntries = pGradients + static_cast<NSizeType>(row) * octave.cols;
		const float dy = static_cast<float>(row) - yc;
		for (NInt32 col = std::max(0, X - U); col < colEnd; col++)
		{
			const NUInt32 entry = pEntries[col];
			const NUInt32 magnitude = entry >> 16;
			if (magnitude == 0) continue;
			const float dx = static_cast<float>(col) - xc;
			const float d2 = dx * dx + dy * dy;
			if (!(d2 < limit)) continue;
			// Only a tiny sigma reaches past the table's end.
			const NInt32 index = std::min(static_cast<NInt32>(d2 * weightScale), OrientationWeightCount - 1);
			// Bits 4 to 8 hold the direction in steps of 16 units. Direction 0 is stored as 256
			// and lands in bin 16; pi is stored as 512 and wraps to bin 0.
			histogram[(entry >> 4) & 31] += pOrientationWeights_[index] * static_cast<float>(magnitude);
		}
	}

	for (int pass = 0; pass < 6; pass++)
	{
		float previous = histogram[OrientationHistogramBins - 1];
		for (int i = 0; i < OrientationHistogramBins; i++)
		{
			const float current = histogram[i];
			const float next = histogram[(i + 1) % OrientationHistogramBins];
			histogram[i] = (previous + current + next) / 3.0f;
			previous = current;
		}
	}

	const float highest = *std::max_element(histogram, histogram + OrientationHistogramBins);
	const float floor = peakRatio * highest;
	for (int l = 0; l < OrientationHistogramBins; l++)
	{
		const float a = histogram[(l + OrientationHistogramBins - 1) % OrientationHistogramBins];
		const float b = histogram[l];
		const float c = histogram[(l + 1) % OrientationHistogramBins];
		// Both neighbour comparisons are strict, so a flat or empty histogram has no peak and the
		// point yields no keypoint; several peaks yield several.
		if (!(b > a && b > c && b >= floor)) continue;
		// Peak of the parabola through three bins: 6, 10, 8 gives 0.5 * -2 / -6, about 0.17
		// towards the higher neighbour. A strict peak keeps the divisor below 0.
		const float delta = 0.5f * (a - c) / (a - 2.0f * b + c);
		const float angle = (static_cast<float>(l) + 0.5f + delta) * 6.2831854f / 32.0f - 3.1415927f;
		found.push_back({&point, angle, static_cast<NInt32>(angle * 256.0f / 3.1415927f)});
	}
}

// Describes a point the caller gives, in the pixels of pImage, from gradients laid out as
// ComputeEntryRows makes them; of the image only the size is read. The shared pDescriptorScratch_
// is used, so calls on one detector must not overlap.
void KeypointDetector::ComputeDescriptor(const FloatImage *pImage, const NUInt32 *pGradients, float scale, float x,
	float y, float angle, NByte *pOut)
{
	if (!pImage) ThrowArgumentNullException(u"pImage");
	if (!pGradients) ThrowArgumentNullException(u"pGradients");
	if (!pOut) ThrowArgumentNullException(u"pOut");
	if (preparedGrid_ == 0) ThrowInvalidOperationException(u"The detector is not prepared");
	CheckParameters();
	BuildDescriptor(pGradients, pImage->rows, pImage->cols, scale, y, x, angle,
		static_cast<NInt32>(angle * 256.0f / 3.1415927f), pOut, pDescriptorScratch_);
}

}
