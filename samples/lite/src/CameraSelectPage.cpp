#include "CameraSelectPage.h"
#include "CameraHolder.h"
#include "LiteGlobals.h"
#include "Wizard.h"
#include <NParameters.h>
#include <wxLVEngine.h>
#include <wxExceptionDlg.h>
#include <wxNCameras.h>
#include <wxNText.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <NCore.h>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace Tessivar::Samples
{

using DeviceManager::wxCamera;
using DeviceManager::wxCameraChoice;
using DeviceManager::wxCameraCollection;
using DeviceManager::wxCameraMan;
using DeviceManager::SameVideoFormat;

namespace
{

// The lines of text the reports of left-out cameras take at most before
// they scroll, and at least once they do.
constexpr int MaxReportLines = 5;
constexpr int MinScrolledReportLines = 3;

// The camera's IP-camera settings, in the order the page shows them.
constexpr NUInt32 ipParameters[] = {CAMERA_PARAMETER_IP_USER_NAME, CAMERA_PARAMETER_IP_PASSWORD,
	CAMERA_PARAMETER_IP_CHANNEL_ID, CAMERA_PARAMETER_IP_CHANNEL_NAME};

// A text parameter: its size in bytes first, then the text.  The buffer
// is wiped before it goes, since one of them is a password.
wxString GetTextParameter(wxCamera &camera, NUInt32 id)
{
	const NInt size = camera.GetParameter(id, nptString, nullptr, 0);
	std::vector<NWChar> text(static_cast<size_t>(size) / sizeof(NWChar) + 1, 0);
	camera.GetParameter(id, nptString, text.data(), static_cast<NInt>(text.size() * sizeof(NWChar)));
	const wxString value = wxNToString(text.data());
	std::fill(text.begin(), text.end(), NWChar(0));
	return value;
}

void SetTextParameter(wxCamera &camera, NUInt32 id, const wxString &value)
{
	const NWString text = wxNToKit(value);
	camera.SetParameter(id, nptString, text.GetBuffer(), static_cast<NInt>(text.GetLength() * sizeof(NWChar)));
}

wxCameraCollection *Cameras()
{
	return wxCameraMan::GetCameras();
}

}

ResolutionChoices ChooseResolution(std::span<const CameraVideoFormat> formats, int current,
	std::span<const wxString> distinctions, const std::vector<bool> &grey)
{
	ResolutionChoices choices;
	int recommended = wxNOT_FOUND;
	for (size_t i = 0; i < formats.size(); ++i)
	{
		const CameraVideoFormat &format = formats[i];
		wxString text = wxString::Format(wxS("%d x %d @ %3.0f"), format.Width, format.Height,
			static_cast<double>(format.FrameRate));
		if (i < distinctions.size() && !distinctions[i].empty()) text << wxS(" (") << distinctions[i] << wxS(")");
		choices.texts.push_back(text);
		const bool isGrey = i < grey.size() && grey[i];
		if (format.Width == 320 && format.Height == 240 && !isGrey) recommended = static_cast<int>(i);
	}
	if (recommended != wxNOT_FOUND)
	{
		choices.texts[static_cast<size_t>(recommended)] += wxS(" (recommended)");
		choices.selection = recommended;
		return choices;
	}
	if (formats.empty()) return choices;
	choices.selection = current >= 0 && static_cast<size_t>(current) < formats.size() ? current : 0;
	// A grey line would let the background and the hand be learned and
	// only the object be refused: a colour line of the current size and
	// rate is taken instead (the last, as for a recommendation), else the
	// first colour line.
	const auto isGrey = [&grey](size_t i) { return i < grey.size() && grey[i]; };
	if (!isGrey(static_cast<size_t>(choices.selection))) return choices;
	int colour = wxNOT_FOUND;
	for (size_t i = 0; i < formats.size(); ++i)
		if (!isGrey(i) && (colour == wxNOT_FOUND ||
							  SameVideoFormat(formats[i], formats[static_cast<size_t>(choices.selection)])))
			colour = static_cast<int>(i);
	if (colour != wxNOT_FOUND) choices.selection = colour;
	return choices;
}

bool IsGreySubtype(const wxString &name)
{
	const wxString trimmed = wxString(name).Trim();
	return trimmed == wxS("L8") || trimmed == wxS("L16") || trimmed == wxS("GREY") || trimmed == wxS("Y16");
}

std::vector<CameraVideoFormat> VideoFormatsOf(wxCamera &camera)
{
	const NInt count = CheckResult(static_cast<NResult>(CameraGetVideoFormats(camera.GetHandle(), nullptr)));
	std::vector<CameraVideoFormat> formats(static_cast<size_t>(count));
	if (count > 0)
	{
		const NInt copied = CheckResult(static_cast<NResult>(CameraGetVideoFormats(camera.GetHandle(), formats.data())));
		formats.resize(static_cast<size_t>(std::min(copied, count)));
	}
	return formats;
}

CameraVideoFormat CurrentVideoFormatOf(wxCamera &camera)
{
	CameraVideoFormat format{};
	CheckResult(CameraGetCurrentVideoFormat(camera.GetHandle(), &format));
	return format;
}

ResolutionChoices ResolutionChoicesOf(wxCamera &camera)
{
	const std::vector<CameraVideoFormat> formats = VideoFormatsOf(camera);
	// The device is asked for the pixel layouts only where there is a line
	// to choose.
	std::vector<bool> grey;
	if (formats.size() > 1)
		for (const wxString &name : camera.GetVideoFormatSubtypeNames()) grey.push_back(IsGreySubtype(name));
	return ChooseResolution(formats, static_cast<int>(camera.GetCurrentVideoFormatIndex()),
		camera.GetVideoFormatDistinctions(formats), grey);
}

namespace
{

// Disables a page and its frame's menus while it lives.
class PageDisabled
{
public:
	explicit PageDisabled(wxWindow &page) : page_(page), menus_(MenusOf(page))
	{
		page_.Disable();
		if (menus_)
			for (size_t i = 0; i < menus_->GetMenuCount(); ++i) menus_->EnableTop(i, false);
	}
	~PageDisabled()
	{
		if (menus_)
			for (size_t i = 0; i < menus_->GetMenuCount(); ++i) menus_->EnableTop(i, true);
		page_.Enable();
	}
	PageDisabled(const PageDisabled &) = delete;
	PageDisabled &operator=(const PageDisabled &) = delete;

private:
	static wxMenuBar *MenusOf(wxWindow &page)
	{
		auto *pFrame = dynamic_cast<wxFrame *>(wxGetTopLevelParent(&page));
		return pFrame ? pFrame->GetMenuBar() : nullptr;
	}

	wxWindow &page_;
	wxMenuBar *menus_;
};

// Runs a camera's start on a thread of its own while the window thread
// goes on with its events (painting, a close request), until it returned;
// throws what it threw.
void RunWhileWindowsGoOn(const std::function<void()> &start)
{
	std::atomic<bool> done{false};
	std::exception_ptr failure;
	wxGUIEventLoop loop;
	std::thread starter([&] {
		NCoreThreadInit();
		try
		{
			start();
		}
		catch (...)
		{
			failure = std::current_exception();
		}
		NCoreThreadUninit();
		done = true;
		wxWakeUpIdle();
	});
	// The loop ends only as the innermost one: a box opened meanwhile is
	// closed first.
	wxTimer check;
	check.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
		if (done && wxEventLoopBase::GetActive() == &loop) loop.Exit();
	});
	check.Start(20);
	loop.Run();
	check.Stop();
	starter.join();
	if (failure) std::rethrow_exception(failure);
}

