// What a camera choice offers: the camera manager keeps a camera whose
// device went in its list until its last user lets it go, so the choice
// leaves such a camera out and names it with the reason, rather than offer
// a camera whose every start fails.
#include <wxNCameras.h>
#include "CameraListing.h"
#include <wxNExceptions.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace Tessivar::DeviceManager
{

namespace
{

// The cameras gone when the last collection was dropped, as "<id>: <why>"
// with their ids; GUI thread, as the manager's start and end.
std::vector<std::pair<wxString, wxString>> goneCameras;

wxString GoneLine(const wxString &id, const wxString &reason)
{
	return id + wxS(": ") + reason;
}

}

wxString wxCamera::GetUnavailableReason()
{
	try
	{
		IsCapturing();
		return wxString();
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		return adopted->GetMessage();
	}
}

void NoteGoneCameras(wxCameraCollection &cameras) noexcept
{
	try
	{
		std::vector<std::pair<wxString, wxString>> gone;
		for (NInt i = 0; i < cameras.GetCount(); ++i)
		{
			wxCamera *pCamera = cameras.Get(i);
			if (const wxString reason = pCamera->GetUnavailableReason(); !reason.empty())
				gone.emplace_back(pCamera->GetId(), reason);
		}
		goneCameras.swap(gone);
	}
	catch (wxNException *pException)
	{
		// A camera that cannot be read now is left unnamed.
		delete pException;
		goneCameras.clear();
	}
	catch (...)
	{
		goneCameras.clear();
	}
}

wxCameraChoice wxCameraMan::GetChoice()
{
	wxCameraChoice choice;
	std::vector<wxString> ids, leftOut, reasons;
	if (wxCameraCollection *pCameras = GetCameras())
		for (NInt i = 0; i < pCameras->GetCount(); ++i)
		{
			wxCamera *pCamera = pCameras->Get(i);
			const wxString id = pCamera->GetId();
			ids.push_back(id);
			if (const wxString reason = pCamera->GetUnavailableReason(); reason.empty())
				choice.cameras.push_back(pCamera);
			else
			{
				leftOut.push_back(GoneLine(id, reason));
				reasons.push_back(reason);
			}
		}
	// Gone before the listing: the new list does not have them at all.
	for (const auto &[id, reason] : goneCameras)
		if (std::none_of(ids.begin(), ids.end(), [&id](const wxString &listed) { return listed.IsSameAs(id, false); }))
		{
			leftOut.insert(leftOut.begin(), GoneLine(id, reason));
			reasons.push_back(reason);
		}

	wxString &text = choice.text;
	if (choice.cameras.empty()) text = wxS("No cameras found.");
	// A capture thread reports its camera's going in words that name no
	// camera, at whatever moment it meets it; the line that names the
	// camera says the same.
	std::vector<wxString> lines = GetReports();
	std::erase_if(lines, [&reasons](const wxString &report) {
		return std::find(reasons.begin(), reasons.end(), report) != reasons.end();
	});
	lines.insert(lines.end(), leftOut.begin(), leftOut.end());
	wxString told;
	for (const wxString &line : lines) told << (told.empty() ? wxS("") : wxS("\n")) << line;
	if (!told.empty()) text << (text.empty() ? wxS("") : wxS("\n\n")) << told;
	return choice;
}

wxString CameraStartFailureText(const wxString &cameraId, const wxString &reason, const wxString &then)
{
	return wxString::Format(wxS("The camera %s could not be started: %s\n\nCheck that the camera is switched on and "
								"reachable from this computer, that its address, user name and password are right, "
								"and that no other program uses it; then %s."),
		cameraId, reason, then);
}

wxString wxCameraMan::GetListingText()
{
	return GetChoice().text;
}

}
