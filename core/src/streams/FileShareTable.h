#ifndef N_FILE_SHARE_TABLE_H_INCLUDED
#define N_FILE_SHARE_TABLE_H_INCLUDED

// The process's open files with their access and share bits, so that an
// open the earlier openers do not allow is refused, as share modes promise.
// Files are told apart by device and inode.

#include <NTypes.h>

#include <sys/types.h>

struct NFileShareKey
{
	dev_t device;
	ino_t inode;
};

// Held while a file is opened and registered, so that the check and the
// registration see the same table.
class NFileShareTableLock
{
public:
	NFileShareTableLock() noexcept;
	~NFileShareTableLock();
	NFileShareTableLock(const NFileShareTableLock &) = delete;
	NFileShareTableLock &operator=(const NFileShareTableLock &) = delete;
};

// Whether an opener with access and share bits may join the file's openers.
bool NFileShareAllows(const NFileShareKey &key, NInt access, NInt share) noexcept;
// Adds the opener; the stream's handle identifies it.
NResult NFileShareRegister(const NFileShareKey &key, NInt access, NInt share, const void *pOpener) noexcept;
void NFileShareUnregister(const void *pOpener) noexcept;

#endif
