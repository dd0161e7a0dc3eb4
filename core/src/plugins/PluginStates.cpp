// The state machine of a plug-in: requests, evaluation, the plug and unplug
// steps.
//
// Requests (lowest state served, target):
//   plug         64  69   64..69 are unplugged and evaluated; 128 stays
//   unplug       65  64   65 and up become 64
//   re-evaluate  65  68   65..68 are evaluated again
//   re-check     65 128   65 and up, plugged included, are evaluated again

#include <NScoped.hpp>
#include <NStrings.h>

#include <NCheck.h>
#include "plugins/PluginRecords.h"

namespace {

void RaiseUnderLock(HNPlugin hPlugin, NCallbackList &list) noexcept
{
	NCallbackListRaiseLocked<NPluginStateCallback>(list, &hPlugin->lock, hPlugin);
}

void CallIfSet(NPluginManagerPluginProc pProc, HNPlugin hPlugin) noexcept
{
	if (pProc) pProc(hPlugin);
}

// A plugged plug-in's notifications and Unplug run with the caller's error
// set aside; in every state the plug-in ends pending with nothing kept.
void UnplugStep(HNPlugin hPlugin) noexcept
{
	NPluginInstance *plugin = NPluginOf(hPlugin);
	if (plugin->state == npsPlugged)
	{
		// Keeps errors raised by the callbacks away from the caller's. Plug depends on this: it
		// reads the failure of pPlug after this step has run.
		NKeptError keptError;
		NPluginManagerInstance *manager;
		const NResult result = NPluginGetManager(hPlugin, &manager);
		if (N_FAILED(result))
			NErrorSuppress(result);
		else
		{
			CallIfSet(manager->pUnplugging, hPlugin);
			// The module can already be gone when NPluginLoseModule calls this step; the manager's
			// two notifications still run then.
			if (plugin->hModule) NPluginModuleOf(plugin->hModule)->pUnplug();
			CallIfSet(manager->pUnplugged, hPlugin);
		}
	}
	plugin->state = npsPending;
	plugin->errorCode = N_OK;
	NObjectFree(plugin->hError);
	// Cleared after the free, because this step runs again on later requests and would otherwise
	// free the same error twice.
	plugin->hError = nullptr;
	plugin->plugTime = 0;
}

bool Contains(const NWChar *szText, const NWChar *szName) noexcept
{
	NBool result = NFalse;
	return szText && szName && NStrOrCharsContainsW(szText, -1, szName, -1, NFalse, &result) >= 0 && result;
}

// The state that another plug-in P forces on this one, or npsPending.
NPluginState StateBeside(const NPluginManagerInstance *manager, const NPluginModuleInstance *self,
	const NPluginInstance *other) noexcept
{
	const NPluginModuleInstance *module = NPluginModuleOf(other->hModule);
	const bool samePlugin = NPluginNamesEqual(module->szPluginName, self->szPluginName);
	const bool outranks = module->priority > self->priority;
	// With equal priorities the plug-in that got past npsOverridden first wins, and its namesake
	// is overridden. With priorities 10 and 5, the one with 5 is overridden whatever state the
	// other is in.
	if (samePlugin && (other->state > npsOverridden || outranks)) return npsOverridden;
	// A plugged plug-in counts at any priority. One that is not plugged counts if it outranks this
	// one and is not disabled, so a pending plug-in of priority 10 already blocks an incompatible
	// one of priority 5.
	const bool counts = other->state >= npsPlugged || (outranks && !NPluginManagerIsDisabled(manager, module->szPluginName));
	// Incompatibility works both ways: it is enough that either module names the other.
	if (counts && (Contains(module->szIncompatiblePlugins, self->szPluginName)
			|| Contains(self->szIncompatiblePlugins, module->szPluginName)))
		return npsIncompatible;
	return npsPending;
}

NResult Plug(HNPlugin hPlugin, const NPluginManagerInstance *manager) noexcept
{
	NPluginInstance *plugin = NPluginOf(hPlugin);
	HNStopwatch hStopwatch;
	N_CHECK(NStopwatchStartNew(&hStopwatch));
	// Set before the call, so the plug-in already reads as plugged while its Plug runs. It also
	// makes UnplugStep below do the full unplugging if Plug fails.
	plugin->state = npsPlugged;
	const NResult result = NPluginModuleOf(plugin->hModule)->pPlug(plugin->szPath, plugin->interfaceVersion,
		plugin->pHostInterface, hPlugin);
	if (N_FAILED(result))
	{
		// Must come before the three assignments, because it resets the state, the error code and
		// the kept error that they fill in.
		UnplugStep(hPlugin);
		plugin->errorCode = result;
		plugin->hError = NErrorRelease();
		plugin->state = npsPlugFailed;
	}
	else
		CallIfSet(manager->pPlugged, hPlugin);
	// The time covers Plug and the notification after it, or the unplugging after a failure. It is
	// stored for failed plug-ins too, since UnplugStep has set it to zero by now. A failed Plug is
	// recorded in the plug-in and not returned; a stopwatch failure is returned.
	NResult stopwatchResult = NStopwatchStop(hStopwatch);
	if (N_SUCCEEDED(stopwatchResult)) stopwatchResult = NStopwatchGetElapsed(hStopwatch, &plugin->plugTime);
	NObjectFree(hStopwatch);
	return stopwatchResult < 0 ? NPassError(stopwatchResult) : N_OK;
}

// Does nothing unless the plug-in is pending.  A plug-in whose module was
// freed has nothing to plug and stays pending.
NResult Evaluate(HNPlugin hPlugin) noexcept
{
	NPluginInstance *plugin = NPluginOf(hPlugin);
	if (plugin->state != npsPending) return N_OK;
	NPluginManagerInstance *manager;
	N_CHECK(NPluginGetManager(hPlugin, &manager));
	if (!plugin->hModule) return N_OK;
	const NPluginModuleInstance *self = NPluginModuleOf(plugin->hModule);
	// Comes before the comparison with other plug-ins, so a disabled plug-in is reported as
	// disabled even if it would also be overridden.
	if (NPluginManagerIsDisabled(manager, self->szPluginName))
	{
		plugin->state = npsDisabled;
		return N_OK;
	}
	const NInt32 count = NPluginManagerPluginCount(manager);
	// The first plug-in in list order that forces a state decides it. Those without a module are
	// passed over, because StateBeside reads the other's module without a test.
	for (NInt32 i = 0; i < count; ++i)
	{
		const NPluginInstance *other = NPluginOf(NPluginManagerPluginAt(manager, i));
		if (other == plugin || !other->hModule) continue;
		const NPluginState forced = StateBeside(manager, self, other);
		if (forced != npsPending)
		{
			plugin->state = forced;
			return N_OK;
		}
	}
	return Plug(hPlugin, manager);
}

}

