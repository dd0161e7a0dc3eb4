#ifndef LV_API_OBJECTS_H_INCLUDED
#define LV_API_OBJECTS_H_INCLUDED

// The engine objects behind the handle arguments of the handle API, under
// the parameter names every function gives them, and the int32 sizes and
// counts of its signatures turned into the engine's own.

#include <NImageClasses.hpp>
#include <memory>

#include "api/LVApiFrame.h"
#include "engine/LVEngine.h"
#include "engine/LVRecognitionDetails.h"
#include "models/LVModel.h"

namespace Tessivar::Lumivane::Internal
{

inline LVEngine &EngineOf(HLVEngine hEngine)
{
	return HandleToObject<LVEngine>(hEngine, u"hEngine");
}

inline LVModel &ModelOf(HLVModel hModel)
{
	return HandleToObject<LVModel>(hModel, u"hModel");
}

inline LVRecognitionDetails &DetailsOf(HLVRecognitionDetails hDetails, const NChar *szName = u"hRecognitionDetails")
{
	return HandleToObject<LVRecognitionDetails>(hDetails, szName);
}

// The image object of an image handle, which stays the caller's; a handle
// of another type fails with -10 "handle type is not NImage".  No image
// can be learned from or searched, so NULL fails like a NULL handle.
using ImageObject = std::unique_ptr<Tessivar::Images::NImage>;
inline ImageObject ImageObjectOf(HNImage handle)
{
	// The image classes' own test of an object that is no image at all
	// words it for their typed classes; callers here see the plain one.
	NBool isImage = NFalse;
	Tessivar::Internal::Check(NTypeIsInstance(NImageTypeOf(), handle, &isImage));
	if (!isImage) ThrowArgumentException(u"handle type is not NImage", u"handle");
	return ImageObject(Tessivar::Images::NImage::FromHandle(handle, false));
}

inline ImageObject ImageOf(HNImage hImage)
{
	if (!hImage) ThrowArgumentNullException(u"hImage");
	return ImageObjectOf(hImage);
}

// A caller's buffer length: a negative one holds no bytes.
inline NSizeType BufferLength(NInt32 bufferSize) noexcept
{
	return bufferSize < 0 ? 0 : static_cast<NSizeType>(bufferSize);
}

// A byte count for an int32 out value; -8 when it does not fit.
inline NInt32 SizeToInt32(NUInt32 size)
{
	if (size > static_cast<NUInt32>(N_INT32_MAX)) throw new NOverflowException();
	return static_cast<NInt32>(size);
}

}

#endif
