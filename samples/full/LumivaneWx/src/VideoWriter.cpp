#include <wxNVideoWriter.h>
#include <wxNText.h>

#include <NPlatformVfw.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/window.h>

#include <iterator>

namespace Tessivar::Video
{

namespace
{

struct Compressor
{
	FOURCC handler;
	const wchar_t *title;
};

// What the writer can record with: frames as they are, and the kit's
// Motion JPEG compressor, which the writer installs itself.
const Compressor compressors[] = {
	{mmioFOURCC('D', 'I', 'B', ' '), L"Full Frames (Uncompressed)"},
	{mmioFOURCC('M', 'J', 'P', 'G'), L"Motion JPEG"},
};

// The toolkit's choice dialog, whose list shows its scroll bars only when
// its lines need them.  The toolkit's own keeps the vertical bar always
// shown: on GTK that bar takes the width a line needs, the horizontal bar
// follows, and the two do not fit in the height of a list of two lines
// (GTK complains on the standard error stream).
class CompressorDialog : public wxSingleChoiceDialog
{
public:
	CompressorDialog(wxWindow *pParent, const wxString &title)
	{
		// Made here, not by the base's constructor, so that the list is
		// made by this class's CreateList.
		Create(pParent, wxS("Compressor:"), title, wxNVideoWriterOptions::GetCompressorNames());
	}

protected:
	wxListBoxBase *CreateList(int n, const wxString *choices, long styleLbox) override
	{
		return wxSingleChoiceDialog::CreateList(n, choices, styleLbox & ~wxLB_ALWAYS_SB);
	}
};

// The context is the parent window of the dialog; the platform's window
// handle is not the toolkit's.
BOOL ChooseCompressor(void *pContext, HWND, UINT, PCOMPVARS pc, const char *lpszTitle)
{
	auto *pParent = static_cast<wxWindow *>(pContext);
	const wxString title = lpszTitle ? wxString::FromUTF8(lpszTitle) : wxString(wxS("Video Compression"));
	CompressorDialog dialog(pParent, title);
	int selection = 0;
	for (size_t i = 0; i < std::size(compressors); ++i)
		if (compressors[i].handler == pc->fccHandler) selection = static_cast<int>(i);
	dialog.SetSelection(selection);
	if (dialog.ShowModal() != wxID_OK) return FALSE;
	pc->fccHandler = compressors[dialog.GetSelection()].handler;
	return TRUE;
}

HNVideoWriterOptions CreateOptions(wxWindow *pParent)
{
	if (!pParent) RaiseArgumentNull(wxS("pParent"));
	NICSetCompressorChooser(ChooseCompressor, pParent);
	HNVideoWriterOptions hOptions = nullptr;
	const NResult result = NVideoWriterOptionsCreate(nullptr, &hOptions);
	NICSetCompressorChooser(nullptr, nullptr);
	CheckResult(result);
	return hOptions;
}

HNVideoWriter CreateWriter(const wxString &fileName, NInt width, NInt height, NDouble frameRate,
	wxNVideoWriterOptions *pOptions)
{
	HNVideoWriter hWriter = nullptr;
	CheckResult(NVideoWriterCreate(wxNToKit(fileName).GetBuffer(), width, height, frameRate,
		pOptions ? pOptions->GetHandle() : nullptr, &hWriter));
	return hWriter;
}

}

wxNVideoWriterOptions::wxNVideoWriterOptions(wxWindow *pParent)
	: wxNObject(CreateOptions(pParent), NVideoWriterOptionsTypeOf(), true)
{
}

wxArrayString wxNVideoWriterOptions::GetCompressorNames()
{
	wxArrayString names;
	for (const Compressor &compressor : compressors) names.Add(compressor.title);
	return names;
}

wxNVideoWriter::wxNVideoWriter(const wxString &fileName, NInt width, NInt height, NDouble frameRate,
	wxNVideoWriterOptions *pOptions)
	: wxNObject(CreateWriter(fileName, width, height, frameRate, pOptions), NVideoWriterTypeOf(), true)
{
}

void wxNVideoWriter::AddFrame(Images::wxNImage *pImage)
{
	CheckResult(NVideoWriterAddFrame(GetHandle(), HandleOf(pImage)));
}

}
