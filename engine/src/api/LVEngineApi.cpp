// The engine functions of the handle API: the engine and its models,
// learning, and segmentation with its colour models.

#include <LVEngine.h>
#include <LVModel.h>

#include <vector>

#include "api/LVApiObjects.h"

using namespace Tessivar::Lumivane::Internal;

namespace
{

// The objects of one learning call, given per object as mask image and
// outline handles, as the engine takes them.  The image objects only
// check the handles' type: the images stay the caller's.
struct LearningObjects
{
	// Wrappers of the non-NULL masks only, so positions here do not match those in masks. They
	// must not own the images, or the end of the call would free the caller's handles.
	std::vector<ImageObject> maskObjects;
	// Has count entries when a mask array was given, with nullptr where the caller's entry was
	// NULL; empty when there was no array. outlines follows the same rule.
	std::vector<HNImage> masks;
	std::vector<LVShape *> outlines;
	// Turns an empty vector into nullptr explicitly, because data() of an empty vector may be any
	// pointer and the engine takes nullptr to mean that no masks were given.
	const HNImage *Masks() const noexcept { return masks.empty() ? nullptr : masks.data(); }
	LVShape *const *Outlines() const noexcept { return outlines.empty() ? nullptr : outlines.data(); }
};

// Copies the caller's two arrays into engine form and type-checks each entry that is set, so a
// wrong handle fails before the engine starts learning. Either array may be NULL, as may single
// entries. The pointers from Masks() and Outlines() are valid only while the returned object
// lives.
LearningObjects WrapMaskAndShapeArrays(NInt32 count, const HNImage *arhMasks, const HLVShape *arhShapes)
{
	LearningObjects objects;
	// Without arrays count is not examined here and goes to the engine as it is.
	if (!arhMasks && !arhShapes) return objects;
	// Entry arrays whose size does not fit in 32 bits are more than the
	// kit hands out in one request.
	if (count < 0 || static_cast<NUInt64>(count) * sizeof(void *) > N_UINT32_MAX) throw new Tessivar::NOutOfMemoryException();
	// A negative count has already failed as out of memory, so the cast cannot wrap. With 8-byte
	// pointers the largest count that passes is 536870911 (4294967288 bytes); one more gives
	// 4294967296 and fails.
	const auto n = static_cast<size_t>(count);
	if (arhMasks)
	{
		objects.masks.assign(n, nullptr);
		for (size_t i = 0; i < n; i++)
		{
			if (!arhMasks[i]) continue;
			// Throws for a handle that is no image; the vectors then release what was built so far
			// and no learning has happened.
			objects.maskObjects.push_back(ImageObjectOf(arhMasks[i]));
			objects.masks[i] = arhMasks[i];
		}
	}
	if (arhShapes)
	{
		objects.outlines.assign(n, nullptr);
		// A NULL entry keeps its nullptr. The parameter name in the error is the literal text
		// arhShapes[i], so it does not tell which entry was wrong.
		for (size_t i = 0; i < n; i++)
			if (arhShapes[i]) objects.outlines[i] = &HandleToObject<LVShape>(arhShapes[i], u"arhShapes[i]");
	}
	return objects;
}

}

NResult LVEngineCreate(HLVEngine *phEngine) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phEngine, u"phEngine");
		// The pointer is checked before this line because an engine made for a NULL phEngine could
		// not be handed to anybody. If the constructor throws, for instance on a processor without
		// SSE2, *phEngine keeps its old value.
		auto *pEngine = new LVEngine();
		*phEngine = pEngine->GetHandle();
	});
}

NResult LVEngineValidate(HLVEngine hEngine) noexcept
{
	return LVApiFrame([&] { EngineOf(hEngine).Validate(); });
}

NResult LVEngineCreateModel(HLVEngine hEngine, [[maybe_unused]] NInt32 reserved, HLVModel *phModel) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phModel, u"phModel");
		// The new model has no owner, so it starts unlocked and is not part of the recognition set
		// until LVRecAddModel puts it there.
		LVModel *pModel = EngineOf(hEngine).CreateModel();
		*phModel = pModel->GetHandle();
	});
}

