#ifndef GATE_H_INCLUDED
#define GATE_H_INCLUDED

// A gate one thread closes and another opens: the capture thread closes it
// before it posts a frame's result, the GUI thread opens it once the result
// is shown, so at most one result is on its way.  A page reopens it when it
// stops and starts listening, so a result that was never handled cannot
// keep it closed.

#include <condition_variable>
#include <mutex>

namespace Tessivar::Samples
{

class Gate
{
public:
	// Waits until the gate is open, then closes it.
	void Close()
	{
		std::unique_lock<std::mutex> locked(mutex_);
		opened_.wait(locked, [this] { return !closed_; });
		closed_ = true;
	}

	void Open()
	{
		{
			const std::lock_guard<std::mutex> locked(mutex_);
			closed_ = false;
		}
		opened_.notify_all();
	}

	bool IsClosed()
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		return closed_;
	}

private:
	std::mutex mutex_;
	std::condition_variable opened_;
	bool closed_ = false;
};

}

#endif