bool IsGreyLine(const std::vector<wxString> &subtypes, int line)
{
	return line >= 0 && static_cast<size_t>(line) < subtypes.size() && IsGreySubtype(subtypes[static_cast<size_t>(line)]);
}

}

wxString GreyPicturesText(wxCamera *pCamera)
{
	// The lines of the camera step that give the camera's pictures in
	// colour; none when the camera has none or cannot say.
	std::vector<wxString> lines;
	if (pCamera)
		try
		{
			const ResolutionChoices choices = ResolutionChoicesOf(*pCamera);
			const std::vector<wxString> subtypes = pCamera->GetVideoFormatSubtypeNames();
			for (size_t i = 0; i < choices.texts.size() && i < subtypes.size(); ++i)
				if (!subtypes[i].empty() && !IsGreySubtype(subtypes[i])) lines.push_back(choices.texts[i]);
		}
		catch (wxNException *pException)
		{
			// A camera that cannot list its formats now: the text stays
			// general.
			delete pException;
			lines.clear();
		}
	wxString text = wxS("The camera gives grey pictures. The object is told from the hand by its colours, so "
						"nothing can be learned from grey pictures.\n\n");
	if (lines.empty())
		text << wxS("Choose a camera and a format that give colour pictures on the 'Choose camera' step.");
	else
	{
		text << wxS("Choose a colour format of this camera on the 'Choose camera' step: ");
		for (size_t i = 0; i < lines.size(); ++i)
			text << (i == 0 ? wxS("") : wxS(" or ")) << wxS("\"") << lines[i] << wxS("\"");
		text << wxS(".");
	}
	return text;
}

