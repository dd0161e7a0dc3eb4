// The kit's reports of what it drops rather than returns: a camera a module
// leaves out (a configured file that is missing or no video, a camera whose
// capture cannot start) comes to the programs only this way.  Each report
// is printed on the standard error stream and kept until the camera manager
// next lists its cameras, so that the programs can say why a camera is
// missing.  Modules probe their cameras when they are plugged, which may
// come before the listing (the first plug of the program's start) or during
// it (a listing after the last device manager went plugs them anew).
#include <wxNCameras.h>
#include "CameraListing.h"
#include <wxNText.h>
#include <NErrors.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Tessivar::DeviceManager
{

namespace
{

// Reports come from any thread: the listing's own, a module's or the
// device library's update thread.
std::mutex reportsLock;
std::vector<wxString> keptReports;
std::vector<wxString> lastListingReports;
// A program that never lists its cameras keeps no more than these.
constexpr size_t MaxKeptReports = 16;

// A text of the kit read through getter, length first; empty when that
// fails.  Nothing here may throw: the callback runs inside the kit.
template <typename TSubject>
wxString ReadKitText(NResult (*getter)(TSubject, NWChar *, NInt), TSubject subject)
{
	const NResult length = getter(subject, nullptr, 0);
	if (length <= 0) return wxString();
	std::vector<NWChar> text(static_cast<size_t>(length) + 1, 0);
	if (getter(subject, text.data(), length + 1) < 0) return wxString();
	return wxNToString(text.data());
}

// The message of the report: the thread's last error when the report is
// its, else the code's default message.
wxString ReportMessageOf(NResult code)
{
	HNError hError = NErrorGetLast();
	NResult lastCode = 0;
	if (hError && NErrorGetCode(hError, &lastCode) >= 0 && lastCode == code)
		if (wxString message = ReadKitText(NErrorGetMessageW, hError); !message.empty()) return message;
	return ReadKitText(NErrorGetDefaultMessageW, code);
}

void OnKitReport(NResult code, void *)
{
	// A success handed on says nothing.
	if (code >= 0) return;
	NErrorReport(code);
	try
	{
		const wxString message = ReportMessageOf(code);
		const std::lock_guard<std::mutex> locked(reportsLock);
		// A module that tries again reports the same failure again.
		if (!message.empty() && keptReports.size() < MaxKeptReports &&
			std::find(keptReports.begin(), keptReports.end(), message) == keptReports.end())
			keptReports.push_back(message);
	}
	catch (...)
	{
		// Printed already; only the copy for the camera dialogs is lost.
	}
}

}

void StartCameraReports()
{
	CheckResult(NErrorAddReportCallback(OnKitReport, nullptr));
}

void StopCameraReports() noexcept
{
	NErrorRemoveReportCallback(OnKitReport, nullptr);
}

void CloseCameraListing() noexcept
{
	const std::lock_guard<std::mutex> locked(reportsLock);
	lastListingReports.swap(keptReports);
	keptReports.clear();
}

std::vector<wxString> wxCameraMan::GetReports()
{
	const std::lock_guard<std::mutex> locked(reportsLock);
	return lastListingReports;
}

}
