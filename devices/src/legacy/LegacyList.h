#ifndef N_LEGACY_LIST_H_INCLUDED
#define N_LEGACY_LIST_H_INCLUDED

// What the legacy managers share: a process-wide, counted list of objects,
// one per device of the manager's device manager, each owning itself and
// keeping a copy of its device's identifier.  The managers take no lock:
// initialisation and uninitialisation must not race with other calls.

#include <NDeviceManager.h>
#include <NList.h>

struct LegacyList
{
	const char *szNotInitialized; // "<manager> is not initialized"
	NInt32 referenceCount = 0;
	HNDeviceManager hDeviceManager = nullptr;
	NList items{}; // HNObject
	bool hasList = false;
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
// Drops a reference; the last frees everything.
NResult LegacyUninitialize(LegacyList &list) noexcept;
// Frees the objects (last first), the list and the device manager; the
// manager is uninitialised after it, whatever its count was (the module's
// clean-up ends managers still in use: the next start of the core begins
// them afresh).
void LegacyFreeAll(LegacyList &list) noexcept;

// One object per device the manager lists now (capacity the device count,
// at least 16).
NResult LegacyFill(LegacyList &list, LegacyCreateProc create) noexcept;
NResult LegacyAppend(LegacyList &list, HNObject hObject) noexcept;
// Takes the object out of the list (not freed); false when absent.
bool LegacyTakeOut(LegacyList &list, HNObject hObject) noexcept;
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
