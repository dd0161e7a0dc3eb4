/*
 * Keeps C++ copies of what the core knows about plug-ins. NPlugin holds its module and its last
 * error, NPluginManager its collections of plug-ins and disabled plug-ins. Each has a subscription
 * that receives the core callbacks and passes changes back through SetError or AddPlugin. The
 * subscription is therefore created after the parts it works on and deleted before them.
 */
#include <NPluginClasses.hpp>

namespace Tessivar::Plugins
{

using Internal::Check;

NPlugin *NPlugin::FromHandle(HNObject hPlugin)
{
	return hPlugin ? new NPlugin(hPlugin) : nullptr;
}

NPlugin::NPlugin(HNPlugin hPlugin) : NObject(hPlugin, NPluginTypeOf(), false)
{
	NMonitorInit(&lock_);
	try
	{
		HNPluginModule hModule = nullptr;
		Check(NPluginGetModule(hPlugin, &hModule));
		NModule *pModule = NModule::FromHandle(hModule);
		// FromHandle may return null or a plain NModule. The class check makes the downcast valid,
		// and a module of another class is deleted instead of kept.
		if (pModule && NClassInfoIsKindOf(pModule->GetClassInfo(), &NPluginModule::ClassInfo))
			pModule_ = static_cast<NPluginModule *>(pModule);
		else
			delete pModule;
	}
	catch (...)
	{
		NMonitorDispose(&lock_);
		throw;
	}
	try
	{
		pSubscription_ = new PluginStateSubscription(this, &lock_, *this);
		// The callbacks are live from the line above on, and a state change on another thread sets
		// the error while holding this same lock.
		NMonitorLock lock(&lock_);
		pSubscription_->RefreshError();
	}
	catch (...)
	{
		delete pSubscription_;
		delete pError_;
		delete pModule_;
		NMonitorDispose(&lock_);
		throw;
	}
}

NPlugin::~NPlugin()
{
	// Has to come first: it removes the callbacks that write pError_, and it ends a change still
	// open, which gives lock_ back before it is disposed.
	delete pSubscription_;
	NMonitorDispose(&lock_);
	delete pError_;
	delete pModule_;
}

void NPlugin::SetError(NResult code, HNError hError)
{
	// A code of 0 or more gives null here, which clears the error. The new exception is built
	// before the old one is deleted, so if building it throws, the old one stays.
	NException *pError = NExceptionFromCode(code, hError);
	if (pError != pError_) delete pError_;
	pError_ = pError;
}

NPluginManager::PluginCollection::PluginCollection(NPluginManager *pOwner)
	: NObjectReadOnlyCollection(pOwner, NPluginManagerGetPluginCount, NPluginManagerGetPlugin, NPlugin::FromHandle, false)
{
}

NPluginManager::DisabledPluginCollection::DisabledPluginCollection(NPluginManager *pOwner)
	: NStringCollection(pOwner, NPluginManagerGetDisabledPluginCount, nullptr, nullptr, NPluginManagerGetDisabledPluginW,
		  NPluginManagerAddDisabledPluginW, NPluginManagerRemoveDisabledPluginW, NPluginManagerRemoveDisabledPluginAt,
		  nullptr, NPluginManagerClearDisabledPlugins)
{
}

NPluginManager *NPluginManager::FromHandle(HNPluginManager hPluginManager)
{
	return hPluginManager ? new NPluginManager(hPluginManager) : nullptr;
}

NPluginManager::NPluginManager(HNPluginManager hPluginManager) : NObject(hPluginManager, NPluginManagerTypeOf(), false)
{
	NMonitorInit(&lock_);
	try
	{
		pPlugins_ = new PluginCollection(this);
		pDisabledPlugins_ = new DisabledPluginCollection(this);
		// Created last because its constructor already calls RefreshPlugins on this object.
		pSubscription_ = new PluginManagerSubscription(this, *this);
	}
	catch (...)
	{
		ReleaseParts();
		throw;
	}
}

NPluginManager::~NPluginManager()
{
	ReleaseParts();
}

void NPluginManager::ReleaseParts() noexcept
{
	// As in NPlugin, the callbacks end before the lock and the collections they use go away.
	delete pSubscription_;
	NMonitorDispose(&lock_);
	delete pDisabledPlugins_;
	delete pPlugins_;
	pSubscription_ = nullptr;
	pDisabledPlugins_ = nullptr;
	pPlugins_ = nullptr;
}

void NPluginManager::AddPluginAddedHandler(PluginAddedHandler pHandler, void *pUserData)
{
	NMonitorLock lock(&lock_);
	pluginAddedHandlers_.Add(pHandler, pUserData);
}

void NPluginManager::RemovePluginAddedHandler(PluginAddedHandler pHandler, void *pUserData) noexcept
{
	NMonitorLock lock(&lock_);
	pluginAddedHandlers_.Remove(pHandler, pUserData);
}

void NPluginManager::AddPlugin(HNPlugin hPlugin)
{
	// The new wrapper goes to the end: with 3 plug-ins present it is inserted at index 3. The
	// handlers are raised after that, so they find it in the collection.
	NPlugin *pPlugin = pPlugins_->InsertNew(pPlugins_->GetCount(), hPlugin);
	NMonitorLock lock(&lock_);
	pluginAddedHandlers_.Raise(this, pPlugin);
}

}
