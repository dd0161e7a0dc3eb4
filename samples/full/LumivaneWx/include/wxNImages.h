#ifndef WX_N_IMAGES_H_INCLUDED
#define WX_N_IMAGES_H_INCLUDED

// Images, image file formats and image information for the GUI.  Images
// and information objects are claimed by their wrappers; the format
// wrappers are program-wide and never claim.  The image types and the
// format registry need the media module, which the kit's start brings up,
// so the program makes these statics right after it starts the kit and
// frees them before its clean-up (wxNImagesInit, wxNImagesExit).
// FromHandle picks the wrapper class from the handle's type.

#include <NImage.h>
#include <NImageFormat.h>
#include <wxNCollections.h>
#include <wxNObject.h>

namespace Tessivar::Images
{

class N_CLASS_EXPORT wxNImage : public wxNObject
{
public:
	// The type wrappers FromHandle tests with (wxNImagesInit makes them).
	static wxNType *NativeType;

	// Refuses every type but NImage itself; the handle stays the caller's
	// when the constructor throws.
	explicit wxNImage(HNObject handle);

	// The wrapper of the handle's image class; NULL gives NULL.
	static wxNImage *FromHandle(HNObject handle);
	wxNObject *CreateFromHandle(HNObject handle) override { return FromHandle(handle); }

	NUInt32 GetWidth();
	NUInt32 GetHeight();
	// The same pixels in 24-bit RGB, the only layout the AVI writer and the
	// engine's segmentation take: a new image, the caller's, or NULL when
	// this one is RGB already.
	wxNImage *RgbCopyIfNeeded();
	// The same pixels in the layouts the engine's learning and recognition
	// read: 8-bit grey from any grey image (16 bits, with alpha, 1 bit),
	// 24-bit RGB from any other (16 bits a channel, with alpha, a palette);
	// alpha is dropped.  A new image, the caller's, or NULL when this one
	// is in such a layout already.  Throws what the conversion refuses,
	// with nothing made.
	wxNImage *EngineCopyIfNeeded();

protected:
	wxNImage(HNObject handle, HNType hType);

private:
	// A converted copy, or NULL when the image has pixelFormat already.
	wxNImage *CopyIfNeeded(NPixelFormat pixelFormat);

	wxDECLARE_ABSTRACT_CLASS(wxNImage);
};

#define WX_N_TYPED_IMAGE(Name, TypeOf) \
	class N_CLASS_EXPORT Name : public wxNImage \
	{ \
	public: \
		static wxNType *NativeType; \
		explicit Name(HNObject handle) : wxNImage(handle, TypeOf()) {} \
		wxDECLARE_ABSTRACT_CLASS(Name); \
	};

WX_N_TYPED_IMAGE(wxNMonochromeImage, NMonochromeImageTypeOf)
WX_N_TYPED_IMAGE(wxNGrayscaleImage, NGrayscaleImageTypeOf)
WX_N_TYPED_IMAGE(wxNRgbImage, NRgbImageTypeOf)

#undef WX_N_TYPED_IMAGE

class wxNImageFormat;
using ImageFormatCollection = wxNObjectStaticReadOnlyCollection<wxNImageFormat>;

class N_CLASS_EXPORT wxNImageFormat : public wxNObject
{
public:
	// The kit's formats, NULL where the kit has none.
	static wxNImageFormat *Tiff, *Jpeg, *Png, *Wsq, *Jpeg2K, *Bmp, *IHead;

	explicit wxNImageFormat(HNObject handle);

	// The registered formats in the registry's order, as the static wrappers.
	static ImageFormatCollection *GetFormats();
	// The static wrapper of a kit format; NULL gives NULL.
	static wxNImageFormat *FromStaticHandle(HNObject handle);

	wxDECLARE_ABSTRACT_CLASS(wxNImageFormat);
};

class N_CLASS_EXPORT wxNImageInfo : public wxNObject
{
public:
	// The wrapper of the handle's format's information class; NULL gives
	// NULL.
	static wxNImageInfo *FromHandle(HNObject handle);

	// One of the static format wrappers.
	wxNImageFormat *GetFormat() const noexcept { return format_; }

protected:
	wxNImageInfo(HNObject handle, HNType hType);

private:
	wxNImageFormat *format_ = nullptr;

	wxDECLARE_ABSTRACT_CLASS(wxNImageInfo);
};

#define WX_N_IMAGE_INFO(Name) \
	class N_CLASS_EXPORT Name : public wxNImageInfo \
	{ \
	public: \
		explicit Name(HNObject handle); \
		wxDECLARE_ABSTRACT_CLASS(Name); \
	};

WX_N_IMAGE_INFO(wxTiffInfo)
WX_N_IMAGE_INFO(wxJpegInfo)
WX_N_IMAGE_INFO(wxPngInfo)
WX_N_IMAGE_INFO(wxWsqInfo)
WX_N_IMAGE_INFO(wxJpeg2KInfo)
WX_N_IMAGE_INFO(wxIHeadInfo)

#undef WX_N_IMAGE_INFO

// Builds the image type wrappers, the static format wrappers and their
// collection; on failure frees what it built and throws.
N_CLASS_EXPORT void wxNImagesInit();
// Frees them, last made first.
N_CLASS_EXPORT void wxNImagesExit() noexcept;

}

#endif
