// The plug-in wrappers over the kit's plug-in subscriptions: the kit calls
// them back while it changes a manager or a plug-in, and what fails there
// is recorded with this layer's exception rules and suppressed.

#include <wxNPlugins.h>

#include <memory>

namespace Tessivar
{

wxNModule::wxNModule(HNModule hModule) : wxNObject(hModule, NModuleTypeOf(), false)
{
}

wxNModule::wxNModule(HNModule hModule, HNType hRequiredType) : wxNObject(hModule, hRequiredType, false)
{
}

// Null in gives null out. The kit's own type check picks the wrapper class, so callers can tell a
// plug-in module by its wxWidgets class alone, as the wxNPlugin constructor does. The caller owns
// the new wrapper.
wxNModule *wxNModule::FromHandle(HNObject hModule)
{
	if (!hModule) return nullptr;
	NBool isPluginModule = NFalse;
	CheckResult(NTypeIsInstance(NPluginModuleTypeOf(), hModule, &isPluginModule));
	if (isPluginModule) return new Plugins::wxNPluginModule(hModule);
	return new wxNModule(hModule);
}

namespace Plugins
{

wxNPluginModule::wxNPluginModule(HNPluginModule hModule) : wxNModule(hModule, NPluginModuleTypeOf())
{
}

wxNPlugin *wxNPlugin::FromHandle(HNObject hPlugin)
{
	return hPlugin ? new wxNPlugin(hPlugin) : nullptr;
}

// The monitor comes first because the subscription is handed its address; the subscription
// follows, and its first refresh ends the construction.
wxNPlugin::wxNPlugin(HNPlugin hPlugin) : wxNObject(hPlugin, NPluginTypeOf(), false)
{
	NMonitorInit(&stateLock_);
	try
	{
		HNPluginModule hModule = nullptr;
		CheckResult(NPluginGetModule(hPlugin, &hModule));
		std::unique_ptr<wxNModule> pModule(wxNModule::FromHandle(hModule));
		// Ownership passes to pModule_ only when the wrapper really is a wxNPluginModule, which
		// makes the static_cast valid. A plain module's wrapper is freed by the unique_ptr at the
		// end of the block.
		if (pModule && pModule->IsKindOf(wxCLASSINFO(wxNPluginModule)))
			pModule_ = static_cast<wxNPluginModule *>(pModule.release());
		pSubscription_ = wxNException::Translate(
			[&] { return new PluginStateSubscription(&GetCoreObject(), &stateLock_, *this); });
		// The first refresh runs under the same monitor the subscription was given, so it cannot
		// interleave with another holder of that lock.
		NMonitorLock lock(&stateLock_);
		wxNException::Translate([&] { pSubscription_->RefreshError(); });
	}
	catch (...)
	{
		// A constructor that throws never gets its destructor run, so the parts built so far are
		// released here.
		ReleaseParts();
		throw;
	}
}

wxNPlugin::~wxNPlugin()
{
	ReleaseParts();
}

// Shared by the destructor and the constructor's failure path. The subscription goes first: it
// holds a pointer to stateLock_ and a reference to this object, so the monitor, the error and the
// module must outlive it.
void wxNPlugin::ReleaseParts() noexcept
{
	delete pSubscription_;
	pSubscription_ = nullptr;
	NMonitorDispose(&stateLock_);
	delete pError_;
	delete pModule_;
}

void wxNPlugin::SetError(NResult code, HNError hError)
{
	// The new exception is made before the old one is deleted, so a throw here leaves pError_
	// pointing at a live object. The comparison keeps an object that comes back unchanged from
	// being deleted while still in use.
	wxNException *pError = ExceptionFromCode(hError, code);
	if (pError != pError_) delete pError_;
	pError_ = pError;
}

// Must be called from inside a catch block, because the exception is found by rethrowing it.
NResult wxNPlugin::RecordCurrentException() noexcept
{
	return ErrorFromCurrentException();
}

wxNPluginManager::wxNPluginManager(HNPluginManager hPluginManager)
	: wxNObject(hPluginManager, NPluginManagerTypeOf(), false)
{
	try
	{
		pPlugins_ = new PluginCollection(this, NPluginManagerGetPluginCount, NPluginManagerGetPlugin,
			wxNPlugin::FromHandle, false);
		pDisabledPlugins_ = new DisabledPluginCollection(this, NPluginManagerGetDisabledPluginCount, nullptr, nullptr,
			NPluginManagerGetDisabledPluginW, NPluginManagerAddDisabledPluginW, NPluginManagerRemoveDisabledPluginW,
			NPluginManagerRemoveDisabledPluginAt, nullptr, NPluginManagerClearDisabledPlugins);
		pSubscription_ =
			wxNException::Translate([&] { return new PluginManagerSubscription(&GetCoreObject(), *this); });
	}
	catch (...)
	{
		ReleaseParts();
		throw;
	}
}

wxNPluginManager::~wxNPluginManager()
{
	ReleaseParts();
}

// The subscription refers to this manager, so it is deleted before the collections.
void wxNPluginManager::ReleaseParts() noexcept
{
	delete pSubscription_;
	pSubscription_ = nullptr;
	delete pDisabledPlugins_;
	delete pPlugins_;
}

ChangeNotifier *wxNPluginManager::GetPluginsNotifier() const noexcept
{
	// ReleaseParts clears the pointer before it deletes the collections, so a call made during
	// their deletion gets null and not a freed subscription.
	return pSubscription_ ? pSubscription_->GetPluginsNotifier() : nullptr;
}

ChangeNotifier *wxNPluginManager::GetDisabledPluginsNotifier() const noexcept
{
	return pSubscription_ ? pSubscription_->GetDisabledPluginsNotifier() : nullptr;
}

void wxNPluginManager::AddPluginAddedHandler(PluginAddedHandler pHandler, void *pUserData)
{
	wxMutexLocker lock(GetLock());
	wxNException::Translate([&] { pluginAddedHandlers_.Add(pHandler, pUserData); });
}

void wxNPluginManager::RemovePluginAddedHandler(PluginAddedHandler pHandler, void *pUserData) noexcept
{
	wxMutexLocker lock(GetLock());
	pluginAddedHandlers_.Remove(pHandler, pUserData);
}

void wxNPluginManager::AddPlugin(HNPlugin hPlugin)
{
	// The current count as the index appends: with 3 plug-ins the new one goes in at index 3. The
	// insertion is done before the lock is taken, and a failure there throws before any handler is
	// told.
	wxNPlugin *pPlugin = pPlugins_->InsertNew(pPlugins_->GetCount(), hPlugin);
	// Handlers run with the lock held, so another thread's RemovePluginAddedHandler returns only
	// after a raise under way has finished.
	wxMutexLocker lock(GetLock());
	pluginAddedHandlers_.Raise(this, pPlugin);
}

NResult wxNPluginManager::RecordCurrentException() noexcept
{
	return ErrorFromCurrentException();
}

}

}
