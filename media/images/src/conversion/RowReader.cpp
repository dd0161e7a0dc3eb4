// The row reader of the general way: one source row into five rows of
// values normalised by each channel's minimum and maximum.

#include "conversion/Conversion.h"
#include "conversion/ChannelNormalise.h"

#include "MediaCheck.h"
#include "formats/ChannelValues.h"

#include <algorithm>

using namespace NMediaFormats;

namespace NMediaConversion
{

namespace
{

// 1, 2 and 4 bits: consecutive bytes, most significant bits first.
void NormaliseSubByte(const NByte *pRow, NInt bits, NByte m, NByte M, NInt length, double *pOut) noexcept
{
	const NInt perByte = 8 / bits;
	const NByte mask = static_cast<NByte>((1 << bits) - 1);
	// The minimum may be above the maximum for an inverted range, and std::clamp needs ordered
	// bounds. The formula below keeps m and M unswapped, so with m = 15 and M = 0 a value of 3
	// becomes (3 - 15) / (0 - 15) = 0.8.
	const NByte lo = std::min(m, M), hi = std::max(m, M);
	for (NInt i = 0; i < length; i++)
	{
		// With 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0.
		const NInt shift = 8 - bits * (i % perByte + 1);
		NByte x = static_cast<NByte>((pRow[i / perByte] >> shift) & mask);
		// An empty range would divide by zero, so the whole channel reads as 0.
		if (m == M)
		{
			pOut[i] = 0.0;
			continue;
		}
		x = std::clamp(x, lo, hi);
		pOut[i] = static_cast<double>((static_cast<long double>(x) - m) / (static_cast<long double>(M) - m));
	}
}

// T selects how the samples and their limits are read; k picks both the channel's start and its
// own minimum and maximum, while all channels share one step.
template <typename T>
void NormaliseCanonical(const Side &side, const ChannelRows &rows, NInt k, NInt length, double *pOut) noexcept
{
	NormaliseChannel<T>(rows.channel[k], rows.step, LoadChannel<T>(side.minValue, k), LoadChannel<T>(side.maxValue, k),
		length, pOut);
}

// Turns the run-time channel kind into the matching template instance. ReadRow calls it once per
// channel, with k counting colours first and the extra channel last.
NResult ReadChannel(const Side &side, const ChannelRows &rows, NInt k, NInt length, double *pOut) noexcept
{
	switch (ChannelKindOf(side.pixelFormat))
	{
	case ChannelKind::u1:
	case ChannelKind::u2:
	case ChannelKind::u4:
		// Several samples share a byte here, so there is no byte step between channels; the single
		// gray channel is read from the start of its row.
		if (side.pixelType != nptGrayscale) return NSetError(N_E_NOT_IMPLEMENTED);
		NormaliseSubByte(rows.channel[0], side.bitsPerChannel, side.minValue[0], side.maxValue[0], length, pOut);
		return N_OK;
	case ChannelKind::u8: NormaliseCanonical<NUInt8>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::u16: NormaliseCanonical<NUInt16>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::u32: NormaliseCanonical<NUInt32>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::u64: NormaliseCanonical<NUInt64>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::s8: NormaliseCanonical<NInt8>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::s16: NormaliseCanonical<NInt16>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::s32: NormaliseCanonical<NInt32>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::s64: NormaliseCanonical<NInt64>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::f32: NormaliseCanonical<NSingle>(side, rows, k, length, pOut); return N_OK;
	case ChannelKind::f64: NormaliseCanonical<NDouble>(side, rows, k, length, pOut); return N_OK;
	default: return NSetError(N_E_NOT_IMPLEMENTED);
	}
}

// Brings colours to the form the destination expects. Alpha itself is left unchanged, and pairs of
// extra channels not named here leave the colours alone too.
void ApplyAlphaRule(NInt srcExtraChannel, NInt dstExtraChannel, NInt length, double *const *arRows) noexcept
{
	const double *alpha = arRows[rowAlpha];
	if (srcExtraChannel == necAlpha && (dstExtraChannel == necNone || dstExtraChannel == necPremultipliedAlpha))
	{
		// A destination without an extra channel also gets multiplied colours, which amounts to
		// blending over black: 0.8 at alpha 0.5 becomes 0.4.
		for (NInt i = 0; i < length; i++)
			if (alpha[i] != 1.0)
				for (NInt r = rowIntensity; r <= rowBlue; r++) arRows[r][i] *= alpha[i];
	}
	else if (srcExtraChannel == necPremultipliedAlpha && dstExtraChannel == necAlpha)
	{
		// Alpha 0 is skipped because the original colour cannot be recovered and the division
		// would fail. Otherwise 0.2 at alpha 0.5 returns to 0.4; a colour larger than its alpha
		// ends above 1, as nothing clamps it here.
		for (NInt i = 0; i < length; i++)
			if (alpha[i] != 0.0 && alpha[i] != 1.0)
				for (NInt r = rowIntensity; r <= rowBlue; r++) arRows[r][i] /= alpha[i];
	}
}

} // namespace

// Fills intensity, red, green, blue and alpha whatever the source type, so the writer can take the
// rows it needs. The caller provides room for length doubles in each row.
NResult ReadRow(const Side &side, const ChannelRows &rows, NInt length, double *const *arRows,
	NInt dstExtraChannel) noexcept
{
	if (length >= (1 << 29)) return NSetError(N_E_OVERFLOW);
	if (!arRows[rowAlpha] && length > 0) return NSetErrorArgNull("pAlphaRow");
	// Pixels are opaque unless an extra channel overwrites this row below.
	std::fill(arRows[rowAlpha], arRows[rowAlpha] + length, 1.0);
	if (side.pixelType == nptUndefined) return NSetError(N_E_NOT_SUPPORTED, "Undefined pixel type read is not supported");
	if (side.pixelType != nptGrayscale && side.pixelType != nptRgb) return NSetError(N_E_NOT_IMPLEMENTED);
	const bool hasExtra = side.extraChannel != necNone;
	if (side.pixelType == nptGrayscale)
	{
		N_CHECK(ReadChannel(side, rows, 0, length, arRows[rowIntensity]));
		if (hasExtra) N_CHECK(ReadChannel(side, rows, 1, length, arRows[rowAlpha]));
		// Gray counts as equal red, green and blue, so a colour destination needs no special case.
		std::copy(arRows[rowIntensity], arRows[rowIntensity] + length, arRows[rowRed]);
		std::copy(arRows[rowIntensity], arRows[rowIntensity] + length, arRows[rowGreen]);
		std::copy(arRows[rowIntensity], arRows[rowIntensity] + length, arRows[rowBlue]);
	}
	else
	{
		if (side.bitsPerChannel < 8) return NSetError(N_E_NOT_IMPLEMENTED);
		N_CHECK(ReadChannel(side, rows, 0, length, arRows[rowRed]));
		N_CHECK(ReadChannel(side, rows, 1, length, arRows[rowGreen]));
		N_CHECK(ReadChannel(side, rows, 2, length, arRows[rowBlue]));
		if (hasExtra) N_CHECK(ReadChannel(side, rows, 3, length, arRows[rowAlpha]));
		const double *red = arRows[rowRed], *green = arRows[rowGreen], *blue = arRows[rowBlue];
		double *intensity = arRows[rowIntensity];
		// The weights sum to 1000, so white stays at 1 and pure red gives 0.299.
		for (NInt i = 0; i < length; i++) intensity[i] = (299 * red[i] + 587 * green[i] + 114 * blue[i]) / 1000;
	}
	// This runs last because it scales intensity along with the colours, and needs the alpha row
	// already read. A negative dstExtraChannel leaves the values as stored.
	if (dstExtraChannel >= 0) ApplyAlphaRule(side.extraChannel, dstExtraChannel, length, arRows);
	return N_OK;
}

}
