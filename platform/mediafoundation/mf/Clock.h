#ifndef N_MF_CLOCK_H_INCLUDED
#define N_MF_CLOCK_H_INCLUDED

#include "MfObjects.h"

#include <chrono>

namespace NMf
{

// The media session's presentation clock.  In real time it runs from its
// start offset; rateless it stands where the session puts it: at the end of
// the last sample the reader took, once the session heard of that take
// (the sink's request for the next sample comes by the work queue, so the
// clock may still tell the time before it for a while).
class PresentationClock : public NComObject<IMFPresentationClock>
{
public:
	HRESULT GetState(DWORD dwReserved, MFCLOCK_STATE *peClockState) override;
	HRESULT GetTime(MFTIME *phnsClockTime) override;
	HRESULT AddClockStateSink(IMFClockStateSink *pStateSink) override;
	HRESULT RemoveClockStateSink(IMFClockStateSink *pStateSink) override;
	HRESULT Start(LONGLONG llClockStartOffset) override;
	HRESULT Stop() override;
	HRESULT Pause() override;

	void SetRateless(bool rateless);
	void SetRatelessTime(LONGLONG time);
	// Lets go of the state sinks.
	void Clear();

private:
	std::mutex mutex_;
	std::vector<NComPtr<IMFClockStateSink>> sinks_;
	MFCLOCK_STATE state_ = MFCLOCK_STATE_INVALID;
	bool rateless_ = false;
	LONGLONG time_ = 0; // the time at the start, or where it stands when not running
	std::chrono::steady_clock::time_point started_;

	LONGLONG TimeLocked() const;
	template <typename Call>
	HRESULT Tell(Call call);
};

}

#endif
