// Specialised row routines for common format pairs with default ranges.
// Each works on canonical channel rows (order flags and plane layout already
// resolved) and cannot fail.

#include "conversion/Conversion.h"

#include "conversion/PackedRowKernels.h"
#include "formats/PixelFormatRules.h"

#include <algorithm>
#include <string.h>

namespace NMediaConversion
{

namespace
{

// (299 r + 587 g + 114 b + 500) / 1000 for r, g, b below 256, without a
// division: floor(s / 1000) = floor(floor(s / 8) / 125), and below 59074
// floor(x / 125) = (x * 33555) >> 22; every product fits in 32 bits.
constexpr NUInt32 WeightedGray(NUInt32 r, NUInt32 g, NUInt32 b) noexcept
{
	return (((299 * r + 587 * g + 114 * b + 500) >> 3) * 33555) >> 22;
}

constexpr bool WeightedGrayIsExact() noexcept
{
	for (NUInt32 s = 0; s <= 299 * 255 + 587 * 255 + 114 * 255 + 500; s++)
		if ((((s >> 3) * 33555) >> 22) != s / 1000) return false;
	return true;
}
static_assert(WeightedGrayIsExact());

void RgbToGray(const ChannelRows &dst, const ChannelRows &src, const Side &, const Side &, NInt length) noexcept
{
	const NByte *r = src.channel[0], *g = src.channel[1], *b = src.channel[2];
	NByte *gray = dst.channel[0];
	if (src.step == 3 && dst.step == 1)
	{
		// Packed pixels: the byte at offset o of each pixel gets its weight.
		const NByte *base = std::min({r, g, b});
		NUInt32 weights[3];
		weights[r - base] = 299;
		weights[g - base] = 587;
		weights[b - base] = 114;
		for (NInt i = WeightedGrayFromPacked(base, gray, length, weights); i < length; i++)
			gray[i] = static_cast<NByte>(WeightedGray(r[3 * i], g[3 * i], b[3 * i]));
		return;
	}
	for (NInt i = 0; i < length; i++)
		gray[i * dst.step] = static_cast<NByte>(WeightedGray(r[i * src.step], g[i * src.step], b[i * src.step]));
}

// The palette entry's colour channels in the source's colour order.
struct PaletteColours
{
	NSizeType red, green, blue;

