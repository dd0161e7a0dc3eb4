#ifndef LEARN_TASK_H_INCLUDED
#define LEARN_TASK_H_INCLUDED

// Learning one model from outlined frames.  Leaving a frame learns its new
// and changed outlines, generalises the model and puts it into recognition,
// so that the next frame is searched with it: a frame without outlines gets
// the ones recognition finds.  Finishing saves the model into the database
// under an identifier the user gives.

#include "ModelDatabase.h"
#include "Task.h"

#include <memory>
#include <vector>

namespace Tessivar::Samples
{

class LearnTask : public Task
{
public:
	// The model's id in the recognition set; record ids of the recognition
	// task never reach it.
	static constexpr NInt32 LearningModelId = 0x7FFFFFFF;

	LearnTask(int frameCount, ModelDatabase *pDatabase);
	~LearnTask() override;

	// Delete or Backspace deletes the current outline.
	bool OnKey(wxKeyEvent &event) override;
	// Learns the current frame, then asks (with ask) whether to save and
	// for a new identifier, and stores the model; false keeps the mode.
	bool Finish(wxWindow *pParent, bool ask) override;
	// Learns the frame being left.
	void SetFrame(int index, Images::wxNImage *pImage) override;
	int GetCount() override { return frameCount_; }
	// The current frame's outlines; a frame that has none and was not
	// cleared gets the ones recognition finds.
	FrameShapes *GetShapes() override;
	// Deletes every outline of the current frame; it stays empty.
	void ClearShapes() override;
	// Deletes every outline of the current frame and proposes new ones.
	void ResetShapes() override;

	Lumivane::wxLVModel *GetModel() const noexcept { return model_.get(); }

private:
	FrameShapes *CurrentShapes() const noexcept;
	void UpdateModel(FrameShapes &shapes);
	void DeleteCurrentShape(FrameShapes &shapes);
	void DeleteAllShapes(FrameShapes &shapes);
	void ProposeShapes(FrameShapes &shapes);
	void TakeOutOfRecognition();
	void PutIntoRecognition();
	bool AskIdentifier(wxWindow *pParent, wxString *pIdentifier) const;

	std::unique_ptr<Lumivane::wxLVModel> model_;
	int frameCount_;
	std::vector<std::unique_ptr<FrameShapes>> frameShapes_;
	ModelDatabase *database_;
	int currentIndex_ = -1;
	std::unique_ptr<Images::wxNImage> currentImage_;
	// Whether the last outline the engine refused held nothing of the
	// picture, since the last one it learned.
	bool refusedBesidePicture_ = false;
};

}

#endif
