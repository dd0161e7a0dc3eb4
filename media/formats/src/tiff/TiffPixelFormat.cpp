/*
 * Turns the parsed fields of a TIFF directory into one NPixelFormat value and rejects combinations
 * that have none. PixelFormatOf tests the single fields first, then the samples against each
 * other, then lets the photometric value choose pixel type and extra channel, and checks the
 * predictor last. A rejection goes through Unsupported, which does not return, so later steps rely
 * on the earlier tests. TiffInfoGetPixelFormat runs this inside RunCodec and returns its result.
 */
#include "tiff/TiffPixelFormat.h"

#include "codecs/CodecFailure.h"

using NMediaCodecs::Check;
using NMediaCodecs::Fail;

namespace NTiff
{

namespace
{

[[noreturn]] void Unsupported(const char *message = nullptr)
{
	Fail(N_E_NOT_SUPPORTED, message);
}

bool IsSupportedCompression(NUInt32 compression)
{
	return compression == 1 || compression == 3 || compression == 4 || compression == 5 || compression == 32773;
}

NChannelFormat ChannelFormatOf(NInt32 sampleFormat)
{
	// Values other than 2 and 3 give unsigned; PixelFormatOf has limited the value to 1 to 3
	// before it calls this.
	return sampleFormat == 2 ? ncfSigned : sampleFormat == 3 ? ncfFloatingPoint : ncfUnsigned;
}

// The channels of an indexed image follow the colour map's field type.
void PaletteChannelsOf(NUInt32 fieldType, NChannelFormat &format, NInt &bits)
{
	switch (fieldType)
	{
	case ftByte: format = ncfUnsigned; bits = 8; break;
	case ftShort: format = ncfUnsigned; bits = 16; break;
	case ftLong: format = ncfUnsigned; bits = 32; break;
	case ftSByte: format = ncfSigned; bits = 8; break;
	case ftSShort: format = ncfSigned; bits = 16; break;
	case ftSLong: format = ncfSigned; bits = 32; break;
	case ftFloat: format = ncfFloatingPoint; bits = 32; break;
	case ftDouble: format = ncfFloatingPoint; bits = 64; break;
	default: Unsupported();
	}
}

NExtraChannel ExtraChannelOf(NInt32 kind)
{
	// The caller lets only kinds 1 and 2 through, so the second case stands for 1.
	return kind == 2 ? necAlpha : necPremultipliedAlpha;
}

} // namespace

NPixelFormat PixelFormatOf(const Ifd &ifd, NUInt32 flags)
{
	if (ifd.width > 2147483647u || ifd.length > 2147483647u) Unsupported("One of image dimensions too large.");
	if (!IsSupportedCompression(ifd.compression)) Unsupported("Not supported compression type");
	if (ifd.orientation != 1) Unsupported("Not supported orientation");
	if (ifd.fillOrder != 1 && ifd.fillOrder != 2) Unsupported("Not supported fill order");
	if (ifd.planarConfiguration != 1 && ifd.planarConfiguration != 2) Unsupported("Not supported planar configuration");
	const NUInt32 samples = ifd.SampleCount();
	// Needs at least one sample; Ifd starts out with one.
	const Sample &first = ifd.samples[0];
	switch (first.bits)
	{
	case 1: case 2: case 4:
		if (samples > 1) Unsupported();
		break;
	case 8: case 16: case 32: case 64:
		break;
	default:
		Unsupported("Not supported bits per channel value");
	}
	if (first.format < 1 || first.format > 3) Unsupported("Not supported sample format");
	// The result holds one format and one depth for the whole pixel, so samples of 8, 8 and 16
	// bits are refused.
	for (const Sample &sample : ifd.samples)
		if (sample.bits != first.bits || sample.format != first.format) Unsupported();
	const NInt32 extraKind = ifd.samples.back().extraKind;
	if (ifd.extraSampleCount > 1) Unsupported("Not supported extra sample count");
	if (ifd.extraSampleCount == 1 && (samples == 1 || (extraKind != 1 && extraKind != 2))) Unsupported();

	NPixelType pixelType = nptUndefined;
	NExtraChannel extra = necNone;
	// Cannot reach 0: one extra sample needs at least two samples to get here.
	const NUInt32 colours = samples - ifd.extraSampleCount;
	switch (ifd.photometric)
	{
	case 0:
	case 1:
	case 2:
	{
		const NUInt32 colourCount = ifd.photometric == 2 ? 3 : 1;
		pixelType = ifd.photometric == 2 ? nptRgb : nptGrayscale;
		// A surplus sample that was not declared counts as premultiplied alpha: RGB with 4 samples
		// and no extra. With one declared extra, 4 - 1 = 3 colours match and its kind decides.
		if (ifd.extraSampleCount == 0 && samples == colourCount + 1) extra = necPremultipliedAlpha;
		else if (ifd.extraSampleCount == 1 && colours == colourCount) extra = ExtraChannelOf(extraKind);
		else if (ifd.extraSampleCount != 0 || samples != colourCount) Unsupported();
		break;
	}
	case 3:
		if (samples != 1) Unsupported();
		break;
	default:
		// With the flag set, the pixel type stays undefined and no extra channel is set.
		if (!(flags & TIFF_READ_UNKNOWN_PHOTOMETRIC)) Unsupported("Unknown pixel type not supported");
		break;
	}

	const bool integer = first.format == 1 || first.format == 2;
	if (ifd.predictor != 1 && !(ifd.predictor == 2 && first.bits >= 8 && integer) &&
		!(ifd.predictor == 3 && first.format == 3))
		Unsupported();

	NPixelFormat pixelFormat = 0;
	if (ifd.photometric == 3)
	{
		NChannelFormat format = ncfUnsigned;
		NInt bits = 0;
		// An ftShort map with 8-bit samples gives three unsigned 16-bit channels and 8 as the
		// index depth.
		PaletteChannelsOf(ifd.colorMap.type, format, bits);
		Check(NPixelFormatMake(nptRgb, necNone, 3, format, bits, static_cast<NInt>(first.bits), NFalse, &pixelFormat));
		return pixelFormat;
	}
	// With a single sample both planar configurations give the same layout, so it is not marked
	// separated.
	const NBool separated = ifd.planarConfiguration == 2 && samples > 1 ? NTrue : NFalse;
	Check(NPixelFormatMake(pixelType, extra, static_cast<NInt>(samples), ChannelFormatOf(first.format),
		static_cast<NInt>(first.bits), 0, separated, &pixelFormat));
	return pixelFormat;
}

}

NResult TiffInfoGetPixelFormat(HNImageInfo hInfo, NUInt32 flags, NPixelFormat *pPixelFormat) noexcept
{
	N_CHECK_TYPE(hInfo, TiffInfoTypeOf);
	N_CHECK_NULL(pPixelFormat);
	return NMediaCodecs::RunCodec([&] {
		*pPixelFormat = NTiff::PixelFormatOf(NTiff::IfdOf(hInfo), flags);
		return N_OK;
	});
}
