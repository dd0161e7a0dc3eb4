/*
 * Writes an image as a JPEG 2000 file: OpenJPEG encodes the pixels to a raw code stream in memory,
 * and the box layer then wraps it and sends it to the writer's stream. WriterOpen must run first,
 * since it creates the big-endian binary writer that the boxes go through. Write checks its
 * handles and calls WriteImage, which settles the pixel format, builds a fresh info for the
 * header, converts the palette and the rows, encodes, and only then writes boxes. The codec
 * objects and blocks sit in holders, so a failing step can simply return.
 */
#include "jpeg2000/Jp2Header.h"
#include "jpeg2000/Jpeg2KFormatTypes.h"
#include "jpeg2000/OpenJpegIO.h"

#include "MediaCheck.h"

#include <NImage.h>
#include <NMedia.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NPixelFormatConversion.h>
#include <NTypeDefinition.h>

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

using namespace Jpeg2K;

namespace
{

NImageWriterType writerRecord;

// The cast is unchecked, so callers confirm the handle's type first, as WriterOpen and Write do.
Jpeg2KWriterInstance &WriterOf(HNImageWriter hWriter) noexcept
{
	return *reinterpret_cast<Jpeg2KWriterInstance *>(hWriter);
}

// The box stack lives as long as the writer object and is only emptied between files; the binary
// writer is made later, in WriterOpen.
NResult WriterInit(HNObject hObject) noexcept
{
	return NPassError(Jp2::InitBoxStack(reinterpret_cast<Jpeg2KWriterInstance *>(hObject)->boxes.stack));
}

void WriterDispose(HNObject hObject) noexcept
{
	Jp2::BoxWriter &boxes = reinterpret_cast<Jpeg2KWriterInstance *>(hObject)->boxes;
	NObjectFree(boxes.hWriter);
	boxes.hWriter = nullptr;
	Jp2::DisposeBoxStack(boxes.stack);
}

NResult WriterOpen(HNImageWriter hWriter, NUInt32) noexcept
{
	N_CHECK_TYPE(hWriter, Jpeg2KWriterTypeOf);
	Jpeg2KWriterInstance &writer = WriterOf(hWriter);
	// Opening again starts from an empty stack and a new binary writer. The handle is nulled
	// before the create call, so a create that fails without setting it leaves no freed handle for
	// WriterDispose to free a second time.
	NDequeClear(&writer.boxes.stack);
	NObjectFree(writer.boxes.hWriter);
	writer.boxes.hWriter = nullptr;
	return NPassError(NBinaryWriterCreate(writer.base.hStream, NFalse, nboBigEndian, &writer.boxes.hWriter));
}

NResult Check(HNImageWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) noexcept
{
	// Only the verdict matters here, so the pixel format, channel map and palette component are
	// not asked for; WriteImage runs the same validation again and collects them.
	return NPassError(Jpeg2KInfoValidate(hInfo, hImage, flags, nullptr, nullptr, nullptr));
}

// Owns the converted palette for the whole of WriteImage, because the entries are needed twice:
// for the header's columns and again when the rows are converted to indices.
struct BlockHolder
{
	void *p = nullptr;
	~BlockHolder() { NFree(p); }
};

// The ratios of the fixed-rate profiles' layers, in layer order.
constexpr float fixedRatios[] = {14.545454f, 22.857143f, 32.0f, 53.333332f, 80.0f, 133.33334f, 200.0f, 320.0f,
	533.33337f};

// The codec refuses more resolutions than halving the smaller side allows
// (each lower resolution needs at least one sample), so a profile's level
// count is clamped to what the image supports.
int ResolutionLevels(NInt32 profile, NUInt32 width, NUInt32 height) noexcept
{
	int levels = 6;
	if (profile == 2000 || profile == 2001)
	{
		// Here the count follows the image: the larger side is halved until it is 64 or less. A
		// side of 1000 goes 500, 250, 125, 62 and gives 4. A side of 64 or less gives 0, which the
		// clamp below raises to 1.
		levels = 0;
		for (NUInt32 side = std::max(width, height); side > 64; side /= 2) levels++;
	}
	// An 800 by 4 image asks for 4 levels under profile 2000, but its smaller side halves only
	// twice, so supported is 3 and 3 is returned. Starting at 1 keeps the upper bound of the clamp
	// from falling below its lower bound.
	int supported = 1;
	for (NUInt32 side = std::min(width, height); side > 1; side /= 2) supported++;
	return std::clamp(levels, 1, std::min(supported, OPJ_J2K_MAXRLVLS));
}

NResult SetParameters(opj_cparameters_t &p, const Jpeg2KInfoInstance &info, NPixelFormat pixelFormat, NUInt32 width,
	NUInt32 height) noexcept
{
	// The defaults must be set first, as they overwrite the whole structure; the fields not
	// assigned below keep OpenJPEG's defaults, among them the reversible wavelet for profiles 0
	// and 2001.
	opj_set_default_encoder_parameters(&p);
	p.cp_disto_alloc = 1;
	// The colour transform works on three components, so formats with any other channel count are
	// coded without it.
	p.tcp_mct = NSampleFormatGetChannelCount(pixelFormat) == 3 ? 1 : 0;
	switch (info.profile)
	{
	case 0:
		p.tcp_numlayers = 1;
		p.tcp_rates[0] = info.ratio;
		// The samples are palette indices here. A lossy rate could turn an index into its
		// neighbour, which may be an entirely different colour, so rate 0 asks for lossless
		// coding. There is also just one component, so no colour transform can apply.
		if (NSampleFormatIsIndexed(pixelFormat))
		{
			p.tcp_rates[0] = 0;
			p.tcp_mct = 0;
		}
		break;
	case 1000:
		// The layer count has to equal the number of rates filled in: the nine fixed ratios here,
		// and 10.0 followed by the same nine for profile 2000.
		p.tcp_numlayers = 9;
		std::copy(std::begin(fixedRatios), std::end(fixedRatios), p.tcp_rates);
		p.irreversible = 1;
		p.prog_order = OPJ_RPCL;
		break;
	case 2000:
		p.tcp_numlayers = 10;
		p.tcp_rates[0] = 10.0f;
		std::copy(std::begin(fixedRatios), std::end(fixedRatios), p.tcp_rates + 1);
		p.irreversible = 1;
		p.prog_order = OPJ_RLCP;
		break;
	case 2001:
		p.tcp_numlayers = 1;
		// Rate 0 puts no limit on the layer, and with the reversible wavelet left on the samples
		// are kept exactly.
		p.tcp_rates[0] = 0;
		p.prog_order = OPJ_RLCP;
		break;
	default: return NSetError(N_E_NOT_IMPLEMENTED);
	}
	p.numresolution = ResolutionLevels(info.profile, width, height);
	return N_OK;
}

// The image's palette as the info's palette columns, one per channel.
NResult SetPaletteColumns(Jpeg2KInfoInstance &info, HNImage hImage, NPixelFormat pixelFormat, BlockHolder &palette,
	NSizeType *pPaletteSize, NInt *pPaletteLength) noexcept
{
	NBool useDstPalette = NFalse;
	// The entries come back converted to pixelFormat in a block that the caller's holder frees.
	N_CHECK(NImageConvertPalette(hImage, pixelFormat, nullptr, 0, nullptr, 0, 0, &palette.p, pPaletteSize,
		pPaletteLength, &useDstPalette));
	const NUInt32 channels = NSampleFormatGetChannelCount(pixelFormat),
		bits = NSampleFormatGetBitsPerChannel(pixelFormat);
	if (bits != 8 && bits != 16 && bits != 32) return NSetError(N_E_NOT_IMPLEMENTED);
	// The length is narrowed to 16 bits in the next call, so a longer palette has to be refused
	// before that.
	if (*pPaletteLength > 65535) return NSetError(N_E_NOT_SUPPORTED);
	N_CHECK(Jpeg2KInfoSetPalette(info, static_cast<NUInt16>(*pPaletteLength), static_cast<NUInt8>(channels)));
	// Read after Jpeg2KInfoSetPalette, so the columns state the depth the info holds at that
	// point.
	const NByte depth = info.bitsPerComponent;
	const NByte *pEntries = static_cast<const NByte *>(palette.p);
	for (NUInt32 j = 0; j < channels; j++)
	{
		info.arPaletteColumnBits[j] = depth;
		for (NInt e = 0; e < *pPaletteLength; e++)
		{
			// Entries are stored channel by channel within each entry, while the info wants one
			// column per channel. For three 8-bit channels, channel 1 of entry 2 is at byte 2 * 3
			// + 1 = 7; with 16 bits it is at byte 14, low byte first.
			const NByte *p = pEntries + (static_cast<NSizeType>(e) * channels + j) * (bits / 8);
			NInt32 value = 0;
			if (bits == 8)
				value = *p;
			else if (bits == 16)
				value = static_cast<NInt32>(p[0] | p[1] << 8);
			else
				__builtin_memcpy(&value, p, 4);
			info.arPaletteColumns[j][e] = value;
		}
	}
	return N_OK;
}

// Widens one row to the 32-bit integers OpenJPEG works on. TSample is the unsigned type of the
// width, so signed samples go through the signed type to extend the sign: byte 0xFF becomes -1
// when signed and 255 when not.
template <typename TSample>
void CopyRow(const NByte *pRow, NInt32 *pComponent, NUInt32 width, bool isSigned) noexcept
{
	const TSample *row = reinterpret_cast<const TSample *>(pRow);
	if (isSigned)
		for (NUInt32 x = 0; x < width; x++)
			pComponent[x] = static_cast<NInt32>(static_cast<std::make_signed_t<TSample>>(row[x]));
	else
		for (NUInt32 x = 0; x < width; x++) pComponent[x] = static_cast<NInt32>(row[x]);
}

// The image as code-stream components, one per plane of the pixel format,
// each placed where the channel map puts it.
NResult MakeCodecImage(HNImage hImage, NPixelFormat pixelFormat, const ChannelMap &map, NUInt32 width, NUInt32 height,
	const void *pPalette, NSizeType paletteSize, NInt paletteLength, CodecImageHolder &image)
{
	const NUInt32 bits = NSampleFormatGetBitsPerChannel(pixelFormat), bytes = bits / 8;
	if (bits != 8 && bits != 16 && bits != 32) return NSetError(N_E_NOT_IMPLEMENTED);
	const bool isSigned = NSampleFormatGetChannelFormat(pixelFormat) == ncfSigned;
	const bool indexed = NSampleFormatIsIndexed(pixelFormat);
	const NUInt32 planes = indexed ? 1 : NSampleFormatGetPlaneCount(pixelFormat) > 1
		? NSampleFormatGetChannelCount(pixelFormat) : 1;
	// The loop below reads map[i] for each plane, so a shorter map is refused up front.
	if (map.size() < planes) return NSetError(N_E_ARGUMENT);
	std::vector<opj_image_cmptparm_t> parameters(planes);
	for (opj_image_cmptparm_t &c : parameters)
	{
		// Every component is full size; nothing is subsampled on writing, so a component's rows
		// are exactly width samples apart.
		c.dx = c.dy = 1;
		c.w = width;
		c.h = height;
		c.prec = bits;
		c.sgnd = isSigned ? 1 : 0;
	}
	OPJ_COLOR_SPACE colourSpace = OPJ_CLRSPC_UNKNOWN;
	if (!indexed && NPixelFormatGetPixelType(pixelFormat) == nptRgb) colourSpace = OPJ_CLRSPC_SRGB;
	if (!indexed && NPixelFormatGetPixelType(pixelFormat) == nptGrayscale) colourSpace = OPJ_CLRSPC_GRAY;
	// This also allocates the sample arrays that the row loop fills; they belong to the image and
	// go with its holder.
	image.p = opj_image_create(planes, parameters.data(), colourSpace);
	if (!image.p) return NSetError(N_E_ARGUMENT);
	// opj_image_create leaves the image area unset, and the encoder takes the picture's size from
	// it. With a spacing of 1 the area equals width by height.
	image.p->x0 = image.p->y0 = 0;
	image.p->x1 = width;
	image.p->y1 = height;

	// One row buffer per plane, reused for the whole image. The conversion keeps writing through
	// these pointers, so the buffers are declared before it and outlive it.
	std::vector<std::vector<NByte>> rows(planes, std::vector<NByte>(static_cast<NSizeType>(width) * bytes));
	std::vector<void *> rowPointers;
	for (auto &row : rows) rowPointers.push_back(row.data());
	NHalfMadeObject conversion;
	N_CHECK(NImageCreatePixelFormatConversion(hImage, pixelFormat, nullptr, 0, nullptr, 0, pPalette, paletteSize,
		paletteLength, rowPointers.data(), static_cast<NInt>(planes), 0, NFalse, 0, conversion.Out()));
	for (NUInt32 y = 0; y < height; y++)
	{
		// Each call yields the next row in the same buffers, so they must be copied out before the
		// next call, and the calls must run from the top row down.
		N_CHECK(NPixelFormatConversionConvert(conversion.Get()));
		for (NUInt32 i = 0; i < planes; i++)
		{
			// The map decides the target: plane i goes to the component it names, which need not
			// be number i.
			NInt32 *pComponent = image.p->comps[map[i].component].data + static_cast<NSizeType>(y) * width;
			switch (bytes)
			{
			case 1: CopyRow<NByte>(rows[i].data(), pComponent, width, isSigned); break;
			case 2: CopyRow<NUInt16>(rows[i].data(), pComponent, width, isSigned); break;
			default: CopyRow<NUInt32>(rows[i].data(), pComponent, width, isSigned); break;
			}
		}
	}
	return N_OK;
}

NResult Encode(opj_image_t *pImage, opj_cparameters_t &parameters, MemoryOutput &output) noexcept
{
	CodecHolder codec;
	// The raw code stream format is chosen because Jp2::WriteFile adds the file's boxes itself;
	// OpenJPEG's JP2 mode would add a second set.
	codec.p = opj_create_compress(OPJ_CODEC_J2K);
	if (!codec.p) return NSetError(N_E_FAILED);
	// Silenced before setup, so that messages from setup are dropped as well.
	SilenceCodec(codec.p);
	if (!opj_setup_encoder(codec.p, &parameters, pImage)) return NSetError(N_E_FAILED);
	// Declared after the codec and so destroyed before it, on success and on failure alike.
	StreamHolder stream;
	stream.p = CreateOutputStream(output);
	if (!stream.p) return NSetError(N_E_FAILED);
	// The three calls must run in this order, and each is skipped once one has failed. OpenJPEG
	// reports only true or false, so output.failed is what tells a failed allocation in the write
	// callback from any other error.
	if (!opj_start_compress(codec.p, pImage, stream.p) || !opj_encode(codec.p, stream.p) ||
		!opj_end_compress(codec.p, stream.p))
		return NSetError(output.failed ? N_E_OUT_OF_MEMORY : N_E_FAILED);
	return N_OK;
}

NResult WriteImage(Jpeg2KWriterInstance &writer, HNImage hImage, HNImageInfo hInfo, NUInt32 flags)
{
	NUInt32 width = 0, height = 0;
	NFloat horz = 0, vert = 0;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetHorzResolution(hImage, &horz));
	N_CHECK(NImageGetVertResolution(hImage, &vert));
	NPixelFormat pixelFormat = 0;
	// The first validation, against the caller's info, yields the pixel format to encode in.
	N_CHECK(Jpeg2KInfoValidate(hInfo, hImage, flags, &pixelFormat, nullptr, nullptr));

