// The stream over a file descriptor.

#include <NFileStream.h>
#include <NTypeDefinition.h>

#include "files/SystemErrors.h"
#include "files/SystemPath.h"
#include "streams/FileShareTable.h"
#include "streams/StreamKind.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using Kit::Files::SystemPath;

namespace {

struct NFileStreamInstance
{
	// Stays first, since InstanceOf casts the stream handle straight to this struct.
	NStream stream;
	NIntPtr handle; // the file descriptor; negative: none
	// Whether Dispose closes the descriptor; a borrowed one is left open for its owner.
	NBool ownsHandle;
	// A pipe or socket: its reader can go away while we write.
	bool canBreak;
};

bool CanBreak(const struct stat &status) noexcept
{
	return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

// A write to a pipe or socket whose reader has gone fails with EPIPE instead
// of ending the process: SIGPIPE is blocked on this thread for the write, and
// one that the write raised is taken back before the old mask returns.
ssize_t WriteUnbroken(int fd, const void *pBuffer, size_t count) noexcept
{
	sigset_t pipeSignal, pending, previous;
	sigemptyset(&pipeSignal);
	sigaddset(&pipeSignal, SIGPIPE);
	// Looked up before the write, because a SIGPIPE that was already pending belongs to someone
	// else and must not be taken away below.
	sigpending(&pending);
	const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
	pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
	const ssize_t n = write(fd, pBuffer, count);
	// Saved at once, since the signal calls below can overwrite errno and the caller decides by
	// it.
	const int err = errno;
	if (n < 0 && err == EPIPE && !pendingBefore)
	{
		// A zero timeout takes the pending signal without waiting for one. EINTR means another
		// signal interrupted the call, so it is tried again.
		const struct timespec noWait = {0, 0};
		while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR)
		{
		}
	}
	// Comes after the signal was taken: with the old mask back, a SIGPIPE still pending could be
	// delivered and end the process.
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
	errno = err;
	return n;
}

NStreamType fileStreamTypeRecord;

NFileStreamInstance *InstanceOf(HNStream hStream) noexcept
{
	return reinterpret_cast<NFileStreamInstance *>(hStream);
}

int Descriptor(HNStream hStream) noexcept
{
	return static_cast<int>(InstanceOf(hStream)->handle);
}

NResult CheckFileStream(HNStream hStream) noexcept
{
	return NCheckInstance(hStream, NFileStreamTypeOf(), "hStream");
}

// Reads errno, so it has to follow the failing call with nothing in between that could change it.
NResult SystemFailure(const char *callSite) noexcept
{
	return NSetErrorFromErrno(errno, callSite);
}

// Wraps lseek; an offset of 0 with SEEK_CUR moves nothing and reports the position. pPosition is
// written on success and may be left out.
NResult MoveTo(int fd, NLong offset, int whence, NLong *pPosition = nullptr) noexcept
{
	const off_t position = lseek(fd, offset, whence);
	if (position < 0) return SystemFailure("   at SetFilePointer");
	if (pPosition) *pPosition = position;
	return N_OK;
}

NResult Flush(HNStream hStream) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	// fsync answers EINVAL for descriptors that have nothing to synchronise, such as pipes and
	// sockets, so flushing those counts as success.
	if (fsync(Descriptor(hStream)) != 0 && errno != EINVAL) return SystemFailure("   at FlushFileBuffers");
	return N_OK;
}

NResult GetLength(HNStream hStream, NLong *pValue) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	struct stat status;
	if (fstat(Descriptor(hStream), &status) != 0) return SystemFailure("   at GetFileSize");
	*pValue = status.st_size;
	return N_OK;
}

NResult SetLength(HNStream hStream, NLong value) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	// Moving first leaves the position at the new end of the file. If the move fails, the file has
	// not been cut or extended yet.
	N_CHECK(MoveTo(Descriptor(hStream), value, SEEK_SET));
	if (ftruncate(Descriptor(hStream), value) != 0) return SystemFailure("   at SetEndOfFile");
	return N_OK;
}

NResult GetPosition(HNStream hStream, NLong *pValue) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	N_CHECK(MoveTo(Descriptor(hStream), 0, SEEK_CUR, pValue));
	return N_OK;
}

NResult SetPosition(HNStream hStream, NLong value) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	N_CHECK(MoveTo(Descriptor(hStream), value, SEEK_SET));
	return N_OK;
}

