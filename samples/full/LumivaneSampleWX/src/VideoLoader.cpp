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
	seekable_ = scannedSeeks_ = true;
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
		if (GetCount() > 0) return true;
		// No frame to count is no frame to show: the mode would open on an
		// empty view without a word.
		loadFailure_ = length_ < 0
			? wxString::Format(wxS("%s: the length of this video cannot be found (the file does not state it, and "
								   "its end lies past what is looked through: a long tail of zeros, or a stream "
								   "without an index), so its frames cannot be counted or shown. Copy the video into "
								   "a new file that states its length (for example with ffmpeg -i <file> -c copy "
								   "<new file>.mkv), and open that."),
				  fileName_)
			: wxString::Format(wxS("%s: the video holds no frame."), fileName_);
		reader_.reset();
		return false;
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
	// One time for each picture's packet, in the order shown: a time that
	// falls would find another picture than its own.  Two pictures may
	// share a time.  An unknown time (a file whose packets time only some
	// pictures, or the last few of an AVI with B-frames) still counts its
	// picture.
	NLong last = UnknownTime;
	for (const NLong time : times)
	{
		if (time < 0) continue;
		if (time < last) return;
		last = time;
	}
	if (times.empty()) return;
	times_ = std::move(times);
	if (complete) foundCount_ = static_cast<int>(times_.size());
}

void VideoLoader::ForgetPictureTimes()
{
	times_.clear();
	seen_.clear();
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

// The reader's failure after the last picture of a file cut short.
bool CutShort(const wxNException &exception)
{
	return exception.GetCode() == N_E_COM && exception.GetMessage().StartsWith(wxS("The file is cut short:"));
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
			const int scanned = static_cast<int>(times_.size());
			// The file holds the packet of a picture it timed, but the
			// stream ended without that picture.
			if (index < scanned && frame < scanned && times_[frame] != UnknownTime) throw CannotDecode(index);
			// The stream ended (a failed read throws) where frame would
			// have been.  When every frame before it was read whole, the
			// count promised more than the video holds: a length and a rate
			// that round up, 29.97 a second reported as 30, or untimed
			// packets that hold no picture of their own.  The frames from
			// there on do not exist.
			EndsAt(frame);
			return nullptr;
		}
		if (frame == index) return pImage.release();
		// The decoder leaves out a picture it cannot decode and the reader
		// hands on the next: that picture is another frame's, never shown
		// under this number.
		if (frame > index) throw CannotDecode(index);
	}
}

void VideoLoader::EndsAt(int frame)
{
	const auto before = times_.begin() + std::min(frame, static_cast<int>(times_.size()));
	if (frame > 0 && std::find(times_.begin(), before, MissingPicture) == before) foundCount_ = std::min(GetCount(), frame);
}

NLong VideoLoader::KnownTime(int frame) const
{
	if (frame < 0) return UnknownTime;
	if (frame < static_cast<int>(times_.size()) && times_[frame] != UnknownTime) return times_[frame];
	return frame < static_cast<int>(seen_.size()) ? seen_[frame] : UnknownTime;
}

NLong VideoLoader::SeekTime(int frame) const
{
	const bool fromPackets = frame < static_cast<int>(times_.size()) && times_[frame] != UnknownTime;
	const NLong time = KnownTime(frame);
	// The reader refuses a seek at or past its length, which a file's last
	// packets may claim.
	if (time < 0 || (length_ > 0 && time >= length_) || !(fromPackets ? scannedSeeks_ : seekable_)) return -1;
	return time;
}

void VideoLoader::MoveTo(int index)
{
	// The nearest picture before the frame whose time a seek can find;
	// reading on from there is far cheaper than from the start.
	int from = 0;
	NLong time = -1;
	const int last = std::min(index, static_cast<int>(std::max(times_.size(), seen_.size())) - 1);
	for (int frame = last; frame > 0 && !from; --frame)
		if ((time = SeekTime(frame)) >= 0) from = frame;
	// A seek to a time two pictures share finds the first of them.
	while (from > 0 && SeekTime(from - 1) == time) --from;
	// A read that failed, or the end of the file, stops the reader, and a
	// seek then only sets where the next start begins: without a start
	// every later frame would be missing too.  A few pictures ahead are
	// read on: a seek decodes from the key picture before the frame.
	if (reader_->IsRunning() && next_ >= 0 && next_ <= index && (next_ >= from || index - next_ <= ReadOnFrames))
		return;
	reader_->SetPosition(from ? time : 0);
	if (!reader_->IsRunning()) reader_->Start();
	next_ = from;
	// Where the seek landed is checked on the first picture.
	expected_ = from ? time : -1;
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
	for (int frame = std::max(first, 0); frame < static_cast<int>(times_.size()); ++frame)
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
		std::unique_ptr<Images::wxNImage> pImage;
		try
		{
			pImage.reset(reader_->ReadImage(&time));
		}
		catch (wxNException *pException)
		{
			// The reader hands out every picture before the cut first: the
			// frame due is the first the file does not hold.  After a seek
			// that says only that the file holds none from the frame sought
			// on: the frames are counted from the start.
			if (CutShort(*pException) && expected_ >= 0)
			{
				delete pException;
				expected_ = -1;
				ReadFromStart();
				continue;
			}
			if (CutShort(*pException)) EndsAt(frame);
			throw;
		}
		if (pImage) ++picturesRead_;
		if (time < 0) time = UnknownTime;
		// A picture whose packet is timed is found by that time, from the
		// frame due on: the packets before it gave no picture.  (One due
		// that gave none before is passed over so.)
		const bool timed = frame < static_cast<int>(times_.size()) && times_[frame] != UnknownTime;
		int filed = pImage && timed ? ScannedFrameAt(time, frame) : frame;
		const NLong expected = expected_;
		expected_ = -1;
		// After a seek to a packet's time an end is that frame's to tell;
		// after one to a time the reader gave, it is a miss.
		if (expected >= 0 && (timed ? pImage && filed < 0 : !pImage || time != expected))
		{
			// The seek found another picture than the one asked for: seeks
			// to times of this kind are not made again, and the frames are
			// counted from the start.
			(timed ? scannedSeeks_ : seekable_) = false;
			ReadFromStart();
			continue;
		}
		if (!pImage)
		{
			*pFrame = frame;
			return nullptr;
		}
		// Read on, a picture that the decoder times otherwise than its
		// packet (its best guess where two pictures share a time) is the
		// one due.
		if (filed < 0) filed = frame;
		if (timed) std::fill(times_.begin() + frame, times_.begin() + filed, MissingPicture);
		if (filed >= static_cast<int>(times_.size()) || times_[filed] == UnknownTime)
		{
			// Where the packets do not time it, the reader's time finds it
			// again, as long as the times rise.
			const NLong before = KnownTime(filed - 1);
			if (time != UnknownTime && before >= 0 && time <= before) seekable_ = false;
			if (static_cast<int>(seen_.size()) <= filed) seen_.resize(filed + 1, UnknownTime);
			seen_[filed] = time;
		}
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
