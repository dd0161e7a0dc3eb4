// The file name of the library (or program) that holds an address.

#include <NDll.h>

#include <NCheck.h>
#include "files/SystemErrors.h"
#include "text/OwnedText.h"
#include "text/TextOut.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// dladdr takes no reference, so there is none to release afterwards.
NResult FindModule(const void *pAddress, link_map **pModule) noexcept
{
	Dl_info info;
	*pModule = nullptr;
	if (dladdr1(pAddress, &info, reinterpret_cast<void **>(pModule), RTLD_DL_LINKMAP) && *pModule) return 0;
	return NSetErrorFromErrno(ELIBACC, "   at GetModuleHandleExW", nullptr, "The address lies in no loaded module");
}

// The program's own entry has an empty name.  A library loaded by a
// relative path is named relative to the working directory of that time.
template <typename C>
NResult FileNameOf(const link_map *module, NText::Utf8Copy &fileName) noexcept
{
	if (module->l_name[0] == '/') return fileName.Assign(module->l_name);
	char *resolved = realpath(module->l_name[0] ? module->l_name : "/proc/self/exe", nullptr);
	if (!resolved)
		return NSetErrorFromErrno(errno, ByWidth<C>("   at GetModuleFileNameA", "   at GetModuleFileNameW"));
	NResult result = fileName.Assign(resolved);
	free(resolved);
	return result;
}

template <typename C>
auto ProducerOf(const NText::Utf8Copy &fileName) noexcept
{
	return NText::Converted<C>(fileName.Get(), fileName.Length());
}

template <typename C>
NResult FileNameOfAddressDst(const void *pAddress, C *szFileName, NInt fileNameSize) noexcept
{
	link_map *module;
	N_CHECK(FindModule(pAddress, &module));
	N_CHECK_NULL(szFileName);
	NText::Utf8Copy fileName;
	N_CHECK(FileNameOf<C>(module, fileName));
	return NText::TextToDst(ProducerOf<C>(fileName), szFileName, fileNameSize, true,
		"fileNameSize is insufficient", "fileNameSize");
}

// Allocated to the exact length: file names here are not bounded by the
// 260 characters a fixed buffer would hold.
template <typename C>
NResult FileNameOfAddress(const void *pAddress, C **pszFileName) noexcept
{
	N_CHECK_NULL(pszFileName);
	*pszFileName = nullptr;
	link_map *module;
	N_CHECK(FindModule(pAddress, &module));
	NText::Utf8Copy fileName;
	N_CHECK(FileNameOf<C>(module, fileName));
	return NText::TextToAllocated(ProducerOf<C>(fileName), pszFileName, true);
}

}

NResult NDllGetFileNameOfAddressDstA(const void *pAddress, NAChar *szFileName, NInt fileNameSize) noexcept
{
	return FileNameOfAddressDst(pAddress, szFileName, fileNameSize);
}

NResult NDllGetFileNameOfAddressDstW(const void *pAddress, NWChar *szFileName, NInt fileNameSize) noexcept
{
	return FileNameOfAddressDst(pAddress, szFileName, fileNameSize);
}

NResult NDllGetFileNameOfAddressA(const void *pAddress, NAChar **pszFileName) noexcept
{
	return FileNameOfAddress(pAddress, pszFileName);
}

NResult NDllGetFileNameOfAddressW(const void *pAddress, NWChar **pszFileName) noexcept
{
	return FileNameOfAddress(pAddress, pszFileName);
}
