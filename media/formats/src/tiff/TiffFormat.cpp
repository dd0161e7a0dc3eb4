// The TIFF format record and its info and reader types.  The reader walks
// the chain of image file directories, one image per read.

#include "tiff/TiffTypes.h"

#include "MediaCheck.h"

#include <NImageFormats.h>
#include <NMedia.h>
#include <NTypeDefinition.h>

#include <new>

namespace
{

NImageInfoType infoRecord;
NImageReaderType readerRecord;
HNType hTiffInfoType;
HNType hTiffReaderType;

TiffReaderInstance &ReaderOf(HNImageReader hReader) noexcept
{
	return *reinterpret_cast<TiffReaderInstance *>(hReader);
}

// The Ifd is a C++ object held by pointer, so it is made here and deleted in InfoDispose. The
// nothrow form is needed because no exception may leave a noexcept slot.
NResult InfoInit(HNObject hObject) noexcept
{
	auto &info = *reinterpret_cast<TiffInfoInstance *>(hObject);
	info.pIfd = new (std::nothrow) NTiff::Ifd();
	return info.pIfd ? N_OK : NSetError(N_E_OUT_OF_MEMORY);
}

void InfoDispose(HNObject hObject) noexcept
{
	auto &info = *reinterpret_cast<TiffInfoInstance *>(hObject);
	delete info.pIfd;
	info.pIfd = nullptr;
}

// Releases what ReaderOpen acquires: the binary reader and the set of visited positions.
void ReaderDispose(HNObject hObject) noexcept
{
	TiffReaderInstance &reader = ReaderOf(hObject);
	NObjectFree(reader.hBinaryReader);
	reader.hBinaryReader = nullptr;
	delete reader.pVisitedIfds;
	reader.pVisitedIfds = nullptr;
}

// Whether another IFD is known to follow; a read past the last one still
// succeeds without an image.
NResult HasMoreFrames(HNImageReader hReader, NBool *pValue) noexcept
{
	*pValue = ReaderOf(hReader).nextIfd != -1 ? NTrue : NFalse;
	return N_OK;
}

NResult ReaderOpen(HNImageReader hReader, NUInt32) noexcept
{
	TiffReaderInstance &reader = ReaderOf(hReader);
	// Stays -1 until the header has passed every check, so after a failed open HasMoreFrames
	// reports no frame and ReaderRead returns without one.
	reader.nextIfd = -1;
	NByte order[2] = {};
	NSizeType read = 0;
	// The byte order mark is read straight from the stream, because the binary reader has to be
	// created with the right order; it then goes on at the magic number.
	N_CHECK(NStreamRead(reader.base.hStream, order, 2, &read));
	if (read < 2) return NSetError(N_E_END_OF_STREAM);
	if ((order[0] != 'I' && order[0] != 'M') || order[1] != order[0])
		return NSetErrorFileFormat("Invalid file header");
	reader.byteOrder = order[0] == 'I' ? nboLittleEndian : nboBigEndian;
	N_CHECK(NBinaryReaderCreate(reader.base.hStream, NFalse, static_cast<NByteOrder>(reader.byteOrder),
		&reader.hBinaryReader));
	NUInt16 magic = 0;
	N_CHECK(NBinaryReaderReadUInt16(reader.hBinaryReader, &magic));
	if (magic != 42) return NSetErrorFileFormat("Invalid magic");
	NUInt32 offset = 0;
	N_CHECK(NBinaryReaderReadUInt32(reader.hBinaryReader, &offset));
	reader.pVisitedIfds = new (std::nothrow) std::set<NInt64>();
	if (!reader.pVisitedIfds) return NSetError(N_E_OUT_OF_MEMORY);
	// Offsets in the file count from where the TIFF data starts in the stream, so nextIfd holds a
	// full stream position.
	reader.nextIfd = reader.base.startPosition + offset;
	return N_OK;
}

// Takes one IFD per call. Past the end of the chain it succeeds with pInfoRead at NFalse and no
// image.
NResult ReaderRead(HNImageReader hReader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage, NBool *pInfoRead) noexcept
{
	N_CHECK_TYPE(hInfo, TiffInfoTypeOf);
	TiffReaderInstance &reader = ReaderOf(hReader);
	if (phImage) *phImage = nullptr;
	*pInfoRead = NFalse;
	const NInt64 position = reader.nextIfd;
	if (position == -1) return N_OK;
	// Cleared before anything can fail, so an error here or inside the entries ends the chain.
	// TiffReadIfd sets it again once the entries are read, and faults found after that leave later
	// IFDs reachable.
	reader.nextIfd = -1;
	try
	{
		// A chain that comes back to an IFD would yield its images forever.
		if (!reader.pVisitedIfds->insert(position).second)
			return NSetErrorFileFormat("The next IFD offset points back to an IFD already read");
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	N_CHECK(NBinaryReaderSetPosition(reader.hBinaryReader, position));
	*pInfoRead = NTrue;
	// pInfoRead is already NTrue here, so it stays so even when the IFD turns out to be malformed.
	return NPassError(NTiff::TiffReadIfd(reader, flags, hInfo, phImage));
}

const NByte littleEndian[] = {0x49, 0x49, 0x2A, 0x00};
const NByte bigEndian[] = {0x4D, 0x4D, 0x00, 0x2A};
const NImageFormatSignature signatures[] = {{0, littleEndian, nullptr, 4}, {0, bigEndian, nullptr, 4}};

} // namespace

HNType TiffInfoTypeOf(void) noexcept
{
	return NTypeDefine<TiffInfoInstance, NImageInfoInstance, NImageInfoType>(infoRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageInfoTypeOf, .szName = u"TiffInfo",
			.pSetSlots = [](NImageInfoType &record) noexcept
			{
				record.type.pInit = InfoInit;
				record.type.pDispose = InfoDispose;
			},
			.phGlobal = &hTiffInfoType});
}

HNType TiffReaderTypeOf(void) noexcept
{
	return NTypeDefine<TiffReaderInstance, NImageReaderInstance, NImageReaderType>(readerRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageReaderTypeOf, .szName = u"TiffReader",
			.pSetSlots = [](NImageReaderType &record) noexcept
			{
				record.type.pDispose = ReaderDispose;
				record.pGetHasMoreFrames = HasMoreFrames;
				record.pOpen = ReaderOpen;
				record.pRead = ReaderRead;
			},
			.phGlobal = &hTiffReaderType});
}

NResult NImageFormatCreateTiff(HNImageFormat *phImageFormat) noexcept
{
	// The 2 must match the length of signatures; the null in the writer's place leaves the format
	// read-only.
	return NImageFormatCreateFrom({u"TIFF", u"tif", u"*.tif;*.tiff", signatures, 2, TiffInfoTypeOf, TiffReaderTypeOf,
		nullptr, NTrue}, phImageFormat);
}