NResult Seek(HNStream hStream, NLong offset, NSeekOrigin origin) noexcept
{
	N_CHECK(NStreamCheckOrigin(origin));
	N_CHECK(CheckFileStream(hStream));
	// An offset from nsoEnd counts backwards, unlike in lseek, and is negated below: 10 on a file
	// of 100 bytes leads to position 90.
	if (origin != nsoEnd) N_CHECK(MoveTo(Descriptor(hStream), offset, origin == nsoBegin ? SEEK_SET : SEEK_CUR));
	else if (offset == N_INT64_MIN)
	{
		// The negation of N_INT64_MIN does not fit into NLong. errno is set by hand because
		// SystemFailure takes its error from there.
		errno = EINVAL;
		return SystemFailure("   at SetFilePointer");
	}
	else N_CHECK(MoveTo(Descriptor(hStream), -offset, SEEK_END));
	return N_OK;
}

// Reads until count bytes came or the file ended; a broken pipe is the end.
NResult ReadSome(HNStream hStream, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept
{
	NSizeType done = 0;
	while (done < count)
	{
		const ssize_t n = read(Descriptor(hStream), static_cast<char *>(pBuffer) + done, count - done);
		// Interrupted before any byte came; the same request is made again.
		if (n < 0 && errno == EINTR) continue;
		if (n < 0 && errno != EPIPE) return SystemFailure("   at ReadFile");
		// Reached with 0 for the end of the file or with EPIPE. The bytes gathered so far are
		// reported as a short read, not as a failure.
		if (n <= 0) break;
		done += static_cast<NSizeType>(n);
	}
	*pCountRead = done;
	return N_OK;
}

NResult ReadByte(HNStream hStream, NInt *pValue) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	NByte value;
	NSizeType countRead = 0;
	N_CHECK(ReadSome(hStream, &value, 1, &countRead));
	*pValue = countRead == 1 ? value : -1;
	return N_OK;
}

NResult Read(HNStream hStream, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	N_CHECK(ReadSome(hStream, pBuffer, count, pCountRead));
	return N_OK;
}

// Repeats the write until all bytes are out, since write may take fewer than asked: of 100 bytes
// with 60 taken, the next round offers the 40 from offset 60. After a failure, part of the data
// may already be written.
NResult WriteAll(HNStream hStream, const void *pBuffer, NSizeType count, const char *shortWriteMessage) noexcept
{
	NSizeType done = 0;
	while (done < count)
	{
		const char *pNext = static_cast<const char *>(pBuffer) + done;
		// The signal handling costs several system calls per write, so it is kept to descriptors
		// whose reader can go away.
		const ssize_t n = InstanceOf(hStream)->canBreak ? WriteUnbroken(Descriptor(hStream), pNext, count - done)
														: write(Descriptor(hStream), pNext, count - done);
		if (n < 0 && errno == EINTR) continue;
		if (n < 0) return SystemFailure("   at WriteFile");
		// Without this a write that takes nothing would repeat forever; errno holds no reason
		// here, hence the message.
		if (n == 0) return NSetError(N_E_IO, shortWriteMessage);
		done += static_cast<NSizeType>(n);
	}
	return N_OK;
}

NResult WriteByte(HNStream hStream, NByte value) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	N_CHECK(WriteAll(hStream, &value, 1, "Byte was not written to a file"));
	return N_OK;
}

NResult Write(HNStream hStream, const void *pBuffer, NSizeType count) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	N_CHECK(WriteAll(hStream, pBuffer, count, "Not all bytes were written to the file"));
	return N_OK;
}

void Dispose(HNObject hObject) noexcept
{
	NFileStreamInstance *fs = InstanceOf(hObject);
	// The table knows the stream by this same address. A stream made from a handle was not
	// registered, and the call then finds no entry.
	NFileShareUnregister(hObject);
	// The handle is still -1 when the open failed, so there is nothing to close. A failing close
	// is suppressed, as Dispose cannot return it.
	if (fs->ownsHandle && fs->handle >= 0 && close(static_cast<int>(fs->handle)) != 0)
		NSuppressErrno(errno, "   at CloseHandle");
	fs->handle = -1;
}

void SetFileStreamSlots(NStreamType &record) noexcept
{
	record.type.pDispose = Dispose;
	record.pFlush = Flush;
	record.pGetLength = GetLength;
	record.pSetLength = SetLength;
	record.pGetPosition = GetPosition;
	record.pSetPosition = SetPosition;
	record.pSeek = Seek;
	record.pReadByte = ReadByte;
	record.pRead = Read;
	record.pWriteByte = WriteByte;
	record.pWrite = Write;
}

