/*
 * Tells a missing entry from a missing directory on the way by asking the system whether the
 * path's parent is a directory.
 */
#include "files/SystemPath.h"

#include <errno.h>
#include <sys/stat.h>

namespace Kit::Files {

int SystemPath::ClassifyMissing(int err) const noexcept
{
	if (err != ENOENT || IsEmpty()) return err;
	char *path = system_.Get();
	char *lastSlash = nullptr;
	for (char *p = path; *p; p++)
		if (*p == '/') lastSlash = p;
	if (!lastSlash || lastSlash == path) return err; // the working directory or the root
	*lastSlash = 0;
	struct stat status;
	// For "/a/b" the cut text is "/a"; the slash must go back afterwards.
	bool parentIsDirectory = stat(path, &status) == 0 && S_ISDIR(status.st_mode);
	*lastSlash = '/';
	return parentIsDirectory ? err : ENOTDIR;
}

}
