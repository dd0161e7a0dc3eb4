/*
 * Runs a python3 script as a child process and reads its stdout through a pipe. The constructor
 * blocks until the first line, kept in ready_, or the end of the output; NextLine returns the
 * lines after it, and Stop ends the child before closing the pipe.
 */
#include <KitServer.h>

#include <KitPython.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace KitTest
{

Server::Server(const std::string &script, const std::vector<std::string> &arguments)
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0) return;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
	std::vector<std::string> words{PythonProgram(), script};
	words.insert(words.end(), arguments.begin(), arguments.end());
	std::vector<char *> argv;
	for (std::string &word : words) argv.push_back(word.data());
	argv.push_back(nullptr);
	pid_t pid = -1;
	if (posix_spawnp(&pid, PythonProgram(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
	posix_spawn_file_actions_destroy(&actions);
	// With the parent's write end left open, the read below would wait forever on a child that
	// exits without printing a line.
	close(pipeEnds[1]);
	out_ = pipeEnds[0];
	char c;
	while (pid_ > 0 && read(out_, &c, 1) == 1 && c != '\n') ready_ += c;
}

std::string Server::NextLine()
{
	std::string line;
	char c;
	while (out_ >= 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
	return line;
}

void Server::Stop()
{
	if (pid_ > 0)
	{
		kill(pid_, SIGTERM);
		int status = 0;
		waitpid(pid_, &status, 0);
		// Makes a second Stop, such as the destructor's, skip the child already reaped.
		pid_ = -1;
	}
	if (out_ >= 0)
	{
		close(out_);
		out_ = -1;
	}
}

Server::~Server()
{
	Stop();
}

}