	static PaletteColours Of(const Side &src) noexcept
	{
		return src.reversed ? PaletteColours{2, 1, 0} : PaletteColours{0, 1, 2};
	}
};

void Indexed8ToGray(const ChannelRows &dst, const ChannelRows &src, const Side &, const Side &srcSide,
	NInt length) noexcept
{
	const PaletteColours at = PaletteColours::Of(srcSide);
	const NByte *index = src.channel[0];
	NByte *gray = dst.channel[0];
	for (NInt i = 0; i < length; i++)
	{
		const NInt entry = index[i];
		const NByte *p = srcSide.palette + 3 * entry;
		gray[i * dst.step]
			= entry < srcSide.paletteLength ? static_cast<NByte>(WeightedGray(p[at.red], p[at.green], p[at.blue])) : 0;
	}
}

void GrayToRgb(const ChannelRows &dst, const ChannelRows &src, const Side &, const Side &, NInt length) noexcept
{
	const NByte *gray = src.channel[0];
	NByte *r = dst.channel[0], *g = dst.channel[1], *b = dst.channel[2];
	if (src.step == 1 && dst.step == 3)
	{
		for (NInt i = PackedFromGray(gray, std::min({r, g, b}), length); i < length; i++)
			r[3 * i] = g[3 * i] = b[3 * i] = gray[i];
		return;
	}
	for (NInt i = 0; i < length; i++) r[i * dst.step] = g[i * dst.step] = b[i * dst.step] = gray[i * src.step];
}

void Indexed8ToRgb(const ChannelRows &dst, const ChannelRows &src, const Side &, const Side &srcSide,
	NInt length) noexcept
{
	const PaletteColours at = PaletteColours::Of(srcSide);
	const NByte *index = src.channel[0];
	NByte *r = dst.channel[0], *g = dst.channel[1], *b = dst.channel[2];
	for (NInt i = 0; i < length; i++)
	{
		const NInt entry = index[i];
		const NByte *p = srcSide.palette + 3 * entry;
		const bool inPalette = entry < srcSide.paletteLength;
		r[i * dst.step] = inPalette ? p[at.red] : 0;
		g[i * dst.step] = inPalette ? p[at.green] : 0;
		b[i * dst.step] = inPalette ? p[at.blue] : 0;
	}
}

// Packed three-byte pixels on both sides (RGB and BGR rows, the commonest
// copy of all): their bytes reordered a vector at a time; how many pixels
// were done.
NInt CopyPackedChannels(const ChannelRows &dst, const ChannelRows &src, NInt length) noexcept
{
	if (dst.step != 3 || src.step != 3) return 0;
	const NByte *srcBase = std::min({src.channel[0], src.channel[1], src.channel[2]});
	NByte *dstBase = std::min({dst.channel[0], dst.channel[1], dst.channel[2]});
	NSizeType from[3] = {3, 3, 3};
	for (NInt c = 0; c < 3; c++)
	{
		const NSizeType to = static_cast<NSizeType>(dst.channel[c] - dstBase);
		const NSizeType at = static_cast<NSizeType>(src.channel[c] - srcBase);
		if (to > 2 || at > 2 || from[to] != 3) return 0;
		from[to] = at;
	}
	return ReorderedPacked(srcBase, dstBase, length, from);
}

// Copies every canonical channel of T to its position on the other side.
template <typename T, NInt channels>
void CopyChannels(const ChannelRows &dst, const ChannelRows &src, const Side &, const Side &, NInt length) noexcept
{
	NInt done = 0;
	if constexpr (sizeof(T) == 1 && channels == 3) done = CopyPackedChannels(dst, src, length);
	for (NInt c = 0; c < channels; c++)
	{
		const NByte *in = src.channel[c] + done * src.step;
		NByte *out = dst.channel[c] + done * dst.step;
		for (NInt i = done; i < length; i++, in += src.step, out += dst.step) memcpy(out, in, sizeof(T));
	}
}

struct RoutineEntry
{
	NPixelFormat dst;
	NPixelFormat src; // 0: the same as dst
	RowRoutine routine;
};

const RoutineEntry routines[] = {
	{0x301001, 0x303003, RgbToGray},
	{0x301001, 0x4303003, Indexed8ToGray},
	{0x302101, 0, CopyChannels<NUInt8, 2>},
	{0x312101, 0, CopyChannels<NUInt8, 2>},
	{0x302201, 0, CopyChannels<NUInt8, 2>},
	{0x312201, 0, CopyChannels<NUInt8, 2>},
	{0x402101, 0, CopyChannels<NUInt16, 2>},
	{0x412101, 0, CopyChannels<NUInt16, 2>},
	{0x402201, 0, CopyChannels<NUInt16, 2>},
	{0x412201, 0, CopyChannels<NUInt16, 2>},
	{0x303003, 0x303003, CopyChannels<NUInt8, 3>},
	{0x303003, 0x301001, GrayToRgb},
	{0x303003, 0x4303003, Indexed8ToRgb},
	{0x313003, 0, CopyChannels<NUInt8, 3>},
	{0x304103, 0, CopyChannels<NUInt8, 4>},
	{0x314103, 0, CopyChannels<NUInt8, 4>},
	{0x304203, 0, CopyChannels<NUInt8, 4>},
	{0x314203, 0, CopyChannels<NUInt8, 4>},
	{0x403003, 0, CopyChannels<NUInt16, 3>},
	{0x413003, 0, CopyChannels<NUInt16, 3>},
	{0x404103, 0, CopyChannels<NUInt16, 4>},
	{0x414103, 0, CopyChannels<NUInt16, 4>},
	{0x404203, 0, CopyChannels<NUInt16, 4>},
	{0x414203, 0, CopyChannels<NUInt16, 4>},
};

} // namespace

RowRoutine FindRowRoutine(NPixelFormat dstInterleaved, NPixelFormat srcInterleaved) noexcept
{
	for (const RoutineEntry &entry : routines)
		if (entry.dst == dstInterleaved && (entry.src ? entry.src : entry.dst) == srcInterleaved) return entry.routine;
	return nullptr;
}

}
