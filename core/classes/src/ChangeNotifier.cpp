#include <NErrorBoundary.hpp>
#include <NPluginClasses.hpp>

namespace Tessivar::Plugins
{

ChangeNotifier::ChangeNotifier(NObject *pSender, NMonitor *pSenderLock) : pSender_(pSender), pSenderLock_(pSenderLock)
{
	if (!pSender) ThrowArgumentNullException(u"pOwner");
	NMonitorInit(&lock_);
}

// An exception leaving a destructor would end the program.
ChangeNotifier::~ChangeNotifier()
{
	NErrorBoundarySuppress([this] { EndChange(); });
	NMonitorDispose(&lock_);
}

// The sender lock is public (readers take it to see a whole change), so it
// always comes before this notifier's own lock: taking them the other way
// round deadlocks against a reader that holds the sender lock and touches
// the handlers.
void ChangeNotifier::BeginChange()
{
	NMonitorEnter(pSenderLock_);
	NMonitorLock lock(&lock_);
	if (changing_)
	{
		NMonitorExit(pSenderLock_);
		ThrowInvalidOperationException(u"Already changing");
	}
	changing_ = true;
	// The sender lock stays held until EndChange, also when a handler throws.
	changingHandlers_.Raise(pSender_);
}

void ChangeNotifier::EndChange()
{
	NMonitorLock lock(&lock_);
	if (!changing_) return;
	changing_ = false;
	struct SenderLockRelease
	{
		NMonitor *pLock;
		~SenderLockRelease() { NMonitorExit(pLock); }
	} release{pSenderLock_};
	changedHandlers_.Raise(pSender_);
}

void ChangeNotifier::AddChangingHandler(Handler pHandler, void *pUserData)
{
	NMonitorLock lock(&lock_);
	changingHandlers_.Add(pHandler, pUserData);
}

void ChangeNotifier::AddChangedHandler(Handler pHandler, void *pUserData)
{
	NMonitorLock lock(&lock_);
	changedHandlers_.Add(pHandler, pUserData);
}

void ChangeNotifier::RemoveChangingHandler(Handler pHandler, void *pUserData) noexcept
{
	NMonitorLock lock(&lock_);
	changingHandlers_.Remove(pHandler, pUserData);
}

void ChangeNotifier::RemoveChangedHandler(Handler pHandler, void *pUserData) noexcept
{
	NMonitorLock lock(&lock_);
	changedHandlers_.Remove(pHandler, pUserData);
}

}
