#ifndef N_DIRECT_SHOW_SAMPLERS_H_INCLUDED
#define N_DIRECT_SHOW_SAMPLERS_H_INCLUDED

// One-sample hand-over points between a graph's renderer (on the streaming
// thread) and the reader's caller.  The streaming thread waits until a
// consumer wants a sample, so the graph runs no faster than samples are
// taken.

#include <NPlatformDirectShow.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NSoundFormat.h>
#include <NErrors.h>

#include <condition_variable>
#include <mutex>
#include <vector>

class PicturePool;

class DirectShowSamplerBase
{
public:
	virtual ~DirectShowSamplerBase();
	// Checks the type; with apply, makes it the current format.  Any failure
	// drops the current format, so samples are refused until one is set.
	virtual NResult SetSampleFormat(const AM_MEDIA_TYPE *pMedia, NBool apply) = 0;
	virtual NResult ProcessSample(IMediaSample *pSample) = 0;

	// Streaming thread: waits until a consumer wants a sample, then hands
	// hSample over (taking it); a sampler that is not running, or that
	// started again meanwhile, frees it.
	void PutSample(HNObject hSample, NLong timeStamp, NLong duration, NUInt32 flags);
	// How a consumer's wait ended.
	struct Outcome
	{
		// The run the sample came in, or the one that stopped or ended.
		NUInt32 run = 0;
		// No sample because the stream ended or was cut (not stopped).
		bool ended = false;
		// Why the stream was cut, once its last sample was taken; S_OK when
		// it was not.
		HRESULT failure = S_OK;
	};
	// Consumer: the next sample (NULL when the sampler is not running, or
	// is stopped or ended while waiting), made ready on the consumer's
	// thread.  A held sampler keeps its consumer waiting.
	NResult GetSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, NUInt32 *pFlags,
		Outcome *pOutcome = nullptr);
	// A new run: a consumer still waiting gets its first sample.
	void StartSampling();
	// Also wakes a waiting consumer, which then receives no sample, unless
	// the sampler is held.
	void StopSampling();
	// Keeps a waiting consumer waiting while the graph stops and starts
	// again (a seek): the next run's first sample is its, and a sample put
	// before is dropped.  Ends with the next start, or with ReleaseConsumer,
	// which wakes the consumer when the graph did not start again.
	void HoldConsumer();
	void ReleaseConsumer();
	// The end of a stream: both sides wake; a sample put before the end is
	// still handed to the consumer.
	void EndSampling();
	// A stream the graph gave up on (why): like its end, both sides wake and
	// a sample put before still goes to the consumer; then the outcome of
	// each read tells why.  A stream that already ended is not cut.
	void FailSampling(HRESULT why);
	// A cut stream's failure (its outcome's) lasts until the sampler starts
	// again or the failure is forgotten.
	void ForgetFailure();
	// Whether the graph gave up on the stream (and the failure is not
	// forgotten).
	bool HasFailed();
	// Whether samples are still to come: started (or held) and neither
	// stopped nor ended.
	bool IsSampling();
	// The current run, counted by the starts.
	NUInt32 Run();

protected:
	DirectShowSamplerBase() = default;
	// Times of a media sample: duration 1 counts as 0; no time gives -1.
	static NResult SampleTimes(IMediaSample *pSample, NLong *pTimeStamp, NLong *pDuration);
	// The last of a sample's making, done by the consumer: meanwhile the
	// streaming thread goes on to the next one.
	virtual NResult FinishSample(HNObject) { return N_OK; }

private:
	NResult TakeSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, NUInt32 *pFlags, Outcome &outcome);

	HNObject held_ = nullptr;
	NLong timeStamp_ = -1;
	NLong duration_ = -1;
	NUInt32 flags_ = 0;
	bool running_ = false;
	bool ended_ = false;
	// A seek keeps the consumer waiting across the stop.
	bool holding_ = false;
	HRESULT failure_ = S_OK;
	NUInt32 run_ = 0;
	// A consumer waits and no sample was put for it yet.
	bool wanted_ = false;
	std::mutex dataLock_;
	std::mutex consumerLock_;
	// Every change of the fields above: producer and consumer wait on it.
	std::condition_variable changed_;
};

class DirectShowVideoSampler final : public DirectShowSamplerBase
{
public:
	~DirectShowVideoSampler() override;
	NResult SetSampleFormat(const AM_MEDIA_TYPE *pMedia, NBool apply) override;
	NResult ProcessSample(IMediaSample *pSample) override;
	const std::vector<NByte> &BitmapInfo() const { return bitmapInfo_; }

protected:
	// The picture's pixels are copied out of the graph's sample here.
	NResult FinishSample(HNObject hImage) override;

private:
	friend NResult DirectShowVideoSamplerCreate(DirectShowVideoSampler **ppSampler);
	// The bitmap header and the masks or colour table after it.
	std::vector<NByte> bitmapInfo_;
	// The memory of the pictures handed out.
	PicturePool *pictures_ = nullptr;
};

class DirectShowAudioSampler final : public DirectShowSamplerBase
{
public:
	NResult SetSampleFormat(const AM_MEDIA_TYPE *pMedia, NBool apply) override;
	NResult ProcessSample(IMediaSample *pSample) override;
	NSoundFormat SoundFormat() const { return soundFormat_; }

private:
	friend NResult DirectShowAudioSamplerCreate(DirectShowAudioSampler **ppSampler);
	NInt sampleRate_ = 0;
	NSoundFormat soundFormat_ = 0;
};

NResult DirectShowVideoSamplerCreate(DirectShowVideoSampler **ppSampler);
NResult DirectShowAudioSamplerCreate(DirectShowAudioSampler **ppSampler);

// An image from bitmap information and the sample holding its bits (24-bit
// RGB rows, either direction), in memory of the pool: its pixels are copied
// from the sample, which it holds till then, by PicturePool::Complete.
NResult DirectShowImageFromDib(PicturePool &pictures, const NByte *pBitmapInfo, NSizeType infoSize,
	IMediaSample *pSample, HNImage *phImage);

#endif
