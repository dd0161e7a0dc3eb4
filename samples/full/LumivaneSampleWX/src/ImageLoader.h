#ifndef IMAGE_LOADER_H_INCLUDED
#define IMAGE_LOADER_H_INCLUDED

// Sources of numbered frames: the image files the user picked, every image
// file of a directory tree, or a video file.  The frame uses a source only
// when Open and then Load say yes.

#include <wxNImages.h>
#include <wx/arrstr.h>
#include <wx/string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class wxWindow;

namespace Tessivar::Media
{
class wxNMediaReader;
}

namespace Tessivar::Samples
{

class ImageLoader
{
public:
	virtual ~ImageLoader() = default;

	// Lets the user choose the source; false when the user cancels.
	virtual bool Open(wxWindow *pParent) = 0;
	// Prepares the frames; false when there are none or the source cannot
	// be read.
	virtual bool Load() = 0;
	// Why the last Load failed, in the kit's words; empty when the source
	// has no more to say than that it failed.
	virtual wxString GetLoadFailure() const { return wxString(); }
	virtual int GetCount() = 0;
	// A new image, the caller's.
	virtual Images::wxNImage *GetImage(int index) = 0;
	virtual wxString GetName(int index);
	// What the user is told first of a frame that exists but failed to
	// load; the name and the kit's reason follow it.
	virtual wxString UnreadableText(int index);
};

// A new source of a kind of the frame's source choice: 0 image files,
// 1 directory, 2 video file; NULL for any other kind (the camera records a
// video first).
std::unique_ptr<ImageLoader> NewImageLoader(int kind);

// The file filters of every readable image format, joined with ";".
wxString ImageFilePatterns();
// The wildcard of the image-file dialog: all image files, each format, all
// files.
wxString ImageFileWildcard();
// The image in the file, in the format that its name or content shows; a
// new image, the caller's.
Images::wxNImage *LoadImageFile(const wxString &fileName);
// Whether the file is a JPEG picture of four colour components (CMYK, or
// YCCK as Adobe stores CMYK), which the kit's JPEG reader refuses: its
// header is read up to the frame header, never further.
bool IsFourColourJpeg(const wxString &fileName);
// The full names of the files of the directory tree whose names any of the
// patterns (separated by ";") matches without case, sorted, each once;
// false when the directory cannot be read or no file matches.
bool FindImageFiles(const wxString &directory, const wxString &patterns, wxArrayString *pFiles);

// A source whose frames are image files, known by their full names.
class ImageListLoader : public ImageLoader
{
public:
	bool Load() override;
	int GetCount() override;
	Images::wxNImage *GetImage(int index) override;
	// The file's full name.
	wxString GetName(int index) override;
	// A still picture, named so, and for a CMYK JPEG what to do.
	wxString UnreadableText(int index) override;

protected:
	const wxString &FileAt(int index) const;

	wxArrayString files_;
};

// The image files the user picks.
class ImageFileLoader : public ImageListLoader
{
public:
	bool Open(wxWindow *pParent) override;
	// The choice without the dialog, for callers that know it already.
	void SetPaths(const wxArrayString &paths) { files_ = paths; }
};

// Every image file of the directory tree the user picks.
class ImageDirectoryLoader : public ImageListLoader
{
public:
	bool Open(wxWindow *pParent) override;
	bool Load() override;

	const wxString &GetDirectory() const noexcept { return directory_; }
	// The choice without the dialog, for callers that know it already.
	void SetDirectory(const wxString &directory) { directory_ = directory; }

private:
	wxString directory_;
};

// The frames of a video file: frame n is the n-th picture the file's reader
// hands out from its start, in the order shown, however the file's times
// space them: a skipped time slot holds no frame, two pictures of one time
// are two frames, and a frame "cannot be decoded" only where the file holds
// a picture's packet, timed, that gives no picture.  Where the file's
// packets list its pictures, the count is the pictures they list, and a
// frame whose packet is timed is a seek to that time away; an untimed one
// (packets that time only some pictures, as MPEG program streams have, or
// the last few of an AVI with B-frames) is read on to from the last timed
// picture before it.  Otherwise the count comes from the length and the
// frame rate.  Either count gives way to the frames read when the stream
// ends before it after frames that all read whole (where no timed packet
// was left without its picture), or fails there because the file is cut
// short (the read still throws).
class VideoLoader : public ImageLoader
{
public:
	VideoLoader();
	explicit VideoLoader(const wxString &fileName);
	~VideoLoader() override;