CameraSelectPage::CameraSelectPage(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style)
	: wxPanel(parent, id, pos, size, style, wxS("panel"))
{
	auto *mainSizer = new wxBoxSizer(wxVERTICAL);

	auto *firstRow = new wxBoxSizer(wxHORIZONTAL);
	auto *cameraColumn = new wxBoxSizer(wxVERTICAL);
	cameraList_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
	cameraColumn->Add(cameraList_, 1, wxEXPAND | wxALL, 5);
	// Many cameras left out, or long paths, scroll in a place of their own
	// rather than push the lists off the page.
	reportsPane_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL);
	reportsText_ = new wxStaticText(reportsPane_, wxID_ANY, wxEmptyString);
	auto *reportsSizer = new wxBoxSizer(wxVERTICAL);
	reportsSizer->Add(reportsText_, 0);
	reportsPane_->SetSizer(reportsSizer);
	reportsPane_->SetScrollRate(5, 5);
	reportsPane_->Hide();
	cameraColumn->Add(reportsPane_, 0, wxEXPAND | wxALL, 5);
	firstRow->Add(cameraColumn, 1, wxEXPAND);
	auto *refreshColumn = new wxBoxSizer(wxVERTICAL);
	refreshButton_ = new wxButton(this, wxID_ANY, wxS("Refresh"));
	refreshColumn->Add(refreshButton_, 0, wxALL, 5);
	picture_ = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
	refreshColumn->Add(picture_, 1, wxEXPAND | wxALL, 5);
	firstRow->Add(refreshColumn, 0, wxEXPAND);
	mainSizer->Add(firstRow, 1, wxEXPAND);

	auto *secondRow = new wxBoxSizer(wxHORIZONTAL);
	auto *resolutionBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Resolution"));
	resolutionList_ = new wxListBox(resolutionBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
		nullptr, wxLB_SINGLE);
	resolutionBox->Add(resolutionList_, 1, wxEXPAND | wxALL, 5);
	secondRow->Add(resolutionBox, 1, wxEXPAND);
	auto *ipBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS("IP Camera"));
	auto *grid = new wxFlexGridSizer(2);
	grid->AddGrowableCol(1);
	grid->SetFlexibleDirection(wxBOTH);
	grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
	wxWindow *ipParent = ipBox->GetStaticBox();
	const auto addField = [&](const wxChar *label, long style) {
		grid->Add(new wxStaticText(ipParent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE), 0,
			wxALL, 5);
		auto *box = new wxTextCtrl(ipParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
		grid->Add(box, 0, wxEXPAND | wxALL, 5);
		return box;
	};
	userNameBox_ = addField(wxS("User name:"), 0);
	passwordBox_ = addField(wxS("Password:"), wxTE_PASSWORD);
	channelIdBox_ = addField(wxS("Channel id:"), 0);
	channelNameBox_ = addField(wxS("Channel name:"), 0);
	ipBox->Add(grid, 1, wxEXPAND);
	secondRow->Add(ipBox, 1, wxEXPAND);
	mainSizer->Add(secondRow, 1, wxEXPAND);

	auto *buttons = new wxBoxSizer(wxHORIZONTAL);
	nextButton_ = new wxButton(this, wxID_ANY, wxS("&Next"));
	nextButton_->SetDefault();
	buttons->Add(nextButton_, 0, wxALL, 5);
	cancelButton_ = new wxButton(this, wxID_ANY, wxS("&Cancel"));
	buttons->Add(cancelButton_, 0, wxALL, 5);
	mainSizer->Add(buttons, 0, wxALIGN_RIGHT);

	SetSizer(mainSizer);
	Layout();

	cameraList_->Bind(wxEVT_LISTBOX, &CameraSelectPage::OnCameraSelected, this);
	refreshButton_->Bind(wxEVT_BUTTON, &CameraSelectPage::OnRefresh, this);
	nextButton_->Bind(wxEVT_BUTTON, &CameraSelectPage::OnNext, this);
	cancelButton_->Bind(wxEVT_BUTTON, &CameraSelectPage::OnCancel, this);
}

