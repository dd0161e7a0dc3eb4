// libFuzzer target: any bytes through the JP2 box layer as the JPEG 2000
// reader drives it (signature, file type, the header box and every
// sub-box into an info, the pixel format of that header, the search for
// the code stream), then a plain walk over whatever boxes the bytes hold.

#include "jpeg2000/Jp2Header.h"
#include "jpeg2000/Jpeg2KInfo.h"

#include <NCore.h>
#include <NErrors.h>
#include <NImageFormats.h>
#include <NMemoryStream.h>

namespace
{

struct Boxes
{
	HNStream hStream = nullptr;
	Jp2::BoxReader reader{};

	Boxes(const uint8_t *pData, size_t size)
	{
		NDequeInit(&reader.stack, sizeof(Jp2::OpenBox));
		if (N_SUCCEEDED(NMemoryStreamCreateReadOnlyFromBuffer(pData, static_cast<NUInt32>(size), &hStream)))
			NBinaryReaderCreate(hStream, NFalse, nboBigEndian, &reader.hReader);
	}
	~Boxes()
	{
		NObjectFree(reader.hReader);
		NObjectFree(hStream);
		Jp2::DisposeBoxStack(reader.stack);
	}
};

void ReadAsTheReaderDoes(const uint8_t *pData, size_t size, HNImageFormat hFormat)
{
	Boxes boxes(pData, size);
	HNImageInfo hInfo = nullptr;
	if (!boxes.reader.hReader || N_FAILED(NImageFormatCreateInfo(hFormat, &hInfo))) return;
	Jpeg2KInfoInstance &info = Jpeg2KInfoOf(hInfo);
	if (N_SUCCEEDED(Jp2::ReadFileType(boxes.reader, info)) && N_SUCCEEDED(Jp2::ReadHeader(boxes.reader, info)))
	{
		NPixelFormat pixelFormat = 0;
		Jpeg2K::ChannelMap map;
		NInt paletteComponent = -1;
		(void)Jpeg2KInfoValidate(hInfo, nullptr, 1, &pixelFormat, &map, &paletteComponent);
		std::vector<NByte> codeStream;
		(void)Jp2::ReadCodeStream(boxes.reader, codeStream);
	}
	NObjectFree(hInfo);
}

// Every box, three levels deep, each read to its end a few bytes at a time.
void Walk(Jp2::BoxReader &reader, int depth)
{
	for (int boxes = 0; boxes < 64; boxes++)
	{
		NUInt32 type = 0, remaining = 0;
		if (N_FAILED(Jp2::BeginBox(reader, &type))) return;
		if (depth < 2 && (type == Jp2::headerBox || type == Jp2::resolutionBox))
			Walk(reader, depth + 1);
		else
			for (NUInt32 value = 0; N_SUCCEEDED(Jp2::RemainingContent(reader, &remaining)) && remaining >= 4 &&
				N_SUCCEEDED(Jp2::ReadU32(reader, &value));)
				;
		if (N_FAILED(Jp2::RemainingContent(reader, &remaining))) return;
		if (N_FAILED(remaining == 0 ? Jp2::EndBox(reader) : Jp2::SkipBox(reader))) return;
		if (depth > 0 && (N_FAILED(Jp2::RemainingContent(reader, &remaining)) || remaining == 0)) return;
	}
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t size)
{
	static const NResult started = NCoreInit();
	HNImageFormat hFormat = nullptr;
	if (N_FAILED(started) || N_FAILED(NImageFormatGetJpeg2K(&hFormat))) return 0;
	ReadAsTheReaderDoes(pData, size, hFormat);
	Boxes boxes(pData, size);
	if (boxes.reader.hReader) Walk(boxes.reader, 0);
	NErrorClear();
	return 0;
}
