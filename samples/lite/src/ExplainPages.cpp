/*
 * Fills two wizard pages that differ only in a constant record holding the text, two built-in
 * pictures and the step Next opens. Each page class passes its record to the shared constructor,
 * which decodes the pictures once and keeps only the step number. Next and Cancel then act through
 * the global wizard.
 */
#include "ExplainPages.h"
#include "ExplainPictures.h"
#include "LiteGlobals.h"
#include <wx/html/htmlwin.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>

namespace Tessivar::Samples
{

namespace
{

// The sizes are copied from another source file during start-up, so they must be compile-time
// constants there to be set in time.
const ExplainContent handLearning = {
	wxS("<html><body><p>Lumivane algorithm needs to learn your hand. In this step algorithm will remove background and "
		"learn your hand. Learnt hand model will be used in subsequent step.</body></html>"),
	ExplainPictures::handFrame, ExplainPictures::handFrameSize, ExplainPictures::handKept,
	ExplainPictures::handKeptSize, 6};

const ExplainContent objectLearning = {
	wxS("<html><body><p>In next step Lumivane will learn the object. Algorithm will separate background and your hand "
		"in image from object.</body></html>"),
	ExplainPictures::objectFrame, ExplainPictures::objectFrameSize, ExplainPictures::objectKept,
	ExplainPictures::objectKeptSize, 8};

const wxSize explainPageSize(598, 384);

}

wxBitmap ExplainPictures::Load(const unsigned char *data, size_t size)
{
	// The handler itself, so that the program need not register it.
	wxMemoryInputStream stream(data, size);
	wxPNGHandler png;
	wxImage image;
	// The false turns off the handler's own error messages, so bad bytes show only as the invalid
	// bitmap.
	if (!png.LoadFile(&image, stream, false)) return wxBitmap();
	return wxBitmap(image);
}

ExplainPageImpl::ExplainPageImpl(wxWindow *parent, const ExplainContent &content)
	: ExplainPage(parent, wxID_ANY, wxDefaultPosition, explainPageSize), nextStep_(content.nextStep)
{
	htmlWindow_->SetPage(content.html);
	leftPicture_->SetBitmap(ExplainPictures::Load(content.left, content.leftSize));
	rightPicture_->SetBitmap(ExplainPictures::Load(content.right, content.rightSize));
}

void ExplainPageImpl::OnNext(wxCommandEvent &)
{
	theWizard->SetStep(nextStep_);
}

void ExplainPageImpl::OnCancel(wxCommandEvent &)
{
	theWizard->Close();
}

ExplainHandLearningPageImpl::ExplainHandLearningPageImpl(wxWindow *parent) : ExplainPageImpl(parent, handLearning)
{
}

ExplainObjectLearningPageImpl::ExplainObjectLearningPageImpl(wxWindow *parent)
	: ExplainPageImpl(parent, objectLearning)
{
}

}
