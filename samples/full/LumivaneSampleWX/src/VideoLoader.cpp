#include "ImageLoader.h"

#include <wxNMedia.h>
#include <wxSampleException.h>
#include <wx/filedlg.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>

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
	ForgetPictureTimes();
	picturesRead_ = 0;
	next_ = -1;
	expected_ = -1;
	seekable_ = steady_ = true;
	try
	{
		reader_.reset();
		reader_ = std::make_unique<Media::wxNMediaReader>(fileName_);
		length_ = reader_->GetLength();
		LearnPictureTimes();
		reader_->Start();
		next_ = 0;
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

void VideoLoader::LearnPictureTimes()
{
	bool complete = false;
	std::vector<NLong> times;
	try
	{
		times = reader_->GetImageTimes(&complete);
	}
	catch (wxNException *pException)
	{
		// Counted as the pictures are read, as for a file without times.
		delete pException;
		return;
	}
	// Only times that rise tell the pictures apart.  A decoder that
	// reorders pictures gives the last few no time where the file stores
	// decode times only: those are found by reading on from the last
	// picture timed.
	const auto untimed = std::find(times.begin(), times.end(), UnknownTime);
	const bool timedFirst = untimed != times.begin() && times.front() >= 0;
	if (!timedFirst || std::count(untimed, times.end(), UnknownTime) != times.end() - untimed ||
		std::adjacent_find(times.begin(), untimed, std::greater_equal<NLong>()) != untimed)
		return;
	times_ = std::move(times);
	scanned_ = static_cast<int>(times_.size());
	if (complete) foundCount_ = scanned_;
}

void VideoLoader::ForgetPictureTimes()
{
	times_.clear();
	scanned_ = 0;
	foundCount_ = -1;
}

int VideoLoader::GetCount()
{
	// Rounded: the length and the frame duration are each rounded down on
	// their own, and a rate such as 65535/2184 would otherwise lose the
	// last frame.
	if (foundCount_ >= 0) return foundCount_;
	return frameDuration_ > 0 ? static_cast<int>((length_ + frameDuration_ / 2) / frameDuration_) : 0;
}

namespace
{

wxSampleException *CannotDecode(int index)
{
	return new wxSampleException(wxString::Format(wxS("Frame %d cannot be decoded."), index + 1));
}

}

// Frames are counted in pictures rather than placed by time: a file with
// B-frames gives its first picture a time after 0 (and some readers give
// pictures the times of the packets in decoding order), and a phone's video
// keeps no fixed rate, so no grid of times finds a frame's own picture.
Images::wxNImage *VideoLoader::GetImage(int index)
{
	if (index < static_cast<int>(times_.size()) && times_[index] == MissingPicture) throw CannotDecode(index);
	MoveTo(index);
	if (!ReadsLong(index))
	{
		std::unique_ptr<Images::wxNImage> pImage(ReadTo(index, nullptr, nullptr));
		// A read that had to go back to the start goes on as a long one.
		if (!ReadsLong(index)) return pImage.release();
	}
	std::unique_ptr<Images::wxNImage> pImage;
	// What the read throws is thrown here, on the caller's thread.
	std::exception_ptr failure;
	longReads_(index - next_ + 1,
		[&](const std::atomic<bool> &stop, std::atomic<int> &done)
		{
			try
			{
				pImage.reset(ReadTo(index, &stop, &done));
			}
			catch (...)
			{
				failure = std::current_exception();
			}
		});
	if (failure) std::rethrow_exception(failure);
	return pImage.release();
}

bool VideoLoader::ReadsLong(int index) const
{
	return longReads_ && next_ >= 0 && index - next_ >= LongReadPictures;
}

Images::wxNImage *VideoLoader::ReadTo(int index, const std::atomic<bool> *pStop, std::atomic<int> *pDone)
{
	const int first = next_;
	for (;;)
	{
		if (pStop ? pStop->load() : ReadsLong(index)) return nullptr;
		int frame = -1;
		std::unique_ptr<Images::wxNImage> pImage(ReadNext(&frame));
		if (pDone) *pDone = frame - first + 1;
		if (!pImage)
		{
			// The file holds the frame's packet, but the stream ended
			// without its picture.
			if (index < scanned_) throw CannotDecode(index);
			// The stream ended (a failed read throws) where frame would
			// have been.  When every frame before it was read whole, the
			// length and the rate promised more than the video holds: a
			// variable rate, or 29.97 a second reported as 30.  The frames
			// from there on do not exist.
			if (frame > 0 && frame == static_cast<int>(times_.size()) &&
				std::find(times_.begin(), times_.end(), MissingPicture) == times_.end())
				foundCount_ = std::min(GetCount(), frame);
			return nullptr;
		}
		if (frame == index) return pImage.release();
		// The decoder leaves out a picture it cannot decode and the reader
		// hands on the next: that picture is another frame's, never shown
		// under this number.
		if (frame > index) throw CannotDecode(index);
	}
}

void VideoLoader::MoveTo(int index)
{
	// The nearest picture before the frame whose time a seek can find;
	// reading on from there is far cheaper than from the start.
	// The reader refuses a seek at or past its length, which a file's last
	// packets may claim.
	int from = 0;
	if (seekable_ || index < scanned_)
		for (int frame = std::min(index, static_cast<int>(times_.size()) - 1); frame > 0 && !from; --frame)
			if (times_[frame] >= 0 && (length_ <= 0 || times_[frame] < length_)) from = frame;
	// A read that failed, or the end of the file, stops the reader, and a
	// seek then only sets where the next start begins: without a start
	// every later frame would be missing too.  A few pictures ahead are
	// read on: a seek decodes from the key picture before the frame.
	if (reader_->IsRunning() && next_ >= 0 && next_ <= index && (next_ >= from || index - next_ <= ReadOnFrames))
		return;
	reader_->SetPosition(from ? times_[from] : 0);
	if (!reader_->IsRunning()) reader_->Start();
	next_ = from;
	// The packets' times are checked as every picture is.
	expected_ = from && from >= scanned_ ? times_[from] : -1;
}

void VideoLoader::ReadFromStart()
{
	reader_->SetPosition(0);
	if (!reader_->IsRunning()) reader_->Start();
	next_ = 0;
}

int VideoLoader::ScannedFrameAt(NLong time, int first) const
{
	if (time < 0) return -1;
	for (int frame = std::max(first, 0); frame < scanned_; ++frame)
	{
		if (times_[frame] == time) return frame;
		if (times_[frame] > time) break;
	}
	return -1;
}

Images::wxNImage *VideoLoader::ReadNext(int *pFrame)
{
	for (;;)
	{
		NLong time = UnknownTime;
		const int frame = next_;
		// Until the read comes back the reader stands nowhere known: it may
		// fail, or end.
		next_ = -1;
		std::unique_ptr<Images::wxNImage> pImage(reader_->ReadImage(&time));
		if (pImage) ++picturesRead_;
		if (time < 0) time = UnknownTime;
		if (frame >= 0 && frame < scanned_)
		{
			if (!pImage)
			{
				*pFrame = frame;
				return nullptr;
			}
			// An untimed picture where one is due is the next frame's.
			const int filed = time == UnknownTime && times_[frame] == UnknownTime ? frame : ScannedFrameAt(time, frame);
			if (filed >= 0)
			{
				// The packets before it in the file gave no picture: they
				// could not be decoded.  A gap in the times is none.
				std::fill(times_.begin() + frame, times_.begin() + filed, MissingPicture);
				next_ = filed + 1;
				*pFrame = filed;
				return pImage.release();
			}
			// The packets' times do not find this file's pictures: count
			// them from the start.
			ForgetPictureTimes();
			ReadFromStart();
			continue;
		}
		if (expected_ >= 0)
		{
			const bool landed = pImage && time == expected_;
			expected_ = -1;
			if (!landed)
			{
				// This file's times do not find its pictures again: count
				// from the start from now on.
				seekable_ = false;
				ReadFromStart();
				continue;
			}
		}
		if (!pImage)
		{
			*pFrame = frame;
			return nullptr;
		}
		int missing = 0;
		const NLong last = frame > 0 && frame - 1 < static_cast<int>(times_.size()) ? times_[frame - 1] : UnknownTime;
		if (time >= 0 && last >= 0)
		{
			const NLong gap = time - last, frames = (gap + frameDuration_ / 2) / frameDuration_;
			const bool whole = std::abs(gap - frames * frameDuration_) <= frameDuration_ / 4;
			if (gap <= 0) seekable_ = steady_ = false;
			// A gap of whole frames in a file that kept its rate so far is
			// pictures that could not be decoded; any other gap is the
			// file's own timing.
			else if (steady_ && frame >= 2 && frames >= 2 && whole) missing = static_cast<int>(frames - 1);
			else if (frames != 1 || !whole) steady_ = false;
		}
		// Pictures found missing once stay missing, whatever this pass
		// made of the times.
		int filed = frame + missing;
		while (filed < static_cast<int>(times_.size()) && times_[filed] == MissingPicture) ++filed;
		if (static_cast<int>(times_.size()) <= filed) times_.resize(filed + 1, UnknownTime);
		std::fill(times_.begin() + frame, times_.begin() + filed, MissingPicture);
		times_[filed] = time;
		next_ = filed + 1;
		*pFrame = filed;
		return pImage.release();
	}
}

wxString VideoLoader::GetName(int)
{
	return fileName_;
}

}
