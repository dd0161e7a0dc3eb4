#ifndef N_FILES_H_INCLUDED
#define N_FILES_H_INCLUDED

/* Paths, files and directory listings.  Both "\" and "/" separate path
   components and combining inserts "\"; the path functions are pure text
   operations.  Every function comes as a narrow (UTF-8) and a wide (UTF-16)
   twin with the same behaviour.

   Dst forms write into the caller's buffer of valueSize characters (a NULL
   pValue measures) and return the length without the terminator; the other
   forms allocate the result, which the caller frees with NFree. */

#include <NTypes.h>

N_BEGIN_C

N_API NResult NPathCombineA(const NAChar *szPath1, const NAChar *szPath2, NAChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathCombineW(const NWChar *szPath1, const NWChar *szPath2, NWChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathCombineDstA(const NAChar *szPath1, const NAChar *szPath2, NAChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NPathCombineDstW(const NWChar *szPath1, const NWChar *szPath2, NWChar *pValue, NInt valueSize) N_NOEXCEPT;

N_API NResult NPathGetDirectoryNameA(const NAChar *szPath, NAChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetDirectoryNameW(const NWChar *szPath, NWChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetDirectoryNameDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NPathGetDirectoryNameDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) N_NOEXCEPT;

N_API NResult NPathGetFileNameA(const NAChar *szPath, NAChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetFileNameW(const NWChar *szPath, NWChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetFileNameDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NPathGetFileNameDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) N_NOEXCEPT;

N_API NResult NPathGetFileNameWithoutExtensionA(const NAChar *szPath, NAChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetFileNameWithoutExtensionW(const NWChar *szPath, NWChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetFileNameWithoutExtensionDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NPathGetFileNameWithoutExtensionDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) N_NOEXCEPT;

N_API NResult NPathGetExtensionA(const NAChar *szPath, NAChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetExtensionW(const NWChar *szPath, NWChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathGetExtensionDstA(const NAChar *szPath, NAChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NPathGetExtensionDstW(const NWChar *szPath, NWChar *pValue, NInt valueSize) N_NOEXCEPT;

N_API NResult NPathHasExtensionA(const NAChar *szPath, NBool *pValue) N_NOEXCEPT;
N_API NResult NPathHasExtensionW(const NWChar *szPath, NBool *pValue) N_NOEXCEPT;

/* szExtension NULL removes the extension; a leading dot is optional. */
N_API NResult NPathChangeExtensionA(const NAChar *szPath, const NAChar *szExtension, NAChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathChangeExtensionW(const NWChar *szPath, const NWChar *szExtension, NWChar **pSZValue) N_NOEXCEPT;
N_API NResult NPathChangeExtensionDstA(const NAChar *szPath, const NAChar *szExtension, NAChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NPathChangeExtensionDstW(const NWChar *szPath, const NWChar *szExtension, NWChar *pValue, NInt valueSize) N_NOEXCEPT;

/* A missing file in an existing directory is no error for the existence
   tests; a missing directory on the way is. */
N_API NResult NFileExistsA(const NAChar *szPath, NBool *pValue) N_NOEXCEPT;
N_API NResult NFileExistsW(const NWChar *szPath, NBool *pValue) N_NOEXCEPT;
N_API NResult NDirectoryExistsA(const NAChar *szPath, NBool *pValue) N_NOEXCEPT;
N_API NResult NDirectoryExistsW(const NWChar *szPath, NBool *pValue) N_NOEXCEPT;
N_API NResult NFileIsDirectoryA(const NAChar *szPath, NBool *pValue) N_NOEXCEPT;
N_API NResult NFileIsDirectoryW(const NWChar *szPath, NBool *pValue) N_NOEXCEPT;
N_API NResult NFileDeleteA(const NAChar *szPath) N_NOEXCEPT;
N_API NResult NFileDeleteW(const NWChar *szPath) N_NOEXCEPT;

/* Lists the entries of a directory, "." and ".." left out, in the order the
   system gives them.  MoveNext sets *pValue to 0 once the listing is over. */
N_API HNType NFileEnumeratorTypeOf(void) N_NOEXCEPT;
N_API NResult NFileEnumeratorCreateA(const NAChar *szDirectory, HNFileEnumerator *phFileEnumerator) N_NOEXCEPT;
N_API NResult NFileEnumeratorCreateW(const NWChar *szDirectory, HNFileEnumerator *phFileEnumerator) N_NOEXCEPT;
N_API NResult NFileEnumeratorMoveNext(HNFileEnumerator hFileEnumerator, NBool *pValue) N_NOEXCEPT;
N_API NResult NFileEnumeratorGetFileNameA(HNFileEnumerator hFileEnumerator, NAChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NFileEnumeratorGetFileNameW(HNFileEnumerator hFileEnumerator, NWChar *pValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NFileEnumeratorIsDirectory(HNFileEnumerator hFileEnumerator, NBool *pValue) N_NOEXCEPT;

N_END_C

#endif
