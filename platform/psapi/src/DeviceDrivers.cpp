// Kernel modules as the drivers of the process status interface.  Every
// name ever seen gets an index for the life of the process; its image base
// is made from that index, so bases never change meaning.

#include <NPlatformPsapi.h>
#include <NPlatformKernel32.h>
#include <NPlatformWin32Error.h>

#include <dirent.h>
#include <errno.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr uintptr_t baseOrigin = 0xFFFFF80000000000u;
constexpr uintptr_t baseStep = 0x10000;

struct DriverNames
{
	std::mutex mutex;
	std::vector<std::string> names;
	std::unordered_map<std::string, size_t> indexes;
};

// Never destroyed: the device library's reports read it on any thread,
// also while the program ends.
DriverNames &Names()
{
	static DriverNames *pNames = new DriverNames;
	return *pNames;
}

LPVOID BaseOf(size_t index)
{
	return reinterpret_cast<LPVOID>(baseOrigin + (index + 1) * baseStep);
}

bool IndexOf(LPVOID base, size_t *pIndex)
{
	const uintptr_t value = reinterpret_cast<uintptr_t>(base);
	if (value <= baseOrigin || (value - baseOrigin) % baseStep != 0) return false;
	*pIndex = (value - baseOrigin) / baseStep - 1;
	return true;
}

// The modules now present, each with its lasting index.
bool ReadModules(std::vector<size_t> *pIndexes, int *pError)
{
	DIR *dir = opendir("/sys/module");
	if (!dir)
	{
		*pError = errno;
		return false;
	}
	DriverNames &names = Names();
	std::lock_guard<std::mutex> lock(names.mutex);
	errno = 0;
	while (const dirent *entry = readdir(dir))
	{
		const std::string name = entry->d_name;
		if (name == "." || name == "..") continue;
		auto [it, added] = names.indexes.try_emplace(name, names.names.size());
		if (added) names.names.push_back(name);
		pIndexes->push_back(it->second);
		errno = 0;
	}
	*pError = errno;
	closedir(dir);
	return *pError == 0;
}

}

BOOL EnumDeviceDrivers(LPVOID *lpImageBase, DWORD cb, LPDWORD lpcbNeeded) noexcept
{
	if (!lpcbNeeded || (!lpImageBase && cb != 0))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	std::vector<size_t> indexes;
	int error = 0;
	try
	{
		if (!ReadModules(&indexes, &error))
		{
			SetLastError(NPlatformWin32ErrorFromErrno(error));
			return 0;
		}
	}
	catch (...)
	{
		SetLastError(NPlatformWin32ErrorFromErrno(ENOMEM));
		return 0;
	}
	const size_t room = cb / sizeof(LPVOID);
	for (size_t i = 0; i < indexes.size() && i < room; ++i) lpImageBase[i] = BaseOf(indexes[i]);
	*lpcbNeeded = static_cast<DWORD>(indexes.size() * sizeof(LPVOID));
	return 1;
}

DWORD GetDeviceDriverBaseNameW(LPVOID ImageBase, LPWSTR lpBaseName, DWORD nSize) noexcept
{
	if (!lpBaseName || nSize == 0)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	size_t index = 0;
	DriverNames &names = Names();
	std::lock_guard<std::mutex> lock(names.mutex);
	if (!IndexOf(ImageBase, &index) || index >= names.names.size())
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return 0;
	}
	// Module names are ASCII: letters, digits, '_' and '-'.
	const std::string &name = names.names[index];
	const size_t length = name.size() < nSize - 1 ? name.size() : nSize - 1;
	for (size_t i = 0; i < length; ++i) lpBaseName[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
	lpBaseName[length] = 0;
	return static_cast<DWORD>(length);
}
