// Runs one CTest entry's command and makes sure the entry ends, names what
// failed, passes only what passed, and leaves no process behind:
//     kit_test_runner PROGRAM [ARGUMENTS...]
//
// A test may start peers (scripted cameras and RTSP servers, python3
// oracles, ffmpeg, an X server) and then hang, crash, abort or be killed.
// A peer left running would keep the entry's output open, and CTest waits
// for that output to close, so one crash would block the whole command.
// The runner therefore
// - becomes the reaper of every process the command starts (a child
//   subreaper): a peer whose parent ends is handed to the runner, not to
//   init, so none can slip away;
// - keeps the command's own wait status apart from those of the orphans it
//   reaps: a peer that ends in the same instant as the program (at the end
//   of a pipe or socket it reads, or by a parent-death signal) never stands
//   in for the program;
// - counts a process as running while any of its threads runs: one whose
//   main thread has ended (pthread_exit) shows as a zombie and runs on;
// - once the command has ended, however it ended, gives what the command
//   started a short while (leftGrace) to end by itself, then names each
//   process still running, asks it to end (SIGTERM, so that an X server or a
//   python peer can remove its files) and kills it (SIGKILL) only if it has
//   not ended a short while (termGrace) later;
// - is the outer bound: the test program's guard (KitWatchdog.h) tells the
//   runner each phase as it begins, and a phase that outlasts the per-test
//   limit and a minute (a program its own guard could not end) is ended
//   here, command and peers together, asked first as above, so that a
//   wrapper such as testing/gui-test.sh can end its X server and remove its
//   folder;
// - names the phase a program was in when it failed or a signal ended it.
// Its exit status is the command's (128 + the signal for a signal); 1 when
// the runner ended the command, or when the command passed but left a
// process running: a test must end what it starts.

#include "KitProcesses.h"
#include "KitTimeLimit.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds margin(60);
// A peer that ends with the program (its pipe or socket closes, its
// parent-death signal comes) has ended well within this even on a loaded
// machine; what still runs then was left running.
constexpr std::chrono::seconds leftGrace(3);
// What a process asked to end (SIGTERM) gets before it is killed.
constexpr std::chrono::seconds termGrace(5);

volatile sig_atomic_t g_stopSignal = 0;

void AskedToStop(int signalNumber)
{
	g_stopSignal = signalNumber;
}

void Say(const std::string &text)
{
	std::fprintf(stderr, "kit_test_runner: %s\n", text.c_str());
	std::fflush(stderr);
}

// Reaps every child that has ended.  Only the command's own wait status is
// kept: an orphan reaped in the same sweep must not overwrite it.
void Reap(pid_t command, int &commandStatus, bool &commandEnded)
{
	int status = 0;
	for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;)
		if (pid == command)
		{
			commandStatus = status;
			commandEnded = true;
		}
}

void ReapOrphans()
{
	while (waitpid(-1, nullptr, WNOHANG) > 0)
	{
	}
}

// Asks a process to end; a stopped one is continued so that it can.
void AskToEnd(pid_t pid)
{
	kill(pid, SIGTERM);
	kill(pid, SIGCONT);
}

// Waits until nothing the runner started runs any more (true), or until
// the time given (false).
bool AllEndBy(Clock::time_point until)
{
	for (;;)
	{
		ReapOrphans();
		if (KitTest::Descendants(getpid()).empty()) return true;
		if (Clock::now() >= until) return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
}

// Ends what the command left running and waits for all of it; the count of
// processes it named.  A process ended here may hand its own children to
// the runner in turn, so this goes on until none is left.
size_t EndWhatIsLeft()
{
	if (AllEndBy(Clock::now() + leftGrace)) return 0;
	std::set<pid_t> named;
	for (;;)
	{
		ReapOrphans();
		const std::vector<pid_t> left = KitTest::Descendants(getpid());
		if (left.empty()) break;
		for (const pid_t pid : left)
		{
			const std::string command = KitTest::ProcessCommand(pid);
			AskToEnd(pid);
			if (named.insert(pid).second)
				Say("ended process " + std::to_string(pid) + " (" + command + "), which the test left running");
		}
		if (AllEndBy(Clock::now() + termGrace)) break;
		for (const pid_t pid : KitTest::Descendants(getpid()))
			if (kill(pid, SIGKILL) == 0)
				Say("process " + std::to_string(pid) + " did not end within " + std::to_string(termGrace.count()) +
					" s of being asked to; it is killed");
		AllEndBy(Clock::now() + termGrace);
	}
	return named.size();
}

std::string SignalName(int signalNumber)
{
	const char *szName = strsignal(signalNumber);
	return std::to_string(signalNumber) + " (" + (szName ? szName : "unknown") + ")";
}

}