NResult CheckOpenArguments(NFileMode mode, NFileAccess access, NFileShare share) noexcept
{
	if (!NFileAccessIsValid(access)) return NSetError(N_E_ARGUMENT, "access is invalid", "access");
	// The cast to unsigned turns negative values into large ones, so one comparison covers both
	// ends of the range; the mode check below does the same.
	if (static_cast<NUInt>(share) > nfsReadWrite) return NSetError(N_E_ARGUMENT, "share is invalid", "share");
	if (mode == nfmAppend && access == nfaRead)
		return NSetError(N_E_ARGUMENT, "mode nfmAppend specified with access nfaRead");
	// Truncating asks for write access alone; CreateAccess picks nfaWrite for this mode to match.
	if (mode == nfmTruncate && access != nfaWrite)
		return NSetError(N_E_ARGUMENT, "mode nfmTruncate specified with access other than nfaWrite");
	if (static_cast<NUInt>(mode) > nfmTruncate) return NSetError(N_E_ARGUMENT, "mode is invalid", "mode");
	return N_OK;
}

// O_CLOEXEC keeps the descriptor from passing to programs started with exec. nfmOpen falls to the
// default and adds nothing, so a missing file is an error there.
int OpenFlags(NFileMode mode, NFileAccess access) noexcept
{
	int flags = O_CLOEXEC | (access == nfaRead ? O_RDONLY : access == nfaWrite ? O_WRONLY : O_RDWR);
	switch (mode)
	{
	// nfmAppend does not set O_APPEND; CreateEx moves to the end once after opening, and later
	// seeks can move away again.
	case nfmAppend: case nfmOpenOrCreate: return flags | O_CREAT;
	case nfmCreate: return flags | O_CREAT | O_TRUNC;
	case nfmCreateNew: return flags | O_CREAT | O_EXCL;
	case nfmTruncate: return flags | O_TRUNC;
	default: return flags;
	}
}

NFileShareKey KeyOf(const struct stat &status) noexcept
{
	return {status.st_dev, status.st_ino};
}

// The share check runs before the open, so that a refused open cannot have
// cut the file already; after the open the descriptor's own file is checked
// too, in case the path was replaced meanwhile.  Directories are no files.
template <typename C>
NResult OpenFile(NFileStreamInstance *fs, const SystemPath &path, NFileMode mode, NFileAccess access,
	NFileShare share) noexcept
{
	const char *callSite = ByWidth<C>("   at CreateFileA", "   at CreateFileW");
	// Released when this function returns. Only then does the caller dispose a half-made stream,
	// whose Dispose takes the same lock; holding it any longer would deadlock.
	NFileShareTableLock lock;
	struct stat status;
	// A failing stat is no error yet: the file may be about to be created, and open reports what
	// is really wrong.
	if (stat(path.Text(), &status) == 0 && !NFileShareAllows(KeyOf(status), access, share))
		return NSetErrorFromErrno(EBUSY, callSite, path.CallerText(), "The file is in use by another stream");
	const int fd = open(path.Text(), OpenFlags(mode, access), 0666);
	if (fd < 0) return NSetErrorFromErrno(path.ClassifyMissing(errno), callSite, path.CallerText());
	// Stored before the checks that follow, so that Dispose closes the descriptor if one of them
	// fails.
	fs->handle = fd;
	fs->ownsHandle = NTrue;
	if (fstat(fd, &status) != 0) return NSetErrorFromErrno(errno, callSite, path.CallerText());
	// open accepts a directory for reading, so it has to be turned away here.
	if (S_ISDIR(status.st_mode)) return NSetErrorFromErrno(EISDIR, callSite, path.CallerText());
	fs->canBreak = CanBreak(status);
	if (!NFileShareAllows(KeyOf(status), access, share))
		return NSetErrorFromErrno(EBUSY, callSite, path.CallerText(), "The file is in use by another stream");
	// The last step that can fail, so an entry in the table stands for a file that was opened and
	// passed both share checks.
	N_CHECK(NFileShareRegister(KeyOf(status), access, share, fs));
	return N_OK;
}

