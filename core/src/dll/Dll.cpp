// NDll: one reference to a loaded library.

#include <NDll.h>
#include <NTypeDefinition.h>

#include <NCheck.h>
#include "dll/DllInstance.h"
#include "files/SystemErrors.h"
#include "files/SystemPath.h"
#include "text/OwnedText.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <string.h>
#include <sys/stat.h>

using namespace Kit::Dll;
using Kit::Files::SystemPath;

namespace {

NType dllTypeRecord;

void DllDispose(HNObject hObject) noexcept
{
	NDllInstance *dll = InstanceOf(hObject);
	// The handle is null when an object is freed after a failed dlopen, and then there is nothing
	// to close. Disposal returns no result, so a failing dlclose is suppressed instead of passed
	// on.
	if (dll->library && dlclose(dll->library) != 0) NSuppressErrno(EINVAL, "   at FreeLibrary", dlerror());
	dll->library = nullptr;
}

void SetDllSlots(NType &type) noexcept
{
	type.pDispose = DllDispose;
}

// Makes an NDll around a handle obtained by open (which records its own
// failure); neither the object nor the reference outlives a failure.
template <typename Open>
NResult CreateDll(HNDll *phDll, Open &&open) noexcept
{
	HNObject hObject;
	// The object is created before the library is opened, so a successful open already has an
	// owner and no later step can fail and lose the handle.
	N_CHECK(NObjectCreate(NDllTypeOf(), &hObject));
	NResult result = open(&InstanceOf(hObject)->library);
	if (N_FAILED(result))
	{
		NObjectFree(hObject);
		return result;
	}
	*phDll = hObject;
	return 0;
}

// dlopen tells no error number: a file that is there but cannot be loaded
// is a bad library, anything else a missing one.
int LoadFailureOf(const char *fileName) noexcept
{
	struct stat status;
	// A name without a slash is searched for by the loader, so testing it against the working
	// directory would prove nothing. A damaged "./a.so" gives ELIBBAD, while a bare "a.so" gives
	// ELIBACC whatever the cause.
	return strchr(fileName, '/') && stat(fileName, &status) == 0 ? ELIBBAD : ELIBACC;
}

template <typename C>
NResult Create(const C *szFileName, HNDll *phDll) noexcept
{
	// The output is cleared before any check, so it reads null after each failure. The pointer
	// itself is tested only after the name, so a bad name is reported first.
	if (phDll) *phDll = nullptr;
	if (!szFileName || !*szFileName)
		return NSetError(N_E_ARGUMENT, "szFileName is NULL or an empty string", "szFileName");
	N_CHECK_NULL(phDll);
	SystemPath fileName;
	N_CHECK(fileName.Assign(szFileName));
	// Capturing the name by reference is enough, because CreateDll calls the lambda before it
	// returns.
	return CreateDll(phDll, [&fileName](void **pLibrary) noexcept -> NResult {
		*pLibrary = dlopen(fileName.Text(), RTLD_NOW | RTLD_LOCAL);
		if (*pLibrary) return 0;
		return NSetErrorFromErrno(LoadFailureOf(fileName.Text()),
			ByWidth<C>("   at LoadLibraryExA", "   at LoadLibraryExW"), fileName.CallerText(), dlerror());
	});
}

template <typename C>
NResult CreateForModule(const C *szModuleName, HNDll *phDll) noexcept
{
	if (phDll) *phDll = nullptr;
	N_CHECK_NULL(phDll);
	SystemPath moduleName;
	N_CHECK(moduleName.Assign(szModuleName));
	// An empty name means the program itself. Any other name must belong to a library already in
	// the process; otherwise dlopen returns null and the call fails instead of loading it.
	return CreateDll(phDll, [&moduleName](void **pLibrary) noexcept -> NResult {
		// RTLD_NOLOAD only adds a reference to a library already loaded.
		*pLibrary = moduleName.IsEmpty() ? dlopen(nullptr, RTLD_NOW)
			: dlopen(moduleName.Text(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
		if (*pLibrary) return 0;
		return NSetErrorFromErrno(ELIBACC, ByWidth<C>("   at GetModuleHandleExA", "   at GetModuleHandleExW"),
			moduleName.CallerText(), dlerror());
	});
}

// A symbol that is not found is not an error here: the call succeeds and leaves a null address, so
// the caller must test *pAddr. ResolveSymbols in the dynamic bindings relies on this to tell
// optional symbols from required ones.
template <typename C>
NResult GetProcAddress(HNDll hDll, const C *szName, void **pAddr) noexcept
{
	if (pAddr) *pAddr = nullptr;
	N_CHECK_NULL(szName);
	N_CHECK_NULL(pAddr);
	N_CHECK_TYPE(hDll, NDllTypeOf);
	// dlsym takes only narrow names, so both character widths are converted to UTF-8 first.
	NText::Utf8Copy name;
	N_CHECK(name.Assign(szName));
	*pAddr = dlsym(InstanceOf(hDll)->library, name.Get());
	return 0;
}

}

HNType NDllTypeOf(void) noexcept
{
	return NTypeDefine<NDllInstance>(dllTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NDll", .pSetSlots = SetDllSlots});
}

// The character type of the name selects the template instance, and with it the function named in
// the error trace.
NResult NDllCreateA(const NAChar *szFileName, HNDll *phDll) noexcept { return Create(szFileName, phDll); }
NResult NDllCreateW(const NWChar *szFileName, HNDll *phDll) noexcept { return Create(szFileName, phDll); }
NResult NDllCreateForModuleA(const NAChar *szModuleName, HNDll *phDll) noexcept { return CreateForModule(szModuleName, phDll); }
NResult NDllCreateForModuleW(const NWChar *szModuleName, HNDll *phDll) noexcept { return CreateForModule(szModuleName, phDll); }

NResult NDllCreateForAddress(const void *pAddress, HNDll *phDll) noexcept
{
	if (phDll) *phDll = nullptr;
	N_CHECK_NULL(phDll);
	// dladdr1 finds the module holding the address but takes no reference. Opening that module
	// again by its loaded name gives this object a reference of its own, which the dlclose in
	// DllDispose later balances.
	return CreateDll(phDll, [pAddress](void **pLibrary) noexcept -> NResult {
		Dl_info info;
		link_map *module = nullptr;
		if (dladdr1(pAddress, &info, reinterpret_cast<void **>(&module), RTLD_DL_LINKMAP) && module)
		{
			// The program's own entry has an empty name; dlopen(NULL) is the program.
			*pLibrary = module->l_name[0] ? dlopen(module->l_name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)
				: dlopen(nullptr, RTLD_NOW);
			if (*pLibrary) return 0;
		}
		return NSetErrorFromErrno(ELIBACC, "   at GetModuleHandleExW", nullptr, dlerror());
	});
}

NResult NDllGetProcAddressA(HNDll hDll, const NAChar *szName, void **pAddr) noexcept { return GetProcAddress(hDll, szName, pAddr); }
NResult NDllGetProcAddressW(HNDll hDll, const NWChar *szName, void **pAddr) noexcept { return GetProcAddress(hDll, szName, pAddr); }
