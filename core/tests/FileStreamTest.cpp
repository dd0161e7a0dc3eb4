/*
 * Runs the kit's file streams against real files in a temporary directory that is made anew for
 * each test. Streams are opened by path or from a descriptor, used through the general stream
 * calls, and checked against the last error and against the file as the standard library sees it.
 * Most streams sit in an Object whose end closes the file, and the sharing and append tests depend
 * on that moment, because an open stream can refuse the next one. The cases cover argument checks,
 * open modes, positions, sharing, handle ownership and writes to a closed peer.
 */
#include <NFileStream.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "StreamTestSupport.h"
#include "SystemFailureSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

namespace FileStreamCases
{

namespace {

namespace M = KitMessages::Streams;
namespace fs = std::filesystem;
using KitTest::Bytes;
using KitTest::Object;
using KitTest::PositionOf;

class FileStreamTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// mkdtemp replaces the X characters in place, so this has to be a writable array and not a
		// pointer to a literal.
		char pattern[] = "/tmp/kit-filestream-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		root_ = pattern;
		hundred_ = root_ + "/hundred.bin";
		// The temporary stream is closed at the end of this statement, so all 100 bytes are in the
		// file before a test opens it.
		std::ofstream(hundred_, std::ios::binary) << std::string(100, 'h');
	}

	// Runs after the test body, when the body's local streams have already been destroyed.
	void TearDown() override { fs::remove_all(root_); }

	// The path as a caller of the kit may spell it, with "\" separators.
	std::string Spelled(const std::string &path) const
	{
		// Works on a copy: "/tmp/x" comes back as "\tmp\x".
		std::string spelled = path;
		for (char &c : spelled)
			if (c == '/') c = '\\';
		return spelled;
	}

	// Checks with EXPECT because a fatal assertion cannot be used in a function that returns a
	// value. The returned Object holds the stream; resetting it or leaving its scope closes the
	// file.
	Object Open(const std::string &path, NFileMode mode, NFileAccess access, NFileShare share = nfsNone)
	{
		HNFileStream hStream = nullptr;
		EXPECT_EQ(NFileStreamCreateExA(path.c_str(), mode, access, share, &hStream), N_OK) << path;
		return Object(hStream);
	}