	// The header written is made from the pixel format encoded, not from
	// whatever the caller's info holds.
	HNImageFormat hFormat = Jpeg2KInfoOf(hInfo).base.hFormat ? Jpeg2KInfoOf(hInfo).base.hFormat : writer.base.hFormat;
	NHalfMadeObject writeInfo;
	N_CHECK(NImageFormatCreateInfo(hFormat, writeInfo.Out()));
	if (!writeInfo.Get()) return NSetErrorArgNull("hWriteInfo");
	N_CHECK(NCheckInstance(writeInfo.Get(), Jpeg2KInfoTypeOf(), "hWriteInfo"));
	Jpeg2KInfoInstance &info = Jpeg2KInfoOf(writeInfo.Get());
	// Only the profile and ratio are taken over from the caller's info; the remaining values set
	// here come from the image or the chosen pixel format.
	info.profile = Jpeg2KInfoOf(hInfo).profile;
	info.ratio = Jpeg2KInfoOf(hInfo).ratio;
	N_CHECK(Jpeg2KInfoSetFromPixelFormat(writeInfo.Get(), pixelFormat));
	info.width = width;
	info.height = height;
	info.horzResolution = horz;
	info.vertResolution = vert;
	ChannelMap map;
	NInt paletteComponent = -1;
	// The second validation runs on the new info, so the channel map matches the header that will
	// be written.
	N_CHECK(Jpeg2KInfoValidate(writeInfo.Get(), hImage, flags, &pixelFormat, &map, &paletteComponent));

