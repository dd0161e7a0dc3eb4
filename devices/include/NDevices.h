#ifndef N_DEVICES_H_INCLUDED
#define N_DEVICES_H_INCLUDED

/* The device library's module "NDevices": registered on the first use of any
   of its types; its init makes the process-wide plug-in manager of device
   modules (interface type "NDeviceManager", versions 1.0 to 1.2).  Programs
   add their device modules to that manager; device managers plug the modules
   whose kinds of device they want.

   A program may end (return from main, exit, or from a callback of the
   library) while its threads are inside any call of the library or of a
   device module, a rescan (unplug, plug) runs, a callback runs or cameras
   come and go, with the modules linked in or loaded from a plug-in library:
   it ends normally.  Nothing the library or a module keeps for the process
   is destroyed or waited for then; their threads end with the process.
   That holds whoever started the core, from main or from a library's
   constructor before main (NCore.h), with the plug-in library loaded by
   name, linked or preloaded.
   NCoreUninit, or a plug-in library's unload, is the clean-up a program asks
   for, once nothing runs. */

#include <NCore.h>
#include <NDeviceModule.h>
#include <NDeviceManager.h>
#include <NDevice.h>
#include <NCameraMan.h>

#define N_DEVICES_INFO_TITLE_LENGTH 128
#define N_DEVICES_INFO_PRODUCT_LENGTH 128
#define N_DEVICES_INFO_COMPANY_LENGTH 64
#define N_DEVICES_INFO_COPYRIGHT_LENGTH 192

/* Texts terminated in place, the version, then a zero. */
typedef struct NDevicesInfoA_
{
	NAChar Title[N_DEVICES_INFO_TITLE_LENGTH];
	NAChar Product[N_DEVICES_INFO_PRODUCT_LENGTH];
	NAChar Company[N_DEVICES_INFO_COMPANY_LENGTH];
	NAChar Copyright[N_DEVICES_INFO_COPYRIGHT_LENGTH];
	NInt32 VersionMajor;
	NInt32 VersionMinor;
	NInt32 VersionBuild;
	NInt32 VersionRevision;
	NInt32 Last;
} NDevicesInfoA;

typedef struct NDevicesInfoW_
{
	NWChar Title[N_DEVICES_INFO_TITLE_LENGTH];
	NWChar Product[N_DEVICES_INFO_PRODUCT_LENGTH];
	NWChar Company[N_DEVICES_INFO_COMPANY_LENGTH];
	NWChar Copyright[N_DEVICES_INFO_COPYRIGHT_LENGTH];
	NInt32 VersionMajor;
	NInt32 VersionMinor;
	NInt32 VersionBuild;
	NInt32 VersionRevision;
	NInt32 Last;
} NDevicesInfoW;

N_BEGIN_C

/* Registers the module on first use; NULL while that fails.  The caller's
   error record is left as it was. */
N_API HNModule NDevicesModuleOf(void) N_NOEXCEPT;
N_API NResult NDevicesGetInfoA(NDevicesInfoA *pInfo) N_NOEXCEPT;
N_API NResult NDevicesGetInfoW(NDevicesInfoW *pInfo) N_NOEXCEPT;

/* The plug-in manager of device modules, owned by the library (the caller
   only borrows it).  Clears the caller's error record first. */
N_API NResult NDeviceManagerGetPluginManager(HNPluginManager *phValue) N_NOEXCEPT;

N_END_C

#endif
