#ifndef WX_N_MEDIA_H_INCLUDED
#define WX_N_MEDIA_H_INCLUDED

// Media formats, media sources and media readers for the GUI.  A reader
// wrapper claims its reader and keeps the wrapper of the reader's source,
// which it deletes with itself; the readers' images are the caller's.

#include <NMediaFormat.h>
#include <NMediaReader.h>
#include <NMediaSource.h>
#include <wxNImages.h>

#include <vector>

namespace Tessivar::Media
{

class N_CLASS_EXPORT wxNMediaFormat : public wxNObject
{
public:
	// The wrapper of the handle's format class; NULL gives NULL.  A handle
	// of neither an audio nor a video format stays the caller's.
	static wxNMediaFormat *FromHandle(HNObject handle, bool claim);

protected:
	wxNMediaFormat(HNObject handle, HNType hType, bool claim) : wxNObject(handle, hType, claim) {}

	wxDECLARE_ABSTRACT_CLASS(wxNMediaFormat);
};

class N_CLASS_EXPORT wxNAudioFormat : public wxNMediaFormat
{
public:
	wxNAudioFormat(HNObject handle, bool claim) : wxNMediaFormat(handle, NAudioFormatTypeOf(), claim) {}
	wxNObject *CreateFromHandle(HNObject handle) override { return FromHandle(handle, true); }

	wxDECLARE_ABSTRACT_CLASS(wxNAudioFormat);
};

class N_CLASS_EXPORT wxNVideoFormat : public wxNMediaFormat
{
public:
	wxNVideoFormat(HNObject handle, bool claim) : wxNMediaFormat(handle, NVideoFormatTypeOf(), claim) {}
	wxNObject *CreateFromHandle(HNObject handle) override { return FromHandle(handle, true); }

	NURational GetFrameRate();

	wxDECLARE_ABSTRACT_CLASS(wxNVideoFormat);
};

class N_CLASS_EXPORT wxNMediaSource : public wxNObject
{
public:
	wxNMediaSource(HNObject handle, bool claim) : wxNObject(handle, NMediaSourceTypeOf(), claim) {}

	// NULL gives NULL.
	static wxNMediaSource *FromHandle(HNObject handle, bool claim);
	wxNObject *CreateFromHandle(HNObject handle) override { return FromHandle(handle, true); }

	// A new wrapper of the current format of the stream of mediaType.
	wxNMediaFormat *GetCurrentFormat(NMediaType mediaType);

	wxDECLARE_ABSTRACT_CLASS(wxNMediaSource);
};

class N_CLASS_EXPORT wxNMediaReader : public wxNObject
{
public:
	// Reads the video of the file, every frame in sequence.
	explicit wxNMediaReader(const wxString &fileName);
	~wxNMediaReader() override;

	// The reader's source, the reader wrapper's.
	wxNMediaSource *GetSource();
	// The next video frame, the caller's; NULL when the reader has none.
	// pTimeStamp, when given, receives its time in 100-nanosecond units
	// (-1 when the reader does not know it).
	Images::wxNImage *ReadImage(NLong *pTimeStamp = nullptr);
	void Start();
	// False once stopped: by a failed read or the end of the stream too.
	bool IsRunning();
	// In 100-nanosecond units.
	NLong GetLength();
	NLong GetPosition();
	void SetPosition(NLong value);
	// The time of every picture of the file, in the order shown, from its
	// packets without decoding (-1 each where the file stores decode times
	// only); *pComplete false when the file ended before what it holds.
	std::vector<NLong> GetImageTimes(bool *pComplete);

private:
	wxNMediaSource *source_ = nullptr;

	wxDECLARE_ABSTRACT_CLASS(wxNMediaReader);
};

}

#endif
