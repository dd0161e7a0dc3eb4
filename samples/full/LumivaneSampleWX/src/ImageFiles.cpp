#include "ImageLoader.h"

#include <NImageLoadSave.h>
#include <wxNTextGetter.h>
#include <wx/file.h>

#include <functional>
#include <vector>

namespace Tessivar::Samples
{

using Images::wxNImage;
using Images::wxNImageFormat;

namespace
{

// Calls visit with the handle of every format that can be read, in the
// registry's order.
void ForEachReadableFormat(const std::function<void(HNImageFormat)> &visit)
{
	Images::ImageFormatCollection &formats = *wxNImageFormat::GetFormats();
	const NInt count = formats.GetCount();
	for (NInt i = 0; i < count; ++i)
	{
		const HNImageFormat hFormat = formats.Get(i)->GetHandle();
		NBool canRead = NFalse;
		CheckResult(NImageFormatCanRead(hFormat, &canRead));
		if (canRead) visit(hFormat);
	}
}

}

wxString ImageFilePatterns()
{
	wxString patterns;
	ForEachReadableFormat([&](HNImageFormat hFormat)
	{
		if (!patterns.empty()) patterns += wxS(';');
		patterns += wxNGetText(NImageFormatGetFileFilterW, hFormat);
	});
	return patterns;
}

wxString ImageFileWildcard()
{
	const wxString patterns = ImageFilePatterns();
	wxString wildcard = wxS("All Image Files (") + patterns + wxS(")|") + patterns;
	ForEachReadableFormat([&](HNImageFormat hFormat)
	{
		const wxString filter = wxNGetText(NImageFormatGetFileFilterW, hFormat);
		if (!wildcard.empty()) wildcard += wxS('|');
		wildcard += wxNGetText(NImageFormatGetNameW, hFormat) + wxS(" Files (") + filter + wxS(")|") + filter;
	});
	return wildcard + wxS("|All Files (*.*)|*.*");
}

bool IsFourColourJpeg(const wxString &fileName)
{
	wxFile file;
	if (!wxFile::Exists(fileName) || !file.Open(fileName)) return false;
	const auto read = [&file](unsigned char *pBytes, size_t count) {
		return file.Read(pBytes, count) == static_cast<ssize_t>(count);
	};
	unsigned char start[2];
	if (!read(start, 2) || start[0] != 0xFF || start[1] != 0xD8) return false;
	// Segment by segment to the frame header; each step moves on by at
	// least its marker and length, so a file of any content ends the walk.
	for (;;)
	{
		unsigned char marker[2];
		if (!read(marker, 1) || marker[0] != 0xFF) return false;
		do
			if (!read(marker + 1, 1)) return false;
		while (marker[1] == 0xFF);
		// Start of scan or end of picture: no frame header came first.
		if (marker[1] == 0xDA || marker[1] == 0xD9) return false;
		// Markers without a length.
		if (marker[1] == 0x01 || (marker[1] >= 0xD0 && marker[1] <= 0xD7)) continue;
		unsigned char length[2];
		if (!read(length, 2)) return false;
		const int size = length[0] << 8 | length[1];
		if (size < 2) return false;
		const bool frameHeader = marker[1] >= 0xC0 && marker[1] <= 0xCF && marker[1] != 0xC4 && marker[1] != 0xC8 &&
			marker[1] != 0xCC;
		if (frameHeader)
		{
			// Precision, height, width, then the number of components.
			unsigned char header[6];
			return size >= 8 && read(header, 6) && header[5] == 4;
		}
		if (file.Seek(size - 2, wxFromCurrent) == wxInvalidOffset) return false;
	}
}

wxNImage *LoadImageFile(const wxString &fileName)
{
	HNImage hImage = nullptr;
	CheckResult(NImageCreateFromFileW(wxNToKit(fileName).GetBuffer(), nullptr, 0, nullptr, &hImage));
	try
	{
		return wxNImage::FromHandle(hImage);
	}
	catch (...)
	{
		NObjectFree(hImage);
		throw;
	}
}

}
