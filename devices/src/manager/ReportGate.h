#ifndef N_REPORT_GATE_H_INCLUDED
#define N_REPORT_GATE_H_INCLUDED

// How a report comes to hold the plug-in lock.  An unplug holds that lock
// while the module's Unplug waits for the module's own threads (a vendor
// library waits for its running link callbacks), and those threads report
// devices: a report that simply waited for the lock would wait for ever.
// So a report waits for the lock in its turn, as a blocking lock would, in
// short slices, and gives way once a slice ends while its module is being
// unplugged or the last manager is shutting the library's machinery down;
// what it would have reported, the unplug reports itself (every device of
// the module lost, then removed).

#include <NDeviceModule.h>

#include <atomic>

// The plug-in lock held (true), or the report is to give way (false).
bool ReportEnterPluginLock(HNPlugin hPlugin) noexcept;
void ReportExitPluginLock() noexcept;

// A thread about to take the library's locks lets the reports waiting for
// the plug-in lock now take it first, as a fair lock would serve them:
// otherwise a thread that takes the lock again at once (a program refreshing
// a manager in a loop) wins it over and over while a camera's addition
// waits.  Only a thread that holds no monitor of the kit waits so, and so
// nobody waits for it meanwhile; and no legacy capture thread, which a
// holder of the plug-in lock may be waiting for (a scanner's stop or free).
// The wait ends at the latest after the limit.  Elsewhere it does nothing.
void ReportsGoFirst() noexcept;
constexpr int reportsFirstLimitMilliseconds = 1000;

// Whether a thread waited or not changes only how long its call takes, so
// the device tests read it here: the reports waiting for the plug-in lock
// now, and the waits ReportsGoFirst entered on the calling thread so far
// (the counter is the thread's own; another thread may watch it while the
// thread lives).
int ReportsWaitingForPluginLock() noexcept;
const std::atomic<unsigned> &ReportsFirstWaitsHere() noexcept;

// The plug-in lock for a report of hPlugin's, held for the scope unless the
// report gives way.
class ReportPluginLock
{
public:
	explicit ReportPluginLock(HNPlugin hPlugin) noexcept : held_(ReportEnterPluginLock(hPlugin)) {}
	ReportPluginLock(const ReportPluginLock &) = delete;
	ReportPluginLock &operator=(const ReportPluginLock &) = delete;
	~ReportPluginLock()
	{
		if (held_) ReportExitPluginLock();
	}
	bool Held() const noexcept { return held_; }

private:
	bool held_;
};

// The unplugging and unplugged hooks, under the plug-in lock: from the one
// to the other, reports of the module give way.
void ReportGateUnplugBegins(HNPlugin hPlugin) noexcept;
void ReportGateUnplugEnds(HNPlugin hPlugin) noexcept;

#endif
