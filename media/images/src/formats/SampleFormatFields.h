/*
 * Unpacks a sample format into plain numbers, so that one field can be changed and the whole set
 * passed back through creation and its checks.
 */
#ifndef N_SAMPLE_FORMAT_FIELDS_H_INCLUDED
#define N_SAMPLE_FORMAT_FIELDS_H_INCLUDED

// The seven fields of a sample format as the make operation takes them.

#include <NSampleFormat.h>

namespace NMediaFormats
{

struct SampleFields
{
	NInt sampleType;
	NInt extraChannel;
	NInt channelCount;
	NInt channelFormat;
	NInt bitsPerChannel;
	// Zero when the format is not indexed.
	NInt bitsPerIndex;
	NBool separated;

	// Widths come out as real bit counts, not as the stored codes.
	static SampleFields Decode(NSampleFormat value) noexcept
	{
		return {static_cast<NInt>(NSampleFormatGetSampleType(value)),
			static_cast<NInt>(NSampleFormatGetExtraChannel(value)),
			static_cast<NInt>(NSampleFormatGetChannelCount(value)),
			static_cast<NInt>(NSampleFormatGetChannelFormat(value)),
			static_cast<NInt>(NSampleFormatGetBitsPerChannel(value)),
			static_cast<NInt>(NSampleFormatGetBitsPerIndex(value)), NSampleFormatIsSeparated(value)};
	}
};

}

#endif
