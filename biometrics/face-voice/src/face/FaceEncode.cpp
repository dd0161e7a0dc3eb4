/*
 * Turns the filter responses at a face's sample points into blocks of bits and appends them to a
 * record. The two public block encoders choose which grid points make up a block's two windows,
 * and EncodeBlock gathers their responses and runs FaceEncodeVectors once per window, the second
 * output following directly on the first. Each bit is the sign of a difference between
 * orientations or between scales, taken after an optional division by the best matching cluster
 * model. A vector holds its norm in slot 0 and its values after it, in the responses, the models
 * and the work buffer alike.
 */
#include <NCheck.h>

#include "face/FaceEncode.h"
#include "face/FaceGabor.h"
#include "features/NLRecordData.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace Biometrics;

namespace
{

constexpr NInt32 windowColumns = 9, firstRows = 9;
// Rows 4 to 11 of the second window lie among the first window's rows and
// give no bits: the block keeps only forehead and chin from it.
constexpr NInt32 secondSkipFirst = 36, secondSkipLast = 107;

// Sample point indexes of a block's two windows.
struct Windows
{
	std::vector<NInt32> first, second;
};

// Both stages of one block, appended to the record.
NResult EncodeBlock(const FaceExtractParams &params, const double *pResponses, const Windows &windows,
	NLRecordData &record) noexcept
{
	// With 9 scales and 16 orientations a point has 1 + 144 = 145 values, and a first window
	// vector keeps 128 besides its norm.
	const NInt32 scales = params.ScaleCount, orientations = params.OrientationCount;
	const NInt32 pointValues = 1 + scales * orientations, firstStageValues = (scales - 1) * orientations;
	const FaceClusterModels &models = faceClusterModels;
	std::vector<double> vectors;
	try
	{
		// One buffer serves both stages in turn, so it takes the larger need: 81 * 129 = 10449
		// against 126 * 145 = 18270 values.
		vectors.resize(std::max(windows.first.size() * (1 + firstStageValues), windows.second.size() * pointValues));
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	FeatureBlock block{};
	N_CHECK(ReserveBlock(block, faceBlockCapacity));
	// Bytes past the encoded ones stay zero.
	std::fill_n(block.pData, faceBlockCapacity, NByte{0});
	// The coarsest scale is dropped from the first window.
	for (size_t i = 0; i < windows.first.size(); ++i)
	{
		double *pVector = vectors.data() + i * (1 + firstStageValues);
		std::copy_n(pResponses + static_cast<size_t>(windows.first[i]) * pointValues + 1, firstStageValues, pVector + 1);
		// The norm stored with the responses covers all scales, so it is computed anew for the
		// shortened vector.
		FaceVectorNorm(pVector, 1 + firstStageValues);
	}
	NSizeType firstBytes = 0, secondBytes = 0;
	// The range 0 to -1 is empty, so no vector is skipped. With both kinds of difference on, a
	// vector gives 128 + 96 = 224 bits, and the 81 of them 2268 bytes.
	NResult result = FaceEncodeVectors(vectors.data(), static_cast<NInt32>(windows.first.size()), scales - 1, orientations, 0,
		-1, params.UseClusterNormalization, models.First, 6, params.UseDiffsBetweenDirections, params.UseDiffsBetweenScales,
		block.pData, faceBlockCapacity, &firstBytes);
	if (N_SUCCEEDED(result))
	{
		for (size_t i = 0; i < windows.second.size(); ++i)
		{
			std::copy_n(pResponses + static_cast<size_t>(windows.second[i]) * pointValues, pointValues,
				vectors.data() + i * pointValues);
		}
		result = FaceEncodeVectors(vectors.data(), static_cast<NInt32>(windows.second.size()), scales, orientations,
			secondSkipFirst, secondSkipLast, params.UseClusterNormalization, models.Second, 3,
			params.UseDiffsBetweenDirections, params.UseDiffsBetweenScales, block.pData + firstBytes,
			faceBlockCapacity - firstBytes, &secondBytes);
	}
	// Once the add succeeds the record holds the block; on any failure before that it is released
	// here.
	if (N_SUCCEEDED(result)) result = NListAdd(&record.subrecords, sizeof(FeatureBlock), &block);
	if (N_FAILED(result))
	{
		ReleaseBlock(block);
		// FaceEncodeVectors returns N_E_FAILED without setting an error, so it is set here.
		return result == N_E_FAILED ? NSetError(N_E_FAILED) : NPassError(result);
	}
	record.subrecordSize = static_cast<NUInt32>(firstBytes + secondBytes);
	return N_OK;
}

// The encoder's geometry rests on the extractor's grids and bank sizes.
NResult CheckParams(const FaceExtractParams *pParams, const double *pResponses, HNLRecord hRecord) noexcept
{
	N_CHECK_NULL(pParams);
	N_CHECK_NULL(pResponses);
	N_CHECK_NULL(hRecord);
	N_CHECK_TYPE(hRecord, NLRecordTypeOf);
	// The cluster models are laid out for these sizes too: 8 * 16 = 128 and 9 * 16 = 144 values
	// per entry.
	if (pParams->ScaleCount != 9 || pParams->OrientationCount != 16)
		return NSetError(N_E_ARGUMENT, "pParams is invalid", "pParams");
	return N_OK;
}

} // namespace

// The cosine between the two vectors, from the norms in slot 0. A zero norm gives 0 instead of a
// division by zero.
double Biometrics::FaceVectorCorrelation(const double *pVector, const double *pModelEntry, NInt32 valueCount) noexcept
{
	if (pVector[0] == 0 || pModelEntry[0] == 0) return 0;
	double sum = 0;
	for (NInt32 i = 1; i <= valueCount; ++i) sum += pVector[i] * pModelEntry[i];
	return sum / (pVector[0] * pModelEntry[0]);
}

// length includes slot 0, unlike valueCount of FaceVectorCorrelation, and the old content of slot
// 0 does not enter the sum.
void Biometrics::FaceVectorNorm(double *pVector, NInt32 length) noexcept
{
	double sum = 0;
	for (NInt32 i = 1; i < length; ++i) sum += pVector[i] * pVector[i];
	pVector[0] = std::sqrt(sum);
}

// Cluster normalisation divides the values in pVectors in place, so the caller must refill them
// before another run. pWritten is set only on success.
NResult Biometrics::FaceEncodeVectors(double *pVectors, NInt32 vectorCount, NInt32 scaleCount, NInt32 orientationCount,
	NInt32 skipFirst, NInt32 skipLast, NBool useClusterNormalization, const double *const *ppModels, NInt32 modelCount,
	NBool useDiffsBetweenDirections, NBool useDiffsBetweenScales, NByte *pOutput, NSizeType outputSize,
	NSizeType *pWritten) noexcept
{
	if (!pVectors || !pOutput || !pWritten || vectorCount < 0 || scaleCount < 2 || orientationCount < 1) return N_E_FAILED;
	const NInt64 o = orientationCount, n = scaleCount * o;
	// Room for both kinds of difference, (scaleCount + scaleCount - 2) * o bits per vector, is
	// required even when one is off, and skipped vectors count as well. The second window thus
	// needs 126 * 256 / 8 = 4032 bytes free, though it writes at most 1728.
	if (static_cast<NInt64>(outputSize) < ((2 * scaleCount - 2) * vectorCount * o + 7) / 8) return N_E_FAILED;
	std::vector<double> means;
	try
	{
		means.resize(static_cast<size_t>(scaleCount));
	}
	catch (const std::bad_alloc &)
	{
		return N_E_OUT_OF_MEMORY;
	}
	NSizeType written = 0;
	NByte current = 0;
	int bit = 0;
	bool overflow = false;
	// Fills each byte from its lowest bit: a first bit that is set gives 1, an eighth gives 128.
	auto emit = [&](bool value) {
		current = static_cast<NByte>(current | (value ? 1 << bit : 0));
		if (++bit < 8) return;
		if (written < outputSize) pOutput[written++] = current;
		else overflow = true;
		current = 0;
		bit = 0;
	};
	for (NInt32 g = 0; g < vectorCount; ++g)
	{
		// The index still advances over skipped vectors, so g keeps naming the matching entry in
		// the models.
		if (skipFirst <= g && g <= skipLast) continue;
		double *v = pVectors + static_cast<size_t>(g) * (n + 1), *x = v + 1;
		if (useClusterNormalization && ppModels && modelCount > 0)
		{
			// Each sample point picks its own model. Ties keep the earliest, so models that are
			// all alike always select the first.
			double best = -1;
			const double *pEntry = ppModels[0] + static_cast<size_t>(g) * (n + 1);
			for (NInt32 m = 0; m < modelCount; ++m)
			{
				const double *pCandidate = ppModels[m] + static_cast<size_t>(g) * (n + 1);
				const double c = FaceVectorCorrelation(v, pCandidate, static_cast<NInt32>(n));
				if (c > best)
				{
					best = c;
					pEntry = pCandidate;
				}
			}
			for (NInt64 i = 0; i < n; ++i) x[i] /= pEntry[i + 1];
		}
		// Taken after the division above, since the scale differences below subtract these means
		// from the divided values.
		for (NInt32 s = 0; s < scaleCount; ++s)
		{
			double sum = 0;
			for (NInt64 j = 0; j < o; ++j) sum += x[s * o + j];
			means[static_cast<size_t>(s)] = sum / static_cast<double>(o);
		}
		if (useDiffsBetweenDirections)
		{
			// Compares each orientation with the next one of the same scale, wrapping at the end:
			// value 15 is compared with 0, and 31 with 16. Equal values give 0.
			for (NInt64 i = 0; i < n; ++i) emit(x[i] - x[i / o * o + (i % o + 1) % o] > 0);
		}
		if (useDiffsBetweenScales)
		{
			// Compares a scale with the one two further on, each less its own mean. With 16
			// orientations, l = 20 is scale 1, orientation 4, and meets value 52 of scale 3. The
			// last two scales have no partner.
			for (NInt64 l = 0; l < o * (scaleCount - 2); ++l)
			{
				const size_t s = static_cast<size_t>(l / o);
				emit((x[l] - means[s]) - (x[l + 2 * o] - means[s + 2]) > 0);
			}
		}
		if (bit != 0)
		{
			// Jumping to the last bit makes emit write out a partial byte with its unused high
			// bits zero, so each vector starts on a byte boundary.
			bit = 7;
			emit(false);
		}
	}
	if (overflow) return N_E_FAILED;
	*pWritten = written;
	return N_OK;
}

NResult Biometrics::FaceEncodeTranslatedBlocks(const FaceExtractParams *pParams, const double *pResponses,
	NInt32 translationType, HNLRecord hRecord) noexcept
{
	N_CHECK(CheckParams(pParams, pResponses, hRecord));
	// Starts on a grid 27 wide: 298 is row 11, column 1, and 28 is row 1, column 1. Type 1 shifts
	// this centre by one step up, left, right and down, type 2 diagonally, and type 3 does both.
	// The first two rows hold 5 starts and are zero after them, so blocks must stay 5 there.
	static const NInt32 firstStarts[3][9] = {{298, 271, 297, 299, 325}, {298, 270, 272, 324, 326},
		{298, 270, 272, 324, 326, 271, 297, 299, 325}};
	static const NInt32 secondStarts[3][9] = {{28, 1, 27, 29, 55}, {28, 0, 2, 54, 56}, {28, 0, 2, 54, 56, 1, 27, 29, 55}};
	if (translationType < 1 || translationType > 3)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "translationType is out of range", "translationType");
	const FaceFilterBank *pDense = pParams->DenseBank;
	// The windows need this grid: from row 2, column 2, the second one ends at row 2 + 39 = 41 and
	// column 2 + 24 = 26, the last of each.
	if (!pDense || pDense->XCount != 27 || pDense->YCount != 42)
		return NSetError(N_E_ARGUMENT, "pParams is invalid", "pParams");
	// Every third column and row of the dense grid: a 15-pixel lattice.
	const NInt32 rowStep = 3 * pDense->XCount, blocks = translationType == 3 ? 9 : 5;
	NLRecordData &record = FaceRecordOf(hRecord);
	for (NInt32 b = 0; b < blocks; ++b)
	{
		Windows windows;
		try
		{
			for (NInt32 i = 0; i < firstRows; ++i)
				for (NInt32 j = 0; j < windowColumns; ++j) windows.first.push_back(firstStarts[translationType - 1][b] + rowStep * i + 3 * j);
			for (NInt32 i = 0; i < 14; ++i)
				for (NInt32 j = 0; j < windowColumns; ++j) windows.second.push_back(secondStarts[translationType - 1][b] + rowStep * i + 3 * j);
		}
		catch (const std::bad_alloc &)
		{
			return NSetError(N_E_OUT_OF_MEMORY);
		}
		N_CHECK(EncodeBlock(*pParams, pResponses, windows, record));
	}
	return N_OK;
}

NResult Biometrics::FaceEncodeCoarseBlock(const FaceExtractParams *pParams, const double *pResponses, HNLRecord hRecord) noexcept
{
	N_CHECK(CheckParams(pParams, pResponses, hRecord));
	const FaceFilterBank *pCoarse = pParams->CoarseBank;
	if (!pCoarse || pCoarse->XCount != windowColumns || pCoarse->YCount != 23)
		return NSetError(N_E_ARGUMENT, "pParams is invalid", "pParams");
	// Positions 4 to 11 of this list, rows 5 to 19, are the ones EncodeBlock skips, so bits come
	// from rows 0 to 3, 21 and 22. The first window covers the even rows 4 to 20.
	static const NInt32 secondRows[14] = {0, 1, 2, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 22};
	Windows windows;
	try
	{
		for (NInt32 i = 0; i < firstRows; ++i)
			for (NInt32 j = 0; j < windowColumns; ++j) windows.first.push_back((4 + 2 * i) * windowColumns + j);
		for (NInt32 row : secondRows)
			for (NInt32 j = 0; j < windowColumns; ++j) windows.second.push_back(row * windowColumns + j);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return EncodeBlock(*pParams, pResponses, windows, FaceRecordOf(hRecord));
}
