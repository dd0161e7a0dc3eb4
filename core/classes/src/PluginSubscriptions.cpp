// The core callbacks of the plug-in classes and of the wrappers that follow
// plug-ins the same way.  A callback from the core may not throw: what fails
// in it is recorded by the mirror and suppressed.

#include <NErrorBoundary.hpp>
#include <NPluginClasses.hpp>

namespace Tessivar::Plugins
{

using Internal::Check;

namespace
{

template <typename TBody>
void Contain(ChangeMirror &mirror, TBody &&body) noexcept
{
	try
	{
		body();
	}
	catch (...)
	{
		// Has to run inside the handler, because the recording rethrows the exception in flight to
		// find its class.
		NErrorSuppress(mirror.RecordCurrentException());
	}
}

// Removing a subscription never stops a teardown.
template <typename TRemove, typename TProc>
void RemoveSubscription(ChangeMirror &mirror, TRemove remove, HNObject handle, TProc pCallback, void *pParam) noexcept
{
	// The callback and pParam have to be the same pair that was given when subscribing.
	Contain(mirror, [&] { Check(remove(handle, pCallback, pParam)); });
}

}

NResult ChangeMirror::RecordCurrentException() noexcept
{
	return NErrorFromCurrentException();
}

PluginStateSubscription::PluginStateSubscription(NObject *pSender, NMonitor *pLock, Mirror &mirror)
	: pSender_(pSender), pLock_(pLock), mirror_(mirror)
{
	// Checked outside the try block, since Unsubscribe in the handler uses pSender_.
	if (!pSender) ThrowArgumentNullException(u"pSender");
	const HNPlugin hPlugin = pSender->GetHandle();
	try
	{
		// Another thread may be changing the plug-in while we subscribe: its
		// callbacks must find the notifier from the moment they are
		// registered.  Changed goes first, so that a change beginning between
		// the two subscriptions cannot open a bracket that nothing closes.
		pNotifier_ = new ChangeNotifier(pSender, pLock);
		Check(NPluginAddStateChangedCallback(hPlugin, OnStateChanged, this));
		Check(NPluginAddStateChangingCallback(hPlugin, OnStateChanging, this));
	}
	catch (...)
	{
		// The destructor does not run for a constructor that throws. Unsubscribe may then remove
		// callbacks that were never added; errors from that are contained.
		Unsubscribe();
		throw;
	}
}

PluginStateSubscription::~PluginStateSubscription()
{
	Unsubscribe();
}

void PluginStateSubscription::Unsubscribe() noexcept
{
	// The member is cleared first, so that a callback still arriving during the removal finds null
	// and does nothing. The notifier is deleted last; its destructor ends a change left open and
	// thereby releases the sender lock.
	ChangeNotifier *pNotifier = pNotifier_;
	pNotifier_ = nullptr;
	// GetHandle throws for a disposed object, which would end the program in this noexcept
	// function.
	if (!pSender_->IsDisposed())
	{
		const HNObject hPlugin = pSender_->GetHandle();
		// The reverse of subscribing: changing goes first, so that no change can begin whose end
		// would go unheard.
		RemoveSubscription(mirror_, NPluginRemoveStateChangingCallback, hPlugin, OnStateChanging, this);
		RemoveSubscription(mirror_, NPluginRemoveStateChangedCallback, hPlugin, OnStateChanged, this);
	}
	delete pNotifier;
}

void PluginStateSubscription::RefreshError()
{
	const HNPlugin hPlugin = pSender_->GetHandle();
	NResult code = 0;
	HNError hError = nullptr;
	// Both values are fetched before the mirror is told, so a failed query leaves the previous
	// error in place.
	Check(NPluginGetErrorCode(hPlugin, &code));
	Check(NPluginGetError(hPlugin, &hError));
	mirror_.SetError(code, hError);
}

void PluginStateSubscription::OnStateChanging(HNPlugin, void *pParam) noexcept
{
	auto *pSubscription = static_cast<PluginStateSubscription *>(pParam);
	Contain(pSubscription->mirror_, [pSubscription] {
		// BeginChange enters the sender lock and keeps it after this callback returns;
		// OnStateChanged releases it.
		if (pSubscription->pNotifier_) pSubscription->pNotifier_->BeginChange();
	});
}

void PluginStateSubscription::OnStateChanged(HNPlugin, void *pParam) noexcept
{
	auto *pSubscription = static_cast<PluginStateSubscription *>(pParam);
	Contain(pSubscription->mirror_, [pSubscription] {
		ChangeNotifier *pNotifier = pSubscription->pNotifier_;
		// The end of a change that was already under way when the subscription was made has no
		// bracket here. Refreshing for it would set the error without the sender lock.
		if (!pNotifier || !pNotifier->IsChanging()) return;
		try
		{
			// The refresh comes before EndChange, while the sender lock is still held, so that
			// readers taking the lock see the old error or the new one, and the changed handlers
			// find the new one.
			pSubscription->RefreshError();
		}
		catch (...)
		{
			// The bracket is closed on failure as well; otherwise the sender lock would stay held.
			pNotifier->EndChange();
			throw;
		}
		pNotifier->EndChange();
	});
}

PluginManagerSubscription::PluginManagerSubscription(NObject *pSender, Mirror &mirror)
	: pSender_(pSender), mirror_(mirror)
{
	if (!pSender) ThrowArgumentNullException(u"pSender");
	try
	{
		Subscribe();
	}
	catch (...)
	{
		Unsubscribe();
		throw;
	}
}

void PluginManagerSubscription::Subscribe()
{
	const HNPluginManager hManager = pSender_->GetHandle();
	// These callbacks may arrive before the notifier exists and are then ignored. If a change
	// begins in that gap and ends after it, EndChange finds no open bracket and returns at once.
	Check(NPluginManagerAddPluginsChangingCallback(hManager, OnPluginsChanging, this));
	Check(NPluginManagerAddPluginsChangedCallback(hManager, OnPluginsChanged, this));
	{
		// The lock covers making the notifier, hooking up the added callback and the first
		// refresh. A change beginning meanwhile waits in BeginChange for this lock, so its
		// plug-ins are added after the refresh.
		NMonitorLock lock(mirror_.GetPluginsLock());
		pPluginsNotifier_ = new ChangeNotifier(pSender_, mirror_.GetPluginsLock());
		Check(NPluginManagerAddPluginAddedCallback(hManager, OnPluginAdded, this));
		mirror_.RefreshPlugins();
	}
	Check(NPluginManagerAddDisabledPluginsChangingCallback(hManager, OnDisabledChanging, this));
	Check(NPluginManagerAddDisabledPluginsChangedCallback(hManager, OnDisabledChanged, this));
	NMonitorLock lock(mirror_.GetDisabledPluginsLock());
	// The disabled list gets a notifier and lock of its own. With a shared notifier, a change of
	// one list during a change of the other would fail as already changing.
	pDisabledNotifier_ = new ChangeNotifier(pSender_, mirror_.GetDisabledPluginsLock());
}

PluginManagerSubscription::~PluginManagerSubscription()
{
	Unsubscribe();
}

void PluginManagerSubscription::Unsubscribe() noexcept
{
	ChangeNotifier *pPluginsNotifier = pPluginsNotifier_;
	ChangeNotifier *pDisabledNotifier = pDisabledNotifier_;
	// Cleared before the callbacks are removed, as in the plug-in subscription, so that late
	// callbacks do nothing.
	pPluginsNotifier_ = pDisabledNotifier_ = nullptr;
	if (!pSender_->IsDisposed())
	{
		const HNObject hManager = pSender_->GetHandle();
		RemoveSubscription(mirror_, NPluginManagerRemovePluginsChangingCallback, hManager, OnPluginsChanging, this);
		RemoveSubscription(mirror_, NPluginManagerRemovePluginsChangedCallback, hManager, OnPluginsChanged, this);
		RemoveSubscription(mirror_, NPluginManagerRemovePluginAddedCallback, hManager, OnPluginAdded, this);
		RemoveSubscription(mirror_, NPluginManagerRemoveDisabledPluginsChangingCallback, hManager, OnDisabledChanging,
			this);
		RemoveSubscription(mirror_, NPluginManagerRemoveDisabledPluginsChangedCallback, hManager, OnDisabledChanged,
			this);
	}
	// Deleting a notifier ends a change still open, so the mirror's locks must still exist at this
	// point.
	delete pDisabledNotifier;
	delete pPluginsNotifier;
}

void PluginManagerSubscription::OnPluginsChanging(HNPluginManager, void *pParam) noexcept
{
	auto *pSubscription = static_cast<PluginManagerSubscription *>(pParam);
	Contain(pSubscription->mirror_, [pSubscription] {
		// Holds the plug-in list lock from here until OnPluginsChanged, so the additions in
		// between appear to readers of that lock as one change.
		if (pSubscription->pPluginsNotifier_) pSubscription->pPluginsNotifier_->BeginChange();
	});
}

void PluginManagerSubscription::OnPluginsChanged(HNPluginManager, void *pParam) noexcept
{
	auto *pSubscription = static_cast<PluginManagerSubscription *>(pParam);
	Contain(pSubscription->mirror_, [pSubscription] {
		// No IsChanging test is needed, unlike in OnStateChanged: nothing is refreshed first, and
		// EndChange ignores a call without an open bracket.
		if (pSubscription->pPluginsNotifier_) pSubscription->pPluginsNotifier_->EndChange();
	});
}

// Only a plug-in added inside a changing bracket is taken; one added outside
// shows at the next refresh.
void PluginManagerSubscription::OnPluginAdded(HNPluginManager, HNPlugin hPlugin, void *pParam) noexcept
{
	auto *pSubscription = static_cast<PluginManagerSubscription *>(pParam);
	Contain(pSubscription->mirror_, [pSubscription, hPlugin] {
		ChangeNotifier *pNotifier = pSubscription->pPluginsNotifier_;
		// Inside the bracket the list lock is already held, which is what lets AddPlugin extend
		// the collection here.
		if (pNotifier && pNotifier->IsChanging()) pSubscription->mirror_.AddPlugin(hPlugin);
	});
}

void PluginManagerSubscription::OnDisabledChanging(HNPluginManager, void *pParam) noexcept
{
	auto *pSubscription = static_cast<PluginManagerSubscription *>(pParam);
	Contain(pSubscription->mirror_, [pSubscription] {
		// Only the bracket and its handlers are handled for the disabled list; no entries are
		// passed to the mirror.
		if (pSubscription->pDisabledNotifier_) pSubscription->pDisabledNotifier_->BeginChange();
	});
}

void PluginManagerSubscription::OnDisabledChanged(HNPluginManager, void *pParam) noexcept
{
	auto *pSubscription = static_cast<PluginManagerSubscription *>(pParam);
	Contain(pSubscription->mirror_, [pSubscription] {
		if (pSubscription->pDisabledNotifier_) pSubscription->pDisabledNotifier_->EndChange();
	});
}

}
