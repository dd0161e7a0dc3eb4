#ifndef N_PLUGIN_CLASSES_HPP_INCLUDED
#define N_PLUGIN_CLASSES_HPP_INCLUDED

// Class objects over plug-ins and plug-in managers.  Both borrow their
// handles and follow the core's change callbacks: between a change's
// changing and changed callback the changing thread holds the lock of the
// state that changes (a plug-in object's lock, or a collection's lock), so a
// reader that takes the same lock sees the cached state before or after a
// whole change.

#include <NCollections.hpp>
#include <NPluginManager.h>
#include <NPlugins.h>

namespace Tessivar::Plugins
{

// Brackets a change made by the core: BeginChange takes the sender lock and
// keeps it until EndChange.
class N_CLASS_EXPORT ChangeNotifier
{
public:
	using Handler = void (*)(NObject *pSender, void *pUserData);

	ChangeNotifier(NObject *pSender, NMonitor *pSenderLock);
	ChangeNotifier(const ChangeNotifier &) = delete;
	ChangeNotifier &operator=(const ChangeNotifier &) = delete;
	// Ends a pending change; a handler's exception is recorded in the
	// thread's error record and suppressed here.
	~ChangeNotifier();

	static void *operator new(std::size_t size) { return NObjectBase::operator new(size); }
	static void operator delete(void *pBlock) noexcept { NObjectBase::operator delete(pBlock); }

	void BeginChange();
	void EndChange();
	bool IsChanging() const noexcept { return changing_; }

	void AddChangingHandler(Handler pHandler, void *pUserData);
	void RemoveChangingHandler(Handler pHandler, void *pUserData) noexcept;
	void AddChangedHandler(Handler pHandler, void *pUserData);
	void RemoveChangedHandler(Handler pHandler, void *pUserData) noexcept;

private:
	struct Entry
	{
		Handler pHandler;
		void *pUserData;
	};
	using Handlers = Internal::NValueArray<Entry>;

	void Raise(const Handlers &handlers);
	static void RemoveLast(Handlers &handlers, Handler pHandler, void *pUserData) noexcept;

	NObject *pSender_;
	NMonitor *pSenderLock_;
	NMonitor lock_;
	bool changing_ = false;
	Handlers changingHandlers_;
	Handlers changedHandlers_;
};

class N_CLASS_EXPORT NPlugin : public NObject
{
public:
	// A new NPlugin borrowing hPlugin; NULL for NULL.
	static NPlugin *FromHandle(HNObject hPlugin);
	explicit NPlugin(HNPlugin hPlugin);
	~NPlugin() override;
	N_CLASS_INFO_DECLARE

	HNObject GetHandle() override { return NObject::GetHandle(); }
	HNObject ReleaseHandle() override { return NObject::ReleaseHandle(); }

	// NULL when the plug-in has no plug-in module.
	NPluginModule *GetModule() const noexcept { return pModule_; }
	// The kept error as an exception (still this object's); NULL for none.
	NException *GetError() const noexcept { return pError_; }
	// Held by the core's state changes.
	NMonitor *GetLock() noexcept { return &lock_; }
	void RefreshError();

private:
	static void OnStateChanging(HNPlugin hPlugin, void *pParam) noexcept;
	static void OnStateChanged(HNPlugin hPlugin, void *pParam) noexcept;
	static void Unhook(NPlugin *pPlugin);

	NPluginModule *pModule_ = nullptr;
	NException *pError_ = nullptr;
	NMonitor lock_;
	ChangeNotifier *pStateNotifier_ = nullptr;
};

class N_CLASS_EXPORT NPluginManager : public NObject
{
public:
	// The manager's plug-ins, in its order, each owned by the manager object.
	class PluginCollection : public Collections::NObjectReadOnlyCollection<NPlugin, NPluginManager>
	{
	public:
		explicit PluginCollection(NPluginManager *pOwner);
	};

	// The disabled plug-in names: Add and Remove report indexes, RemoveAt and
	// Clear work; ranges go name by name.
	class DisabledPluginCollection : public Collections::NStringCollection<NPluginManager>
	{
	public:
		explicit DisabledPluginCollection(NPluginManager *pOwner);
	};

	using PluginAddedHandler = void (*)(NPluginManager *pManager, NPlugin *pPlugin, void *pUserData);

	// A new NPluginManager borrowing hPluginManager; NULL for NULL.
	static NPluginManager *FromHandle(HNPluginManager hPluginManager);
	explicit NPluginManager(HNPluginManager hPluginManager);
	~NPluginManager() override;
	N_CLASS_INFO_DECLARE

	HNObject GetHandle() override { return NObject::GetHandle(); }
	HNObject ReleaseHandle() override { return NObject::ReleaseHandle(); }

	PluginCollection *GetPlugins() const noexcept { return pPlugins_; }
	DisabledPluginCollection *GetDisabledPlugins() const noexcept { return pDisabledPlugins_; }

	void AddPluginAddedHandler(PluginAddedHandler pHandler, void *pUserData);
	void RemovePluginAddedHandler(PluginAddedHandler pHandler, void *pUserData) noexcept;

private:
	struct AddedEntry
	{
		PluginAddedHandler pHandler;
		void *pUserData;
	};

	static void OnPluginsChanging(HNPluginManager hPluginManager, void *pParam) noexcept;
	static void OnPluginsChanged(HNPluginManager hPluginManager, void *pParam) noexcept;
	static void OnPluginAdded(HNPluginManager hPluginManager, HNPlugin hPlugin, void *pParam) noexcept;
	static void OnDisabledChanging(HNPluginManager hPluginManager, void *pParam) noexcept;
	static void OnDisabledChanged(HNPluginManager hPluginManager, void *pParam) noexcept;
	static void Unhook(NPluginManager *pManager);
	void Subscribe();
	void ReleaseParts() noexcept;

	ChangeNotifier *pPluginsNotifier_ = nullptr;
	PluginCollection *pPlugins_ = nullptr;
	ChangeNotifier *pDisabledNotifier_ = nullptr;
	DisabledPluginCollection *pDisabledPlugins_ = nullptr;
	NMonitor lock_;
	Internal::NValueArray<AddedEntry> pluginAddedHandlers_;
};

}

#endif