CameraSelectPage::~CameraSelectPage()
{
	cameraList_->Unbind(wxEVT_LISTBOX, &CameraSelectPage::OnCameraSelected, this);
	refreshButton_->Unbind(wxEVT_BUTTON, &CameraSelectPage::OnRefresh, this);
	nextButton_->Unbind(wxEVT_BUTTON, &CameraSelectPage::OnNext, this);
	cancelButton_->Unbind(wxEVT_BUTTON, &CameraSelectPage::OnCancel, this);
}

CameraSelectPageImpl::CameraSelectPageImpl(wxWindow *parent)
	: CameraSelectPage(parent, wxID_ANY, wxDefaultPosition, wxSize(563, 413))
{
}

// Every handler of the page runs guarded, as the other pages' do: a camera
// that cannot be listed, set or started is shown, and the wizard stays on
// this step.
void CameraSelectPageImpl::Enter()
{
	// A camera that failed may refuse to stop; it is given up all the same.
	Gui::RunGuarded([] { theCameraHolder->StopCapture(); });
	theCameraHolder->camera = nullptr;
	Gui::RunGuarded([this] { RefreshCameraList(false); });
}

wxCamera *CameraSelectPageImpl::SelectedCamera()
{
	const int index = cameraList_->GetSelection();
	if (index == wxNOT_FOUND || !listedFrom_ || listedFrom_ != Cameras() || static_cast<size_t>(index) >= listed_.size())
		return nullptr;
	return listed_[static_cast<size_t>(index)];
}

void CameraSelectPageImpl::RefreshCameraList(bool reinitialize, const wxString &choose)
{
	const wxString remembered =
		!choose.empty() ? choose : theCameraHolder->camera ? theCameraHolder->camera->GetId() : wxString();
	if (reinitialize)
	{
		theCameraHolder->StopCapture();
		theCameraHolder->camera = nullptr;
		theCameraHolder->ranOutCamera = nullptr;
		wxCameraMan::Uninitialize();
		wxCameraMan::Initialize();
	}
	cameraList_->Clear();
	listed_.clear();
	listedFrom_ = Cameras();
	wxCameraChoice choice = wxCameraMan::GetChoice();
	listed_.swap(choice.cameras);
	const NInt count = static_cast<NInt>(listed_.size());
	for (wxCamera *pCamera : listed_) cameraList_->Append(pCamera->GetId());
	int selection = wxNOT_FOUND;
	for (NInt i = 0; i < count && selection == wxNOT_FOUND; ++i)
		if (!remembered.empty() && cameraList_->GetString(static_cast<unsigned>(i)).IsSameAs(remembered, false))
			selection = static_cast<int>(i);
	if (selection == wxNOT_FOUND && count > 0) selection = 0;
	if (selection != wxNOT_FOUND) cameraList_->SetSelection(selection);
	UpdateNextButton();
	ShowListingText(choice.text);
	UpdateResolutionList();
	UpdateIpCameraFields();
}

