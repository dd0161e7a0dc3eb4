/*
 * Reads a JP2 file into an info and, if asked, an image. The box layer fills the info from the
 * file type and header boxes; that info then yields the pixel format and channel map before the
 * code stream is fetched. OpenJPEG decodes the code stream in memory, and its result must agree
 * with the header, because later steps trust the info's size, depths and component numbers.
 * Finally each mapped component is rescaled into its image plane, or the indices and palette are
 * stored as such. The reader object keeps the box stack and a binary reader over the framework's
 * stream.
 */
#include "jpeg2000/Jp2Header.h"
#include "jpeg2000/Jpeg2KCodeStream.h"
#include "jpeg2000/Jpeg2KFormatTypes.h"
#include "jpeg2000/Jpeg2KSamples.h"
#include "jpeg2000/OpenJpegIO.h"

#include "MediaCheck.h"

#include <NImage.h>
#include <NMedia.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include <new>
#include <vector>

using namespace Jpeg2K;

namespace
{

// Samples (width x height x components) a code stream may decode to: the
// codec holds each as a 32-bit integer.
constexpr NUInt64 maxSamples = NUInt64{1} << 28;

NImageReaderType readerRecord;

Jpeg2KReaderInstance &ReaderOf(HNImageReader hReader) noexcept
{
	return *reinterpret_cast<Jpeg2KReaderInstance *>(hReader);
}

// The box stack lives as long as the reader object: it is set up here, emptied at each read and
// released in ReaderDispose.
NResult ReaderInit(HNObject hObject) noexcept
{
	return NPassError(Jp2::InitBoxStack(reinterpret_cast<Jpeg2KReaderInstance *>(hObject)->boxes.stack));
}

void ReaderDispose(HNObject hObject) noexcept
{
	Jp2::BoxReader &boxes = reinterpret_cast<Jpeg2KReaderInstance *>(hObject)->boxes;
	NObjectFree(boxes.hReader);
	boxes.hReader = nullptr;
	Jp2::DisposeBoxStack(boxes.stack);
}

// Drops the binary reader of an earlier open before making a new one. The pointer is nulled in
// between, so a failed creation leaves nothing for ReaderDispose to free again. JP2 fields are
// big-endian, hence the byte order.
NResult ReaderOpen(HNImageReader hReader, NUInt32) noexcept
{
	N_CHECK_TYPE(hReader, Jpeg2KReaderTypeOf);
	Jpeg2KReaderInstance &reader = ReaderOf(hReader);
	NObjectFree(reader.boxes.hReader);
	reader.boxes.hReader = nullptr;
	return NPassError(NBinaryReaderCreate(reader.base.hStream, NFalse, nboBigEndian, &reader.boxes.hReader));
}

// Borrows the component's samples without copying, so the view must not outlive the decoded image.
ComponentView ViewOf(const opj_image_comp_t &c) noexcept
{
	return {c.data, c.w, c.h, c.dx, c.dy};
}

// The decoded code stream against the JP2 header: size, component count
// and, for every component an image channel takes, depth and layout.
NResult CheckCodeStream(const opj_image_t &image, const Jpeg2KInfoInstance &info, const ChannelMap &map) noexcept
{
	// The image must start at the grid origin, so that x1 and y1 are the width and height
	// themselves.
	if (image.x0 != 0 || image.y0 != 0 || image.x1 != info.width || image.y1 != info.height)
		return NSetErrorFileFormat("JPEG 2000 code stream info does not match JP2 header");
	// Together with the range check made while the map was built, this keeps channel.component
	// within comps in the loop below.
	if (image.numcomps != info.componentCount)
		return NSetErrorFileFormat("JPEG 2000 code stream number of component does not match JP2 header value");
	for (const Channel &channel : map)
	{
		const opj_image_comp_t &c = image.comps[channel.component];
		const NUInt8 depth = Jpeg2KComponentDepth(info, channel.component);
		if (c.prec != Precision(depth) || (c.sgnd != 0) != IsSigned(depth))
			return NSetErrorFileFormat("JPEG 2000 code stream component info does not match JP2 header");
		// Must come before the size test, which divides by both steps.
		if (c.dx == 0 || c.dy == 0) return NSetErrorFileFormat("JPEG 2000 code stream component info is invalid");
		// A subsampled component has the image size divided by its step, rounded up: width 5 with
		// step 2 gives (5 + 2 - 1) / 2 = 3.
		if (c.x0 != 0 || c.y0 != 0 || c.w != (info.width + c.dx - 1) / c.dx || c.h != (info.height + c.dy - 1) / c.dy)
			return NSetError(N_E_NOT_SUPPORTED, "Not supported JPEG 2000 code stream reference grid configuration");
	}
	return N_OK;
}

// On success the decoded image stays in the caller's holder, with sample data present for every
// component the map uses.
NResult Decode(const std::vector<NByte> &codeStream, const Jpeg2KInfoInstance &info, const ChannelMap &map,
	CodecImageHolder &image) noexcept
{
	// The code stream's size and coding styles are checked before the codec
	// reads them, so that it never sets up more than the JP2 header
	// promised or more than any real image needs.
	if (static_cast<NUInt64>(info.width) * info.height * info.componentCount > maxSamples)
		return NSetError(N_E_OVERFLOW, "JPEG 2000 image is too large");
	N_CHECK(CheckCodeStreamWork(codeStream, info));
	CodecHolder codec;
	// The box layer has already taken the code stream out of its JP2 wrapper, so the raw code
	// stream codec is used.
	codec.p = opj_create_decompress(OPJ_CODEC_J2K);
	if (!codec.p) return NSetError(N_E_FAILED, "Could not initialize JPEG 2000 decoder");
	SilenceCodec(codec.p);
	opj_dparameters_t parameters;
	opj_set_default_decoder_parameters(&parameters);
	if (!opj_setup_decoder(codec.p, &parameters)) return NSetError(N_E_FAILED, "Could not initialize JPEG 2000 decoder");
	// Declared before the stream holder and so destroyed after it, since the stream reads through
	// this object.
	MemoryInput input{codeStream.data(), codeStream.size(), 0};
	StreamHolder stream;
	stream.p = CreateInputStream(input);
	if (!stream.p) return NSetError(N_E_FAILED, "Could not open JPEG 2000 code stream");
	if (!opj_read_header(stream.p, codec.p, &image.p))
		return NSetError(N_E_FAILED, "Could not decode JPEG 2000 code stream");
	// Compared once after the header, to refuse a mismatch before the costly decode, and again at
	// the end, since the decoder works on the same image structure and may have changed it.
	N_CHECK(CheckCodeStream(*image.p, info, map));
	if (!opj_decode(codec.p, stream.p, image.p) || !opj_end_decompress(codec.p, stream.p))
		return NSetError(N_E_FAILED, "Could not decode JPEG 2000 code stream");
	// A successful decode does not by itself mean that each component has samples, and FillImage
	// reads these pointers.
	for (const Channel &channel : map)
		if (!image.p->comps[channel.component].data) return NSetError(N_E_FAILED, "Could not decode JPEG 2000 code stream");
	return NPassError(CheckCodeStream(*image.p, info, map));
}

// Sample layout of the image being filled, to which components and palette entries are rescaled.
struct Target
{
	NUInt32 bits, bytes;
	bool isSigned;
};

// The palette of an indexed image: every channel from its palette column.
NResult BuildPalette(const Jpeg2KInfoInstance &info, const ChannelMap &map, NPixelFormat pixelFormat, const Target &t,
	std::vector<NByte> &palette, NInt *pLength)
{
	// Takes the smaller of the file's entry count and what the format can hold: with a limit of
	// 256, a palette of 300 entries is cut to 256.
	const NInt length = static_cast<NInt>(info.paletteEntryCount) < static_cast<NInt>(NSampleFormatGetMaxPaletteLength(pixelFormat))
		? info.paletteEntryCount : static_cast<NInt>(NSampleFormatGetMaxPaletteLength(pixelFormat));
	// Entries are stored interleaved. With 3 channels of 2 bytes an entry takes 6 bytes, so
	// channel 1 of entry 2 starts at 2 * 6 + 1 * 2 = 14.
	const NSizeType channels = map.size(), entryBytes = channels * t.bytes;
	palette.assign(static_cast<NSizeType>(length) * entryBytes, 0);
	for (NSizeType j = 0; j < channels; j++)
	{
		const NUInt8 depth = info.arPaletteColumnBits[map[j].paletteColumn];
		const Rescale rescale(Precision(depth), IsSigned(depth), t.bits, t.isSigned);
		// Treats the palette column as a component one row high without subsampling, so the same
		// FillPlane serves both.
		const ComponentView column{info.arPaletteColumns[map[j].paletteColumn], static_cast<NUInt32>(length), 1, 1, 1};
		// One row of `length` entries whose samples lie entryBytes apart:
		// written through a plane of one sample per entry, then spread.
		std::vector<NByte> row(static_cast<NSizeType>(length) * t.bytes);
		FillPlane(column, {row.data(), row.size(), static_cast<NUInt32>(length), 1, t.bytes}, rescale);
		for (NInt e = 0; e < length; e++)
			__builtin_memcpy(palette.data() + static_cast<NSizeType>(e) * entryBytes + j * t.bytes,
				row.data() + static_cast<NSizeType>(e) * t.bytes, t.bytes);
	}
	// An indexed image is converted through its palette alone, as the pixels are only indices. The
	// step of `channels` samples skips from entry to entry.
	if (info.enumeratedColourspace == sycc && channels >= 3)
		SyccToRgb(palette.data(), palette.data() + t.bytes, palette.data() + 2 * t.bytes, static_cast<NSizeType>(length),
			channels, t.bytes, t.bits, t.isSigned);
	*pLength = length;
	return N_OK;
}

// Can throw bad_alloc from its vectors, so it must run inside ReadImage's try block.
NResult FillImage(const opj_image_t &decoded, const Jpeg2KInfoInstance &info, const ChannelMap &map,
	NPixelFormat pixelFormat, NInt paletteComponent, HNImage *phImage)
{
	const Target t{NSampleFormatGetBitsPerChannel(pixelFormat), NSampleFormatGetBytesPerChannel(pixelFormat),
		NSampleFormatGetChannelFormat(pixelFormat) == ncfSigned};
	N_CHECK(CheckTargetBits(t.bits));
	// Holds the new image until Release at the end, so an early return does not hand out a
	// half-filled one.
	NHalfMadeObject image;
	std::vector<NByte> palette;
	NInt paletteLength = 0;
	const bool indexed = NSampleFormatIsIndexed(pixelFormat);
	if (indexed) N_CHECK(BuildPalette(info, map, pixelFormat, t, palette, &paletteLength));
	N_CHECK(NImageCreateEx(pixelFormat, nullptr, 0, nullptr, 0, indexed ? palette.data() : nullptr, palette.size(),
		paletteLength, info.width, info.height, 0, 0, image.Out()));
	N_CHECK(NImageSetHorzResolution(image.Get(), info.horzResolution));
	N_CHECK(NImageSetVertResolution(image.Get(), info.vertResolution));
	NSizeType stride = 0;
	N_CHECK(NImageGetStride(image.Get(), &stride));
	void *planes[16] = {};
	const NInt planeCount = NImageGetPlanes(image.Get(), planes, 16);
	// A negative count is an error code.
	if (planeCount < 0) return NPassError(planeCount);

	if (indexed)
	{
		// Indices are stored as they are; one past the palette reads as 0.
		const opj_image_comp_t &c = decoded.comps[paletteComponent];
		FillPlane(ViewOf(c), {static_cast<NByte *>(planes[0]), stride, info.width, info.height, 1},
			[&](NInt32 index) { return index >= 0 && index < paletteLength ? index : 0; });
	}
	else
	{
		// Stops at the plane count because a profile may drop channels: a map of four entries with
		// three planes leaves the opacity out.
		for (NSizeType i = 0; i < map.size() && static_cast<NInt>(i) < planeCount; i++)
		{
			const opj_image_comp_t &c = decoded.comps[map[i].component];
			const PlaneView plane{static_cast<NByte *>(planes[i]), stride, info.width, info.height, t.bytes};
			// Reached when a palette cannot be kept, for example with greyscale or an index
			// component wider than 8 bits; each index is replaced by its rescaled column value.
			if (map[i].mappingType == throughPalette)
			{
				const NUInt8 depth = info.arPaletteColumnBits[map[i].paletteColumn];
				const Rescale rescale(Precision(depth), IsSigned(depth), t.bits, t.isSigned);
				const NInt32 *column = info.arPaletteColumns[map[i].paletteColumn];
				const NInt32 entries = info.paletteEntryCount;
				// An index outside the palette takes the value 0, rescaled like any other, and
				// never reads beyond the column.
				FillPlane(ViewOf(c), plane,
					[&](NInt32 index) { return rescale(index >= 0 && index < entries ? column[index] : 0); });
			}
			else
			{
				// Samples are handled as 32-bit integers, so a higher precision cannot be
				// represented.
				if (c.prec > 32) return NSetError(N_E_NOT_IMPLEMENTED);
				const Rescale rescale(c.prec, c.sgnd != 0, t.bits, t.isSigned);
				// When depth and sign already match, samples are copied without the per-sample
				// arithmetic.
				if (rescale.IsIdentity())
					FillPlane(ViewOf(c), plane, [](NInt32 value) { return value; });
				else
					FillPlane(ViewOf(c), plane, rescale);
			}
		}
		// Runs after all planes are filled, since each pixel needs its three channels together and
		// already in the target format. It goes row by row because the stride may exceed the row's
		// own bytes.
		if (info.enumeratedColourspace == sycc && planeCount >= 3)
			for (NUInt32 y = 0; y < info.height; y++)
			{
				const NSizeType offset = static_cast<NSizeType>(y) * stride;
				SyccToRgb(static_cast<NByte *>(planes[0]) + offset, static_cast<NByte *>(planes[1]) + offset,
					static_cast<NByte *>(planes[2]) + offset, info.width, 1, t.bytes, t.bits, t.isSigned);
			}
	}
	image.Release(phImage);
	return N_OK;
}

// Validates the header before fetching the code stream, so an unsupported layout fails early.
// Being noexcept, it turns a failed vector allocation into an error code here.
NResult ReadImage(Jp2::BoxReader &boxes, HNImageInfo hInfo, NUInt32 flags, HNImage *phImage) noexcept
{
	try
	{
		NPixelFormat pixelFormat = 0;
		ChannelMap map;
		NInt paletteComponent = -1;
		N_CHECK(Jpeg2KInfoValidate(hInfo, nullptr, flags, &pixelFormat, &map, &paletteComponent));
		std::vector<NByte> codeStream;
		N_CHECK(Jp2::ReadCodeStream(boxes, codeStream));
		const Jpeg2KInfoInstance &info = Jpeg2KInfoOf(hInfo);
		CodecImageHolder decoded;
		N_CHECK(Decode(codeStream, info, map, decoded));
		return NPassError(FillImage(*decoded.p, info, map, pixelFormat, paletteComponent, phImage));
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

// A null phImage asks for the info alone and skips the code stream. pInfoFilled is set before
// decoding starts, so the caller can use the info even if the image then fails.
NResult Read(HNImageReader hReader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage, NBool *pInfoFilled) noexcept
{
	N_CHECK_TYPE(hReader, Jpeg2KReaderTypeOf);
	N_CHECK_TYPE(hInfo, Jpeg2KInfoTypeOf);
	if (phImage) *phImage = nullptr;
	Jp2::BoxReader &boxes = ReaderOf(hReader).boxes;
	// Boxes left on the stack by an earlier or failed read would otherwise be taken for parents of
	// this one.
	NDequeClear(&boxes.stack);
	Jpeg2KInfoInstance &info = Jpeg2KInfoOf(hInfo);
	N_CHECK(Jp2::ReadFileType(boxes, info));
	N_CHECK(Jp2::ReadHeader(boxes, info));
	*pInfoFilled = NTrue;
	if (!phImage) return N_OK;
	return NPassError(ReadImage(boxes, hInfo, flags, phImage));
}

} // namespace

// Ties the reader's slots to its type: init and dispose manage the box state, open attaches the
// stream, and read does the work.
HNType Jpeg2KReaderTypeOf(void) noexcept
{
	return NTypeDefine<Jpeg2KReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"Jpeg2KReader",
			.pSetSlots = [](NImageReaderType &record) noexcept
			{
				record.type.pInit = ReaderInit;
				record.type.pDispose = ReaderDispose;
				record.pOpen = ReaderOpen;
				record.pRead = Read;
			}});
}
