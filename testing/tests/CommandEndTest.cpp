// Whatever a test does while a process it started runs (it hangs, crashes,
// aborts, is killed, or is stopped where its guard cannot end it), the
// test command's entry ends within the per-test limit and a minute, names
// the test or phase, and leaves none of the test's processes running: one
// row per kind of process a test starts and way of failing.  The fixtures
// are run only by this table, each in a program of its own.

#include <KitCommandEnd.h>
#include <KitPython.h>
#include <KitServer.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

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

// A python3 peer, as the scripted cameras start.
TEST(CommandEndFixture, DISABLED_PythonPeer)
{
	if (KitTest::FixtureFailure().empty()) return;
	KitTest::Server peer(IdlePeer(), {});
	ASSERT_TRUE(peer.Started());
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

// A command that std::system runs while the test fails on another thread,
// as ffmpeg making a clip.
TEST(CommandEndFixture, DISABLED_SystemCommand)
{
	if (KitTest::FixtureFailure().empty()) return;
	const std::string started = "/tmp/kit-command-end-" + std::to_string(getpid());
	std::thread([started] {
		[[maybe_unused]] const int status = std::system(("touch '" + started + "' && sleep 3600").c_str());
	}).detach();
	while (access(started.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
	unlink(started.c_str());
	KitTest::ActOutFixtureFailure();
}

// A peer that the suite starts in its set-up, and a set-up that fails while
// it runs, as the exit table's camera.
class CommandEndSetUpFixture : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		if (KitTest::FixtureFailure().empty()) return;
		peer_ = new KitTest::Server(IdlePeer(), {});
		KitTest::ActOutFixtureFailure();
	}

	static KitTest::Server *peer_;
};

KitTest::Server *CommandEndSetUpFixture::peer_ = nullptr;

TEST_F(CommandEndSetUpFixture, DISABLED_Nothing)
{
}

struct PeerCase
{
	const char *name;
	const char *filter;
	const char *phase;   // the phase the fixture fails in, as the entry names it
	const char *wrapper; // between the runner and the program
};

struct CommandEndCase
{
	PeerCase peer;
	std::string failure;
};

void PrintTo(const CommandEndCase &c, std::ostream *os)
{
	*os << c.peer.name << " " << c.failure;
}

const PeerCase peerCases[] = {
	{"PythonPeer", "CommandEndFixture.DISABLED_PythonPeer", "test CommandEndFixture.DISABLED_PythonPeer", ""},
	{"PipedPeer", "CommandEndFixture.DISABLED_PipedPeer", "test CommandEndFixture.DISABLED_PipedPeer", ""},
	{"ForkedPeer", "CommandEndFixture.DISABLED_ForkedPeer", "test CommandEndFixture.DISABLED_ForkedPeer", ""},
	{"SystemCommand", "CommandEndFixture.DISABLED_SystemCommand", "test CommandEndFixture.DISABLED_SystemCommand", ""},
	{"PeerOfTheSuiteSetUp", "CommandEndSetUpFixture.*", "the program's start-up before its first test", ""},
	{"PythonPeerBesideAnXServer", "CommandEndFixture.DISABLED_PythonPeer", "test CommandEndFixture.DISABLED_PythonPeer", gui},
};

std::vector<CommandEndCase> CommandEndCases()
{
	std::vector<CommandEndCase> cases;
	for (const PeerCase &peer : peerCases)
		for (const std::string &failure : KitTest::QuickFixtureFailures()) cases.push_back({peer, failure});
	// A program its guard cannot end, once: it waits a minute for the
	// runner's bound.
	cases.push_back({peerCases[0], "stop"});
	return cases;
}

class CommandEnd : public ::testing::TestWithParam<CommandEndCase>
{
};

TEST_P(CommandEnd, EndsNamesTheFailureAndLeavesNoProcess)
{
	const CommandEndCase &c = GetParam();
	KitTest::ExpectFixtureEntryEnds(c.peer.name, c.peer.filter, c.failure, c.peer.phase, c.peer.wrapper);
}

INSTANTIATE_TEST_SUITE_P(Peers, CommandEnd, ::testing::ValuesIn(CommandEndCases()),
	[](const ::testing::TestParamInfo<CommandEndCase> &info) {
		return std::string(info.param.peer.name) + "_" + info.param.failure;
	});

}

}