// Learns count objects from one image. arRefIds and arUpdateStatuses are required and need room
// for count entries; a reference id is meaningful only where the status is 1. The engine writes
// straight into these arrays, so they are not held back until the whole call has succeeded.
NResult LVEngineUpdateModelWithShapes(HLVEngine hEngine, HLVModel hModel, HNImage hImage, NInt32 count,
	const HNImage *arhMasks, const HLVShape *arhShapes, NInt32 *arRefIds, NInt32 *arUpdateStatuses) noexcept
{
	return LVApiFrame([&] {
		// Kept in a local until the body ends, since the engine reads the arrays inside it. It
		// runs before the out arrays are checked, so a mask of a wrong type is reported ahead of a
		// NULL arRefIds.
		const LearningObjects objects = WrapMaskAndShapeArrays(count, arhMasks, arhShapes);
		CheckPointer(arRefIds, u"arRefIds");
		CheckPointer(arUpdateStatuses, u"arUpdateStatuses");
		LVModel &model = ModelOf(hModel);
		const ImageObject image = ImageOf(hImage);
		LVEngine &engine = EngineOf(hEngine);
		// Reference ids are the engine's u32 counters, handed out as int32.
		engine.UpdateModel(model, image->GetHandle(), count, objects.Masks(), objects.Outlines(),
			reinterpret_cast<NUInt32 *>(arRefIds), arUpdateStatuses);
	});
}

// The case of a single object that covers the whole image: count is 1 with neither masks nor
// outlines, so each out array receives one entry. The error frame is that of the function it
// calls.
NResult LVEngineUpdateModel(HLVEngine hEngine, HLVModel hModel, HNImage hImage, NInt32 *arRefIds,
	NInt32 *arUpdateStatuses) noexcept
{
	return LVEngineUpdateModelWithShapes(hEngine, hModel, hImage, 1, nullptr, nullptr, arRefIds, arUpdateStatuses);
}

NResult LVEngineGeneralizeModel(HLVEngine hEngine, HLVModel hModel, NInt32 *pStatus) noexcept
{
	return LVApiFrame([&] {
		// Resolved in a statement of its own so that a bad hModel is reported before a bad
		// hEngine; inside the call expression the engine handle would be evaluated first.
		LVModel &model = ModelOf(hModel);
		// pStatus is passed on as given, without a check here. Status 5 means the model had no
		// nodes to generalise.
		EngineOf(hEngine).GeneralizeModel(model, pStatus);
	});
}

NResult LVEngineCreateGeneralizedModel(HLVEngine hEngine, HLVModel hModel, NInt32 *pStatus,
	HLVModel *phGenModel) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phGenModel, u"phGenModel");
		LVModel &model = ModelOf(hModel);
		// The engine returns NULL when the status is not 1. That is still a successful call, so
		// the caller gets a NULL *phGenModel and must look at the status for the reason.
		LVModel *pGenModel = EngineOf(hEngine).CreateGeneralizedModel(model, pStatus);
		*phGenModel = pGenModel ? pGenModel->GetHandle() : nullptr;
	});
}

NResult LVEngineRemoveFromModel(HLVEngine hEngine, HLVModel hModel, NInt32 refId) noexcept
{
	return LVApiFrame([&] {
		LVModel &model = ModelOf(hModel);
		// Reverses the int32 view of the id given out by learning: -1 becomes 4294967295, the same
		// 32 bits.
		EngineOf(hEngine).RemoveFromModel(model, static_cast<NUInt32>(refId));
	});
}

NResult LVEngineGetSegmentationImageSize(HLVEngine hEngine, LVSize *pValue) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pValue, u"pValue");
		// Filled in place of *pValue, so both sides reach the caller together and only after the
		// engine handle proved valid.
		LVSize size{};
		EngineOf(hEngine).GetSegmentationImageSize(&size.Width, &size.Height);
		*pValue = size;
	});
}

NResult LVEngineSetSegmentationImageSize(HLVEngine hEngine, const LVSize *pValue) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pValue, u"pValue");
		EngineOf(hEngine).SetSegmentationImageSize(pValue->Width, pValue->Height);
	});
}

