/*
 * Keeps one NImageFormat object for each built-in format handle, so that equal handles give the
 * same object. InitStatics must run before lookups: until then FromHandle throws for a non-null
 * handle and GetImageFormats returns null. The collection resolves its elements through LookUp,
 * which ends in the same table.
 */
#include <NImageClasses.hpp>

namespace Tessivar::Images
{

namespace
{

using FormatGetter = NResult (*)(HNImageFormat *phValue);

// The built-in formats in the media library's order.
constexpr FormatGetter formatGetters[] = {NImageFormatGetTiff, NImageFormatGetJpeg, NImageFormatGetPng,
	NImageFormatGetWsq, NImageFormatGetJpeg2K, NImageFormatGetBmp, NImageFormatGetIHead};
constexpr int formatCount = sizeof(formatGetters) / sizeof(formatGetters[0]);

struct FormatPair
{
	HNImageFormat handle;
	NImageFormat *pObject;
};

struct StaticFormats
{
	FormatPair pairs[formatCount];
	NImageFormat::ImageFormatCollection *pCollection;
};

StaticFormats *pStatics;

NImageFormat *LookUp(HNObject handle)
{
	return NImageFormat::FromHandle(handle);
}

} // namespace

NImageFormat::ImageFormatCollection::ImageFormatCollection()
	: NObjectStaticReadOnlyCollection(NImageFormatGetCount, NImageFormatGet, LookUp, false, true)
{
}

void NImageFormat::InitStatics()
{
	// A repeated call keeps the existing objects, so pointers already handed out stay valid.
	if (pStatics) return;
	StaticFormats *pNew = static_cast<StaticFormats *>(NObjectBase::operator new(sizeof(StaticFormats)));
	*pNew = {};
	// Published before it is filled, so that UninitStatics in the catch block can find and free a
	// partly built set; entries not reached are still null.
	pStatics = pNew;
	try
	{
		for (int i = 0; i < formatCount; i++)
		{
			HNImageFormat handle = nullptr;
			Internal::Check(formatGetters[i](&handle));
			pNew->pairs[i].handle = handle;
			// A null handle leaves the object null, and FromHandle skips that entry.
			if (handle) pNew->pairs[i].pObject = new NImageFormat(handle);
		}
		pNew->pCollection = new ImageFormatCollection();
	}
	catch (...)
	{
		UninitStatics();
		throw;
	}
}

void NImageFormat::UninitStatics() noexcept
{
	StaticFormats *pOld = pStatics;
	if (!pOld) return;
	delete pOld->pCollection;
	for (int i = formatCount - 1; i >= 0; i--) delete pOld->pairs[i].pObject;
	pStatics = nullptr;
	NObjectBase::operator delete(pOld);
}

NImageFormat::ImageFormatCollection *NImageFormat::GetImageFormats() noexcept
{
	return pStatics ? pStatics->pCollection : nullptr;
}

NImageFormat *NImageFormat::FromHandle(HNObject handle)
{
	if (!handle) return nullptr;
	if (pStatics)
		for (const FormatPair &pair : pStatics->pairs)
			if (pair.pObject && pair.handle == handle) return pair.pObject;
	ThrowArgumentException(u"Unknown NImageFormat handle");
}

}
