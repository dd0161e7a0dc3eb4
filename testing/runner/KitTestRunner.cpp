// Runs one CTest entry's command and makes sure the entry ends, names what
// failed, and leaves no process behind:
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
// - once the command has ended, however it ended, kills every process it
//   left behind and waits for each, naming them;
// - is the outer bound: the test program's guard (KitWatchdog.h) tells the
//   runner each phase as it begins, and a phase that outlasts the per-test
//   limit and a minute (a program its own guard could not end) is ended
//   here, command and peers together;
// - names the phase a program was in when it failed or a signal ended it.
// Its exit status is the command's (128 + the signal for a signal), or 1
// when the runner ended the command.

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
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds margin(60);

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

// The runner's children: its own and every orphan handed to it.
std::vector<pid_t> Children()
{
	std::vector<pid_t> children;
	const pid_t self = getpid();
	for (const KitTest::ProcessEntry &process : KitTest::ListProcesses())
		if (process.parent == self && process.state != 'Z') children.push_back(process.pid);
	return children;
}

// Kills what the command left running and waits for all of it.  A killed
// process's own children are handed to the runner in turn, so this goes on
// until none is left.
void EndWhatIsLeft()
{
	for (;;)
	{
		while (waitpid(-1, nullptr, WNOHANG) > 0)
		{
		}
		const std::vector<pid_t> children = Children();
		if (children.empty()) break;
		for (const pid_t pid : children)
		{
			const std::string command = KitTest::ProcessCommand(pid);
			if (kill(pid, SIGKILL) == 0)
				Say("ended process " + std::to_string(pid) + " (" + command + "), which the test left running");
		}
		for (const pid_t pid : children) waitpid(pid, nullptr, 0);
	}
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
	bool killed = false; // by the runner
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
		for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;)
			if (pid == command) ended = true;
		if (ended) break;
		if (g_stopSignal && !killed)
		{
			Say("asked to stop by signal " + SignalName(g_stopSignal) + " during " + phase +
				"; the test program and every process it started are ended");
			kill(command, SIGKILL);
			killed = true;
		}
		if (!killed && Clock::now() >= deadline)
		{
			Say(phase + " did not finish within " + std::to_string(bound.count()) +
				" s (the per-test limit and a minute); the test program and every process it started are ended");
			kill(command, SIGKILL);
			killed = true;
		}
	}

	int exitCode = 1;
	if (killed)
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
	EndWhatIsLeft();
	return exitCode;
}
