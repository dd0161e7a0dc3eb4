// NDynamicBindings: libraries bound for one caller, whose function tables are
// filled while the bindings live and cleared when they go.

#include <NDll.h>
#include <NFiles.h>
#include <NList.h>
#include <NMemory.h>
#include <NStrings.h>
#include <NTypeDefinition.h>

#include <NCheck.h>
#include "text/OwnedText.h"

namespace {

// One successful add. The count and the table are remembered only so that the table can be cleared
// when the binding goes.
struct Binding
{
	HNDll hLibrary; // owned
	NInt symbolCount;
	// Borrowed from the caller. It must outlive the bindings object, because disposal still writes
	// nulls into it.
	void **pFunctionTable;
};

struct NDynamicBindingsInstance
{
	NObject header;
	NList bindings; // of Binding
};

NType dynamicBindingsTypeRecord;

NDynamicBindingsInstance *InstanceOf(HNDynamicBindings hDynamicBindings) noexcept
{
	return reinterpret_cast<NDynamicBindingsInstance *>(hDynamicBindings);
}

// Undoes one binding, both at disposal and when Bind fails halfway. Clearing the table keeps
// callers from finding addresses in a library that may have been unloaded. The table can be null,
// since Add accepts that when there are no symbols.
void Unbind(HNDll hLibrary, NInt symbolCount, void **pFunctionTable) noexcept
{
	NObjectFree(hLibrary);
	if (pFunctionTable)
		for (NInt i = 0; i < symbolCount; i++) pFunctionTable[i] = nullptr;
}

NResult DynamicBindingsInit(HNObject hObject) noexcept
{
	return NListInit(&InstanceOf(hObject)->bindings, sizeof(Binding));
}

void DynamicBindingsDispose(HNObject hObject) noexcept
{
	NList &bindings = InstanceOf(hObject)->bindings;
	Binding *items = static_cast<Binding *>(bindings.items);
	// Libraries are released in the reverse of the order they were added, so one added later goes
	// before those it may have been added on top of.
	for (NInt i = bindings.count - 1; i >= 0; i--) Unbind(items[i].hLibrary, items[i].symbolCount, items[i].pFunctionTable);
	// The items have just been released, so the list is emptied before it is disposed.
	bindings.count = 0;
	NListDispose(&bindings);
}

void SetDynamicBindingsSlots(NType &type) noexcept
{
	type.pInit = DynamicBindingsInit;
	type.pDispose = DynamicBindingsDispose;
}

// The twins of the functions a binding is built from.
NResult DllCreate(const NAChar *szFileName, HNDll *phDll) noexcept { return NDllCreateA(szFileName, phDll); }
NResult DllCreate(const NWChar *szFileName, HNDll *phDll) noexcept { return NDllCreateW(szFileName, phDll); }
NResult DllGetProcAddress(HNDll hDll, const NAChar *szName, void **pAddr) noexcept { return NDllGetProcAddressA(hDll, szName, pAddr); }
NResult DllGetProcAddress(HNDll hDll, const NWChar *szName, void **pAddr) noexcept { return NDllGetProcAddressW(hDll, szName, pAddr); }
NResult PathCombine(const NAChar *szPath1, const NAChar *szPath2, NAChar **pSZValue) noexcept { return NPathCombineA(szPath1, szPath2, pSZValue); }
NResult PathCombine(const NWChar *szPath1, const NWChar *szPath2, NWChar **pSZValue) noexcept { return NPathCombineW(szPath1, szPath2, pSZValue); }
// With a null buffer of size zero the path functions only measure. The result then carries a
// length, or an error code when it is negative.
NResult PathDirectoryNameLength(const NAChar *szPath) noexcept { return NPathGetDirectoryNameDstA(szPath, nullptr, 0); }
NResult PathDirectoryNameLength(const NWChar *szPath) noexcept { return NPathGetDirectoryNameDstW(szPath, nullptr, 0); }
NResult PathExtensionLength(const NAChar *szPath) noexcept { return NPathGetExtensionDstA(szPath, nullptr, 0); }
NResult PathExtensionLength(const NWChar *szPath) noexcept { return NPathGetExtensionDstW(szPath, nullptr, 0); }
NResult CopyDst(const NAChar *szSrc, NAChar *arDst, NInt dstLength) noexcept { return NStrOrCharsFromStrOrCharsDstA(szSrc, -1, arDst, dstLength, NTrue); }
NResult CopyDst(const NWChar *szSrc, NWChar *arDst, NInt dstLength) noexcept { return NStrOrCharsFromStrOrCharsDstW(szSrc, -1, arDst, dstLength, NTrue); }

// Only the two character types below have a suffix; the null primary template exists just to be
// specialized.
template <typename C> inline constexpr const C *LibrarySuffix = nullptr;
template <> inline constexpr const NAChar *LibrarySuffix<NAChar> = N_DLL_SUFFIX_A;
template <> inline constexpr const NWChar *LibrarySuffix<NWChar> = N_DLL_SUFFIX_W;

// Library names are built in a buffer of this many characters.
constexpr NInt LibraryNameCapacity = 256;

// A bare name without extension gets the library suffix; a name with a
// directory part or an extension is used as it is.
template <typename C>
NResult BuildLibraryName(const C *szFileName, C (&name)[LibraryNameCapacity]) noexcept
{
	// Both lengths are measured on the caller's name before anything is copied, because they
	// decide whether the suffix is added.
	NResult directoryLength = PathDirectoryNameLength(szFileName);
	N_CHECK(directoryLength);
	NResult extensionLength = PathExtensionLength(szFileName);
	N_CHECK(extensionLength);
	NResult fileNameLength = CopyDst(szFileName, name, LibraryNameCapacity);
	N_CHECK(fileNameLength);
	// For "codec" both lengths are 0, so the suffix is written at name + 5 with 251 characters
	// left. "plugins/codec" and "codec.so" are copied unchanged.
	if (directoryLength == 0 && extensionLength == 0)
		N_CHECK(CopyDst(LibrarySuffix<C>, name + fileNameLength, LibraryNameCapacity - fileNameLength));
	return 0;
}

// Fills the caller's table in the order of the symbols. It stops at the first required symbol that
// is missing and leaves the earlier slots filled, so Bind must clear them.
template <typename C, typename TSymbol>
NResult ResolveSymbols(HNDll hLibrary, const TSymbol *arSymbols, NInt symbolCount, void **pFunctionTable) noexcept
{
	for (NInt i = 0; i < symbolCount; i++)
	{
		N_CHECK(DllGetProcAddress(hLibrary, arSymbols[i].szName, &pFunctionTable[i]));
		// A missing optional symbol leaves a null slot and the loop goes on, so callers must test
		// such slots before calling through them.
		if (!pFunctionTable[i] && !arSymbols[i].optional)
		{
			// The error record gets the symbol's name as narrow text, hence the conversion for
			// both widths.
			NText::Utf8Copy name;
			N_CHECK(name.Assign(arSymbols[i].szName));
			return NSetError(N_E_ENTRY_POINT_NOT_FOUND, "Required dynamic bindings symbol not found", name.Get());
		}
	}
	return 0;
}

// Loads and resolves; *pLoadFailed tells that the library itself could not
// be loaded, which the try form lets pass.
template <typename C, typename TSymbol>
NResult Bind(NDynamicBindingsInstance *instance, const C *szFileName, const C *szDirectory, const TSymbol *arSymbols,
	NInt symbolCount, void **pFunctionTable, bool *pLoadFailed) noexcept
{
	*pLoadFailed = false;
	// Room for the new entry is made before the library is loaded, so running out of memory here
	// leaves nothing to undo.
	N_CHECK(NListEnsureCapacity(&instance->bindings, sizeof(Binding), instance->bindings.count + 1));
	C name[LibraryNameCapacity];
	N_CHECK(BuildLibraryName(szFileName, name));
	C *joined = nullptr;
	// Without a directory the bare name goes to the loader, which searches its own paths.
	if (szDirectory && *szDirectory) N_CHECK(PathCombine(szDirectory, name, &joined));
	HNDll hLibrary;
	NResult result = DllCreate(joined ? joined : name, &hLibrary);
	// The joined path is freed before the result is tested, so it does not leak on either outcome.
	NFree(joined);
	if (N_FAILED(result))
	{
		*pLoadFailed = true;
		// Only a failed load sets the flag. Failures in building the name or joining the path, and
		// missing symbols later on, leave it false and stay errors even in the try form.
		return result;
	}
	result = ResolveSymbols<C>(hLibrary, arSymbols, symbolCount, pFunctionTable);
	if (N_SUCCEEDED(result))
	{
		// Once the list has taken this entry, disposal is responsible for the library reference.
		// Until then it belongs to this function.
		Binding binding {hLibrary, symbolCount, pFunctionTable};
		result = NListAdd(&instance->bindings, sizeof(Binding), &binding);
	}
	// Covers both a missing required symbol and a failed NListAdd. If the second of three symbols
	// is missing, all three slots are set to null and the library reference is dropped.
	if (N_FAILED(result)) Unbind(hLibrary, symbolCount, pFunctionTable);
	return result;
}

// Serves all four public add functions; pResult is used only when isTry is set.
template <typename C, typename TSymbol>
NResult Add(HNDynamicBindings hDynamicBindings, const C *szFileName, const C *szDirectory, const TSymbol *arSymbols,
	NInt symbolCount, void **pFunctionTable, NBool *pResult, bool isTry) noexcept
{
	N_CHECK_TYPE(hDynamicBindings, NDynamicBindingsTypeOf);
	if (!szFileName || !*szFileName)
		return NSetError(N_E_ARGUMENT, "szFileName is NULL or an empty string", "szFileName");
	// With no symbols both arrays may be null, and the call then just keeps the library loaded for
	// as long as the bindings live.
	if (symbolCount != 0)
	{
		N_CHECK_NULL(arSymbols);
		N_CHECK_NULL(pFunctionTable);
	}
	if (isTry)
	{
		// The answer is set to false before the work starts, so it is correct on every failing
		// path after this point.
		N_CHECK_NULL(pResult);
		*pResult = NFalse;
	}
	bool loadFailed;
	NResult result = Bind(InstanceOf(hDynamicBindings), szFileName, szDirectory, arSymbols, symbolCount,
		pFunctionTable, &loadFailed);
	// The try form has three outcomes: a library that cannot be loaded gives success with NFalse,
	// a loaded one lacking a required symbol gives an error, and a complete binding gives success
	// with NTrue.
	if (N_FAILED(result)) return isTry && loadFailed ? 0 : NPassError(result);
	if (isTry) *pResult = NTrue;
	return 0;
}

}

