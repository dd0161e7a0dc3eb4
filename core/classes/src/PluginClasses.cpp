#include <NErrorBoundary.hpp>
#include <NPluginClasses.hpp>

namespace Tessivar::Plugins
{

using Internal::Check;

namespace
{

// Removing a subscription never stops a teardown.
template <typename TRemove, typename TProc, typename TParam>
void RemoveSubscription(TRemove remove, HNObject handle, TProc pCallback, TParam *pParam) noexcept
{
	NErrorBoundarySuppress([&] { Check(remove(handle, pCallback, pParam)); });
}

}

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
		// Another thread may be changing the plug-in while we subscribe: its
		// callbacks must find the notifier from the moment they are registered.
		// Changed goes first, so that a change beginning between the two
		// subscriptions cannot open a bracket that nothing would close.
		pStateNotifier_ = new ChangeNotifier(this, &lock_);
		Check(NPluginAddStateChangedCallback(hPlugin, OnStateChanged, this));
		Check(NPluginAddStateChangingCallback(hPlugin, OnStateChanging, this));
		NMonitorLock lock(&lock_);
		RefreshError();
	}
	catch (...)
	{
		Unhook(this);
		delete pError_;
		delete pModule_;
		NMonitorDispose(&lock_);
		throw;
	}
}

NPlugin::~NPlugin()
{
	NErrorBoundarySuppress([this] { Unhook(this); });
	NMonitorDispose(&lock_);
	delete pError_;
	delete pModule_;
}

void NPlugin::RefreshError()
{
	const HNPlugin hPlugin = GetHandle();
	NResult code = 0;
	HNError hError = nullptr;
	Check(NPluginGetErrorCode(hPlugin, &code));
	Check(NPluginGetError(hPlugin, &hError));
	NException *pError = NExceptionFromCode(code, hError);
	if (pError != pError_) delete pError_;
	pError_ = pError;
}

void NPlugin::OnStateChanging(HNPlugin, void *pParam) noexcept
{
	NPlugin *pPlugin = static_cast<NPlugin *>(pParam);
	NErrorBoundarySuppress([pPlugin] {
		if (pPlugin->pStateNotifier_) pPlugin->pStateNotifier_->BeginChange();
	});
}

void NPlugin::OnStateChanged(HNPlugin, void *pParam) noexcept
{
	NPlugin *pPlugin = static_cast<NPlugin *>(pParam);
	NErrorBoundarySuppress([pPlugin] {
		ChangeNotifier *pNotifier = pPlugin->pStateNotifier_;
		if (!pNotifier || !pNotifier->IsChanging()) return;
		try
		{
			pPlugin->RefreshError();
		}
		catch (...)
		{
			pNotifier->EndChange();
			throw;
		}
		pNotifier->EndChange();
	});
}

void NPlugin::Unhook(NPlugin *pPlugin)
{
	if (!pPlugin) ThrowNullReferenceException();
	if (pPlugin->IsDisposed()) return;
	ChangeNotifier *pNotifier = pPlugin->pStateNotifier_;
	pPlugin->pStateNotifier_ = nullptr;
	const HNPlugin hPlugin = pPlugin->GetHandle();
	RemoveSubscription(NPluginRemoveStateChangingCallback, hPlugin, OnStateChanging, pPlugin);
	RemoveSubscription(NPluginRemoveStateChangedCallback, hPlugin, OnStateChanged, pPlugin);
	delete pNotifier;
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
		Subscribe();
	}
	catch (...)
	{
		NErrorBoundarySuppress([this] { Unhook(this); });
		ReleaseParts();
		throw;
	}
}

void NPluginManager::Subscribe()
{
	const HNPluginManager hManager = GetHandle();
	Check(NPluginManagerAddPluginsChangingCallback(hManager, OnPluginsChanging, this));
	Check(NPluginManagerAddPluginsChangedCallback(hManager, OnPluginsChanged, this));
	{
		NMonitorLock lock(pPlugins_->GetLock());
		pPluginsNotifier_ = new ChangeNotifier(this, pPlugins_->GetLock());
		Check(NPluginManagerAddPluginAddedCallback(hManager, OnPluginAdded, this));
		pPlugins_->Refresh();
	}
	Check(NPluginManagerAddDisabledPluginsChangingCallback(hManager, OnDisabledChanging, this));
	Check(NPluginManagerAddDisabledPluginsChangedCallback(hManager, OnDisabledChanged, this));
	NMonitorLock lock(pDisabledPlugins_->GetLock());
	pDisabledNotifier_ = new ChangeNotifier(this, pDisabledPlugins_->GetLock());
}

