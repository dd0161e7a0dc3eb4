#ifndef WX_N_VIDEO_WRITER_H_INCLUDED
#define WX_N_VIDEO_WRITER_H_INCLUDED

// Recording images into AVI files from the GUI.  The compression settings
// are the user's choice in a dialog over the compressors the writer offers;
// both wrappers claim their handles, and deleting the writer completes the
// file.

#include <NVideoWriter.h>
#include <wxNImages.h>
#include <wx/arrstr.h>

class wxWindow;

namespace Tessivar::Video
{

class N_CLASS_EXPORT wxNVideoWriterOptions : public wxNObject
{
public:
	// Asks the user for the compressor in a dialog over pParent, which must
	// be given; a cancelled choice records uncompressed.
	explicit wxNVideoWriterOptions(wxWindow *pParent);

	// The titles of the choice dialog's compressors, in its order.
	static wxArrayString GetCompressorNames();

	wxDECLARE_ABSTRACT_CLASS(wxNVideoWriterOptions);
};

class N_CLASS_EXPORT wxNVideoWriter : public wxNObject
{
public:
	// pOptions may be NULL (uncompressed); it must live until the first
	// frame is added.
	wxNVideoWriter(const wxString &fileName, NInt width, NInt height, NDouble frameRate,
		wxNVideoWriterOptions *pOptions);

	void AddFrame(Images::wxNImage *pImage);

	wxDECLARE_ABSTRACT_CLASS(wxNVideoWriter);
};

}

#endif
