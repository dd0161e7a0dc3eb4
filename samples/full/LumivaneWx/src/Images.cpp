#include <wxNImages.h>

#include <NIHead.h>
#include <NImageIO.h>
#include <NJpeg2KFormat.h>
#include <NJpegFormat.h>
#include <NPngFormat.h>
#include <NTiff.h>
#include <NWsq.h>
#include <NScoped.hpp>

#include <iterator>

namespace Tessivar::Images
{

wxNType *wxNImage::NativeType = nullptr;
wxNType *wxNMonochromeImage::NativeType = nullptr;
wxNType *wxNGrayscaleImage::NativeType = nullptr;
wxNType *wxNRgbImage::NativeType = nullptr;

// Typed images check their type before they claim, so a refused handle
// stays the caller's.
wxNImage::wxNImage(HNObject handle, HNType hType) : wxNObject(handle, hType, false)
{
	ClaimHandle();
}

wxNImage::wxNImage(HNObject handle) : wxNObject(handle, NImageTypeOf(), false)
{
	if (!GetNativeType()->Equals(NativeType)) RaiseArgument(wxS("handle type is not NImage"), wxS("handle"));
	ClaimHandle();
}

wxNImage *wxNImage::FromHandle(HNObject handle)
{
	if (!handle) return nullptr;
	if (wxNMonochromeImage::NativeType->IsInstance(handle)) return new wxNMonochromeImage(handle);
	if (wxNGrayscaleImage::NativeType->IsInstance(handle)) return new wxNGrayscaleImage(handle);
	if (wxNRgbImage::NativeType->IsInstance(handle)) return new wxNRgbImage(handle);
	return new wxNImage(handle);
}

NUInt32 wxNImage::GetWidth()
{
	NUInt32 value = 0;
	CheckResult(NImageGetWidth(GetHandle(), &value));
	return value;
}

NUInt32 wxNImage::GetHeight()
{
	NUInt32 value = 0;
	CheckResult(NImageGetHeight(GetHandle(), &value));
	return value;
}

wxNImage *wxNImage::CopyIfNeeded(NPixelFormat pixelFormat)
{
	NPixelFormat current = 0;
	CheckResult(NImageGetPixelFormat(GetHandle(), &current));
	if (current == pixelFormat) return nullptr;
	NHalfMadeObject hCopy;
	CheckResult(NImageCreateFromImage(pixelFormat, 0, GetHandle(), 0, hCopy.Out()));
	wxNImage *pCopy = FromHandle(hCopy.Get());
	hCopy.Release();
	return pCopy;
}

wxNImage *wxNImage::RgbCopyIfNeeded()
{
	return CopyIfNeeded(npfRgb);
}

wxNImage *wxNImage::EngineCopyIfNeeded()
{
	NPixelFormat current = 0;
	CheckResult(NImageGetPixelFormat(GetHandle(), &current));
	return CopyIfNeeded(NPixelFormatGetPixelType(current) == nptGrayscale ? npfGrayscale : npfRgb);
}

wxNImageFormat *wxNImageFormat::Tiff = nullptr;
wxNImageFormat *wxNImageFormat::Jpeg = nullptr;
wxNImageFormat *wxNImageFormat::Png = nullptr;
wxNImageFormat *wxNImageFormat::Wsq = nullptr;
wxNImageFormat *wxNImageFormat::Jpeg2K = nullptr;
wxNImageFormat *wxNImageFormat::Bmp = nullptr;
wxNImageFormat *wxNImageFormat::IHead = nullptr;

namespace
{

struct StaticFormat
{
	NResult (*get)(HNImageFormat *phValue);
	wxNImageFormat *&pWrapper;
};

// In the order they are made; freed last made first.
const StaticFormat staticFormats[] = {
	{NImageFormatGetTiff, wxNImageFormat::Tiff},
	{NImageFormatGetJpeg, wxNImageFormat::Jpeg},
	{NImageFormatGetPng, wxNImageFormat::Png},
	{NImageFormatGetWsq, wxNImageFormat::Wsq},
	{NImageFormatGetJpeg2K, wxNImageFormat::Jpeg2K},
	{NImageFormatGetBmp, wxNImageFormat::Bmp},
	{NImageFormatGetIHead, wxNImageFormat::IHead},
};

ImageFormatCollection *formats = nullptr;

wxNImageFormat *WrapStaticFormat(HNObject handle)
{
	return wxNImageFormat::FromStaticHandle(handle);
}

}

wxNImageFormat::wxNImageFormat(HNObject handle) : wxNObject(handle, NImageFormatTypeOf(), false)
{
}

ImageFormatCollection *wxNImageFormat::GetFormats()
{
	return formats;
}

wxNImageFormat *wxNImageFormat::FromStaticHandle(HNObject handle)
{
	if (!handle) return nullptr;
	for (const StaticFormat &format : staticFormats)
		if (format.pWrapper && format.pWrapper->GetHandle() == handle) return format.pWrapper;
	RaiseArgument(wxS("Unknown NImageFormat handle"));
}

namespace
{

wxNType **const imageTypes[] = {&wxNImage::NativeType, &wxNMonochromeImage::NativeType,
	&wxNGrayscaleImage::NativeType, &wxNRgbImage::NativeType};
HNType (*const imageTypeOfs[])() = {NImageTypeOf, NMonochromeImageTypeOf, NGrayscaleImageTypeOf, NRgbImageTypeOf};

}

void wxNImagesInit()
{
	try
	{
		for (size_t i = 0; i < std::size(imageTypes); ++i) *imageTypes[i] = new wxNType(imageTypeOfs[i]());
		for (const StaticFormat &format : staticFormats)
		{
			HNImageFormat handle = nullptr;
			CheckResult(format.get(&handle));
			if (handle) format.pWrapper = new wxNImageFormat(handle);
		}
		formats = new ImageFormatCollection(NImageFormatGetCount, NImageFormatGet, WrapStaticFormat, false);
	}
	catch (...)
	{
		wxNImagesExit();
		throw;
	}
}

void wxNImagesExit() noexcept
{
	delete formats;
	formats = nullptr;
	for (auto it = std::rbegin(staticFormats); it != std::rend(staticFormats); ++it)
	{
		delete it->pWrapper;
		it->pWrapper = nullptr;
	}
	for (size_t i = std::size(imageTypes); i > 0; --i)
	{
		delete *imageTypes[i - 1];
		*imageTypes[i - 1] = nullptr;
	}
}

wxNImageInfo::wxNImageInfo(HNObject handle, HNType hType) : wxNObject(handle, hType, false)
{
	HNImageFormat hFormat = nullptr;
	CheckResult(NImageInfoGetFormat(GetHandle(), &hFormat));
	format_ = wxNImageFormat::FromStaticHandle(hFormat);
	ClaimHandle();
}

wxTiffInfo::wxTiffInfo(HNObject handle) : wxNImageInfo(handle, TiffInfoTypeOf()) {}
wxJpegInfo::wxJpegInfo(HNObject handle) : wxNImageInfo(handle, JpegInfoTypeOf()) {}
wxPngInfo::wxPngInfo(HNObject handle) : wxNImageInfo(handle, PngInfoTypeOf()) {}
wxWsqInfo::wxWsqInfo(HNObject handle) : wxNImageInfo(handle, WsqInfoTypeOf()) {}
wxJpeg2KInfo::wxJpeg2KInfo(HNObject handle) : wxNImageInfo(handle, Jpeg2KInfoTypeOf()) {}
wxIHeadInfo::wxIHeadInfo(HNObject handle) : wxNImageInfo(handle, IHeadInfoTypeOf()) {}

namespace
{

template <typename TInfo>
wxNImageInfo *MakeInfo(HNObject handle)
{
	return new TInfo(handle);
}

struct InfoClass
{
	HNType (*typeOf)();
	wxNImageInfo *(*make)(HNObject handle);
};

const InfoClass infoClasses[] = {
	{TiffInfoTypeOf, MakeInfo<wxTiffInfo>},
	{JpegInfoTypeOf, MakeInfo<wxJpegInfo>},
	{PngInfoTypeOf, MakeInfo<wxPngInfo>},
	{WsqInfoTypeOf, MakeInfo<wxWsqInfo>},
	{Jpeg2KInfoTypeOf, MakeInfo<wxJpeg2KInfo>},
	{IHeadInfoTypeOf, MakeInfo<wxIHeadInfo>},
};

}

wxNImageInfo *wxNImageInfo::FromHandle(HNObject handle)
{
	if (!handle) return nullptr;
	for (const InfoClass &infoClass : infoClasses)
		if (wxNType(infoClass.typeOf()).IsInstance(handle)) return infoClass.make(handle);
	RaiseArgument(wxS("The NImageInfo handle native type is unknown"));
}

}
