// The model functions of the handle API: a model's state and its stored
// form.  None of them needs an engine.

#include <LVModel.h>

#include "api/LVApiObjects.h"

using namespace Tessivar::Lumivane::Internal;

NResult LVModelIsEmpty(HLVModel hModel, NBool *pIsEmpty) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pIsEmpty, u"pIsEmpty");
		// Empty means having no nodes; the generalized flag plays no part in the answer.
		const bool isEmpty = ModelOf(hModel).GetNodeCount() == 0;
		*pIsEmpty = isEmpty ? NTrue : NFalse;
	});
}

NResult LVModelIsLocked(HLVModel hModel, NBool *pIsLocked) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pIsLocked, u"pIsLocked");
		// True while the model belongs to an engine's recognition set; it turns false again when
		// the model is removed or the set is cleared.
		const bool isLocked = ModelOf(hModel).IsLocked();
		*pIsLocked = isLocked ? NTrue : NFalse;
	});
}

NResult LVModelIsGeneralized(HLVModel hModel, NBool *pIsGeneralized) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pIsGeneralized, u"pIsGeneralized");
		const NBool isGeneralized = ModelOf(hModel).isGeneralized ? NTrue : NFalse;
		*pIsGeneralized = isGeneralized;
	});
}

NResult LVModelClear(HLVModel hModel) noexcept
{
	return LVApiFrame([&] { ModelOf(hModel).Clear(); });
}

NResult LVModelGetSize(HLVModel hModel, [[maybe_unused]] NInt32 flags, NInt32 *pSize) noexcept
{
	return LVApiFrame([&] {
		// The handle is resolved before pSize is looked at, so with both NULL the error names
		// hModel, whereas LVModelSave would name pSize.
		LVModel &model = ModelOf(hModel);
		NUInt32 size = 0;
		model.GetSize(pSize ? &size : nullptr);
		*pSize = SizeToInt32(size);
	});
}

NResult LVModelLoad(HLVModel hModel, const void *pBuffer, NInt32 bufferSize, [[maybe_unused]] NInt32 flags,
	NInt32 *pSize) noexcept
{
	return LVApiFrame([&] {
		if (pSize) *pSize = 0;
		LVModel &model = ModelOf(hModel);
		NUInt32 read = 0;
		model.Load(pBuffer, BufferLength(bufferSize), &read);
		// The conversion runs only when pSize is given. It comes after the load, so a failure with
		// -8 here leaves the model already replaced and *pSize at 0.
		if (pSize) *pSize = SizeToInt32(read);
	});
}

NResult LVModelSave(HLVModel hModel, void *pBuffer, NInt32 bufferSize, [[maybe_unused]] NInt32 flags,
	NInt32 *pSize) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pSize, u"pSize");
		LVModel &model = ModelOf(hModel);
		NUInt32 written = 0;
		// The count goes to a local because the model reports u32. A count of 2147483648 would
		// fail the conversion with -8 after the buffer was written, leaving *pSize untouched.
		model.Save(pBuffer, BufferLength(bufferSize), &written);
		*pSize = SizeToInt32(written);
	});
}
