// Pure text operations on paths.  Each family is written once over the
// character type; the exported A and W functions only pick the width.

#include <NFiles.h>

#include <NCheck.h>
#include "files/PathParts.h"
#include "files/PathText.h"
#include "text/Utf.h"

using namespace Kit::Files;

namespace {

// Describes the joined path without copying: the spans point into both arguments, which must live
// until the result is written. "a" and "b" give "a\b", "a/" and "b" give "a/b", and "a" with an
// empty second path gives "a\". At most three spans are added, which is all that PathText has room
// for.
template <typename C>
PathText<C> Combination(const C *szPath1, const C *szPath2) noexcept
{
	NSizeType length1 = NText::TextLength(szPath1);
	PathText<C> text;
	text.Append(szPath1, length1);
	// An empty first path has no last character: no separator then, so that
	// combining with nothing never turns a relative name into a rooted one.
	if (length1 != 0 && !IsPathSeparator(szPath1[length1 - 1])) text.Append(&PathSeparator<C>, 1);
	text.Append(szPath2, NText::TextLength(szPath2));
	return text;
}

enum class PathPart { DirectoryName, FileName, FileNameWithoutExtension, Extension };

// Each part is a single span of szPath. For "dir/a.b.txt" the file name starts at 4 and the
// extension at 7 of 11 characters: the directory is "dir", the file name "a.b.txt", the name
// without extension "a.b" and the extension ".txt".
template <typename C>
PathText<C> PartOf(const C *szPath, PathPart part) noexcept
{
	PathParts<C> parts = LocatePathParts(szPath, NText::TextLength(szPath));
	PathText<C> text;
	switch (part)
	{
	// The separator before the file name is left out, so "/a" gives an empty directory name just
	// as "a" does.
	case PathPart::DirectoryName: text.Append(szPath, parts.DirectoryNameLength()); break;
	case PathPart::FileName: text.Append(parts.FileName(), parts.FileNameLength()); break;
	// A name that starts with its only dot is all extension: ".txt" gives an empty text here.
	case PathPart::FileNameWithoutExtension: text.Append(parts.FileName(), parts.FileNameWithoutExtensionLength()); break;
	case PathPart::Extension: text.Append(parts.Extension(), parts.ExtensionLength()); break;
	}
	return text;
}

// Keeps the path up to its extension and adds the new one. "x.d/a" with "txt" gives "x.d/a.txt",
// because a dot before the last separator starts no extension.
template <typename C>
PathText<C> ExtensionChange(const C *szPath, const C *szExtension) noexcept
{
	PathParts<C> parts = LocatePathParts(szPath, NText::TextLength(szPath));
	PathText<C> text;
	// Without an extension extensionStart equals the length, so the whole path is kept.
	text.Append(szPath, parts.extensionStart);
	// Null removes the extension together with its dot, while an empty text leaves the dot:
	// "a.txt" becomes "a" or "a.".
	if (szExtension)
	{
		NSizeType extensionLength = NText::TextLength(szExtension);
		// The dot is optional for the caller: both "txt" and ".txt" turn "a.b" into "a.txt".
		if (extensionLength < 2 || szExtension[0] != C('.')) text.Append(&ExtensionDot<C>, 1);
		text.Append(szExtension, extensionLength);
	}
	return text;
}

// Writes to the caller's buffer; a path without the wanted part gives an empty text, not an error.
template <typename C>
NResult PartDst(const C *szPath, PathPart part, C *pValue, NInt valueSize) noexcept
{
	N_CHECK_NULL(szPath);
	return PartOf(szPath, part).WriteDst(pValue, valueSize);
}

// Allocates the result, which passes to the caller.
template <typename C>
NResult PartAllocated(const C *szPath, PathPart part, C **pSZValue) noexcept
{
	// Cleared before the checks, so that a failed call leaves null and not an old pointer.
	if (pSZValue) *pSZValue = nullptr;
	N_CHECK_NULL(szPath);
	// Checked after the path, so when both are null the path is the one reported.
	if (!pSZValue) return NSetErrorArgNull("szValue");
	return PartOf(szPath, part).WriteAllocated(pSZValue);
}

// A trailing dot counts as an extension: "a." has one of length 1.
template <typename C>
NResult HasExtension(const C *szPath, NBool *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	N_CHECK_NULL(szPath);
	*pValue = LocatePathParts(szPath, NText::TextLength(szPath)).ExtensionLength() != 0;
	return 0;
}

// The caller frees the result with NFree, as SetOpenError does with its pattern.
template <typename C>
NResult CombineAllocated(const C *szPath1, const C *szPath2, C **pSZValue) noexcept
{
	if (pSZValue) *pSZValue = nullptr;
	N_CHECK_NULL(pSZValue);
	return Combination(szPath1, szPath2).WriteAllocated(pSZValue);
}

// szExtension is not checked, since null is a valid request to remove the extension.
template <typename C>
NResult ChangeExtensionDst(const C *szPath, const C *szExtension, C *pValue, NInt valueSize) noexcept
{
	N_CHECK_NULL(szPath);
	return ExtensionChange(szPath, szExtension).WriteDst(pValue, valueSize);
}

// Follows the same order as PartAllocated: clear the output, check the path, then check the output
// pointer.
template <typename C>
NResult ChangeExtensionAllocated(const C *szPath, const C *szExtension, C **pSZValue) noexcept
{
	if (pSZValue) *pSZValue = nullptr;
	N_CHECK_NULL(szPath);
	if (!pSZValue) return NSetErrorArgNull("szValue");
	return ExtensionChange(szPath, szExtension).WriteAllocated(pSZValue);
}

}

