#ifndef JPEG_LOSSLESS_CODING_H_INCLUDED
#define JPEG_LOSSLESS_CODING_H_INCLUDED

// What the lossless encoder and decoder share: the predictors, the walk
// over restart intervals and the difference categories.

#include <NTypes.h>

namespace NMediaCodecs
{

// Prediction of a sample from its left (ra), upper (rb) and upper-left (rc)
// neighbours by predictor 1..7.
inline NInt JpegPredict(NInt predictor, NInt ra, NInt rb, NInt rc)
{
	switch (predictor)
	{
	case 1: return ra;
	case 2: return rb;
	case 3: return rc;
	case 4: return ra + rb - rc;
	case 5: return ra + ((rb - rc) >> 1);
	case 6: return rb + ((ra - rc) >> 1);
	default: return (ra + rb) >> 1;
	}
}

// Walks a plane's samples in raster order and tells which prediction each
// takes: the first sample of the scan and of every restart interval the
// middle value, the rest of that line its left neighbour, the first sample
// of every later line its upper neighbour, all others the predictor.
class JpegPredictionWalk
{
public:
	JpegPredictionWalk(NUInt32 restartInterval) : restartInterval_(restartInterval) {}

	enum Kind
	{
		Initial,
		Left,
		Up,
		Full,
	};

	// For the sample at (x, y), in raster order; true in startsInterval when
	// a restart interval (other than the first) begins with it.
	Kind Next(NUInt32 x, NUInt32 y, bool &startsInterval)
	{
		startsInterval = false;
		if (restartInterval_ != 0)
		{
			if (left_ == 0)
			{
				startsInterval = !first_;
				left_ = restartInterval_;
				intervalRow_ = y;
				atStart_ = true;
			}
			left_--;
		}
		else if (first_)
		{
			intervalRow_ = y;
			atStart_ = true;
		}
		first_ = false;
		if (atStart_)
		{
			atStart_ = false;
			return Initial;
		}
		if (y == intervalRow_) return Left;
		return x == 0 ? Up : Full;
	}

private:
	NUInt32 restartInterval_;
	NUInt32 left_ = 0;
	NUInt32 intervalRow_ = 0;
	bool first_ = true;
	bool atStart_ = false;
};

// Number of significant bits of a difference's magnitude (0..16); the
// difference is taken modulo 2^16, 32768 being category 16.
inline NUInt JpegCategory(NInt16 difference)
{
	const NUInt magnitude = difference < 0 ? static_cast<NUInt>(-static_cast<NInt>(difference)) : static_cast<NUInt>(difference);
	return magnitude == 0 ? 0 : 32 - static_cast<NUInt>(__builtin_clz(magnitude));
}

}

#endif
