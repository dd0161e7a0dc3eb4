#ifndef WX_N_PLUGINS_H_INCLUDED
#define WX_N_PLUGINS_H_INCLUDED

// Module wrappers and the plug-in manager as the GUI sees it.  The manager
// wrapper follows the kit's manager: every change of its plug-ins or of its
// disabled names is mirrored into its collections while the changing thread
// holds the collection's lock, so a reader sees a list before or after a
// whole change.  Plug-in wrappers follow their plug-in's state and error
// the same way.  No wrapper here claims its handle, and none lets a failure
// leave its teardown: it goes to the kit's error report callbacks.

#include <NPluginClasses.hpp>
#include <wxNCollections.h>
#include <wxNObject.h>

namespace Tessivar
{

class N_CLASS_EXPORT wxNModule : public wxNObject
{
public:
	explicit wxNModule(HNModule hModule);

	// A wxNPluginModule for a plug-in module, a wxNModule for any other
	// module; NULL gives NULL.
	static wxNModule *FromHandle(HNObject hModule);

protected:
	wxNModule(HNModule hModule, HNType hRequiredType);

	wxDECLARE_ABSTRACT_CLASS(wxNModule);
};

namespace Plugins
{

class N_CLASS_EXPORT wxNPluginModule : public wxNModule
{
public:
	explicit wxNPluginModule(HNPluginModule hModule);

	wxDECLARE_ABSTRACT_CLASS(wxNPluginModule);
};

class N_CLASS_EXPORT wxNPlugin : public wxNObject, private PluginStateSubscription::Mirror
{
public:
	explicit wxNPlugin(HNPlugin hPlugin);
	~wxNPlugin() override;

	// A new wrapper; NULL gives NULL.
	static wxNPlugin *FromHandle(HNObject hPlugin);

	// NULL when the plug-in's module is no plug-in module.
	wxNPluginModule *GetModule() const noexcept { return pModule_; }
	// The plug-in's last check or plug error (still this wrapper's); NULL
	// for none.  Read under GetStateLock.
	wxNException *GetError() const noexcept { return pError_; }
	// Held from the start to the end of each state change.
	NMonitor *GetStateLock() noexcept { return &stateLock_; }

private:
	void SetError(NResult code, HNError hError) override;
	NResult RecordCurrentException() noexcept override;
	void ReleaseParts() noexcept;

	wxNPluginModule *pModule_ = nullptr;
	wxNException *pError_ = nullptr;
	NMonitor stateLock_;
	PluginStateSubscription *pSubscription_ = nullptr;

	wxDECLARE_ABSTRACT_CLASS(wxNPlugin);
};

class N_CLASS_EXPORT wxNPluginManager : public wxNObject, private PluginManagerSubscription::Mirror
{
public:
	// The manager's plug-ins in its order, each linked to the manager
	// wrapper.
	using PluginCollection = wxNObjectReadOnlyCollection<wxNPlugin>;
	// The disabled plug-in names, read from the manager on every access.
	using DisabledPluginCollection = wxNStringCollection;
	using PluginAddedHandler = void (*)(wxNPluginManager *pManager, wxNPlugin *pPlugin, void *pUserData);

	explicit wxNPluginManager(HNPluginManager hPluginManager);
	~wxNPluginManager() override;

	PluginCollection *GetPlugins() const noexcept { return pPlugins_; }
	DisabledPluginCollection *GetDisabledPlugins() const noexcept { return pDisabledPlugins_; }

	// Handlers run under the wrapper's lock after a plug-in joined the
	// collection.
	void AddPluginAddedHandler(PluginAddedHandler pHandler, void *pUserData);
	void RemovePluginAddedHandler(PluginAddedHandler pHandler, void *pUserData) noexcept;

protected:
	// The brackets of the two lists' changes, for tests of their rules.
	ChangeNotifier *GetPluginsNotifier() const noexcept;
	ChangeNotifier *GetDisabledPluginsNotifier() const noexcept;

private:
	NMonitor *GetPluginsLock() override { return pPlugins_->GetLock(); }
	NMonitor *GetDisabledPluginsLock() override { return pDisabledPlugins_->GetLock(); }
	void RefreshPlugins() override { pPlugins_->Refresh(); }
	void AddPlugin(HNPlugin hPlugin) override;
	NResult RecordCurrentException() noexcept override;
	void ReleaseParts() noexcept;

	PluginCollection *pPlugins_ = nullptr;
	DisabledPluginCollection *pDisabledPlugins_ = nullptr;
	PluginManagerSubscription *pSubscription_ = nullptr;
	Internal::NHandlerList<PluginAddedHandler> pluginAddedHandlers_;

	wxDECLARE_ABSTRACT_CLASS(wxNPluginManager);
};

}

}

#endif
