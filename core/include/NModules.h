#ifndef N_MODULES_H_INCLUDED
#define N_MODULES_H_INCLUDED

#include <NTypes.h>

/* Each library's module-of function: registers the library's module on
   first use and returns it, or NULL while it cannot be registered. */
typedef HNModule (*NModuleOfProc)(void);

/* A module's procedures.  The init procedures return a result code; the
   uninit procedures get the clean-up flag of NCoreUninit (0 for a full
   clean-up). */
typedef NResult (*NModuleInitProc)(void);
typedef void (*NModuleThreadUninitProc)(NBool flag);
typedef NResult (*NModuleUninitProc)(NBool flag);
/* Builds an unlocked module record for NModuleRegister. */
typedef NResult (*NModuleCreateProc)(HNModule *phModule);

/* Bits 2 to 4 of a module's options must hold exactly this value. */
#define N_MODULE_OPTIONS_CORE_MASK 0x1C
#define N_MODULE_OPTIONS_CORE 0x04

N_BEGIN_C

N_API HNType NModuleTypeOf(void) N_NOEXCEPT;
N_API NResult NModuleCreate(HNModule *phModule) N_NOEXCEPT;

/* Setters: only while the module is not registered (locked). */
N_API NResult NModuleSetFlags(HNModule hModule, NUInt32 flags) N_NOEXCEPT;
N_API NResult NModuleSetOptions(HNModule hModule, NUInt32 options) N_NOEXCEPT;
N_API NResult NModuleSetInit(HNModule hModule, NModuleInitProc pInit) N_NOEXCEPT;
N_API NResult NModuleSetDeferredInit(HNModule hModule, NModuleInitProc pDeferredInit) N_NOEXCEPT;
N_API NResult NModuleSetThreadInit(HNModule hModule, NModuleInitProc pThreadInit) N_NOEXCEPT;
N_API NResult NModuleSetThreadUninit(HNModule hModule, NModuleThreadUninitProc pThreadUninit) N_NOEXCEPT;
N_API NResult NModuleSetUninit(HNModule hModule, NModuleUninitProc pUninit) N_NOEXCEPT;
/* The texts are kept by pointer: they must outlive the module. */
N_API NResult NModuleSetName(HNModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NModuleSetTitle(HNModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NModuleSetProduct(HNModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NModuleSetCompany(HNModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NModuleSetCopyright(HNModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NModuleSetVersionMajor(HNModule hModule, NInt32 value) N_NOEXCEPT;
N_API NResult NModuleSetVersionMinor(HNModule hModule, NInt32 value) N_NOEXCEPT;
N_API NResult NModuleSetVersionBuild(HNModule hModule, NInt32 value) N_NOEXCEPT;
N_API NResult NModuleSetVersionRevision(HNModule hModule, NInt32 value) N_NOEXCEPT;

/* Getters: only once the module is registered (locked). */
N_API NResult NModuleGetOptions(HNModule hModule, NUInt32 *pValue) N_NOEXCEPT;
N_API NResult NModuleGetVersionMajor(HNModule hModule, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NModuleGetVersionMinor(HNModule hModule, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NModuleGetVersionBuild(HNModule hModule, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NModuleGetVersionRevision(HNModule hModule, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NModuleGetNameA(HNModule hModule, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetNameW(HNModule hModule, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetTitleA(HNModule hModule, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetTitleW(HNModule hModule, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetProductA(HNModule hModule, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetProductW(HNModule hModule, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetCompanyA(HNModule hModule, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetCompanyW(HNModule hModule, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetCopyrightA(HNModule hModule, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NModuleGetCopyrightW(HNModule hModule, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

/* Everything that describes a library's module, in one record: each
   library keeps one constant description and builds both its module and its
   library information from it.  Procedures left NULL are not set; the texts
   are kept by pointer and must outlive the module. */
typedef struct NModuleDescription_
{
	NUInt32 options;
	NModuleInitProc pInit;
	NModuleInitProc pDeferredInit;
	NModuleUninitProc pUninit;
	const NWChar *szName;
	const NWChar *szTitle;
	const NWChar *szProduct;
	const NWChar *szCompany;
	const NWChar *szCopyright;
	NInt32 versionMajor;
	NInt32 versionMinor;
	NInt32 versionBuild;
	NInt32 versionRevision;
} NModuleDescription;

/* Fills an unlocked module from pDescription. */
N_API NResult NModuleDefine(HNModule hModule, const NModuleDescription *pDescription) N_NOEXCEPT;
/* A new unlocked module filled from pDescription, as a library's create
   procedure returns it; on failure *phModule is NULL and nothing is kept. */
N_API NResult NModuleCreateDescribed(const NModuleDescription *pDescription, HNModule *phModule) N_NOEXCEPT;

/* Registers the module that pCreate builds, once per handle variable.  The
   core's end runs the uninit procedures last registered first; a module
   whose objects hold another library's objects (a camera module's media
   readers and images) registers that library's module from its init
   procedure, which puts it first on the list and so ends it after. */
N_API NResult NModuleRegister(NModuleCreateProc pCreate, HNModule *phModule) N_NOEXCEPT;
/* Removes, uninitialises and frees a registered module; failures go to the
   error-report callbacks. */
N_API void NModuleUnregister(HNModule *phModule) N_NOEXCEPT;
/* Validates a handle from a module-of function; with bInit also runs the
   module's deferred init once (again on the next call after a failure). */
N_API NResult NModuleCheckInit(HNModule hModule, NBool bInit) N_NOEXCEPT;

/* The module-of helper of every library: the handle in *phModule, registering
   the module that pCreate builds on first use.  A handle is published only
   once its module's init and thread init have run, so no other thread sees a
   module before it is ready; the registering thread itself gets it during
   that init (so init may define the module's types).  The caller's error
   record is kept; a failure goes to the error-report callbacks and gives
   NULL.  A library's module-of function is one line:
       HNModule NFooModuleOf(void) { return NModuleOf(NFooModuleCreate, &hFooModule); } */
N_API HNModule NModuleOf(NModuleCreateProc pCreate, HNModule *phModule) N_NOEXCEPT;

N_API HNModule NCoreModuleOf(void) N_NOEXCEPT;

N_END_C

#endif