// Common path of the narrow and wide entry points; C also picks the call site named in errors. The
// arguments are checked before anything is opened, and on failure the half-made stream is not
// handed out.
template <typename C>
NResult CreateEx(const C *szPath, NFileMode mode, NFileAccess access, NFileShare share, HNFileStream *phStream) noexcept
{
	NClearOutHandle(phStream);
	N_CHECK_NULL(szPath);
	N_CHECK_NULL(phStream);
	N_CHECK(CheckOpenArguments(mode, access, share));
	SystemPath path;
	N_CHECK(path.Assign(szPath));
	NHalfMadeObject stream;
	N_CHECK(NStreamKindCreate(NFileStreamTypeOf(), (access & nfaRead) != 0, (access & nfaWrite) != 0, NTrue, stream));
	NFileStreamInstance *fs = stream.As<NFileStreamInstance>();
	// Marks the stream as having no descriptor until OpenFile succeeds, as 0 would be a valid one.
	fs->handle = -1;
	N_CHECK(OpenFile<C>(fs, path, mode, access, share));
	// Appending starts at the end whatever the access, so that nothing
	// already in the file is overwritten.
	if (mode == nfmAppend) N_CHECK(MoveTo(static_cast<int>(fs->handle), 0, SEEK_END));
	stream.Release(phStream);
	return N_OK;
}

// Picks an access that CheckOpenArguments accepts for the mode: appending rules out nfaRead,
// truncating rules out all but nfaWrite.
NFileAccess CreateAccess(NFileMode mode) noexcept
{
	return mode == nfmAppend || mode == nfmTruncate ? nfaWrite : nfaReadWrite;
}

// Readers let other readers in, while an opener that can write shares the file with nobody.
NFileShare ShareFor(NFileAccess access) noexcept
{
	return access == nfaRead ? nfsRead : nfsNone;
}

}

HNType NFileStreamTypeOf(void) noexcept
{
	return NTypeDefine<NFileStreamInstance, NStream, NStreamType>(fileStreamTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NStreamTypeOf, .szName = u"NFileStream", .pSetSlots = SetFileStreamSlots});
}

NResult NFileStreamCreateExA(const NAChar *szPath, NFileMode mode, NFileAccess access, NFileShare share,
	HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, mode, access, share, phStream);
}

NResult NFileStreamCreateExW(const NWChar *szPath, NFileMode mode, NFileAccess access, NFileShare share,
	HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, mode, access, share, phStream);
}

NResult NFileStreamOpenReadA(const NAChar *szPath, HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, nfmOpen, nfaRead, nfsRead, phStream);
}

NResult NFileStreamOpenReadW(const NWChar *szPath, HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, nfmOpen, nfaRead, nfsRead, phStream);
}

NResult NFileStreamCreateA(const NAChar *szPath, NFileMode mode, HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, mode, CreateAccess(mode), nfsNone, phStream);
}

NResult NFileStreamCreateW(const NWChar *szPath, NFileMode mode, HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, mode, CreateAccess(mode), nfsNone, phStream);
}

NResult NFileStreamCreateWithAccessA(const NAChar *szPath, NFileMode mode, NFileAccess access,
	HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, mode, access, ShareFor(access), phStream);
}

NResult NFileStreamCreateWithAccessW(const NWChar *szPath, NFileMode mode, NFileAccess access,
	HNFileStream *phStream) noexcept
{
	return CreateEx(szPath, mode, access, ShareFor(access), phStream);
}

// Wraps a descriptor that is already open. It does not enter the share table, so opens by path are
// not checked against it.
NResult NFileStreamCreateFromHandle(NIntPtr handle, NFileAccess access, NBool ownsHandle, HNFileStream *phStream) noexcept
{
	NClearOutHandle(phStream);
	// Descriptor 0 is a file like any other; only a negative one is none.
	if (handle < 0) return NSetErrorArgNull("handle");
	if (!NFileAccessIsValid(access)) return NSetError(N_E_ARGUMENT, "access is invalid", "access");
	N_CHECK_NULL(phStream);
	NHalfMadeObject stream;
	N_CHECK(NStreamKindCreate(NFileStreamTypeOf(), (access & nfaRead) != 0, (access & nfaWrite) != 0, NTrue, stream));
	NFileStreamInstance *fs = stream.As<NFileStreamInstance>();
	fs->handle = handle;
	// Set after the last step that can fail, so a failed creation leaves the descriptor with the
	// caller.
	fs->ownsHandle = ownsHandle;
	struct stat status;
	// When fstat cannot tell the kind of descriptor, it is treated like a pipe, so that a write
	// cannot end the process through SIGPIPE.
	fs->canBreak = fstat(static_cast<int>(handle), &status) != 0 || CanBreak(status);
	stream.Release(phStream);
	return N_OK;
}

// Hands out the number alone; ownership stays as it was, and an owned descriptor is closed with
// the stream.
NResult NFileStreamGetHandle(HNFileStream hStream, NIntPtr *phValue) noexcept
{
	N_CHECK(CheckFileStream(hStream));
	N_CHECK_NULL(phValue);
	*phValue = InstanceOf(hStream)->handle;
	return N_OK;
}
