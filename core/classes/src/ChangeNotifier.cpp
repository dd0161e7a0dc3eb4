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

void ChangeNotifier::BeginChange()
{
	Internal::NMonitorGuard guard(&lock_);
	if (changing_) ThrowInvalidOperationException(u"Already changing");
	NMonitorEnter(pSenderLock_);
	changing_ = true;
	Raise(changingHandlers_);
}

void ChangeNotifier::EndChange()
{
	Internal::NMonitorGuard guard(&lock_);
	if (!changing_) return;
	changing_ = false;
	struct SenderLockRelease
	{
		NMonitor *pLock;
		~SenderLockRelease() { NMonitorExit(pLock); }
	} release{pSenderLock_};
	Raise(changedHandlers_);
}

void ChangeNotifier::Raise(const Handlers &handlers)
{
	for (NInt i = 0; i < handlers.GetCount(); ++i) handlers[i].pHandler(pSender_, handlers[i].pUserData);
}

void ChangeNotifier::AddChangingHandler(Handler pHandler, void *pUserData)
{
	if (!pHandler) ThrowArgumentNullException(u"pHandler");
	Internal::NMonitorGuard guard(&lock_);
	changingHandlers_.Add({pHandler, pUserData});
}

void ChangeNotifier::AddChangedHandler(Handler pHandler, void *pUserData)
{
	if (!pHandler) ThrowArgumentNullException(u"pHandler");
	Internal::NMonitorGuard guard(&lock_);
	changedHandlers_.Add({pHandler, pUserData});
}

void ChangeNotifier::RemoveChangingHandler(Handler pHandler, void *pUserData) noexcept
{
	Internal::NMonitorGuard guard(&lock_);
	RemoveLast(changingHandlers_, pHandler, pUserData);
}

void ChangeNotifier::RemoveChangedHandler(Handler pHandler, void *pUserData) noexcept
{
	Internal::NMonitorGuard guard(&lock_);
	RemoveLast(changedHandlers_, pHandler, pUserData);
}

void ChangeNotifier::RemoveLast(Handlers &handlers, Handler pHandler, void *pUserData) noexcept
{
	handlers.RemoveLast([&](const Entry &entry) { return entry.pHandler == pHandler && entry.pUserData == pUserData; });
}

}
