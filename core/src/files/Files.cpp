// Existence and kind tests and deletion of files.

#include <NFiles.h>

#include <NCheck.h>
#include "files/SystemErrors.h"
#include "files/SystemPath.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

using Kit::Files::SystemPath;

namespace {

// The two existence queries answer false for a missing path, while IsDirectory reports it as an
// error.
enum class PathQuery { FileExists, DirectoryExists, IsDirectory };

// stat follows symbolic links, so a link is judged by its target. FileExists is true for whatever
// is not a directory, devices and sockets included.
template <typename C>
NResult Query(const C *szPath, NBool *pValue, PathQuery query) noexcept
{
	N_CHECK_NULL(szPath);
	N_CHECK_NULL(pValue);
	SystemPath path;
	N_CHECK(path.Assign(szPath));
	struct stat status;
	if (stat(path.Text(), &status) != 0)
	{
		// Only ENOENT, after ClassifyMissing has looked at the errno, counts as "does not exist".
		// Other failures, such as a denied search of a parent directory, are returned as errors
		// and not as false.
		int err = path.ClassifyMissing(errno);
		if (err == ENOENT && query != PathQuery::IsDirectory)
		{
			*pValue = NFalse;
			return 0;
		}
		return NSetErrorFromErrno(err, ByWidth<C>("   at GetFileAttributesA", "   at GetFileAttributesW"),
			path.CallerText());
	}
	bool isDirectory = S_ISDIR(status.st_mode);
	*pValue = query == PathQuery::FileExists ? !isDirectory : isDirectory;
	return 0;
}

// unlink removes the name itself, so for a symbolic link the link goes and its target stays. A
// missing file is an error here, not a success.
template <typename C>
NResult Delete(const C *szPath) noexcept
{
	N_CHECK_NULL(szPath);
	SystemPath path;
	N_CHECK(path.Assign(szPath));
	if (unlink(path.Text()) != 0)
		return NSetErrorFromErrno(path.ClassifyMissing(errno), ByWidth<C>("   at NFileDeleteA", "   at NFileDeleteW"),
			path.CallerText());
	return 0;
}

}

NResult NFileExistsA(const NAChar *szPath, NBool *pValue) noexcept { return Query(szPath, pValue, PathQuery::FileExists); }
NResult NFileExistsW(const NWChar *szPath, NBool *pValue) noexcept { return Query(szPath, pValue, PathQuery::FileExists); }
NResult NDirectoryExistsA(const NAChar *szPath, NBool *pValue) noexcept { return Query(szPath, pValue, PathQuery::DirectoryExists); }
NResult NDirectoryExistsW(const NWChar *szPath, NBool *pValue) noexcept { return Query(szPath, pValue, PathQuery::DirectoryExists); }
NResult NFileIsDirectoryA(const NAChar *szPath, NBool *pValue) noexcept { return Query(szPath, pValue, PathQuery::IsDirectory); }
NResult NFileIsDirectoryW(const NWChar *szPath, NBool *pValue) noexcept { return Query(szPath, pValue, PathQuery::IsDirectory); }
NResult NFileDeleteA(const NAChar *szPath) noexcept { return Delete(szPath); }
NResult NFileDeleteW(const NWChar *szPath) noexcept { return Delete(szPath); }
