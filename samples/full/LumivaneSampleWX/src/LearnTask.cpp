#include "LearnTask.h"

#include "SampleGlobals.h"

#include <wxSampleException.h>
#include <wx/event.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace Tessivar::Samples
{

using Lumivane::wxLVShape;

namespace
{

struct OutlinePoint
{
	double x, y;
};

// Cuts the polygon down to the half plane where side is not negative.
template <typename TSide>
void CutToSide(std::vector<OutlinePoint> &polygon, TSide side)
{
	std::vector<OutlinePoint> kept;
	for (size_t i = 0; i < polygon.size(); ++i)
	{
		const OutlinePoint &from = polygon[i], &to = polygon[(i + 1) % polygon.size()];
		const double a = side(from), b = side(to);
		if (a >= 0) kept.push_back(from);
		if ((a >= 0) != (b >= 0))
		{
			const double t = a / (a - b);
			kept.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
		}
	}
	polygon.swap(kept);
}

// Whether the outline covers no part of the picture of width x height: cut
// down to the picture, it has no area left.  The engine refuses such an
// outline as one without features; the user's mistake is another.
bool HoldsNothingOf(wxLVShape &shape, double width, double height)
{
	std::vector<OutlinePoint> polygon;
	wxLVShape::PointCollection &points = *shape.GetPoints();
	for (NInt i = 0; i < points.GetCount(); ++i) polygon.push_back({points.Get(i).X, points.Get(i).Y});
	CutToSide(polygon, [](const OutlinePoint &p) { return p.x; });
	CutToSide(polygon, [width](const OutlinePoint &p) { return width - p.x; });
	CutToSide(polygon, [](const OutlinePoint &p) { return p.y; });
	CutToSide(polygon, [height](const OutlinePoint &p) { return height - p.y; });
	double area = 0;
	for (size_t i = 0; i < polygon.size(); ++i)
	{
		const OutlinePoint &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
		area += a.x * b.y - b.x * a.y;
	}
	return area == 0;
}

}

LearnTask::LearnTask(int frameCount, ModelDatabase *pDatabase) : frameCount_(frameCount), database_(pDatabase)
{
	if (frameCount < 0) RaiseArgumentOutOfRange(wxS("frameCount"));
	if (!pDatabase) RaiseArgumentNull(wxS("pDatabase"));
	model_.reset(Engine().CreateModel());
	frameShapes_.resize(static_cast<size_t>(frameCount));
}

LearnTask::~LearnTask()
{
	// The model dies with the task: the recognition set must not keep it.
	try
	{
		if (theEngine) TakeOutOfRecognition();
	}
	catch (wxNException *pException)
	{
		delete pException;
	}
}

FrameShapes *LearnTask::CurrentShapes() const noexcept
{
	return currentIndex_ < 0 ? nullptr : frameShapes_[static_cast<size_t>(currentIndex_)].get();
}

// The engine locks a model while it is in the recognition set.
void LearnTask::TakeOutOfRecognition()
{
	if (Recognition().GetModelIds(nullptr) > 0) Recognition().RemoveModel(LearningModelId);
}

void LearnTask::PutIntoRecognition()
{
	if (Recognition().AddModel(model_.get(), LearningModelId) != 1)
		throw new wxSampleException(wxS("Failed to add model to recognition."));
}

void LearnTask::UpdateModel(FrameShapes &shapes)
{
	TakeOutOfRecognition();
	for (const auto &pItem : shapes.GetItems())
		if (pItem->NeedsRemoval())
		{
			pItem->SetNeedsRemoval(false);
			Learning().RemoveFromModel(model_.get(), pItem->GetReferenceId());
		}

	std::vector<ShapeItem *> pending;
	std::vector<wxLVShape *> outlines;
	for (const auto &pItem : shapes.GetItems())
		if (pItem->NeedsLearning())
		{
			pItem->SetNeedsLearning(false);
			pending.push_back(pItem.get());
			outlines.push_back(pItem->GetShape());
		}
	const auto count = static_cast<NInt32>(pending.size());
	std::vector<NInt32> refIds(pending.size(), 0), statuses(pending.size(), 0);
	// The program learns from the outlines alone, without masks.
	if (count > 0)
		Learning().UpdateModelWithShapes(model_.get(), currentImage_.get(), count, nullptr, outlines.data(),
			refIds.data(), statuses.data());

	if (!model_->IsEmpty())
	{
		if (!model_->IsGeneralized() && Learning().GeneralizeModel(model_.get()) != 1)
			throw new wxSampleException(wxS("Failed to generalize model."));
		PutIntoRecognition();
	}

	// Outlines the engine could not learn leave the frame.
	const bool hadCurrent = shapes.GetCurrent() != nullptr;
	for (size_t i = 0; i < pending.size(); ++i)
		if (statuses[i] == 1)
		{
			pending[i]->SetReferenceId(refIds[i]);
			refusedBesidePicture_ = false;
		}
		else
		{
			refusedBesidePicture_ = HoldsNothingOf(*outlines[i], static_cast<double>(currentImage_->GetWidth()),
				static_cast<double>(currentImage_->GetHeight()));
			shapes.Delete(pending[i]);
		}
	if (hadCurrent && !shapes.GetCurrent()) shapes.SetFirstCurrent();
}

void LearnTask::DeleteCurrentShape(FrameShapes &shapes)
{
	if (ShapeItem *pItem = shapes.GetCurrent())
	{
		// A learned outline leaves the model at once; so does the earlier
		// node of one that was learned and then edited, which would
		// otherwise go on being found.
		if (!pItem->NeedsLearning() || pItem->NeedsRemoval())
		{
			TakeOutOfRecognition();
			Learning().RemoveFromModel(model_.get(), pItem->GetReferenceId());
			if (!model_->IsEmpty()) PutIntoRecognition();
		}
		shapes.Delete(pItem);
	}
	shapes.SetFirstCurrent();
}

void LearnTask::DeleteAllShapes(FrameShapes &shapes)
{
	do
	{
		shapes.SetFirstCurrent();
		DeleteCurrentShape(shapes);
	} while (shapes.GetCurrent());
}

void LearnTask::ProposeShapes(FrameShapes &shapes)
{
	if (model_->IsEmpty() || !currentImage_) return;
	if (!Recognition().Recognize(currentImage_.get())) return;
	const NInt count = Recognition().GetRecognitionDetails()->GetCount();
	for (NInt i = 0; i < count; ++i) shapes.Append(NewResultItem(i, 0.0, true));
}

bool LearnTask::OnKey(wxKeyEvent &event)
{
	const int key = event.GetKeyCode();
	FrameShapes *pShapes = CurrentShapes();
	if ((key != WXK_DELETE && key != WXK_BACK) || !pShapes || !pShapes->GetCurrent()) return false;
	DeleteCurrentShape(*pShapes);
	return true;
}

void LearnTask::SetFrame(int index, Images::wxNImage *pImage)
{
	if (index < 0 || index >= frameCount_) RaiseArgumentOutOfRange(wxS("index"));
	if (FrameShapes *pShapes = CurrentShapes(); pShapes && currentImage_) UpdateModel(*pShapes);
	currentImage_ = EngineImage(pImage);
	currentIndex_ = index;
}

FrameShapes *LearnTask::GetShapes()
{
	if (currentIndex_ < 0) return nullptr;
	auto &pShapes = frameShapes_[static_cast<size_t>(currentIndex_)];
	if (pShapes && (pShapes->IsCleared() || pShapes->GetCount() > 0)) return pShapes.get();
	if (!pShapes) pShapes = std::make_unique<FrameShapes>();
	ProposeShapes(*pShapes);
	pShapes->SetFirstCurrent();
	return pShapes.get();
}

void LearnTask::ClearShapes()
{
	FrameShapes *pShapes = CurrentShapes();
	if (!pShapes) return;
	DeleteAllShapes(*pShapes);
	pShapes->SetCleared(true);
}

void LearnTask::ResetShapes()
{
	FrameShapes *pShapes = CurrentShapes();
	if (!pShapes) return;
	DeleteAllShapes(*pShapes);
	pShapes->SetCleared(false);
	ProposeShapes(*pShapes);
	pShapes->SetFirstCurrent();
}

bool LearnTask::AskIdentifier(wxWindow *pParent, wxString *pIdentifier) const
{
	for (;;)
	{
		wxTextEntryDialog dialog(pParent, wxS("Enter identifier for the model:"), wxS("Enter ID"), wxS("New ID"),
			wxOK | wxCANCEL | wxCENTRE);
		if (dialog.ShowModal() != wxID_OK) return false;
		const wxString identifier = dialog.GetValue();
		if (identifier.empty())
		{
			wxMessageBox(wxS("Empty identifier is not allowed."), wxS("Message"), wxOK | wxCENTRE, pParent);
			continue;
		}
		bool taken = false;
		for (int i = 0; i < database_->GetCount() && !taken; ++i) taken = database_->GetRecord(i).TemplateId == identifier;
		if (taken)
		{
			wxMessageBox(wxS("Model with such identifier already exist. Please enter a different one."), wxS("Message"),
				wxOK | wxCENTRE, pParent);
			continue;
		}
		*pIdentifier = identifier;
		return true;
	}
}

bool LearnTask::Finish(wxWindow *pParent, bool ask)
{
	if (FrameShapes *pShapes = CurrentShapes(); pShapes && currentImage_) UpdateModel(*pShapes);
	if (model_->IsEmpty())
	{
		if (ask) return true;
		// An outline beside the picture was drawn all the same: the user
		// learns why it holds nothing, not that none was drawn.
		wxMessageBox(refusedBesidePicture_
				? wxS("Nothing of the picture is inside the outline. Please draw it over the object in the picture.")
				: wxS("Model is empty. Please add at least one shape to model."),
			wxS("Message"), wxOK | wxCENTRE, pParent);
		return false;
	}
	if (ask)
	{
		const int answer =
			wxMessageBox(wxS("Do you want to save the model?"), wxS("Model close"), wxYES_NO | wxCANCEL | wxCENTRE, pParent);
		if (answer == wxCANCEL) return false;
		if (answer == wxNO) return true;
	}
	// A database that could not be opened, or that this user cannot write,
	// takes nothing: the user learns why before naming the model, and the
	// mode keeps the model.
	if (!database_->IsUsable(pParent)) return false;
	wxString identifier;
	if (!AskIdentifier(pParent, &identifier)) return false;
	if (FrameShapes *pShapes = CurrentShapes(); pShapes && currentImage_) UpdateModel(*pShapes);
	std::vector<unsigned char> blob(static_cast<size_t>(model_->GetSize()));
	const NInt32 length = model_->Save(blob.data(), static_cast<NInt32>(blob.size()));
	database_->Insert(identifier, blob.data(), length);
	return true;
}

}
