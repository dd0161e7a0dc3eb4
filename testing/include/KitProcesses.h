#ifndef KIT_PROCESSES_H_INCLUDED
#define KIT_PROCESSES_H_INCLUDED

// The system's processes as /proc shows them, for the test runner and the
// command-end tables, which both look for what a test left running.

#include <string>
#include <vector>

#include <sys/types.h>

namespace KitTest
{

struct ProcessEntry
{
	pid_t pid = 0;
	char state = 0; // its main thread's: 'Z' once that thread has ended
	pid_t parent = 0;
	pid_t group = 0;
	// Every thread has ended: a zombie, not yet waited for.  A main thread
	// that ended (pthread_exit) while another goes on shows 'Z' too, and
	// its process runs on.
	bool ended = false;
};

// Every process that could be read; one that ends while the table is read
// is left out.
std::vector<ProcessEntry> ListProcesses();

// Whether the process is there and a thread of it still runs (false for a
// zombie).
bool ProcessRuns(pid_t pid);

// The processes that descend from ancestor and are still running (zombies,
// which have ended, left out), from one reading of the table.
std::vector<pid_t> Descendants(pid_t ancestor);

// A process's command line, its arguments joined by spaces and cut at 200
// characters, taken from a thread still running when the main thread has
// ended ("" when it is gone).
std::string ProcessCommand(pid_t pid);

}

#endif
