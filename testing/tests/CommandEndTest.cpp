// Whatever a test does while a process it started runs (it hangs, fails,
// crashes, aborts, is killed, passes, or is stopped where its guard cannot
// end it), the test command's entry ends within the per-test limit and a
// minute with the program's own status, names the test or phase, names and
// ends what the test left running (asked first, then killed), and fails a
// program that passed but left a process running: one row per kind of
// process a test starts (one whose main thread has ended while another
// thread runs on among them) and way of failing.  The fixtures
// are run only by this table, each in a program of its own.

#include <KitCommandEnd.h>
#include <KitProcesses.h>
#include <KitPython.h>
#include <KitServer.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CommandEndCases
{

namespace
{

const char *const gui = KIT_TESTING_DIR "/gui-test.sh";

std::string IdlePeer()
{
	return KIT_TESTING_DIR "/tests/idle_peer.py";
}

// A python3 peer, as the scripted cameras start, with a file it removes
// when it is asked to end.
TEST(CommandEndFixture, DISABLED_PythonPeer)
{
	if (KitTest::FixtureFailure().empty()) return;
	KitTest::Server peer(IdlePeer(), {KitTest::FixturePeerFile()});
	ASSERT_TRUE(peer.Started());
	KitTest::ActOutFixtureFailure();
}

// A python3 helper that reads what the program writes to it and ends, with
// a status of its own, at the end of that pipe: it ends with the program.
TEST(CommandEndFixture, DISABLED_PeerEndingWithTheProgram)
{
	if (KitTest::FixtureFailure().empty()) return;
	FILE *pipe = popen((std::string(KitTest::PythonProgram()) + " -c 'import sys; sys.stdin.read(); sys.exit(3)'").c_str(), "w");
	ASSERT_NE(pipe, nullptr);
	KitTest::ActOutFixtureFailure();
}

// A peer read through popen, as the scripted RTSP server is.
TEST(CommandEndFixture, DISABLED_PipedPeer)
{
	if (KitTest::FixtureFailure().empty()) return;
	FILE *pipe = popen((std::string(KitTest::PythonProgram()) + " " + IdlePeer()).c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	char line[64] = {};
	ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
	KitTest::ActOutFixtureFailure();
}

// A forked peer, as GStreamer's RTSP server is.
TEST(CommandEndFixture, DISABLED_ForkedPeer)
{
	if (KitTest::FixtureFailure().empty()) return;
	const pid_t pid = fork();
	if (pid == 0)
	{
		execl("/bin/sleep", "sleep", "3600", static_cast<char *>(nullptr));
		_exit(127);
	}
	ASSERT_GT(pid, 0);
	KitTest::ActOutFixtureFailure();
}

// A forked peer whose main thread has ended (pthread_exit) while another of
// its threads runs on, as a library's worker thread keeps a helper going:
// /proc shows its main thread's state, a zombie's, and its command line is
// gone with that thread.  The fixture names it itself, and the peer lets go
// of the entry's output, so that a runner that takes it for a zombie passes
// the entry at once rather than waiting for the output to close.
char g_leaderEndedFile[4096];

void *RunOn(void *)
{
	for (;;) pause();
}

TEST(CommandEndFixture, DISABLED_PeerWhoseMainThreadEnded)
{
	if (KitTest::FixtureFailure().empty()) return;
	const std::string file = KitTest::FixturePeerFile();
	ASSERT_LT(file.size(), sizeof g_leaderEndedFile);
	file.copy(g_leaderEndedFile, file.size());
	const pid_t pid = fork();
	if (pid == 0)
	{
		const int null = open("/dev/null", O_WRONLY);
		dup2(null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		struct sigaction asked = {};
		asked.sa_handler = [](int) {
			unlink(g_leaderEndedFile);
			_exit(0);
		};
		sigaction(SIGTERM, &asked, nullptr);
		pthread_t thread;
		if (pthread_create(&thread, nullptr, RunOn, nullptr) != 0) _exit(127);
		// The main thread alone ends, as by pthread_exit, whose unwinding
		// the test's frames would stop (GoogleTest catches everything).
		syscall(SYS_exit, 0);
	}
	ASSERT_GT(pid, 0);
	char state = 0;
	for (int i = 0; i < 1000 && state != 'Z'; ++i)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		for (const KitTest::ProcessEntry &entry : KitTest::ListProcesses())
			if (entry.pid == pid) state = entry.state;
	}
	ASSERT_EQ(state, 'Z') << "the peer's main thread did not end";
	std::printf("fixture process %d\n", static_cast<int>(pid));
	KitTest::ActOutFixtureFailure();
}

// A command that std::system runs while the test fails on another thread,
// as ffmpeg making a clip.
TEST(CommandEndFixture, DISABLED_SystemCommand)
{
	if (KitTest::FixtureFailure().empty()) return;
	const std::string started = "/tmp/kit-command-end-" + std::to_string(getpid());
	std::thread([started] {
		// The shell makes the file itself: a command making it would be
		// ending just as the fixture lists what runs, and a process that
		// ends by itself is no leftover for the runner to name.
		[[maybe_unused]] const int status = std::system((": > '" + started + "' && sleep 3600").c_str());
	}).detach();
	while (access(started.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
	unlink(started.c_str());
	KitTest::ActOutFixtureFailure();
}

// A test that fails an assertion ("fail"), or a program whose tests all
// pass and whose end fails ("teardown"), beside a test that passes.
TEST(CommandEndFixture, DISABLED_AssertionFailing)
{
	if (KitTest::FixtureFailure() == "fail") ADD_FAILURE() << "the fixture's failure";
	if (KitTest::FixtureFailure() == "teardown") std::atexit([] { std::_Exit(EXIT_FAILURE); });
}

TEST(CommandEndFixture, DISABLED_AssertionPassing)
{
}

std::unique_ptr<KitTest::Server> StartIdlePeer()
{
	return std::make_unique<KitTest::Server>(IdlePeer(), std::vector<std::string>{});
}

// A peer that the suite starts in its set-up, and a set-up that fails while
// it runs, as the exit table's camera.
class CommandEndSetUpFixture : public KitTest::SetUpFailureFixture<StartIdlePeer>
{
};

TEST_F(CommandEndSetUpFixture, DISABLED_Nothing)
{
}

const KitTest::CommandEndFixture peerFixtures[] = {
	{"PythonPeer", "CommandEndFixture.DISABLED_PythonPeer", "test CommandEndFixture.DISABLED_PythonPeer"},
	{"PeerEndingWithTheProgram", "CommandEndFixture.DISABLED_PeerEndingWithTheProgram",
		"test CommandEndFixture.DISABLED_PeerEndingWithTheProgram", "", true},
	{"PipedPeer", "CommandEndFixture.DISABLED_PipedPeer", "test CommandEndFixture.DISABLED_PipedPeer"},
	{"ForkedPeer", "CommandEndFixture.DISABLED_ForkedPeer", "test CommandEndFixture.DISABLED_ForkedPeer"},
	{"SystemCommand", "CommandEndFixture.DISABLED_SystemCommand", "test CommandEndFixture.DISABLED_SystemCommand"},
	{"PeerOfTheSuiteSetUp", "CommandEndSetUpFixture.*", "the program's start-up before its first test"},
	{"PythonPeerBesideAnXServer", "CommandEndFixture.DISABLED_PythonPeer", "test CommandEndFixture.DISABLED_PythonPeer", gui},
	{"PeerWhoseMainThreadEnded", "CommandEndFixture.DISABLED_PeerWhoseMainThreadEnded",
		"test CommandEndFixture.DISABLED_PeerWhoseMainThreadEnded"},
};

std::vector<KitTest::CommandEndCase> CommandEndCases()
{
	std::vector<KitTest::CommandEndCase> cases =
		KitTest::CommandEndCases(std::vector<KitTest::CommandEndFixture>(std::begin(peerFixtures), std::end(peerFixtures)));
	// A program its guard cannot end: it waits a minute for the runner's
	// bound, once alone and once under the X server's wrapper, which must
	// still get to end its server and remove its folder.
	cases.push_back({peerFixtures[0], "stop"});
	cases.push_back({peerFixtures[6], "stop"});
	return cases;
}

class CommandEnd : public KitTest::CommandEndTable
{
};

TEST_P(CommandEnd, EndsNamesTheFailureAndLeavesNoProcess)
{
	KitTest::ExpectFixtureEntryEnds(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Peers, CommandEnd, ::testing::ValuesIn(CommandEndCases()), KitTest::CommandEndCaseName);

// A program whose test failed ends with status 1 after its last test; the
// entry names the failed tests there, and blames the end itself only when
// every test passed.
TEST(ProgramEndTest, TheEntryNamesTheTestsThatFailedOrTheEnd)
{
	struct Case
	{
		const char *failure;
		int status;
		// The runner's line, "" for none.
		const char *said;
	};
	const Case cases[] = {
		{"fail", 1,
			"kit_test_runner: the test program ended with status 1 during the program's end after its tests, of which 1 "
			"failed: CommandEndFixture.DISABLED_AssertionFailing\n"},
		{"teardown", 1,
			"kit_test_runner: the test program ended with status 1 during the program's end after its tests, all of "
			"which passed\n"},
		{"pass", 0, ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.failure);
		const KitTest::CommandEnd end = KitTest::RunFixtureEntry("CommandEndFixture.DISABLED_Assertion*", c.failure, 300);
		ASSERT_TRUE(end.ended) << end.output;
		EXPECT_EQ(end.exitStatus, c.status) << end.output;
		if (*c.said)
			EXPECT_NE(end.output.find(c.said), std::string::npos) << end.output;
		else
			EXPECT_EQ(end.output.find("kit_test_runner: the test program ended"), std::string::npos) << end.output;
	}
}

}

}
