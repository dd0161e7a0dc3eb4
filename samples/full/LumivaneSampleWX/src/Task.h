#ifndef TASK_H_INCLUDED
#define TASK_H_INCLUDED

// The work of a mode on the frame that the main frame shows: learning,
// recognition or capture.  For every frame the task hands out the frame's
// outlines, which the view draws and the tools edit.

#include "FrameShapes.h"

#include <wxLVEngine.h>
#include <wxNImages.h>

#include <memory>

class wxKeyEvent;
class wxWindow;

namespace Tessivar::Samples
{

class Task
{
public:
	virtual ~Task() = default;

	// Only the key code counts; true when the task used the key.
	virtual bool OnKey(wxKeyEvent &event);
	// Asked before the mode is left (ask: the user may refuse or keep
	// working); true when the frame may leave it.
	virtual bool Finish(wxWindow *pParent, bool ask);
	// pImage stays the caller's: a task that keeps it keeps a clone.
	virtual void SetFrame(int index, Images::wxNImage *pImage) = 0;
	virtual int GetCount() = 0;
	// The current frame's outlines, still the task's.
	virtual FrameShapes *GetShapes() = 0;
	virtual void ClearShapes() {}
	virtual void ResetShapes() {}
	// Follows the model database after it changed.
	virtual void Reload() {}

protected:
	// The program's engine; throws when there is none.
	static Lumivane::wxLVEngine &Engine();
	static Lumivane::LVRecognition &Recognition() { return *Engine().GetRecognition(); }
	static Lumivane::LVLearning &Learning() { return *Engine().GetLearning(); }
	// A copy of pImage the engine reads (a clone, or one converted to 8-bit
	// grey or 24-bit colour), or NULL when there is none or the clone is no
	// image.
	static std::unique_ptr<Images::wxNImage> EngineImage(Images::wxNImage *pImage);
	// A new item with a copy of the outline of the engine's result index.
	static std::unique_ptr<ShapeItem> NewResultItem(NInt index, NDouble score, bool needsLearning);
};

}

#endif