// The argument types select the character type of the template, so the A and W forms cannot differ
// in behaviour.
NResult NPathCombineA(const NAChar *szPath1, const NAChar *szPath2, NAChar **pSZValue) noexcept { return CombineAllocated(szPath1, szPath2, pSZValue); }
NResult NPathCombineW(const NWChar *szPath1, const NWChar *szPath2, NWChar **pSZValue) noexcept { return CombineAllocated(szPath1, szPath2, pSZValue); }
NResult NPathCombineDstA(const NAChar *szPath1, const NAChar *szPath2, NAChar *pValue, NInt valueSize) noexcept { return Combination(szPath1, szPath2).WriteDst(pValue, valueSize); }
NResult NPathCombineDstW(const NWChar *szPath1, const NWChar *szPath2, NWChar *pValue, NInt valueSize) noexcept { return Combination(szPath1, szPath2).WriteDst(pValue, valueSize); }

// Only the last separator is dropped with what follows it, so "a/b/" gives "a/b".
NResult NPathGetDirectoryNameA(const NAChar *szPath, NAChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::DirectoryName, pSZValue); }
NResult NPathGetDirectoryNameW(const NWChar *szPath, NWChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::DirectoryName, pSZValue); }
NResult NPathGetDirectoryNameDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::DirectoryName, pValue, valueSize); }
NResult NPathGetDirectoryNameDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::DirectoryName, pValue, valueSize); }

// A path that ends in a separator has an empty file name.
NResult NPathGetFileNameA(const NAChar *szPath, NAChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::FileName, pSZValue); }
NResult NPathGetFileNameW(const NWChar *szPath, NWChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::FileName, pSZValue); }
NResult NPathGetFileNameDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::FileName, pValue, valueSize); }
NResult NPathGetFileNameDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::FileName, pValue, valueSize); }

// Only the last extension goes: "a.tar.gz" gives "a.tar".
NResult NPathGetFileNameWithoutExtensionA(const NAChar *szPath, NAChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::FileNameWithoutExtension, pSZValue); }
NResult NPathGetFileNameWithoutExtensionW(const NWChar *szPath, NWChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::FileNameWithoutExtension, pSZValue); }
NResult NPathGetFileNameWithoutExtensionDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::FileNameWithoutExtension, pValue, valueSize); }
NResult NPathGetFileNameWithoutExtensionDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::FileNameWithoutExtension, pValue, valueSize); }

// The dot belongs to the result, so the name without extension followed by this text gives the
// file name again.
NResult NPathGetExtensionA(const NAChar *szPath, NAChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::Extension, pSZValue); }
NResult NPathGetExtensionW(const NWChar *szPath, NWChar **pSZValue) noexcept { return PartAllocated(szPath, PathPart::Extension, pSZValue); }
NResult NPathGetExtensionDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::Extension, pValue, valueSize); }
NResult NPathGetExtensionDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) noexcept { return PartDst(szPath, PathPart::Extension, pValue, valueSize); }

NResult NPathHasExtensionA(const NAChar *szPath, NBool *pValue) noexcept { return HasExtension(szPath, pValue); }
NResult NPathHasExtensionW(const NWChar *szPath, NBool *pValue) noexcept { return HasExtension(szPath, pValue); }

// Works on the text alone; no file is renamed.
NResult NPathChangeExtensionA(const NAChar *szPath, const NAChar *szExtension, NAChar **pSZValue) noexcept { return ChangeExtensionAllocated(szPath, szExtension, pSZValue); }
NResult NPathChangeExtensionW(const NWChar *szPath, const NWChar *szExtension, NWChar **pSZValue) noexcept { return ChangeExtensionAllocated(szPath, szExtension, pSZValue); }
NResult NPathChangeExtensionDstA(const NAChar *szPath, const NAChar *szExtension, NAChar *pValue, NInt valueSize) noexcept { return ChangeExtensionDst(szPath, szExtension, pValue, valueSize); }
NResult NPathChangeExtensionDstW(const NWChar *szPath, const NWChar *szExtension, NWChar *pValue, NInt valueSize) noexcept { return ChangeExtensionDst(szPath, szExtension, pValue, valueSize); }
