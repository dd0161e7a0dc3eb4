#ifndef N_DEVICE_MANAGER_H_INCLUDED
#define N_DEVICE_MANAGER_H_INCLUDED

/* A device manager lists a device object for every device of the kinds it
   was created for that the plugged device modules report, and tells its
   listeners when that list changes.  It owns its device objects; it is freed
   with NObjectFree.

   Listeners run on the thread that caused the change (a module's thread,
   the update worker or the caller), in the order they were added, with the
   library's plug-in lock held, so that each sees the list as the change
   left it.  No thread waits for another while it holds a lock of the
   library, so a listener may call any function of it and the call works or
   fails at once saying why: refresh a manager (its own from one of its own
   refresh's listeners fails), create or free managers (its own included,
   after which it must not touch hDeviceManager or hDevice again: the manager
   is freed once the report or refresh that raised the listener ends; on
   each of its lists alike, device added, device removed, devices changing
   and devices changed, the listeners after it on that list still hear the
   change in progress, and no listener of the manager hears anything after
   it, the devices-changed that would end that change included), plug
   or unplug modules, add or remove listeners (itself included: the others
   of the list still hear the change).  A listener must not wait for another
   thread that calls the library: that thread may be waiting for the
   plug-in lock the listener's thread holds.  A vendor library's call that
   returns once the module's own thread has handled it (a camera removed
   through it) is no such wait: a camera that thread finds gone while a plug
   announces its cameras is reported lost and removed once the plug is
   over.  The last manager's free unplugs every module once: a plug-in
   callback that this unplug raises may make and free managers, and freeing
   the last one again there leaves the unplug to the free under way.

   The getters (count, device at an index, device by identifier) may be
   called on any thread while the list changes on others: each reads the
   list under the library's own lock, so each sees it whole, before or after
   a change; an index read from the count may be past the end by the next
   call (-12).  A device handle that the manager hands out (a getter, a
   device-added or device-removed listener) stays valid until the program
   frees the manager or refreshes it, or until 64 more devices have gone
   from that manager after it: a device that leaves the list (its device
   removed, its module unplugged, a refresh that no longer finds it) is kept
   by the manager, gone (NDevice.h).  The manager keeps the 64 that went
   last, in the order its device-removed listeners are told of them (one
   whose listener makes more go, by an unplug say, went before those): when
   one more goes, the oldest gone one is freed.  While a
   listener of the manager runs, none is freed that way (the listener may
   hold any of them); once the outermost returns, those past the 64 newest
   are.  The manager's free frees every gone device, and the program's
   NDeviceManagerRefresh of it too (one made from a listener, while the
   library may still hand a gone device to other listeners, leaves them to
   the rule above).  So a manager holds at most 64 gone devices, more only
   while its listeners run. */

#include <NTypes.h>
#include <NDeviceModule.h>

typedef void (*NDeviceManagerCallback)(HNDeviceManager hDeviceManager, void *pParam);
typedef void (*NDeviceManagerDeviceCallback)(HNDeviceManager hDeviceManager, HNDevice hDevice, void *pParam);

N_BEGIN_C

N_API HNType NDeviceManagerTypeOf(void) N_NOEXCEPT;

/* deviceTypes: a set of NDeviceType bits or ndtAll.  plugAll plugs every
   wanted module (else only a re-evaluation); autoUpdate makes the list
   follow the modules' reports (else it changes only on Refresh).  Reports
   come from the modules' own threads, so an auto-updating list follows the
   cameras a moment later: once they stop coming and going it lists exactly
   those its modules have, without a further refresh (a camera that went
   while a plug announced it is listed unavailable at once and leaves the
   list once the plug is over, as does one announced before it that went
   meanwhile). */
N_API NResult NDeviceManagerCreate(NDeviceType deviceTypes, NBool plugAll, NBool autoUpdate,
	HNDeviceManager *phDeviceManager) N_NOEXCEPT;
N_API NResult NDeviceManagerGetDeviceCount(HNDeviceManager hDeviceManager, NInt *pValue) N_NOEXCEPT;
/* Still owned by the manager: valid until its free or next refresh, or
   until 64 more devices have gone from it after this one. */
N_API NResult NDeviceManagerGetDevice(HNDeviceManager hDeviceManager, NInt index, HNDevice *phValue) N_NOEXCEPT;
/* The first device whose identifier equals szId exactly; none: NULL. */
N_API NResult NDeviceManagerGetDeviceByIdA(HNDeviceManager hDeviceManager, const NAChar *szId,
	HNDevice *phValue) N_NOEXCEPT;
N_API NResult NDeviceManagerGetDeviceByIdW(HNDeviceManager hDeviceManager, const NWChar *szId,
	HNDevice *phValue) N_NOEXCEPT;
/* Rebuilds the list of a manager without auto update; frees the gone
   devices of either kind of manager, as said above. */
N_API NResult NDeviceManagerRefresh(HNDeviceManager hDeviceManager) N_NOEXCEPT;
N_API NResult NDeviceManagerGetDeviceTypes(HNDeviceManager hDeviceManager, NDeviceType *pValue) N_NOEXCEPT;
N_API NResult NDeviceManagerGetAutoUpdate(HNDeviceManager hDeviceManager, NBool *pValue) N_NOEXCEPT;

N_API NResult NDeviceManagerAddDevicesChangingCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerRemoveDevicesChangingCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerAddDevicesChangedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerRemoveDevicesChangedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerAddDeviceAddedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerDeviceCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerRemoveDeviceAddedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerDeviceCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerAddDeviceRemovedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerDeviceCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerRemoveDeviceRemovedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerDeviceCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerAddDevicesRefreshedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NDeviceManagerRemoveDevicesRefreshedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerCallback pCallback, void *pParam) N_NOEXCEPT;

N_END_C

#endif
