// The kit's reports of what it drops rather than returns: a camera a module
// leaves out (a configured file that is missing or no video, a camera whose
// capture cannot start) comes to the programs only this way.  Each report
// is printed on the standard error stream, in the words the user is shown,
// and kept until the camera manager next lists its cameras, so that the
// programs can say why a camera is missing.  Modules probe their cameras
// when they are plugged, which may come before the listing (the first plug
// of the program's start) or during it (a listing after the last device
// manager went plugs them anew).
#include <wxNCameras.h>
#include "CameraListing.h"
#include <wxNText.h>
#include <NErrors.h>
#include <NExceptions.hpp>

#include <algorithm>
#include <cstdio>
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
bool reportsAside = false;
// A program that never lists its cameras keeps no more than these.
constexpr size_t MaxKeptReports = 16;

bool Contains(const std::vector<wxString> &reports, const wxString &message)
{
	return std::find(reports.begin(), reports.end(), message) != reports.end();
}

// The message of the report: the thread's last error when the report is
// its, followed on the same line by each reason under it that says
// something new (why a configured file cannot be read, under the text that
// names the file), else the code's default message.  May throw only on
// allocation.
wxString ReportMessageOf(NResult code)
{
	HNError hError = NErrorGetLast();
	NResult lastCode = 0;
	if (hError && NErrorGetCode(hError, &lastCode) >= 0 && lastCode == code)
		if (wxString message = wxNToString(NErrorGetMessageString(hError)); !message.empty())
		{
			std::vector<wxString> said{message};
			for (HNError hInner = NErrorInnerError(hError); hInner; hInner = NErrorInnerError(hInner))
				if (wxString reason = wxNToString(NErrorGetMessageString(hInner)); !reason.empty() && !Contains(said, reason))
				{
					message << wxS(": ") << reason;
					said.push_back(reason);
				}
			return message;
		}
	return wxNToString(NErrorGetDefaultMessageString(code));
}

// A module that tries again (the device library asks every module to look
// for its devices again every few seconds) reports the same failure again:
// it is printed, as the user is told it, in its own words and once, when
// the last listing did not have it already.
void OnKitReport(NResult code, void *)
{
	// A success handed on says nothing.
	if (code >= 0) return;
	try
	{
		const wxString message = ReportMessageOf(code);
		bool isNew = false;
		{
			const std::lock_guard<std::mutex> locked(reportsLock);
			if (message.empty() || Contains(keptReports, message)) return;
			isNew = !Contains(lastListingReports, message);
			if (keptReports.size() < MaxKeptReports && !reportsAside) keptReports.push_back(message);
		}
		if (isNew) std::fprintf(stderr, "%s\n", static_cast<const char *>(message.utf8_str()));
	}
	catch (NException *pException)
	{
		// Only the words are lost: the kit prints the failure itself.
		const NExceptionPtr adopted(pException);
		NErrorReport(code);
	}
	catch (...)
	{
		NErrorReport(code);
	}
}

}

void StartCameraReports()
{
	{
		// A program started again in one process (its tests) begins with
		// none: the last run's end reported things of cameras now gone.
		const std::lock_guard<std::mutex> locked(reportsLock);
		keptReports.clear();
		lastListingReports.clear();
	}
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

void SetReportsAside(bool aside) noexcept
{
	const std::lock_guard<std::mutex> locked(reportsLock);
	reportsAside = aside;
}

std::vector<wxString> wxCameraMan::GetReports()
{
	const std::lock_guard<std::mutex> locked(reportsLock);
	return lastListingReports;
}

}
