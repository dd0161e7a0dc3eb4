/*
 * Locates each canonical channel within the current row, so that row code can ignore plane layout
 * and channel order. With three 2-byte channels the step is 6 when interleaved and 2 when
 * separated.
 */
#include "conversion/Conversion.h"

#include "formats/PixelFormatRules.h"

namespace NMediaConversion
{

ChannelRows ChannelRowsOf(const Side &side) noexcept
{
	ChannelRows rows{};
	if (side.indexed)
	{
		// One index a pixel; the routines read 8-bit indices byte by byte.
		rows.channel[0] = side.planes[0];
		// Indexed rows fill channel 0 alone.
		rows.step = 1;
		return rows;
	}
	const NMediaFormats::ChannelOrder order
		= NMediaFormats::ChannelOrder::Of(side.pixelFormat, side.reversed, side.extraFirst);
	rows.step = side.separated ? side.bytesPerChannel : side.bytesPerChannel * static_cast<NSizeType>(side.channelCount);
	for (NInt k = 0; k < side.channelCount; k++)
	{
		const NInt position = order.PositionOf(k);
		rows.channel[k] = side.separated ? side.planes[position]
			: side.planes[0] + static_cast<NSizeType>(position) * side.bytesPerChannel;
	}
	return rows;
}

}
