#include "Task.h"

#include "SampleGlobals.h"

namespace Tessivar::Samples
{

using Lumivane::wxLVShape;

bool Task::OnKey(wxKeyEvent &)
{
	return false;
}

bool Task::Finish(wxWindow *, bool)
{
	return true;
}

Lumivane::wxLVEngine &Task::Engine()
{
	if (!theEngine) RaiseNullReference();
	return *theEngine;
}

std::unique_ptr<Images::wxNImage> Task::EngineImage(Images::wxNImage *pImage)
{
	if (!pImage) return nullptr;
	// The program shows pictures of every depth the kit reads; the engine
	// reads 8-bit grey and 24-bit colour only.
	if (Images::wxNImage *pConverted = pImage->EngineCopyIfNeeded()) return std::unique_ptr<Images::wxNImage>(pConverted);
	std::unique_ptr<wxNObject> pClone(pImage->Clone());
	auto *pClonedImage = dynamic_cast<Images::wxNImage *>(pClone.get());
	if (!pClonedImage) return nullptr;
	pClone.release();
	return std::unique_ptr<Images::wxNImage>(pClonedImage);
}

std::unique_ptr<ShapeItem> Task::NewResultItem(NInt index, NDouble score, bool needsLearning)
{
	// The result's outline belongs to the engine and goes with the next
	// pass: the item gets its own.
	wxLVShape *pOutline = Recognition().GetRecognitionDetails()->Get(index)->GetShape();
	std::unique_ptr<wxNObject> pClone(pOutline ? pOutline->Clone() : nullptr);
	if (!dynamic_cast<wxLVShape *>(pClone.get())) RaiseNullReference();
	auto pItem = std::make_unique<ShapeItem>(score, needsLearning, static_cast<wxLVShape *>(pClone.get()));
	pClone.release();
	return pItem;
}

}