NResult LVEngineSegmentImage(HLVEngine hEngine, HNImage hImage, HNImage *phMask, HNImage *phBackground,
	HNImage *phSegmented, NBool *pIsForeground) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phMask, u"phMask");
		CheckPointer(phBackground, u"phBackground");
		CheckPointer(phSegmented, u"phSegmented");
		CheckPointer(pIsForeground, u"pIsForeground");
		const ImageObject image = ImageOf(hImage);
		LVEngine &engine = EngineOf(hEngine);
		// Locals keep the four out values together: if segmentation throws, none of the caller's
		// variables has changed. The handles returned are borrowed, so a caller who needs an image
		// after the next segmentation call must copy it.
		HNImage hMask = nullptr, hBackground = nullptr, hSegmented = nullptr;
		NInt32 isForeground = 0;
		engine.SegmentImage(image->GetHandle(), &hMask, &hBackground, &hSegmented, &isForeground);
		*phMask = hMask;
		*phBackground = hBackground;
		*phSegmented = hSegmented;
		*pIsForeground = isForeground;
	});
}

NResult LVEngineLearnBackground(HLVEngine hEngine, HNImage hImage, HNImage *phBackground,
	NBool *pNeedMoreFrames) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phBackground, u"phBackground");
		CheckPointer(pNeedMoreFrames, u"pNeedMoreFrames");
		const ImageObject image = ImageOf(hImage);
		LVEngine &engine = EngineOf(hEngine);
		HNImage hBackground = nullptr;
		NInt32 needMoreFrames = 0;
		// As in LVEngineSegmentImage, the background handed out stays the engine's own image and
		// is not the caller's to free.
		engine.LearnBackground(image->GetHandle(), &hBackground, &needMoreFrames);
		*phBackground = hBackground;
		*pNeedMoreFrames = needMoreFrames;
	});
}

NResult LVEngineResetObjectModel(HLVEngine hEngine) noexcept
{
	return LVApiFrame([&] { EngineOf(hEngine).ResetObjectModel(); });
}

NResult LVEngineResetHolderModel(HLVEngine hEngine) noexcept
{
	return LVApiFrame([&] { EngineOf(hEngine).ResetHolderModel(); });
}

NResult LVEngineResetBackgroundModel(HLVEngine hEngine) noexcept
{
	return LVApiFrame([&] { EngineOf(hEngine).ResetBackgroundModel(); });
}

NResult LVEngineGetObjectModelSize(HLVEngine hEngine, [[maybe_unused]] NInt32 flags, NInt32 *pSize) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pSize, u"pSize");
		const NInt32 size = EngineOf(hEngine).GetObjectModelSize();
		*pSize = size;
	});
}

NResult LVEngineLoadHolderModel(HLVEngine hEngine, const void *pBuffer, NInt32 bufferSize,
	[[maybe_unused]] NInt32 flags, NInt32 *pSize) noexcept
{
	return LVApiFrame([&] {
		// Done even before the handle is checked, so a failing load leaves 0 in *pSize whatever
		// the cause.
		if (pSize) *pSize = 0;
		// A negative bufferSize such as -5 reaches the engine as 0 bytes instead of wrapping to a
		// huge unsigned length. pBuffer itself is not checked here.
		const NInt32 read = EngineOf(hEngine).LoadHolderModel(pBuffer, BufferLength(bufferSize));
		if (pSize) *pSize = read;
	});
}

NResult LVEngineLoadObjectModel(HLVEngine hEngine, const void *pBuffer, NInt32 bufferSize,
	[[maybe_unused]] NInt32 flags, NInt32 *pSize) noexcept
{
	return LVApiFrame([&] {
		if (pSize) *pSize = 0;
		// Differs from LVEngineLoadHolderModel only in the model that is replaced; the rules for
		// pSize and the length are the same.
		const NInt32 read = EngineOf(hEngine).LoadObjectModel(pBuffer, BufferLength(bufferSize));
		if (pSize) *pSize = read;
	});
}

NResult LVEngineSaveObjectModel(HLVEngine hEngine, void *pBuffer, NInt32 bufferSize, [[maybe_unused]] NInt32 flags,
	NInt32 *pSize) noexcept
{
	return LVApiFrame([&] {
		// Required here, unlike in the load functions, and left unchanged when saving fails.
		// LVEngineGetObjectModelSize gives the size to allocate beforehand.
		CheckPointer(pSize, u"pSize");
		const NInt32 written = EngineOf(hEngine).SaveObjectModel(pBuffer, BufferLength(bufferSize));
		*pSize = written;
	});
}
