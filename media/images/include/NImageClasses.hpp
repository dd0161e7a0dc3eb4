#ifndef N_IMAGE_CLASSES_HPP_INCLUDED
#define N_IMAGE_CLASSES_HPP_INCLUDED

// Class objects over image and image-format handles.  The class of an image
// object follows its core type: NImage::FromHandle picks the typed class of
// a monochrome, grayscale or RGB image and the plain NImage for every other.
// Callers reach pixels and properties through the image handle API with the
// handle GetHandle returns.

#include <NCollections.hpp>
#include <NImage.h>
#include <NImageFormat.h>
#include <NObjectClass.hpp>

namespace Tessivar::Images
{

class N_CLASS_EXPORT NImage : public NObject
{
public:
	// Only an image of exactly the NImage type: a typed image needs its own
	// class.  The handle is claimed only after the checks, so a refused
	// handle is never freed here.
	NImage(HNImage handle, bool claim);
	N_CLASS_INFO_DECLARE

	// A new object of the class that fits handle's type; NULL for NULL.
	static NImage *FromHandle(HNImage handle, bool claim);

	NObject *CreateFromHandle(HNObject handle) override;
	HNObject GetHandle() override { return NObject::GetHandle(); }
	HNObject ReleaseHandle() override { return NObject::ReleaseHandle(); }

protected:
	// The typed classes: handle must be an instance of hRequiredType.
	NImage(HNImage handle, HNType hRequiredType, bool claim);
};
N_CLASS_INFO_DEFINE(NImage, NObject)

class N_CLASS_EXPORT NMonochromeImage : public NImage
{
public:
	NMonochromeImage(HNImage handle, bool claim) : NImage(handle, NMonochromeImageTypeOf(), claim) {}
	N_CLASS_INFO_DECLARE
};
N_CLASS_INFO_DEFINE(NMonochromeImage, NImage)

class N_CLASS_EXPORT NGrayscaleImage : public NImage
{
public:
	NGrayscaleImage(HNImage handle, bool claim) : NImage(handle, NGrayscaleImageTypeOf(), claim) {}
	N_CLASS_INFO_DECLARE
};
N_CLASS_INFO_DEFINE(NGrayscaleImage, NImage)

class N_CLASS_EXPORT NRgbImage : public NImage
{
public:
	NRgbImage(HNImage handle, bool claim) : NImage(handle, NRgbImageTypeOf(), claim) {}
	N_CLASS_INFO_DECLARE
};
N_CLASS_INFO_DEFINE(NRgbImage, NImage)

// The media library's built-in formats, one object each for the life of
// the statics (InitStatics .. UninitStatics), borrowing their handles.
class N_CLASS_EXPORT NImageFormat : public NObject
{
public:
	// The registered formats in the media library's order; the collection
	// hands out the static objects and never owns them.
	class N_CLASS_EXPORT ImageFormatCollection : public Collections::NObjectStaticReadOnlyCollection<NImageFormat>
	{
	public:
		ImageFormatCollection();
	};

	N_CLASS_INFO_DECLARE

	HNObject GetHandle() override { return NObject::GetHandle(); }
	HNObject ReleaseHandle() override { return NObject::ReleaseHandle(); }

	// Builds the format objects and the collection once the media library
	// is up; UninitStatics deletes them, the collection first.  Both are
	// for the program's start-up and exit, not for concurrent use.
	static void InitStatics();
	static void UninitStatics() noexcept;
	// NULL before InitStatics.
	static ImageFormatCollection *GetImageFormats() noexcept;
	// The static object of a built-in format handle; NULL for NULL.
	static NImageFormat *FromHandle(HNObject handle);

private:
	explicit NImageFormat(HNImageFormat handle) : NObject(handle, NImageFormatTypeOf(), false) {}
};
N_CLASS_INFO_DEFINE(NImageFormat, NObject)

}

#endif
