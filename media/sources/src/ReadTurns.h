#ifndef N_READ_TURNS_H_INCLUDED
#define N_READ_TURNS_H_INCLUDED

// Reads and seeks of one reader take turns: a seek waits until the reads
// that were waiting when it came have got what they waited for, so that a
// caller seeking back to back (a seek bar) never shuts a reading thread out,
// and a reader reading back to back never shuts the seeks out.

#include <condition_variable>
#include <mutex>
#include <set>

class ReadTurns
{
public:
	// Held by a read for as long as it waits.
	class Turn
	{
	public:
		explicit Turn(ReadTurns &turns);
		~Turn();
		Turn(const Turn &) = delete;
		Turn &operator=(const Turn &) = delete;

	private:
		ReadTurns &turns_;
		unsigned long long ticket_;
	};

	// Only where every waiting read is served soon (a running file; not a
	// device, whose reads wait for its pictures) and by one who holds no
	// lock a read needs to end.
	void WaitForWaitingReads();

private:
	std::mutex lock_;
	std::condition_variable served_;
	unsigned long long nextTicket_ = 0;
	std::set<unsigned long long> waiting_;
};

#endif
