#ifndef N_PIXEL_FORMAT_RULES_H_INCLUDED
#define N_PIXEL_FORMAT_RULES_H_INCLUDED

// Checks and channel layout shared by the pixel-format operations, the
// conversion and the palettes.

#include <NPixelFormat.h>


namespace NMediaFormats
{

// -10 "<name> is invalid" (parameter <name>) unless the pixel format is valid.
NResult CheckPixelFormat(NPixelFormat pixelFormat, const char *name = "pixelFormat") noexcept;

// The positions of the canonical channels of a value on one side: colour
// channel k at colour[k], the extra channel at extra (when there is one).
struct ChannelOrder
{
	NInt colourCount;
	NInt colour[15];
	NInt extra;
	bool hasExtra;

	static ChannelOrder Of(NPixelFormat pixelFormat, bool reversed, bool extraFirst) noexcept
	{
		ChannelOrder order{};
		const NInt channelCount = static_cast<NInt>(NSampleFormatGetChannelCount(pixelFormat));
		order.hasExtra = NSampleFormatGetExtraChannel(pixelFormat) != 0;
		const NInt e = order.hasExtra ? 1 : 0;
		const NInt f = order.hasExtra && extraFirst ? 1 : 0;
		order.colourCount = channelCount - e;
		for (NInt k = 0; k < order.colourCount && k < 15; k++)
			order.colour[k] = reversed ? f + order.colourCount - 1 - k : f + k;
		order.extra = f ? 0 : order.colourCount;
		return order;
	}

	// The position of canonical channel k (the extra channel last).
	NInt PositionOf(NInt k) const noexcept
	{
		return k < colourCount ? colour[k] : extra;
	}
};

}

#endif