void CameraSelectPageImpl::UpdateNextButton()
{
	nextButton_->Enable(SelectedCamera() != nullptr);
}

void CameraSelectPageImpl::ShowListingText(const wxString &text)
{
	reportsText_->SetLabel(text);
	// Long paths go on more lines rather than widen the page; what is
	// still wider scrolls.
	const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
	const int width = cameraList_->GetSize().GetWidth();
	if (width > scrollBar) reportsText_->Wrap(width - scrollBar);
	const wxSize textSize = reportsText_->GetBestSize();
	// At most a few lines high; once a scroll bar shows, high enough for
	// it to have room to move in (GTK complains of less).
	const int line = reportsText_->GetCharHeight();
	const bool scrolls = textSize.GetHeight() > MaxReportLines * line || textSize.GetWidth() > width;
	int height = std::min(textSize.GetHeight(), MaxReportLines * line);
	if (scrolls) height = std::max(height, MinScrolledReportLines * line) + scrollBar;
	reportsPane_->SetMinSize(wxSize(scrollBar, height));
	reportsPane_->SetMaxSize(wxSize(-1, height));
	reportsPane_->Show(!text.empty());
	reportsPane_->FitInside();
	Layout();
}

void CameraSelectPageImpl::UpdateResolutionList()
{
	resolutionList_->Clear();
	wxCamera *pCamera = SelectedCamera();
	if (!pCamera) return;
	const ResolutionChoices choices = ResolutionChoicesOf(*pCamera);
	for (const wxString &text : choices.texts) resolutionList_->Append(text);
	if (choices.selection != wxNOT_FOUND) resolutionList_->SetSelection(choices.selection);
}

void CameraSelectPageImpl::UpdateIpCameraFields()
{
	wxTextCtrl *boxes[] = {userNameBox_, passwordBox_, channelIdBox_, channelNameBox_};
	for (wxTextCtrl *box : boxes) box->Clear();
	wxCamera *pCamera = SelectedCamera();
	if (!pCamera) return;
	for (size_t i = 0; i < std::size(boxes); ++i) boxes[i]->ChangeValue(GetTextParameter(*pCamera, ipParameters[i]));
}

void CameraSelectPageImpl::OnCameraSelected(wxCommandEvent &)
{
	Gui::RunGuarded([this] {
		UpdateResolutionList();
		UpdateIpCameraFields();
	});
}

void CameraSelectPageImpl::OnRefresh(wxCommandEvent &)
{
	// The failure is shown once the windows are enabled again.
	Gui::RunGuarded([this] {
		const wxWindowDisabler disabled;
		const wxBusyInfo busy(wxS("Refreshing camera list ..."));
		RefreshCameraList(true);
	});
	// Also where the manager failed to start again and listed nothing.
	UpdateNextButton();
}

void CameraSelectPageImpl::OnNext(wxCommandEvent &)
{
	Gui::RunGuarded([this] { Next(); });
}

wxCamera *CameraSelectPageImpl::ListAnew(wxCamera &camera)
{
	const wxString id = camera.GetId();
	const int resolution = resolutionList_->GetSelection();
	wxTextCtrl *boxes[] = {userNameBox_, passwordBox_, channelIdBox_, channelNameBox_};
	std::vector<wxString> texts;
	for (const wxTextCtrl *box : boxes) texts.push_back(box->GetValue());
	{
		const wxWindowDisabler disabled;
		const wxBusyInfo busy(wxS("Refreshing camera list ..."));
		RefreshCameraList(true, id);
	}
	UpdateNextButton();
	wxCamera *pCamera = SelectedCamera();
	// Gone meanwhile (its file removed): the user sees the new list.
	if (!pCamera || !pCamera->GetId().IsSameAs(id, false)) return nullptr;
	if (resolution != wxNOT_FOUND && static_cast<unsigned>(resolution) < resolutionList_->GetCount())
		resolutionList_->SetSelection(resolution);
	for (size_t i = 0; i < std::size(boxes); ++i) boxes[i]->ChangeValue(texts[i]);
	return pCamera;
}

