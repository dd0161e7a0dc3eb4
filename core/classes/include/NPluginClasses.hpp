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

namespace Tessivar::Internal
{

// Handlers with their user data, called in the order they were added; the
// owner guards the list with its own lock.
template <typename TProc>
class NHandlerList
{
public:
	void Add(TProc pHandler, void *pUserData)
	{
		if (!pHandler) ThrowArgumentNullException(u"pHandler");
		entries_.Add({pHandler, pUserData});
	}
	// Removes the last equal pair; none: nothing.
	void Remove(TProc pHandler, void *pUserData) noexcept
	{
		entries_.RemoveLast(
			[&](const Entry &entry) { return entry.pHandler == pHandler && entry.pUserData == pUserData; });
	}
	// Calls each as pHandler(args..., pUserData).
	template <typename... TArgs>
	void Raise(TArgs... args) const
	{
		for (NInt i = 0; i < entries_.GetCount(); ++i)
		{
			const Entry entry = entries_[i];
			entry.pHandler(args..., entry.pUserData);
		}
	}

private:
	struct Entry
	{
		TProc pHandler;
		void *pUserData;
	};
	NValueArray<Entry> entries_;
};

}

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
	using Handlers = Internal::NHandlerList<Handler>;

	NObject *pSender_;
	NMonitor *pSenderLock_;
	NMonitor lock_;
	bool changing_ = false;
	Handlers changingHandlers_;
	Handlers changedHandlers_;
};

// What an object that follows a plug-in or a plug-in manager does with a
// failure of its own work inside a core callback, which may not throw: the
// callback suppresses the code this returns.
class N_CLASS_EXPORT ChangeMirror
{
public:
	// Called from a catch block: records the exception being handled in the
	// thread's error record and returns its code.  The kit classes' own.
	virtual NResult RecordCurrentException() noexcept;

protected:
	~ChangeMirror() = default;
};

// One object's subscription to a plug-in's state changes: between the
// core's changing and changed callbacks the changing thread holds the given
// lock, and the mirror reads the plug-in's error again before the change
// ends.
class N_CLASS_EXPORT PluginStateSubscription
{
public:
	class Mirror : public ChangeMirror
	{
	public:
		// The plug-in's kept error, read again (code not negative: none).
		virtual void SetError(NResult code, HNError hError) = 0;

	protected:
		~Mirror() = default;
	};

	// pSender holds the plug-in's handle.  Subscribes; nothing stays
	// subscribed when it throws.
	PluginStateSubscription(NObject *pSender, NMonitor *pLock, Mirror &mirror);
	PluginStateSubscription(const PluginStateSubscription &) = delete;
	PluginStateSubscription &operator=(const PluginStateSubscription &) = delete;
	// Unsubscribes; never throws.
	~PluginStateSubscription();

	static void *operator new(std::size_t size) { return NObjectBase::operator new(size); }
	static void operator delete(void *pBlock) noexcept { NObjectBase::operator delete(pBlock); }

	ChangeNotifier *GetNotifier() const noexcept { return pNotifier_; }
	NMonitor *GetLock() const noexcept { return pLock_; }
	// Reads the plug-in's kept error into the mirror; done after each state
	// change, and by the mirror once it is complete (under the lock).
	void RefreshError();

private:
	static void OnStateChanging(HNPlugin hPlugin, void *pParam) noexcept;
	static void OnStateChanged(HNPlugin hPlugin, void *pParam) noexcept;
	void Unsubscribe() noexcept;

	NObject *pSender_;
	NMonitor *pLock_;
	Mirror &mirror_;
	ChangeNotifier *pNotifier_ = nullptr;
};

// One object's subscription to a plug-in manager's changes of its plug-ins
// and of its disabled names: each change holds the lock of the mirror's
// collection from changing to changed, and a plug-in the core adds inside a
// change goes to the mirror.
class N_CLASS_EXPORT PluginManagerSubscription
{
public:
	class Mirror : public ChangeMirror
	{
	public:
		virtual NMonitor *GetPluginsLock() = 0;
		virtual NMonitor *GetDisabledPluginsLock() = 0;
		// Rebuilds the plug-in list (the plug-ins lock is held).
		virtual void RefreshPlugins() = 0;
		// A plug-in the core added inside a change of the list.
		virtual void AddPlugin(HNPlugin hPlugin) = 0;

	protected:
		~Mirror() = default;
	};

	// pSender holds the manager's handle.  Subscribes and refreshes the
	// plug-in list; nothing stays subscribed when it throws.
	PluginManagerSubscription(NObject *pSender, Mirror &mirror);
	PluginManagerSubscription(const PluginManagerSubscription &) = delete;
	PluginManagerSubscription &operator=(const PluginManagerSubscription &) = delete;
	// Unsubscribes, each step on its own, and ends a pending change, so the
	// collection locks are free again; never throws.
	~PluginManagerSubscription();

	static void *operator new(std::size_t size) { return NObjectBase::operator new(size); }
	static void operator delete(void *pBlock) noexcept { NObjectBase::operator delete(pBlock); }

	ChangeNotifier *GetPluginsNotifier() const noexcept { return pPluginsNotifier_; }
	ChangeNotifier *GetDisabledPluginsNotifier() const noexcept { return pDisabledNotifier_; }

private:
	static void OnPluginsChanging(HNPluginManager hPluginManager, void *pParam) noexcept;
	static void OnPluginsChanged(HNPluginManager hPluginManager, void *pParam) noexcept;
	static void OnPluginAdded(HNPluginManager hPluginManager, HNPlugin hPlugin, void *pParam) noexcept;
	static void OnDisabledChanging(HNPluginManager hPluginManager, void *pParam) noexcept;
	static void OnDisabledChanged(HNPluginManager hPluginManager, void *pParam) noexcept;
	void Subscribe();
	void Unsubscribe() noexcept;

	NObject *pSender_;
	Mirror &mirror_;
	ChangeNotifier *pPluginsNotifier_ = nullptr;
	ChangeNotifier *pDisabledNotifier_ = nullptr;
};

class N_CLASS_EXPORT NPlugin : public NObject, private PluginStateSubscription::Mirror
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

private:
	void SetError(NResult code, HNError hError) override;

	NPluginModule *pModule_ = nullptr;
	NException *pError_ = nullptr;
	NMonitor lock_;
	PluginStateSubscription *pSubscription_ = nullptr;
};

class N_CLASS_EXPORT NPluginManager : public NObject, private PluginManagerSubscription::Mirror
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
	NMonitor *GetPluginsLock() override { return pPlugins_->GetLock(); }
	NMonitor *GetDisabledPluginsLock() override { return pDisabledPlugins_->GetLock(); }
	void RefreshPlugins() override { pPlugins_->Refresh(); }
	void AddPlugin(HNPlugin hPlugin) override;
	void ReleaseParts() noexcept;

	PluginCollection *pPlugins_ = nullptr;
	DisabledPluginCollection *pDisabledPlugins_ = nullptr;
	PluginManagerSubscription *pSubscription_ = nullptr;
	NMonitor lock_;
	Internal::NHandlerList<PluginAddedHandler> pluginAddedHandlers_;
};

}

#endif
