// Listing the entries of a directory.  The create call fetches the first
// entry; MoveNext hands it out and fetches the ones after it.

#include <NFiles.h>
#include <NTypeDefinition.h>

#include <NCheck.h>
#include "files/SystemErrors.h"
#include "files/SystemPath.h"
#include "text/TextOut.h"
#include "text/Utf.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>

using Kit::Files::SystemPath;

namespace {

// The listing runs one entry ahead: the entry fields hold what was last fetched, and started and
// finished tell whether MoveNext has handed it out or run past the end.
struct NFileEnumeratorInstance
{
	// Must stay the first member, because InstanceOf reinterprets the object handle as this
	// struct.
	NObject header;
	NBool started;
	NBool finished;
	DIR *directory; // NULL when no listing is open
	NBool hasEntry;
	NBool entryIsDirectory;
	char entryName[NAME_MAX + 1];
};

NType fileEnumeratorTypeRecord;

NFileEnumeratorInstance *InstanceOf(HNFileEnumerator hFileEnumerator) noexcept
{
	return reinterpret_cast<NFileEnumeratorInstance *>(hFileEnumerator);
}

// The directory is null when opendir failed in Create. A failing closedir has no caller to return
// to, so its errno is passed to NSuppressErrno.
void FileEnumeratorDispose(HNObject hObject) noexcept
{
	NFileEnumeratorInstance *enumerator = InstanceOf(hObject);
	if (enumerator->directory && closedir(enumerator->directory) != 0) NSuppressErrno(errno, "   at FindClose");
	enumerator->directory = nullptr;
}

void SetFileEnumeratorSlots(NType &type) noexcept
{
	type.pDispose = FileEnumeratorDispose;
}

// Matches exactly "." and ".."; names such as ".x" or "..." are ordinary entries.
bool IsDotOrDotDot(const char *name) noexcept
{
	return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The type in the entry usually settles the answer without a system call. An unknown type or a
// symbolic link needs fstatat, which follows links here: a link to a directory counts as a
// directory, and a dangling link does not.
bool EntryIsDirectory(DIR *directory, const dirent *entry) noexcept
{
	if (entry->d_type == DT_DIR) return true;
	if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
	struct stat status;
	return fstatat(dirfd(directory), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

NResult Fetch(NFileEnumeratorInstance *enumerator, const char *callSite) noexcept
{
	// readdir returns null both at the end and on failure, and leaves errno alone at the end.
	// Clearing errno first is what tells the two apart.
	errno = 0;
	const dirent *entry = readdir(enumerator->directory);
	if (!entry)
	{
		enumerator->hasEntry = NFalse;
		return errno == 0 ? 0 : NSetErrorFromErrno(errno, callSite);
	}
	// The name is copied because a later readdir on the same stream may overwrite the entry.
	NSizeType i = 0;
	for (; entry->d_name[i] && i < NAME_MAX; i++) enumerator->entryName[i] = entry->d_name[i];
	enumerator->entryName[i] = 0;
	enumerator->entryIsDirectory = EntryIsDirectory(enumerator->directory, entry);
	enumerator->hasEntry = NTrue;
	return 0;
}

// A listing that cannot be opened reports the pattern the listing stands
// for, as the directory combined with "*".
NResult SetOpenError(int err, const SystemPath &directory) noexcept
{
	NAChar *pattern;
	// For the directory "data" the reported pattern is "data\*". If the pattern cannot be built,
	// that failure is returned instead of the opening error.
	NResult result = NPathCombineA(directory.CallerText(), "*", &pattern);
	if (N_FAILED(result)) return result;
	// A missing directory cannot hold the pattern's entries: the path is
	// not found, not a file.
	result = NSetErrorFromErrno(err == ENOENT ? ENOTDIR : err, "   at FindFirstFileW", pattern);
	NFree(pattern);
	return result;
}

// The handle is written only after the directory is open and the first read has succeeded, so
// errors of either step surface here and not in the first MoveNext.
template <typename C>
NResult Create(const C *szDirectory, HNFileEnumerator *phFileEnumerator) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phFileEnumerator);
	*phFileEnumerator = nullptr;
	SystemPath directory;
	N_CHECK(directory.Assign(szDirectory));
	HNObject hObject;
	N_CHECK(NObjectCreate(NFileEnumeratorTypeOf(), &hObject));
	NFileEnumeratorInstance *enumerator = InstanceOf(hObject);
	NResult result = 0;
	// An empty path lists the current directory, as opendir rejects an empty name.
	enumerator->directory = opendir(directory.IsEmpty() ? "." : directory.Text());
	if (!enumerator->directory) result = SetOpenError(errno, directory);
	else result = Fetch(enumerator, "   at FindFirstFileW");
	if (N_FAILED(result))
	{
		NObjectFree(hObject);
		return result;
	}
	*phFileEnumerator = hObject;
	return 0;
}

// An entry can be read only after a MoveNext that gave true. Before the first call, past the end,
// or after a failed fetch this gives N_E_INVALID_OPERATION.
NResult CurrentEntry(HNFileEnumerator hFileEnumerator, NFileEnumeratorInstance **pEnumerator) noexcept
{
	NFileEnumeratorInstance *enumerator = InstanceOf(hFileEnumerator);
	if (!enumerator->started || enumerator->finished || !enumerator->hasEntry) return NSetError(N_E_INVALID_OPERATION);
	*pEnumerator = enumerator;
	return 0;
}

// Converts the stored name to the caller's character width while writing it to the buffer.
template <typename C>
NResult GetFileName(HNFileEnumerator hFileEnumerator, C *pValue, NInt valueSize) noexcept
{
	N_CHECK_TYPE(hFileEnumerator, NFileEnumeratorTypeOf);
	NFileEnumeratorInstance *enumerator = nullptr;
	N_CHECK(CurrentEntry(hFileEnumerator, &enumerator));
	const char *name = enumerator->entryName;
	NSizeType length = NText::TextLength(name);
	return NText::TextToDst(NText::Converted<C>(name, length), pValue, valueSize, true, "valueSize is insufficient",
		"valueSize");
}

}

HNType NFileEnumeratorTypeOf(void) noexcept
{
	return NTypeDefine<NFileEnumeratorInstance>(fileEnumeratorTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NFileEnumerator", .pSetSlots = SetFileEnumeratorSlots});
}

NResult NFileEnumeratorCreateA(const NAChar *szDirectory, HNFileEnumerator *phFileEnumerator) noexcept
{
	return Create(szDirectory, phFileEnumerator);
}

NResult NFileEnumeratorCreateW(const NWChar *szDirectory, HNFileEnumerator *phFileEnumerator) noexcept
{
	return Create(szDirectory, phFileEnumerator);
}

NResult NFileEnumeratorMoveNext(HNFileEnumerator hFileEnumerator, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hFileEnumerator, NFileEnumeratorTypeOf);
	N_CHECK_NULL(pValue);
	NFileEnumeratorInstance *enumerator = InstanceOf(hFileEnumerator);
	if (!enumerator->finished)
	{
		// The first call uses the entry that Create fetched; fetching here as well would lose it.
		if (enumerator->started) N_CHECK(Fetch(enumerator, "   at FindNextFileW"));
		enumerator->started = NTrue;
		// The dot entries may come at any position, so they are skipped on each call. With ".",
		// "a", ".." the first call skips "." and gives "a"; the second fetches "..", skips it,
		// meets the end and gives false.
		while (enumerator->hasEntry && IsDotOrDotDot(enumerator->entryName))
			N_CHECK(Fetch(enumerator, "   at FindNextFileW"));
		// Once set, later calls give false without reading the directory again.
		enumerator->finished = !enumerator->hasEntry;
	}
	*pValue = !enumerator->finished;
	return 0;
}

NResult NFileEnumeratorGetFileNameA(HNFileEnumerator hFileEnumerator, NAChar *pValue, NInt valueSize) noexcept
{
	return GetFileName(hFileEnumerator, pValue, valueSize);
}

NResult NFileEnumeratorGetFileNameW(HNFileEnumerator hFileEnumerator, NWChar *pValue, NInt valueSize) noexcept
{
	return GetFileName(hFileEnumerator, pValue, valueSize);
}

// Answers from what was found when the entry was fetched, so a change made since then does not
// show.
NResult NFileEnumeratorIsDirectory(HNFileEnumerator hFileEnumerator, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hFileEnumerator, NFileEnumeratorTypeOf);
	N_CHECK_NULL(pValue);
	NFileEnumeratorInstance *enumerator = nullptr;
	N_CHECK(CurrentEntry(hFileEnumerator, &enumerator));
	*pValue = enumerator->entryIsDirectory;
	return 0;
}