NResult NPluginGetManager(HNPlugin hPlugin, NPluginManagerInstance **ppManager) noexcept
{
	*ppManager = nullptr;
	const HNObject hOwner = hPlugin->hOwner;
	if (!hOwner) return NSetError(N_E_NULL_REFERENCE);
	NBool isManager = NFalse;
	N_CHECK(NTypeIsInstance(NPluginManagerTypeOf(), hOwner, &isManager));
	if (!isManager) return NSetError(N_E_INVALID_CAST);
	*ppManager = NPluginManagerOf(hOwner);
	return N_OK;
}

// Serves a request in three steps: leave alone the states it does not cover, ask the host's
// pCanPlug, then unplug and either evaluate again or hold. A state left alone is success with
// *pHasChanged false.
NResult NPluginChangeState(HNPlugin hPlugin, NPluginState lowest, NPluginState target, NBool *pHasChanged) noexcept
{
	N_CHECK_TYPE(hPlugin, NPluginTypeOf);
	N_CHECK_NULL(pHasChanged);
	*pHasChanged = NFalse;
	NPluginManagerInstance *manager;
	N_CHECK(NPluginGetManager(hPlugin, &manager));
	NPluginInstance *plugin = NPluginOf(hPlugin);
	const NPluginState state = plugin->state;
	if (state < npsUnplugged || state < lowest || (state >= npsPlugged && !manager->allowUnplug)) return N_OK;
	NBool canPlug = NTrue;
	// Asked for unplug requests as well. A failure ends the request before any event is raised or
	// state touched.
	if (manager->pCanPlug)
	{
		const NResult result = manager->pCanPlug(hPlugin, &canPlug);
		if (N_FAILED(result)) return result;
	}
	if (canPlug && target > npsUnplugged)
	{
		// A re-evaluation has target 68, so plugged plug-ins at 128 and failed ones at 69 stop
		// here, untouched.
		if (state > target) return N_OK;
		RaiseUnderLock(hPlugin, plugin->stateChanging);
		UnplugStep(hPlugin);
		const NResult result = Evaluate(hPlugin);
		// Raised before the result is tested, so each stateChanging is followed by stateChanged
		// even when the evaluation fails.
		RaiseUnderLock(hPlugin, plugin->stateChanged);
		if (N_FAILED(result)) return result;
	}
	else
	{
		// Reached for unplug requests and when the host refuses plugging. An unplug holds at 64; a
		// refusal holds at pending, and this unplugs a plugged plug-in where unplugging is
		// allowed, even on a plug request.
		const NPluginState holding = target <= npsUnplugged ? npsUnplugged : npsPending;
		if (state == holding) return N_OK;
		RaiseUnderLock(hPlugin, plugin->stateChanging);
		UnplugStep(hPlugin);
		plugin->state = holding;
		RaiseUnderLock(hPlugin, plugin->stateChanged);
	}
	*pHasChanged = plugin->state != state;
	return N_OK;
}

void NPluginUnplugStep(HNPlugin hPlugin) noexcept
{
	UnplugStep(hPlugin);
}

// Does not ask pCanPlug, since the host cannot keep a module that is gone. The unplugging skips
// the module's own Unplug because the caller has cleared hModule.
NResult NPluginLoseModule(HNPlugin hPlugin, NBool *pHasChanged) noexcept
{
	*pHasChanged = NFalse;
	NPluginManagerInstance *manager;
	N_CHECK(NPluginGetManager(hPlugin, &manager));
	NPluginInstance *plugin = NPluginOf(hPlugin);
	const NPluginState state = plugin->state;
	if (state < npsUnplugged || (state >= npsPlugged && !manager->allowUnplug)) return N_OK;
	RaiseUnderLock(hPlugin, plugin->stateChanging);
	UnplugStep(hPlugin);
	// Follows UnplugStep, which would otherwise overwrite it with npsPending.
	plugin->state = npsNotPluginModule;
	{
		// Lets the reason be built as the thread's error and moved into the plug-in while the
		// caller's own error is set aside.
		NKeptError keptError;
		plugin->errorCode = NSetError(N_E_INVALID_OPERATION,
			"The plug-in's module was unregistered: its library was unloaded or its module freed");
		plugin->hError = NErrorRelease();
	}
	RaiseUnderLock(hPlugin, plugin->stateChanged);
	*pHasChanged = NTrue;
	return N_OK;
}
