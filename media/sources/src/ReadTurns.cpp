/*
 * Reads draw rising tickets; a seek notes the next number, then sleeps until no smaller ticket
 * waits. With 3 and 5 waiting and 5 noted, only 3 holds it.
 */
#include "ReadTurns.h"

ReadTurns::Turn::Turn(ReadTurns &turns) : turns_(turns)
{
	std::lock_guard<std::mutex> lock(turns_.lock_);
	ticket_ = turns_.nextTicket_++;
	turns_.waiting_.insert(ticket_);
}

ReadTurns::Turn::~Turn()
{
	std::lock_guard<std::mutex> lock(turns_.lock_);
	turns_.waiting_.erase(ticket_);
	turns_.served_.notify_all();
}

void ReadTurns::WaitForWaitingReads()
{
	std::unique_lock<std::mutex> lock(lock_);
	const unsigned long long arrived = nextTicket_;
	served_.wait(lock, [&] { return waiting_.empty() || *waiting_.begin() >= arrived; });
}