	bool Open(wxWindow *pParent) override;
	bool Load() override;
	wxString GetLoadFailure() const override { return loadFailure_; }
	int GetCount() override;
	Images::wxNImage *GetImage(int index) override;
	// The file's name, for every frame.
	wxString GetName(int index) override;

	// In 100-nanosecond units.
	NLong GetFrameDuration() const noexcept { return frameDuration_; }
	Media::wxNMediaReader *GetReader() const noexcept { return reader_.get(); }
	// The pictures the reader handed out since Load: what the steps and
	// jumps cost.
	int GetPicturesRead() const noexcept { return picturesRead_; }

	// Runs a read of pictures (a number of steps) on another thread until
	// it ends or is stopped, true when it was stopped; the read sets done
	// to the pictures read so far and stops between two.
	using LongReads = std::function<bool(
		int pictures, const std::function<void(const std::atomic<bool> &stop, std::atomic<int> &done)> &read)>;
	// Where a frame lies so far on that its pictures are counted through
	// (a file whose pictures a seek cannot find), GetImage reads them
	// through longReads; cancelled, it returns NULL and the reader stands
	// at the last picture read.
	void SetLongReads(LongReads longReads) { longReads_ = std::move(longReads); }
	// The fewest pictures read to reach a frame that go through the long
	// reads.
	static constexpr int LongReadPictures = 100;

private:
	static constexpr NLong UnknownTime = -1, MissingPicture = -2;
	// How far ahead a frame is read on to rather than sought.
	static constexpr int ReadOnFrames = 16;

	// Takes the list of the file's pictures, and the times of those its
	// packets time, from the packets.
	void LearnPictureTimes();
	// Back to counting pictures as they are read.
	void ForgetPictureTimes();
	// The reader hands out the first picture next.
	void ReadFromStart();
	// The frame from first on whose time from the packets is time; -1 when
	// none is.
	int ScannedFrameAt(NLong time, int first) const;
	// The time of the frame's picture, from the packets or else as the
	// reader gave it; -1 when neither is known.
	NLong KnownTime(int frame) const;
	// The time a seek finds the frame's picture at; -1 when none does.
	NLong SeekTime(int frame) const;

	// Has the reader hand out the picture of a frame at or before index
	// next, by a seek to a picture whose time is known or to the start.
	void MoveTo(int index);
	// Whether reading on to frame index from the next picture is a long
	// read.
	bool ReadsLong(int index) const;
	// Reads on to frame index, from where MoveTo left the reader: a long
	// read (pStop given) until *pStop is set, counting the pictures read
	// in *pDone; another until it turns long (the reader went back to the
	// start).  NULL when it stopped.
	Images::wxNImage *ReadTo(int index, const std::atomic<bool> *pStop, std::atomic<int> *pDone);
	// Reads the next picture and files it under its frame (*pFrame): the
	// frame after the last one read, or a later one when the packets
	// between them gave no picture.  NULL at the end of the video, with
	// *pFrame the frame whose picture would have come next.
	Images::wxNImage *ReadNext(int *pFrame);
	// The video holds no picture from frame on (its stream ended, or the
	// file is cut short there): the count becomes the frames before it
	// where every one of them read whole.
	void EndsAt(int frame);

	wxString fileName_;
	wxString loadFailure_;
	std::unique_ptr<Media::wxNMediaReader> reader_;
	NLong length_ = 0;
	NLong frameDuration_ = 0;
	// One entry for each picture the file's packets hold, in the order
	// shown: its time, UnknownTime where the packets do not time it, or
	// MissingPicture once its packet was found to give no picture.  Empty
	// where the packets could not be read.
	std::vector<NLong> times_;
	// The times the reader gave the pictures of the frames read that the
	// packets do not time; UnknownTime where it gave none.
	std::vector<NLong> seen_;
	int picturesRead_ = 0;
	// The frames the video holds, once the packets listed them all or its
	// stream ended before the count; -1 until then.
	int foundCount_ = -1;
	// The frame whose picture the reader hands out next; -1 when not known.
	int next_ = -1;
	// The time the next picture must have after a seek to a known picture;
	// -1 when no seek waits to be confirmed.
	NLong expected_ = -1;
	// Whether a seek to a picture's time has the reader hand out that
	// picture next: for the times from the packets, while no seek missed;
	// for the times the reader gave, while they rose and no seek missed.
	bool scannedSeeks_ = true;
	bool seekable_ = true;
	LongReads longReads_;
};

}

#endif