HNType NDynamicBindingsTypeOf(void) noexcept
{
	return NTypeDefine<NDynamicBindingsInstance>(dynamicBindingsTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NDynamicBindings", .pSetSlots = SetDynamicBindingsSlots});
}

NResult NDynamicBindingsCreate(HNDynamicBindings *phDynamicBindings) noexcept
{
	N_CHECK_NULL(phDynamicBindings);
	*phDynamicBindings = nullptr;
	return NObjectCreate(NDynamicBindingsTypeOf(), phDynamicBindings);
}

NResult NDynamicBindingsAddA(HNDynamicBindings hDynamicBindings, const NAChar *szFileName, const NAChar *szDirectory,
	const NDynamicBindingsSymbolA *arSymbols, NInt symbolCount, void **pFunctionTable) noexcept
{
	// The plain form has no answer to fill in, so it passes a null pResult, which Add leaves alone
	// when isTry is false.
	return Add(hDynamicBindings, szFileName, szDirectory, arSymbols, symbolCount, pFunctionTable, nullptr, false);
}

NResult NDynamicBindingsAddW(HNDynamicBindings hDynamicBindings, const NWChar *szFileName, const NWChar *szDirectory,
	const NDynamicBindingsSymbolW *arSymbols, NInt symbolCount, void **pFunctionTable) noexcept
{
	return Add(hDynamicBindings, szFileName, szDirectory, arSymbols, symbolCount, pFunctionTable, nullptr, false);
}

NResult NDynamicBindingsTryAddA(HNDynamicBindings hDynamicBindings, const NAChar *szFileName, const NAChar *szDirectory,
	const NDynamicBindingsSymbolA *arSymbols, NInt symbolCount, void **pFunctionTable, NBool *pResult) noexcept
{
	return Add(hDynamicBindings, szFileName, szDirectory, arSymbols, symbolCount, pFunctionTable, pResult, true);
}

NResult NDynamicBindingsTryAddW(HNDynamicBindings hDynamicBindings, const NWChar *szFileName, const NWChar *szDirectory,
	const NDynamicBindingsSymbolW *arSymbols, NInt symbolCount, void **pFunctionTable, NBool *pResult) noexcept
{
	return Add(hDynamicBindings, szFileName, szDirectory, arSymbols, symbolCount, pFunctionTable, pResult, true);
}
