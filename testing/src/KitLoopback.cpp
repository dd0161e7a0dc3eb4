/*
 * Gives tests TCP peers that misbehave on purpose, all built on one helper that opens a listening
 * IPv4 socket. One peer fills its own accept queue so that later connects get no answer; the other
 * accepts on a thread, may answer requests through a script, and then holds the connections open
 * in silence. That thread and its callers share the list of held connections under a mutex.
 */
#include "KitLoopback.h"

#include <arpa/inet.h>
#include <utility>
#include <unistd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace KitTest
{

int LoopbackListener(const std::string &ip, int port)
{
	const int listener = socket(AF_INET, SOCK_STREAM, 0);
	if (listener < 0) return -1;
	const int on = 1;
	// Lets a port be bound again while old connections on it linger in TIME_WAIT.
	setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
	if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(listener, 16) == 0)
		return listener;
	close(listener);
	return -1;
}

DroppingListener::DroppingListener(const std::string &ip, int port)
	: listener_(LoopbackListener(ip, port)), filler_(socket(AF_INET, SOCK_STREAM, 0))
{
	sockaddr_in address{};
	socklen_t size = sizeof address;
	// Listening again with backlog 0 leaves room on Linux for one unaccepted connection, which the
	// filler takes. The port is set only if every step succeeds; getsockname finds it when port 0
	// let the kernel choose.
	if (listener_ >= 0 && filler_ >= 0 && listen(listener_, 0) == 0 &&
		getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) == 0 &&
		connect(filler_, reinterpret_cast<sockaddr *>(&address), size) == 0)
		port_ = ntohs(address.sin_port);
}

DroppingListener::~DroppingListener()
{
	if (filler_ >= 0) close(filler_);
	if (listener_ >= 0) close(listener_);
}

SilentPeer::SilentPeer(const std::string &ip, int port) : SilentPeer(ip, port, Script{}) {}

SilentPeer::SilentPeer(const std::string &ip, int port, Script script) : script_(std::move(script))
{
	listener_ = LoopbackListener(ip, port);
	listening_ = listener_ >= 0;
	if (listening_) thread_ = std::thread([this] { Take(); });
}

SilentPeer::~SilentPeer()
{
	Close();
}

void SilentPeer::WaitForConnections(size_t count)
{
	std::unique_lock<std::mutex> held(mutex_);
	// Has no time limit, and counts only connections kept open, not those Serve gave up.
	came_.wait(held, [this, count] { return taken_.size() >= count; });
}

size_t SilentPeer::Taken()
{
	std::lock_guard<std::mutex> held(mutex_);
	return taken_.size();
}

void SilentPeer::Close()
{
	if (listener_ < 0) return;
	// Set before the join, since a thread inside Serve sees it only when its 100 ms poll runs out.
	closing_ = true;
	// Wakes the accept, so the taking thread ends.
	shutdown(listener_, SHUT_RDWR);
	// Once joined, the thread can touch neither the listener nor the list, so no lock is needed
	// below.
	if (thread_.joinable()) thread_.join();
	close(listener_);
	listener_ = -1;
	for (int fd : taken_) close(fd);
	taken_.clear();
}

// True means keep the connection open and silent, false means close it.
bool SilentPeer::Serve(int fd)
{
	// A request larger than this is no test's: the peer falls silent.
	constexpr size_t largest = 65536;
	std::string received;
	for (;;)
	{
		const size_t end = received.find("\r\n\r\n");
		if (end == std::string::npos)
		{
			if (received.size() > largest) return true;
			// The wait for the client's next bytes ends with Close.
			pollfd entry{fd, POLLIN, 0};
			if (poll(&entry, 1, 100) == 0)
			{
				if (closing_) return false;
				continue;
			}
			char chunk[2048];
			const ssize_t count = recv(fd, chunk, sizeof chunk, 0);
			if (count <= 0) return false;
			received.append(chunk, static_cast<size_t>(count));
			continue;
		}
		const std::string answer = script_(received.substr(0, end + 4));
		// Bytes past the blank line stay for the next round: with end at 10, 14 bytes go.
		received.erase(0, end + 4);
		if (answer.empty()) return true;
		if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) return false;
	}
}

void SilentPeer::Take()
{
	for (;;)
	{
		const int fd = accept(listener_, nullptr, nullptr);
		if (fd < 0) return;
		if (script_ && !Serve(fd))
		{
			close(fd);
			continue;
		}
		std::lock_guard<std::mutex> held(mutex_);
		taken_.push_back(fd);
		came_.notify_all();
	}
}

}
