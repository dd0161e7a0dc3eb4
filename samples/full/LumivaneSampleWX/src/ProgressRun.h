#ifndef PROGRESS_RUN_H_INCLUDED
#define PROGRESS_RUN_H_INCLUDED

// Long work kept off the window's thread: the windows go on painting and
// the user sees how far the work got and may cancel it.

#include <wx/string.h>

#include <atomic>
#include <functional>

class wxWindow;

namespace Tessivar::Samples
{

// Work of a known number of steps: it counts the steps it took in done and
// ends early once stop is set, between two steps.
using ProgressWork = std::function<void(const std::atomic<bool> &stop, std::atomic<int> &done)>;

// Runs work on a thread of its own, which may use the kit, under a dialog
// over pParent that shows message, the steps done of steps and a Cancel
// button; returns when the work has ended, true when the user cancelled.
bool RunWithProgress(wxWindow *pParent, const wxString &title, const wxString &message, int steps,
	const ProgressWork &work);

}

#endif
