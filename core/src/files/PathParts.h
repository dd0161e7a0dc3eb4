#ifndef N_PATH_PARTS_H_INCLUDED
#define N_PATH_PARTS_H_INCLUDED

// Locating the parts of a path without allocating.  Both "\" and "/" separate
// components; only a dot in the last component starts the extension.

#include <NTypes.h>

namespace Kit::Files {

template <typename C>
constexpr bool IsPathSeparator(C c) noexcept
{
	return c == C('\\') || c == C('/');
}

template <typename C>
struct PathParts
{
	const C *path;
	NSizeType length;
	NSizeType fileNameStart;  // just after the last separator, 0 without one
	NSizeType extensionStart; // the last dot of the file name, length without one

	NSizeType DirectoryNameLength() const noexcept { return fileNameStart == 0 ? 0 : fileNameStart - 1; }
	const C *FileName() const noexcept { return path + fileNameStart; }
	NSizeType FileNameLength() const noexcept { return length - fileNameStart; }
	NSizeType FileNameWithoutExtensionLength() const noexcept { return extensionStart - fileNameStart; }
	const C *Extension() const noexcept { return path + extensionStart; }
	NSizeType ExtensionLength() const noexcept { return length - extensionStart; }
};

template <typename C>
PathParts<C> LocatePathParts(const C *path, NSizeType length) noexcept
{
	NSizeType fileNameStart = 0;
	NSizeType lastDot = length;
	for (NSizeType i = 0; i < length; i++)
	{
		if (IsPathSeparator(path[i])) fileNameStart = i + 1;
		else if (path[i] == C('.')) lastDot = i;
	}
	if (lastDot < fileNameStart) lastDot = length;
	return {path, length, fileNameStart, lastDot};
}

}

#endif