int main(int argc, char **argv)
{
	if (argc < 2)
	{
		Say("usage: kit_test_runner PROGRAM [ARGUMENTS...]");
		return 2;
	}
	const KitTest::TimeLimitSetting limit = KitTest::ReadTestTimeLimit(std::getenv("KIT_TEST_TIME_LIMIT"));
	if (!limit.error.empty())
	{
		Say(limit.error);
		return 1;
	}
	const std::chrono::seconds bound = std::chrono::seconds(limit.seconds) + margin;

	if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
	{
		Say(std::string("cannot reap the command's processes: ") + std::strerror(errno));
		return 1;
	}
	struct sigaction stop = {};
	stop.sa_handler = AskedToStop;
	for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &stop, nullptr);

	int phaseSockets[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, phaseSockets) != 0)
	{
		Say(std::string("cannot make the phase socket: ") + std::strerror(errno));
		return 1;
	}
	const pid_t runner = getpid();
	const pid_t command = fork();
	if (command < 0)
	{
		Say(std::string("cannot start the command: ") + std::strerror(errno));
		return 1;
	}
	if (command == 0)
	{
		// The runner has one thread, so the command goes when the runner does.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		if (getppid() != runner) _exit(127);
		for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) signal(signalNumber, SIG_DFL);
		const int phaseFd = dup(phaseSockets[1]); // without close-on-exec
		if (phaseFd >= 0) setenv("KIT_TEST_PHASE_FD", std::to_string(phaseFd).c_str(), 1);
		execvp(argv[1], argv + 1);
		std::fprintf(stderr, "kit_test_runner: cannot run %s: %s\n", argv[1], std::strerror(errno));
		_exit(127);
	}
	close(phaseSockets[1]);

	std::string phase = "the program's start-up";
	std::string partial;
	Clock::time_point deadline = Clock::now() + bound;
	int status = 0;
	bool ended = false;  // the command has ended
	bool ending = false; // the runner asked it to end
	Clock::time_point killAt;
	int kills = 0; // 1: its processes were killed, 2: the command too
	while (!ended)
	{
		pollfd watched = {phaseSockets[0], POLLIN, 0};
		// The command's end is seen within this, the phase's lines at once.
		if (poll(&watched, phaseSockets[0] >= 0 ? 1 : 0, 200) > 0)
		{
			char buffer[4096];
			const ssize_t count = read(phaseSockets[0], buffer, sizeof buffer);
			if (count <= 0)
			{
				close(phaseSockets[0]);
				phaseSockets[0] = -1;
			}
			for (ssize_t i = 0; i < count; ++i)
			{
				if (buffer[i] != '\n')
				{
					if (partial.size() < 4096) partial += buffer[i];
					continue;
				}
				phase = partial;
				partial.clear();
				deadline = Clock::now() + bound;
			}
		}
		Reap(command, status, ended);
		if (ended) break;
		std::string why;
		if (g_stopSignal && !ending)
			why = "asked to stop by signal " + SignalName(g_stopSignal) + " during " + phase;
		else if (!ending && Clock::now() >= deadline)
			why = phase + " did not finish within " + std::to_string(bound.count()) + " s (the per-test limit and a minute)";
		if (!why.empty())
		{
			Say(why + "; the test program and every process it started are ended");
			// Asked first, all of them at once: the program goes, and a
			// wrapper waiting for it gets to end its own peers and remove
			// its files.
			for (const pid_t pid : KitTest::Descendants(getpid())) AskToEnd(pid);
			ending = true;
			killAt = Clock::now() + termGrace;
		}
		if (ending && kills < 2 && Clock::now() >= killAt)
		{
			// The command last, so that a wrapper still cleans up after a
			// program that would not end.
			if (kills == 0)
				for (const pid_t pid : KitTest::Descendants(getpid()))
					if (pid != command) kill(pid, SIGKILL);
			if (kills == 1) kill(command, SIGKILL);
			++kills;
			killAt = Clock::now() + termGrace;
		}
	}

	int exitCode = 1;
	if (ending)
		exitCode = 1;
	else if (WIFEXITED(status))
	{
		exitCode = WEXITSTATUS(status);
		// A sanitizer's report ends the program this way too.
		if (exitCode != 0) Say("the test program ended with status " + std::to_string(exitCode) + " during " + phase);
	}
	else if (WIFSIGNALED(status))
	{
		Say("the test program was ended by signal " + SignalName(WTERMSIG(status)) + " during " + phase);
		exitCode = 128 + WTERMSIG(status);
	}
	const size_t left = EndWhatIsLeft();
	if (left > 0 && exitCode == 0)
	{
		Say("the test program passed but left " + std::to_string(left) +
			(left == 1 ? " process" : " processes") + " running; a test must end what it starts");
		exitCode = 1;
	}
	return exitCode;
}
