/*
 * Keeps the engine's recognition set in step with the database and turns each pass into labelled
 * outlines. BuildModel fills models_ and identifierSlots_ at the record's own index, and the
 * engine knows that model by index plus one, so a result's id leads straight back to its
 * identifier. SetFrame must come before GetShapes, which runs the pass on the stored picture. The
 * set is handed plain pointers to the models, so it is cleared before they are freed.
 */
#include "RecognizeTask.h"

#include "SampleGlobals.h"

#include <wxSampleException.h>

#include <limits>

namespace Tessivar::Samples
{

using Lumivane::LVRecognition;
using Lumivane::RecognitionDetailsCollection;
using Lumivane::wxLVRecognitionDetails;

namespace
{

// The score as a whole number, truncated toward zero.
int Truncated(NDouble score) noexcept
{
	// NaN is the one value unequal to itself. The bounds are tested before the cast because
	// converting a double outside int's range is undefined; -3.7 gives -3.
	if (!(score == score)) return 0;
	if (score >= static_cast<NDouble>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
	if (score <= static_cast<NDouble>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
	return static_cast<int>(score);
}

}

RecognizeTask::RecognizeTask(int frameCount, ModelDatabase *pDatabase) : database_(pDatabase), frameCount_(frameCount)
{
	if (frameCount < 0) RaiseArgumentOutOfRange(wxS("frameCount"));
	if (!pDatabase) RaiseArgumentNull(wxS("pDatabase"));
	frameShapes_.resize(static_cast<size_t>(frameCount));
	modelCount_ = database_->GetCount();
	models_.resize(static_cast<size_t>(modelCount_));
	identifierSlots_.resize(static_cast<size_t>(modelCount_));
	// The destructor does not run for an object whose constructor throws, so the set is cleared
	// here as well.
	try
	{
		for (int i = 0; i < modelCount_; ++i) BuildModel(i, true);
	}
	catch (...)
	{
		// The models added so far die with this object: the recognition set
		// must not keep them.
		Recognition().ClearModels();
		throw;
	}
}

RecognizeTask::~RecognizeTask()
{
	try
	{
		// theEngine is tested directly because Recognition() throws without one, and no exception
		// may leave a destructor.
		if (theEngine) theEngine->GetRecognition()->ClearModels();
	}
	catch (wxNException *pException)
	{
		delete pException;
	}
}

void RecognizeTask::BuildModel(int recordIndex, bool strict)
{
	const ModelRecord &record = database_->GetRecord(recordIndex);
	auto &pModel = models_[static_cast<size_t>(recordIndex)];
	pModel.reset(Engine().CreateModel());
	// Set before the load, so a row whose model cannot be read still has its identifier.
	identifierSlots_[static_cast<size_t>(recordIndex)] = record.TemplateId;
	// Rows are outside input: the engine checks the blob and refuses one
	// that holds no model.  Such a row is left out, and the others are
	// recognised as ever.
	try
	{
		if (record.Template.GetDataLen() > static_cast<size_t>(std::numeric_limits<NInt32>::max()))
			RaiseArgumentOutOfRange(wxS("bufferSize"));
		pModel->Load(record.Template.GetData(), static_cast<NInt32>(record.Template.GetDataLen()));
	}
	catch (wxNException *pException)
	{
		// The exception arrives as a pointer the handler must delete; adopting it does so even if
		// building the message throws.
		const std::unique_ptr<wxNException> adopted(pException);
		pModel.reset();
		// The identifier is outside input: an argument, never the format.
		unreadable_.push_back(
			wxString::Format(wxS("\"%s\" (row %d): %s"), record.TemplateId, record.Id, adopted->GetMessage()));
		return;
	}
	if (!record.checked) return;
	const NInt32 status = Recognition().AddModel(pModel.get(), ModelIdOf(recordIndex));
	if (strict && status != 1) throw new wxSampleException(wxS("Failed to add model to recognition."));
}

int RecognizeTask::RecordIndexOf(NInt32 modelId) const noexcept
{
	// Widened first, so that taking 1 from the lowest id cannot overflow. Id 1 gives index 0; id 0
	// gives -1 and fails the test.
	const NInt64 index = static_cast<NInt64>(modelId) - 1;
	return index >= 0 && index < static_cast<NInt64>(identifierSlots_.size()) ? static_cast<int>(index) : -1;
}

const wxString &RecognizeTask::IdentifierOf(NInt32 modelId) const
{
	// Static, because the reference returned outlives the call.
	static const wxString none;
	const int index = RecordIndexOf(modelId);
	return index < 0 ? none : identifierSlots_[static_cast<size_t>(index)];
}

void RecognizeTask::SetFrame(int index, Images::wxNImage *pImage)
{
	if (index < 0 || index >= frameCount_) RaiseArgumentOutOfRange(wxS("index"));
	currentIndex_ = index;
	currentImage_ = EngineImage(pImage);
}

FrameShapes *RecognizeTask::GetShapes()
{
	if (currentIndex_ < 0) return nullptr;
	auto &pShapes = frameShapes_[static_cast<size_t>(currentIndex_)];
	// Frees the frame's earlier outlines, so a pointer returned before for this frame is dead from
	// here on. Having no models or no match then gives an empty collection, not null.
	pShapes = std::make_unique<FrameShapes>();
	LVRecognition &recognition = Recognition();
	if (recognition.GetModelIds(nullptr) == 0) return pShapes.get();
	if (!recognition.Recognize(currentImage_.get())) return pShapes.get();
	RecognitionDetailsCollection &details = *recognition.GetRecognitionDetails();
	const NInt count = details.GetCount();
	for (NInt i = 0; i < count; ++i)
	{
		wxLVRecognitionDetails &result = *details.Get(i);
		std::unique_ptr<ShapeItem> pItem = NewResultItem(i, result.GetScore(), false);
		// The identifier is outside input: an argument, never the format.
		if (!result.IsTracked())
			pItem->SetLabel(wxString::Format(wxS("%s (%d)"), IdentifierOf(result.GetModelId()), Truncated(result.GetScore())));
		else
			pItem->SetLabel(wxString::Format(wxS("%s (Tracked)"), IdentifierOf(result.GetModelId())));
		pShapes->Append(std::move(pItem));
	}
	return pShapes.get();
}

void RecognizeTask::Reload()
{
	// The order matters: clearing models_ first would free models the set still refers to.
	Recognition().ClearModels();
	models_.clear();
	identifierSlots_.clear();
	unreadable_.clear();
	modelCount_ = database_->GetCount();
	models_.resize(static_cast<size_t>(modelCount_));
	identifierSlots_.resize(static_cast<size_t>(modelCount_));
	// Not strict, so a model the engine does not add does not stop the rows after it.
	for (int i = 0; i < modelCount_; ++i) BuildModel(i, false);
}

void RecognizeTask::CheckedChanged(int recordIndex, bool checked)
{
	if (recordIndex < 0 || static_cast<size_t>(recordIndex) >= models_.size())
		RaiseArgumentOutOfRange(wxS("recordIndex"));
	// A row that holds no model never entered recognition.
	if (!models_[static_cast<size_t>(recordIndex)]) return;
	// An unchecked model stays in models_, so checking it again needs no new load.
	if (!checked)
	{
		Recognition().RemoveModel(ModelIdOf(recordIndex));
		return;
	}
	if (Recognition().AddModel(models_[static_cast<size_t>(recordIndex)].get(), ModelIdOf(recordIndex)) != 1)
		throw new wxSampleException(wxS("Failed to add model to recognition."));
}

}
