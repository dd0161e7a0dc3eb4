/*
 * Folds twelve image measures into one 0..100 quality through a stored quadratic form, and
 * squeezes single measures into bytes, clamping what falls outside.
 */
#include "iris/IrisSegmenterQuality.h"

#include <cmath>

namespace Biometrics
{

namespace
{

// c(i, j) for i <= j, row by row.
constexpr float coefficients[78] = {-1005.78571f, 201.26828f, 1735.56702f, -2028.72864f, 727.177307f, -743.833557f,
	1.81421697f, -4.1094532f, -3.06275892f, 22.6782227f, 165.580551f, 253.418457f, -533.257874f, -433.573914f,
	476.104919f, 229.069153f, 469.875793f, 1.77806306f, 8.61616898f, 30.7132053f, -171.873795f, -145.491058f,
	1521.42334f, -34904.1289f, 5841.36768f, 27254.2715f, -8119.43408f, 8.54344177f, 13.3462687f, 1435.62109f,
	1380.7168f, 515.832092f, -5471.15479f, -6015.12695f, 9130.8457f, -2148.69824f, 0.953455985f, 0.930033982f,
	-241.617096f, 176.755508f, 750.864868f, -4639.54639f, -10843.668f, 3486.92896f, -0.715888977f, -6.46633387f,
	-223.267563f, -530.369019f, -675.142822f, 5313.13086f, -1815.2417f, -1.07990098f, 1.96208799f, -52.9845848f,
	139.391647f, 170.860947f, 192.301666f, -0.0475470014f, -0.0165030006f, 0.111353002f, 1.41115999f,
	-0.209313005f, 6.76412296f, -0.0128610004f, 0.740438998f, 0.302314997f, 0.385031015f, -3.51601696f,
	10.0753202f, 30.382988f, -30.5007381f, 60.2326546f, -21.9510002f, -0.772482991f, -11.0147228f, -27.5339088f,
	266.760742f, -1141.23083f};

} // namespace

NInt32 IrisSegmenterQuality(const float x[12]) noexcept
{
	float Q = 0;
	NInt32 n = 0;
	// n walks the upper triangle in 12 + 11 + .. + 1 = 78 steps, so table order and loop order
	// must change together.
	for (NInt32 i = 0; i < 12; ++i)
		for (NInt32 j = i; j < 12; ++j) Q += coefficients[n++] * x[i] * x[j];
	// A sum of 429 maps to 50 and a further 215 adds 25: 644 gives 75, 859 gives 100.
	const double quality = std::trunc((static_cast<double>(Q) - 429) * 25 / 215 + 50);
	// Negated so that NaN ends at 0 too.
	if (!(quality > 0)) return 0;
	return quality < 100 ? static_cast<NInt32>(quality) : 100;
}

NByte IrisMeasureByte(double value) noexcept
{
	const double truncated = std::trunc(value);
	// Clamping comes before the cast, which is undefined for values a byte cannot hold.
	if (!(truncated > 0)) return 0;
	return truncated < 255 ? static_cast<NByte>(truncated) : 254;
}

}
