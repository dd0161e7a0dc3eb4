#ifndef N_LEGACY_LIST_H_INCLUDED
#define N_LEGACY_LIST_H_INCLUDED

// What the legacy managers share: a process-wide, counted list of objects,
// one per device of the manager's device manager, each owning itself and
// keeping a copy of its device's identifier.  Initialisation and
// uninitialisation must not race with other calls of the program.  A
// manager that follows its device manager's reports changes its list on the
// reporting threads, under the list's lock, which the getters take too and
// which is never held while a callback of the program runs.  An object
// whose device goes leaves the list but not memory: it is kept, gone, until
// the last uninitialisation frees everything, or until devicesGoneKept more
// have gone after it.

#include <NDeviceManager.h>
#include <NList.h>

#include <mutex>

struct LegacyList
{
	explicit LegacyList(const char *szText, const char *szOwnThreadText = nullptr) noexcept
		: szNotInitialized(szText), szOnOwnThread(szOwnThreadText)
	{
	}

	const char *szNotInitialized; // "<manager> is not initialized"
	// Why the last uninitialisation fails on a capture thread of one of the
	// list's objects (LegacyThread.h): freeing the object waits for it.
	const char *szOnOwnThread;
	NInt32 referenceCount = 0;
	HNDeviceManager hDeviceManager = nullptr;
	NList items{}; // HNObject
	NList gone{}; // HNObject, out of the list, freed with it
	bool hasList = false;
	mutable std::mutex lock; // the lists, the device manager and hasList change under it
};

// Makes the object of a device; NULL with success for a device of another
// kind, which the manager then passes over.
using LegacyCreateProc = NResult (*)(HNDevice hDevice, HNObject *phObject);
// The identifier copy of one of the list's objects.
using LegacyIdProc = const NWChar *(*)(HNObject hObject);

inline bool LegacyIsInitialized(const LegacyList &list) noexcept
{
	return list.referenceCount > 0;
}
// -7 with the manager's text, or with the code's own text.
NResult LegacyNotInitialized(const LegacyList &list, bool ownText = true) noexcept;

// Counts a further initialisation, or builds the list with build (which
// creates the device manager and fills the list); a failed build leaves
// nothing behind and the manager uninitialised.
NResult LegacyInitialize(LegacyList &list, NResult (*build)(LegacyList &list, const void *pContext),
	const void *pContext = nullptr) noexcept;
// Drops a reference; the last frees everything, except on a capture thread
// of one of the objects, or on one that a holder of the plug-in lock waits
// for (LegacyThread.h), where it fails at once (-7) and changes nothing.
NResult LegacyUninitialize(LegacyList &list) noexcept;
// Frees the objects (last first), the list and the device manager; the
// manager is uninitialised after it, whatever its count was (the module's
// clean-up ends managers still in use: the next start of the core begins
// them afresh).  The list is taken away under its lock, so a listener that
// comes later finds no list, and the objects of a list that follows the
// reports are freed under the plug-in lock, so that no report frees their
// devices meanwhile; the manager is freed last, with neither lock held.
// Fails, changing nothing, where that lock's wait gives way.
NResult LegacyFreeAll(LegacyList &list) noexcept;

// Makes the list's device manager.
NResult LegacyCreateManager(LegacyList &list, NDeviceType deviceTypes, NBool plugAll, NBool autoUpdate) noexcept;
// One object per device the manager lists now (capacity the device count,
// at least 16), under the plug-in lock (reports change the manager's list)
// and the list's lock.
NResult LegacyFill(LegacyList &list, LegacyCreateProc create) noexcept;
// Append and take out: under the list's lock where listeners run.
NResult LegacyAppend(LegacyList &list, HNObject hObject) noexcept;
// Moves the object from the list to the gone ones (list's lock held); false
// when absent, or when no room is left for it, where it stays listed.
bool LegacyRetire(LegacyList &list, HNObject hObject) noexcept;
// The device a gone object borrowed from the list's manager.
using LegacyDeviceProc = HNDevice (*)(HNObject hObject);
// From a listener of the list's manager, under the plug-in lock (which keeps
// LegacyFreeAll away, as its frees): frees the gone objects past the newest
// devicesGoneKept (manager/DeviceManagers.h), oldest first, each before the
// device it borrowed.  Nothing while the listener runs inside another of the
// manager's (a program's callback further up may hold any of them).
void LegacyFreeOldestGone(LegacyList &list, HNDeviceManager hDeviceManager, LegacyDeviceProc deviceOf) noexcept;
NInt LegacyCount(const LegacyList &list) noexcept;
HNObject LegacyAt(const LegacyList &list, NInt index) noexcept;

NResult LegacyGetCount(const LegacyList &list, NInt *pValue) noexcept;
NResult LegacyGet(const LegacyList &list, NInt index, HNObject *phValue, const char *szValueName) noexcept;
// The first object whose identifier equals szId (case counts), or NULL.
NResult LegacyFindW(const LegacyList &list, LegacyIdProc idOf, const NWChar *szId, HNObject *pValue) noexcept;
NResult LegacyFindA(const LegacyList &list, LegacyIdProc idOf, const NAChar *szId, HNObject *pValue) noexcept;

// A new wide copy of a device's identifier.
NResult LegacyCopyDeviceId(HNDevice hDevice, NWChar **pszId) noexcept;
// The identifier-getter rule of the legacy objects: with NULL the length,
// else the identifier and its terminator into a buffer the caller sized
// from that length.
NInt LegacyGetIdW(const NWChar *szId, NWChar *szValue) noexcept;
NInt LegacyGetIdA(const NWChar *szId, NAChar *szValue) noexcept;

// The text form of the legacy objects: their identifier.
NInt LegacyIdToStringA(const NWChar *szId, NAChar *szValue, NInt valueSize) noexcept;
NInt LegacyIdToStringW(const NWChar *szId, NWChar *szValue, NInt valueSize) noexcept;

#endif