	// Reads through the standard library, so it shows what reached the file and takes no part in
	// the kit's sharing rules.
	static std::string Content(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	static NLong LengthOf(HNStream hStream)
	{
		// Starts at -1 so that a call which stores nothing cannot pass for an empty file.
		NLong length = -1;
		EXPECT_EQ(NStreamGetLength(hStream, &length), N_OK);
		return length;
	}

	static void ExpectCapabilities(HNStream hStream, NBool read, NBool write)
	{
		// 2 is neither NFalse nor NTrue, so a getter that leaves its output untouched fails the
		// comparison.
		NBool canRead = 2, canWrite = 2, canSeek = 2;
		NStreamGetCanRead(hStream, &canRead);
		NStreamGetCanWrite(hStream, &canWrite);
		NStreamGetCanSeek(hStream, &canSeek);
		EXPECT_EQ(canRead, read);
		EXPECT_EQ(canWrite, write);
		EXPECT_EQ(canSeek, NTrue);
	}

	std::string root_;
	// Recreated with 100 bytes of 'h' for each test, so tests may append to it or truncate it.
	std::string hundred_;
};

TEST_F(FileStreamTest, ArgumentsAreCheckedInOrder)
{
	struct Case
	{
		NFileMode mode;
		NFileAccess access;
		NFileShare share;
		const char *message;
		const char *param;
	};
	const Case cases[] = {
		{nfmOpen, static_cast<NFileAccess>(0), nfsNone, M::AccessIsInvalid, "access"},
		{nfmOpen, nfaRead, static_cast<NFileShare>(4), M::ShareIsInvalid, "share"},
		{nfmAppend, nfaRead, nfsNone, M::AppendWithRead, nullptr},
		{nfmTruncate, nfaReadWrite, nfsNone, M::TruncateWithoutWrite, nullptr},
		{static_cast<NFileMode>(6), nfaRead, nfsNone, M::ModeIsInvalid, "mode"},
	};
	for (const Case &c : cases)
	{
		// A non-null dummy makes it visible that a failed create resets the output handle to null.
		HNFileStream hStream = reinterpret_cast<HNFileStream>(1);
		EXPECT_EQ(NFileStreamCreateExA(hundred_.c_str(), c.mode, c.access, c.share, &hStream), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, c.message, c.param);
		EXPECT_EQ(hStream, nullptr);
	}
	HNFileStream hStream;
	// Path and output pointer are both null here; the reported parameter shows that the path is
	// checked first.
	EXPECT_EQ(NFileStreamCreateExA(nullptr, nfmOpen, nfaRead, nfsNone, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::SzPathIsNull, "szPath");
	EXPECT_EQ(NFileStreamCreateExA(hundred_.c_str(), nfmOpen, nfaRead, nfsNone, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhStreamIsNull, "phStream");
	// -1, the usual invalid descriptor, is reported as a null handle.
	EXPECT_EQ(NFileStreamCreateFromHandle(-1, nfaRead, NFalse, &hStream), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HandleIsNull, "handle");
	// Descriptor 0 passes the handle check, so the access check is reached. Ownership is NFalse,
	// which leaves standard input out of the stream's hands.
	EXPECT_EQ(NFileStreamCreateFromHandle(0, static_cast<NFileAccess>(5), NFalse, &hStream), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::AccessIsInvalid, "access");
}

TEST_F(FileStreamTest, ModesOpenAndCreateAsTheyPromise)
{
	const std::string missing = root_ + "/missing.bin";
	HNFileStream hStream = reinterpret_cast<HNFileStream>(1);
	EXPECT_EQ(NFileStreamOpenReadA(Spelled(missing).c_str(), &hStream), N_E_FILE_NOT_FOUND);
	EXPECT_EQ(hStream, nullptr);
	EXPECT_EQ(KitTest::ChainCallStack(), M::AtCreateFileA);
	// The error keeps the path in the caller's spelling, backslashes included, not the form used
	// to open the file.
	EXPECT_EQ(KitTest::ErrorParam(NErrorGetLast()), Spelled(missing));
	EXPECT_EQ(NFileStreamOpenReadW(KitTest::Widen(missing).c_str(), &hStream), N_E_FILE_NOT_FOUND);
	EXPECT_EQ(KitTest::ChainCallStack(), M::AtCreateFileW);
	// A missing parent directory has a different code from a missing file, even for a mode that
	// creates files.
	EXPECT_EQ(NFileStreamCreateA((root_ + "/no/dir.bin").c_str(), nfmCreate, &hStream), N_E_DIRECTORY_NOT_FOUND);
	EXPECT_FALSE(fs::exists(missing));

	// "File exists" has no kit code of its own: the Win32 record is the error.
	EXPECT_EQ(NFileStreamCreateA(hundred_.c_str(), nfmCreateNew, &hStream), N_E_WIN32);
	// With no kit record on top, the last error itself carries the foreign number.
	EXPECT_EQ(NErrorExternalError(NErrorGetLast()), 80);
	EXPECT_EQ(hStream, nullptr);
	EXPECT_EQ(Content(hundred_).size(), 100u);
	// Opening a directory as a file counts as an access failure.
	EXPECT_EQ(NFileStreamCreateA(root_.c_str(), nfmOpen, &hStream), N_E_SECURITY);

	{
		// The lambda is called at once: it checks the create call and hands the handle to an
		// Object, which closes the file at the end of the block.
		Object created = Object([&] {
			EXPECT_EQ(NFileStreamCreateA(Spelled(missing).c_str(), nfmCreateNew, &hStream), N_OK);
			return hStream;
		}());
		// The call without an access argument chooses one from the mode: read and write for
		// nfmCreateNew, write only for nfmTruncate below.
		ExpectCapabilities(created.get(), NTrue, NTrue);
		EXPECT_TRUE(fs::exists(missing));
	}
	{
		Object reading = Object([&] {
			EXPECT_EQ(NFileStreamOpenReadA(hundred_.c_str(), &hStream), N_OK);
			return hStream;
		}());
		ExpectCapabilities(reading.get(), NTrue, NFalse);
		// The stream refuses by its own capability and answers N_E_NOT_SUPPORTED.
		EXPECT_EQ(NStreamWriteByte(reading.get(), 1), N_E_NOT_SUPPORTED);
	}
	{
		Object truncating = Object([&] {
			EXPECT_EQ(NFileStreamCreateA(hundred_.c_str(), nfmTruncate, &hStream), N_OK);
			return hStream;
		}());
		ExpectCapabilities(truncating.get(), NFalse, NTrue);
		EXPECT_EQ(LengthOf(truncating.get()), 0);
	}
	// nfmCreate accepts a file that exists already, unlike nfmCreateNew above.
	EXPECT_EQ(NFileStreamCreateA(missing.c_str(), nfmCreate, &hStream), N_OK);
	NObjectFree(hStream);
	// nfmTruncate needs an existing file and does not create one.
	EXPECT_EQ(NFileStreamCreateA((root_ + "/absent").c_str(), nfmTruncate, &hStream), N_E_FILE_NOT_FOUND);
	EXPECT_EQ(NFileStreamCreateA((root_ + "/fresh").c_str(), nfmOpenOrCreate, &hStream), N_OK);
	NObjectFree(hStream);
	EXPECT_TRUE(fs::exists(root_ + "/fresh"));
}

TEST_F(FileStreamTest, AppendStartsAtTheEndWhateverTheAccess)
{
	for (NFileAccess access : {nfaWrite, nfaReadWrite})
	{
		Object stream = Open(hundred_, nfmAppend, access);
		// The first pass starts at 100 and writes one byte, so the second, with nfaReadWrite,
		// starts at 101.
		EXPECT_EQ(PositionOf(stream.get()), 100 + (access == nfaReadWrite ? 1 : 0));
		ASSERT_EQ(NStreamWriteByte(stream.get(), 'a'), N_OK);
	}
	EXPECT_EQ(Content(hundred_), std::string(100, 'h') + "aa");
	// Append creates a missing file, whose end is position 0.
	Object created = Open(root_ + "/new", nfmAppend, nfaWrite);
	EXPECT_EQ(PositionOf(created.get()), 0);
}

TEST_F(FileStreamTest, ReadWriteSeekAndLength)
{
	Object stream = Open(root_ + "/data", nfmCreate, nfaReadWrite);
	HNStream h = stream.get();
	const Bytes data = KitTest::Sequence(100);
	ASSERT_EQ(NStreamWrite(h, data.data(), data.size()), N_OK);
	ASSERT_EQ(NStreamFlush(h), N_OK);
	EXPECT_EQ(LengthOf(h), 100);
	// An offset from the end counts backwards: 100 - 4 = 96.
	ASSERT_EQ(NStreamSeek(h, 4, nsoEnd), N_OK);
	EXPECT_EQ(PositionOf(h), 96);
	NInt byte = 0;
	ASSERT_EQ(NStreamReadByte(h, &byte), N_OK);
	EXPECT_EQ(byte, 96);
	// Reading one byte moved the position to 97, and 97 - 7 = 90.
	ASSERT_EQ(NStreamSeek(h, -7, nsoCurrent), N_OK);
	EXPECT_EQ(PositionOf(h), 90);
	EXPECT_EQ(NStreamSeek(h, 0, static_cast<NSeekOrigin>(3)), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, M::OriginIsInvalid, "origin");
	// 100 - 101 would be position -1, before the start; the seek fails and the position stays at
	// 90.
	EXPECT_EQ(NStreamSeek(h, 101, nsoEnd), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ChainCallStack(), M::AtSetFilePointer);
	EXPECT_EQ(PositionOf(h), 90);

	ASSERT_EQ(NStreamSetPosition(h, 0), N_OK);
	Bytes back(120);
	NSizeType countRead = 0;
	// Asking for 120 bytes when 100 remain is no error; the count tells how many arrived.
	ASSERT_EQ(NStreamRead(h, back.data(), back.size(), &countRead), N_OK);
	EXPECT_EQ(countRead, 100u);
	back.resize(100);
	EXPECT_EQ(back, data);
	ASSERT_EQ(NStreamRead(h, back.data(), 10, &countRead), N_OK);
	EXPECT_EQ(countRead, 0u);
	// The end of the file is reported as N_OK with -1, a value no byte from 0 to 255 can have.
	ASSERT_EQ(NStreamReadByte(h, &byte), N_OK);
	EXPECT_EQ(byte, -1);

	// The position stood at 100, past the new end, and comes back to 10.
	ASSERT_EQ(NStreamSetLength(h, 10), N_OK);
	EXPECT_EQ(LengthOf(h), 10);
	EXPECT_EQ(PositionOf(h), 10);
	// Beyond the end a write extends the file.
	ASSERT_EQ(NStreamSetPosition(h, 20), N_OK);
	// One byte at position 20 makes the length 21, though positions 10 to 19 were not written
	// since the cut.
	ASSERT_EQ(NStreamWriteByte(h, 0xEE), N_OK);
	EXPECT_EQ(LengthOf(h), 21);
}

TEST_F(FileStreamTest, SharingConflictsAreRefused)
{
	Object reading = Object([&] {
		HNFileStream hStream = nullptr;
		EXPECT_EQ(NFileStreamOpenReadA(hundred_.c_str(), &hStream), N_OK);
		return hStream;
	}());
	// Two readers can coexist because each allows the other to read.
	Object secondReader = Open(hundred_, nfmOpen, nfaRead, nfsRead);
	HNFileStream hStream = nullptr;
	// The readers share reading only: a writer, or a truncating create, is
	// refused and leaves the file as it was.
	EXPECT_EQ(NFileStreamCreateExA(hundred_.c_str(), nfmOpen, nfaWrite, nfsReadWrite, &hStream), N_E_SECURITY);
	EXPECT_EQ(hStream, nullptr);
	EXPECT_EQ(KitTest::ChainCallStack(), M::AtCreateFileA);
	// nfmCreate would empty the file, so the conflict has to be found before anything is
	// truncated; the size check below proves it.
	EXPECT_EQ(NFileStreamCreateA(hundred_.c_str(), nfmCreate, &hStream), N_E_SECURITY);
	EXPECT_EQ(Content(hundred_).size(), 100u);
	// A newcomer that shares nothing cannot join readers either.
	EXPECT_EQ(NFileStreamCreateExA(hundred_.c_str(), nfmOpen, nfaRead, nfsNone, &hStream), N_E_SECURITY);
	// Both readers must be gone before a writer that shares nothing can open the file.
	reading.reset();
	secondReader.reset();
	Object writer = Open(hundred_, nfmOpen, nfaWrite, nfsNone);
	EXPECT_EQ(NFileStreamOpenReadA(hundred_.c_str(), &hStream), N_E_SECURITY);
	// Closing the writer releases its claim, so the same open call now succeeds.
	writer.reset();
	EXPECT_EQ(NFileStreamOpenReadA(hundred_.c_str(), &hStream), N_OK);
	NObjectFree(hStream);
}

TEST_F(FileStreamTest, HandlesAreClosedOnlyWhenOwned)
{
	for (NBool owns : {NFalse, NTrue})
	{
		const int fd = open(hundred_.c_str(), O_RDONLY);
		ASSERT_GE(fd, 0);
		HNFileStream hStream = nullptr;
		ASSERT_EQ(NFileStreamCreateFromHandle(fd, nfaRead, owns, &hStream), N_OK);
		ExpectCapabilities(hStream, NTrue, NFalse);
		NIntPtr handle = -1;
		ASSERT_EQ(NFileStreamGetHandle(hStream, &handle), N_OK);
		EXPECT_EQ(handle, fd);
		EXPECT_EQ(LengthOf(hStream), 100);
		NObjectFree(hStream);
		// fcntl returns -1 for a closed descriptor, so the descriptor must still be open exactly
		// when the stream did not own it.
		EXPECT_EQ(fcntl(fd, F_GETFD) != -1, !owns);
		// An owned descriptor is closed already; closing it again could hit a descriptor that has
		// since reused the number.
		if (!owns) close(fd);
	}
	NIntPtr handle;
	EXPECT_EQ(NFileStreamGetHandle(nullptr, &handle), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HStreamIsNull, "hStream");
	Object reading = Open(hundred_, nfmOpen, nfaRead);
	EXPECT_EQ(NFileStreamGetHandle(reading.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhValueIsNull, "phValue");
}

// A pipe or socket whose reader has gone makes a write fail; it must not end
// the process with SIGPIPE, nor leave the signal pending for the thread.
TEST_F(FileStreamTest, WritingToAGoneReaderFails)
{
	struct Kind
	{
		const char *name;
		bool socket;
	};
	for (const Kind kind : {Kind{"pipe", false}, Kind{"socket", true}})
	{
		SCOPED_TRACE(kind.name);
		int ends[2];
		ASSERT_EQ(kind.socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
		// Closing the reading side first makes later writes to ends[1] fail with EPIPE, which by
		// default also raises SIGPIPE.
		close(ends[0]);
		HNFileStream hStream = nullptr;
		// The stream owns ends[1], so no separate close is needed.
		ASSERT_EQ(NFileStreamCreateFromHandle(ends[1], nfaWrite, NTrue, &hStream), N_OK);
		Object stream(hStream);
		const Bytes bytes(16, 'x');
		EXPECT_LT(NStreamWrite(hStream, bytes.data(), bytes.size()), 0);
		EXPECT_LT(NStreamWriteByte(hStream, 1), 0);
		sigset_t pending;
		// Blocking the signal alone would leave it pending, to strike once it is unblocked; this
		// checks that nothing was left behind.
		sigpending(&pending);
		EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
	}
}

}

} // namespace FileStreamCases
