#ifndef RECOGNIZE_TASK_H_INCLUDED
#define RECOGNIZE_TASK_H_INCLUDED

// Recognition of the database's checked models in each frame: every record
// becomes a model in the engine, checked ones enter the recognition set,
// and each result comes back as an outline labelled with its model's
// identifier and score.  Follows the list's check boxes while it runs.

#include "ModelDatabase.h"
#include "Task.h"

#include <wxLVEngine.h>

#include <memory>
#include <vector>

namespace Tessivar::Samples
{

class RecognizeTask : public Task, public IDatabaseCheckedChangedListener
{
public:
	// Builds a model from every record and adds the checked ones; a record
	// that holds no model is left out (UnreadableModels), a checked model
	// the engine does not add throws.
	RecognizeTask(int frameCount, ModelDatabase *pDatabase);
	~RecognizeTask() override;

	void SetFrame(int index, Images::wxNImage *pImage) override;
	int GetCount() override { return frameCount_; }
	// Recognises the current frame; the new outlines stay the task's until
	// the frame is recognised again.
	FrameShapes *GetShapes() override;
	// Builds the models again from the database; models the engine does not
	// take are left out.
	void Reload() override;

	// Called by the frame once the record's flag is stored.
	void CheckedChanged(int recordIndex, bool checked) override;

	// One line per record whose model could not be read, as the models were
	// last built: its identifier, its row and the kit's reason.
	const std::vector<wxString> &UnreadableModels() const noexcept { return unreadable_; }

	// The engine's id of record index's model, and back (-1 for an id that
	// names no record).
	static NInt32 ModelIdOf(int recordIndex) noexcept { return recordIndex + 1; }
	int RecordIndexOf(NInt32 modelId) const noexcept;

private:
	// Makes the record's model (none for a record that holds none); strict:
	// a checked model the engine does not add throws.
	void BuildModel(int recordIndex, bool strict);
	const wxString &IdentifierOf(NInt32 modelId) const;

	ModelDatabase *database_;
	int frameCount_;
	std::vector<std::unique_ptr<FrameShapes>> frameShapes_;
	int currentIndex_ = -1;
	std::unique_ptr<Images::wxNImage> currentImage_;
	std::vector<std::unique_ptr<Lumivane::wxLVModel>> models_;
	// Slot i holds record i's identifier.
	std::vector<wxString> identifierSlots_;
	int modelCount_ = 0;
	std::vector<wxString> unreadable_;
};

}

#endif
