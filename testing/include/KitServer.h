#ifndef KIT_SERVER_H_INCLUDED
#define KIT_SERVER_H_INCLUDED

// A python3 peer a test starts: the script runs with its arguments and
// prints one line when it listens; the peer is ended by its process id when
// the object goes (SIGTERM, then waited for).

#include <string>
#include <vector>

namespace KitTest
{

class Server
{
public:
	Server(const std::string &script, const std::vector<std::string> &arguments);
	~Server();
	Server(const Server &) = delete;
	Server &operator=(const Server &) = delete;

	// The line the peer printed when ready ("" when it ended before).
	const std::string &ReadyLine() const { return ready_; }
	bool Started() const { return pid_ > 0 && !ready_.empty(); }
	// The next line the peer prints after that one, once it is printed
	// ("" when the peer ended first); the per-test guard bounds the wait.
	std::string NextLine();
	// Ends the peer now.
	void Stop();

private:
	int pid_ = -1;
	int out_ = -1;
	std::string ready_;
};

}

#endif
