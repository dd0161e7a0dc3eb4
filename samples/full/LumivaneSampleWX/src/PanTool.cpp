/*
 * Gives the pan tool its toolbar image and its cursor, both made from the same XPM picture.
 */
#include "SampleImages.h"
#include "LVView.h"
#include "ShapeTools.h"

namespace Tessivar::Samples
{

PanTool::PanTool(LVView *pView) : Tool(pView), cursor_(Gui::CursorFromXpm(SampleImages::panTool))
{
}

wxImage PanTool::GetImage() const
{
	return wxImage(SampleImages::panTool);
}

void PanTool::Attach(FrameShapes *)
{
	view_->SetCursor(cursor_);
}

}