void CameraSelectPageImpl::Next()
{
	wxCamera *pCamera = SelectedCamera();
	// A camera that ran out (a video at its end) gives no frame again: it
	// plays again from its start as the cameras are listed anew.
	if (pCamera && pCamera == theCameraHolder->ranOutCamera)
		pCamera = ListAnew(*pCamera);
	else if (pCamera && !pCamera->GetUnavailableReason().empty())
	{
		// Its device went while the list showed it: no fault of the
		// program's, so the page says it as for any camera left out.
		RefreshCameraList(false);
		return;
	}
	if (!pCamera) return;
	const wxString cameraId = pCamera->GetId();
	try
	{
		switch (StartChosen(pCamera))
		{
		case StartOutcome::Started: break;
		case StartOutcome::Refused: return;
		case StartOutcome::Stopped:
			// The window was asked to close while the camera started: the
			// start is over, and the close is asked now.
			theWizard->Close();
			return;
		}
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		// A camera that cannot start is not kept: stopping it before the
		// next choice (it may be gone by then) would fail that choice too.
		if (theCameraHolder->camera == pCamera) theCameraHolder->GiveUpCamera();
		const wxString text = DeviceManager::CameraStartFailureText(
			cameraId, adopted->GetMessage(), wxS("click Next again, or choose another camera"));
		const PageHold telling(*theWizard);
		wxMessageBox(text, wxS("Message"), wxOK | wxICON_ERROR, this);
		return;
	}
	catch (...)
	{
		if (theCameraHolder->camera == pCamera) theCameraHolder->GiveUpCamera();
		throw;
	}
	const CameraVideoFormat format = CurrentVideoFormatOf(*pCamera);
	const LVSize size{format.Width, format.Height};
	const std::lock_guard<std::mutex> locked(EngineLock());
	theEngine->SetSegmentationImageSize(size);
	theEngine->GetRecognition()->SetTrackingImageSize(size);
	theWizard->SetStep(2);
}

CameraSelectPageImpl::StartOutcome CameraSelectPageImpl::StartChosen(wxCamera *pCamera)
{
	// The line, not only its size and rate: formats that differ in their
	// pixel layout alone are one record to the camera.
	const int resolution = resolutionList_->GetSelection();
	const bool chosen = resolution != wxNOT_FOUND && resolution < pCamera->GetVideoFormats(nullptr);
	// Grey pictures would learn the background and the hand and then be
	// refused by object learning: the user is told before any learning.
	if (const std::vector<wxString> subtypes = pCamera->GetVideoFormatSubtypeNames();
		IsGreyLine(subtypes, chosen ? resolution : static_cast<int>(pCamera->GetCurrentVideoFormatIndex())))
	{
		const wxString text = GreyPicturesText(pCamera);
		const PageHold telling(*theWizard);
		wxMessageBox(text, wxS("Message"), wxOK | wxICON_INFORMATION, this);
		return StartOutcome::Refused;
	}
	// A network camera's start waits for its answer (the kit gives up after
	// some seconds): the user sees that it is being started, in a window
	// that goes on painting and answering meanwhile.  Only this step and
	// the menus wait.
	const PageDisabled disabled(*this);
	const wxBusyInfo busy(wxString::Format(wxS("Starting camera %s ..."), pCamera->GetId()));
	if (chosen) pCamera->SetCurrentVideoFormatAt(resolution);
	const wxTextCtrl *boxes[] = {userNameBox_, passwordBox_, channelIdBox_, channelNameBox_};
	for (size_t i = 0; i < std::size(boxes); ++i) SetTextParameter(*pCamera, ipParameters[i], boxes[i]->GetValue());
	theCameraHolder->StopCapture();
	theCameraHolder->camera = pCamera;
	if (theCameraHolder->StartCapture(pCamera, RunWhileWindowsGoOn)) return StartOutcome::Started;
	theCameraHolder->camera = nullptr;
	return StartOutcome::Stopped;
}

void CameraSelectPageImpl::OnCancel(wxCommandEvent &)
{
	theWizard->Close();
}

}
