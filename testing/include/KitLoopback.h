#ifndef KIT_LOOPBACK_H_INCLUDED
#define KIT_LOOPBACK_H_INCLUDED

// Peers of a test on a loopback address of the test process's own: a
// scripted or silent camera must listen on its fixed port (80, 554), and
// shards and single-test entries run the same tables at once, each in a
// process of its own.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace KitTest
{

// The test process's own loopback addresses: index 0 to 7 name eight
// addresses that no other process's index names (for process ids below
// 2,064,000), none in 127.0.0.0/16, where other programs listen.  A test
// that needs several cameras at once, each on its fixed port, gives each
// an index of its own; so is an address where nobody listens, for a camera
// that is not there.
constexpr unsigned processLoopbackAddresses = 8;

inline std::string ProcessLoopbackAddress(unsigned index = 0)
{
	unsigned long slot = static_cast<unsigned long>(getpid()) * processLoopbackAddresses + index % processLoopbackAddresses;
	const unsigned long fourth = 1 + slot % 254;
	slot /= 254;
	const unsigned long third = slot % 256;
	slot /= 256;
	const unsigned long second = 1 + slot % 254;
	return "127." + std::to_string(second) + "." + std::to_string(third) + "." + std::to_string(fourth);
}

// A socket listening on ip:port (address reuse on), or -1 when ip:port
// could not be bound; the caller closes it.
int LoopbackListener(const std::string &ip, int port);

// A listener on ip:port (0: a free port) whose accept queue one
// connection, never taken, fills, so that the kernel drops every further
// SYN: a peer whose connects go unanswered until the caller's own bound.
class DroppingListener
{
public:
	DroppingListener(const std::string &ip, int port);
	DroppingListener(const DroppingListener &) = delete;
	DroppingListener &operator=(const DroppingListener &) = delete;
	~DroppingListener();

	// False when it could not be set up (the test says so and stops).
	bool Dropping() const { return port_ >= 0; }
	int Port() const { return port_; }

private:
	int listener_ = -1, filler_ = -1, port_ = -1;
};

// A peer on ip:port that takes every connection and says nothing: a camera
// that accepts and never answers.  Closing it closes them all; so does its
// end.
class SilentPeer
{
public:
	// What a peer says to a request (the text up to its blank line) before
	// it falls silent; an empty answer: silent from that request on.
	using Script = std::function<std::string(const std::string &request)>;

	SilentPeer(const std::string &ip, int port);
	// A peer that answers each connection's requests, in turn, by script
	// until it says nothing; the connection counts as taken from then on.
	// A connection that its client closes first is closed.
	SilentPeer(const std::string &ip, int port, Script script);
	SilentPeer(const SilentPeer &) = delete;
	SilentPeer &operator=(const SilentPeer &) = delete;
	~SilentPeer();

	// False when ip:port could not be bound (the test says so and stops).
	bool Listening() const { return listening_; }
	// Until a connection came; the per-test guard bounds the wait.
	void WaitForConnection() { WaitForConnections(1); }
	// Until count connections came in all.
	void WaitForConnections(size_t count);
	// The connections taken so far (each holds a descriptor of this
	// process until Close).
	size_t Taken();
	void Close();

private:
	void Take();
	// Answers by the script until it falls silent; false when the client
	// went first.
	bool Serve(int fd);

	Script script_;
	std::atomic<bool> closing_{false};
	int listener_ = -1;
	bool listening_ = false;
	std::thread thread_;
	std::mutex mutex_;
	std::condition_variable came_;
	std::vector<int> taken_;
};

}

#endif
