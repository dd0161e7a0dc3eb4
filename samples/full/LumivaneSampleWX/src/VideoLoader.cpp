#include "ImageLoader.h"

#include <wxNMedia.h>
#include <wxSampleException.h>
#include <wx/filedlg.h>

namespace Tessivar::Samples
{

VideoLoader::VideoLoader() = default;

VideoLoader::VideoLoader(const wxString &fileName) : fileName_(fileName)
{
}

VideoLoader::~VideoLoader() = default;

bool VideoLoader::Open(wxWindow *pParent)
{
	wxFileDialog dialog(pParent, wxS("Choose video for learning/recognition"), wxString(), wxString(),
		wxS("All files|*.*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, wxDefaultPosition,
		wxDefaultSize, wxS("filedlg"));
	if (dialog.ShowModal() != wxID_OK) return false;
	fileName_ = dialog.GetPath();
	return true;
}

bool VideoLoader::Load()
{
	loadFailure_.clear();
	try
	{
		reader_.reset();
		reader_ = std::make_unique<Media::wxNMediaReader>(fileName_);
		length_ = reader_->GetLength();
		reader_->Start();
		const std::unique_ptr<Media::wxNMediaFormat> pFormat(reader_->GetSource()->GetCurrentFormat(nmtVideo));
		auto *pVideoFormat = dynamic_cast<Media::wxNVideoFormat *>(pFormat.get());
		if (!pVideoFormat) throw new wxSampleException(wxS("Video format is NULL"));
		NURational rate = pVideoFormat->GetFrameRate();
		// Some files give no rate at all: they are taken as 30 a second.
		if (rate.Numerator == 0 || rate.Denominator == 0) rate = {30, 1};
		frameDuration_ = static_cast<NLong>(rate.Denominator) * 10000000 / static_cast<NLong>(rate.Numerator);
		return true;
	}
	catch (wxNException *pException)
	{
		loadFailure_ = pException->GetMessage();
		delete pException;
		return false;
	}
}

int VideoLoader::GetCount()
{
	// Rounded: the length and the frame duration are each rounded down on
	// their own, and a rate such as 65535/2184 would otherwise lose the
	// last frame.
	return frameDuration_ > 0 ? static_cast<int>((length_ + frameDuration_ / 2) / frameDuration_) : 0;
}

Images::wxNImage *VideoLoader::GetImage(int index)
{
	const NLong target = index * frameDuration_;
	// A read that failed, or the end of the file, stops the reader, and a
	// seek then only sets where the next start begins: without a start
	// every later frame would be missing too.
	if (!reader_->IsRunning())
	{
		reader_->SetPosition(target);
		reader_->Start();
	}
	else
	{
		const NLong position = reader_->GetPosition();
		// Reading on is far cheaper than seeking, and the next frame is the
		// usual request.
		if (position < target - frameDuration_ / 2 || position > target + frameDuration_ / 2)
			reader_->SetPosition(target);
	}
	return ReadFrameAt(index);
}

Images::wxNImage *VideoLoader::ReadFrameAt(int index)
{
	NLong timeStamp = -1;
	std::unique_ptr<Images::wxNImage> pImage(reader_->ReadImage(&timeStamp));
	// The decoder leaves out a frame it cannot decode, and the reader then
	// hands on the next one: a picture later than the frame asked for is
	// another frame's, never shown under this number.
	if (pImage && timeStamp > index * frameDuration_ + frameDuration_ / 2)
		throw new wxSampleException(wxString::Format(wxS("Frame %d cannot be decoded."), index + 1));
	return pImage.release();
}

wxString VideoLoader::GetName(int)
{
	return fileName_;
}

}
