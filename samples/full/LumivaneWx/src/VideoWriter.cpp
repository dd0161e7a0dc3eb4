#include <wxNVideoWriter.h>
#include <wxNText.h>

#include <NPlatformVfw.h>
#include <wx/choicdlg.h>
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

// The context is the parent window of the dialog; the platform's window
// handle is not the toolkit's.
BOOL ChooseCompressor(void *pContext, HWND, UINT, PCOMPVARS pc, const char *lpszTitle)
{
	auto *pParent = static_cast<wxWindow *>(pContext);
	const wxString title = lpszTitle ? wxString::FromUTF8(lpszTitle) : wxString(wxS("Video Compression"));
	wxSingleChoiceDialog dialog(pParent, wxS("Compressor:"), title, wxNVideoWriterOptions::GetCompressorNames());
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
