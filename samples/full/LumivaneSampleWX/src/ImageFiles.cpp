#include "ImageLoader.h"

#include <NImageLoadSave.h>
#include <wxNTextGetter.h>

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
