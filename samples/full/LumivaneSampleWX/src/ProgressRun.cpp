#include "ProgressRun.h"

#include <NCore.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace Tessivar::Samples
{

bool RunWithProgress(wxWindow *pParent, const wxString &title, const wxString &message, int steps,
	const ProgressWork &work)
{
	std::atomic<bool> stop{false};
	std::atomic<int> done{0};
	std::mutex mutex;
	std::condition_variable ended;
	bool finished = false;
	std::thread worker;
	try
	{
		worker = std::thread(
			[&]
			{
				NCoreThreadInit();
				work(stop, done);
				NCoreThreadUninit();
				const std::lock_guard<std::mutex> lock(mutex);
				finished = true;
				ended.notify_all();
			});
	}
	catch (const std::system_error &)
	{
		// No thread to be had: the work is done here, as it would have been
		// without one.
		work(stop, done);
		return false;
	}
	{
		// The dialog keeps the user's commands from the parent while the
		// work runs, so nothing else reads the source meanwhile.
		wxProgressDialog progress(title, message, std::max(steps, 1), pParent,
			wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME);
		std::unique_lock<std::mutex> lock(mutex);
		while (!finished)
		{
			lock.unlock();
			// The last step is shown only as the dialog goes: reaching it
			// would end the dialog before the work has.
			if (!progress.Update(std::clamp(done.load(), 0, std::max(steps - 1, 0)))) stop = true;
			lock.lock();
			ended.wait_for(lock, std::chrono::milliseconds(40), [&] { return finished; });
		}
	}
	worker.join();
	return stop;
}

}