	BlockHolder palette;
	NSizeType paletteSize = 0;
	NInt paletteLength = 0;
	if (NSampleFormatIsIndexed(pixelFormat))
		N_CHECK(SetPaletteColumns(info, hImage, pixelFormat, palette, &paletteSize, &paletteLength));

	opj_cparameters_t parameters;
	N_CHECK(SetParameters(parameters, info, pixelFormat, width, height));
	CodecImageHolder image;
	N_CHECK(MakeCodecImage(hImage, pixelFormat, map, width, height, palette.p, paletteSize, paletteLength, image));
	// The code stream is collected in memory first, so an encoding failure returns before any box
	// is written.
	MemoryOutput output{{}, 0, false};
	N_CHECK(Encode(image.p, parameters, output));

	// Drops entries that an earlier write may have left on the stack when it failed part way.
	NDequeClear(&writer.boxes.stack);
	return NPassError(Jp2::WriteFile(writer.boxes, info, output.bytes.data(), output.bytes.size()));
}

NResult Write(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags) noexcept
{
	N_CHECK_TYPE(hWriter, Jpeg2KWriterTypeOf);
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	N_CHECK_TYPE(hImage, NImageTypeOf);
	// The vectors used for the rows and the map can throw, and this function is noexcept, so
	// running out of memory has to become a result here rather than end the program.
	try
	{
		return NPassError(WriteImage(WriterOf(hWriter), hImage, hInfo, flags));
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

} // namespace

HNType Jpeg2KWriterTypeOf(void) noexcept
{
	return NTypeDefine<Jpeg2KWriterInstance, NImageWriterInstance, NImageWriterType>(writerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageWriterTypeOf, .szName = u"Jpeg2KWriter",
			.pSetSlots = [](NImageWriterType &record) noexcept
			{
				record.type.pInit = WriterInit;
				record.type.pDispose = WriterDispose;
				record.pOpen = WriterOpen;
				record.pCheck = Check;
				record.pWrite = Write;
			}});
}