NPluginManager::~NPluginManager()
{
	NErrorBoundarySuppress([this] { Unhook(this); });
	ReleaseParts();
}

void NPluginManager::ReleaseParts() noexcept
{
	NMonitorDispose(&lock_);
	delete pDisabledPlugins_;
	delete pDisabledNotifier_;
	delete pPlugins_;
	delete pPluginsNotifier_;
	pDisabledPlugins_ = nullptr;
	pDisabledNotifier_ = nullptr;
	pPlugins_ = nullptr;
	pPluginsNotifier_ = nullptr;
}

void NPluginManager::Unhook(NPluginManager *pManager)
{
	if (!pManager) ThrowNullReferenceException();
	if (pManager->IsDisposed()) return;
	ChangeNotifier *pPluginsNotifier = pManager->pPluginsNotifier_;
	ChangeNotifier *pDisabledNotifier = pManager->pDisabledNotifier_;
	pManager->pPluginsNotifier_ = pManager->pDisabledNotifier_ = nullptr;
	const HNPluginManager hManager = pManager->GetHandle();
	RemoveSubscription(NPluginManagerRemovePluginsChangingCallback, hManager, OnPluginsChanging, pManager);
	RemoveSubscription(NPluginManagerRemovePluginsChangedCallback, hManager, OnPluginsChanged, pManager);
	RemoveSubscription(NPluginManagerRemovePluginAddedCallback, hManager, OnPluginAdded, pManager);
	RemoveSubscription(NPluginManagerRemoveDisabledPluginsChangingCallback, hManager, OnDisabledChanging, pManager);
	RemoveSubscription(NPluginManagerRemoveDisabledPluginsChangedCallback, hManager, OnDisabledChanged, pManager);
	delete pDisabledNotifier;
	delete pPluginsNotifier;
}

void NPluginManager::AddPluginAddedHandler(PluginAddedHandler pHandler, void *pUserData)
{
	if (!pHandler) ThrowArgumentNullException(u"pHandler");
	NMonitorLock lock(&lock_);
	pluginAddedHandlers_.Add({pHandler, pUserData});
}

void NPluginManager::RemovePluginAddedHandler(PluginAddedHandler pHandler, void *pUserData) noexcept
{
	NMonitorLock lock(&lock_);
	pluginAddedHandlers_.RemoveLast(
		[&](const AddedEntry &entry) { return entry.pHandler == pHandler && entry.pUserData == pUserData; });
}

void NPluginManager::OnPluginsChanging(HNPluginManager, void *pParam) noexcept
{
	NPluginManager *pManager = static_cast<NPluginManager *>(pParam);
	NErrorBoundarySuppress([pManager] {
		if (pManager->pPluginsNotifier_) pManager->pPluginsNotifier_->BeginChange();
	});
}

void NPluginManager::OnPluginsChanged(HNPluginManager, void *pParam) noexcept
{
	NPluginManager *pManager = static_cast<NPluginManager *>(pParam);
	NErrorBoundarySuppress([pManager] {
		if (pManager->pPluginsNotifier_) pManager->pPluginsNotifier_->EndChange();
	});
}

// Only a plug-in added inside a changing bracket is taken.
void NPluginManager::OnPluginAdded(HNPluginManager, HNPlugin hPlugin, void *pParam) noexcept
{
	NPluginManager *pManager = static_cast<NPluginManager *>(pParam);
	NErrorBoundarySuppress([pManager, hPlugin] {
		if (!pManager->pPluginsNotifier_ || !pManager->pPluginsNotifier_->IsChanging()) return;
		NPlugin *pPlugin = pManager->pPlugins_->InsertNew(pManager->pPlugins_->GetCount(), hPlugin);
		NMonitorLock lock(&pManager->lock_);
		for (NInt i = 0; i < pManager->pluginAddedHandlers_.GetCount(); ++i)
		{
			const AddedEntry entry = pManager->pluginAddedHandlers_[i];
			entry.pHandler(pManager, pPlugin, entry.pUserData);
		}
	});
}

void NPluginManager::OnDisabledChanging(HNPluginManager, void *pParam) noexcept
{
	NPluginManager *pManager = static_cast<NPluginManager *>(pParam);
	NErrorBoundarySuppress([pManager] {
		if (pManager->pDisabledNotifier_) pManager->pDisabledNotifier_->BeginChange();
	});
}

void NPluginManager::OnDisabledChanged(HNPluginManager, void *pParam) noexcept
{
	NPluginManager *pManager = static_cast<NPluginManager *>(pParam);
	NErrorBoundarySuppress([pManager] {
		if (pManager->pDisabledNotifier_) pManager->pDisabledNotifier_->EndChange();
	});
}

}
