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
#include <NThreads.h>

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
	// hSample over (taking it); a sampler that is not running frees it.
	void PutSample(HNObject hSample, NLong timeStamp, NLong duration, NUInt32 flags);
	// Consumer: the next sample (NULL when the sampler is not running, or
	// is stopped or ended while waiting), made ready on the consumer's thread.
	NResult GetSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, NUInt32 *pFlags);
	void StartSampling();
	// Also wakes a waiting consumer, which then receives no sample.
	void StopSampling();
	// The end of a stream: both sides wake; a sample put before the end is
	// still handed to the consumer.
	void EndSampling();
	// A stream the graph gave up on (why): like its end, both sides wake and
	// a sample put before still goes to the consumer; then Failure tells
	// why.  A stream that already ended is not cut.
	void FailSampling(HRESULT why);
	// Why the stream was cut, once its last sample was taken, until the
	// sampler starts again or the failure is forgotten; S_OK when it was not.
	HRESULT Failure();
	void ForgetFailure();
	// Whether samples are still to come: started and neither stopped nor
	// ended.
	bool IsSampling();

protected:
	DirectShowSamplerBase() = default;
	NResult Init();
	// Times of a media sample: duration 1 counts as 0; no time gives -1.
	static NResult SampleTimes(IMediaSample *pSample, NLong *pTimeStamp, NLong *pDuration);
	// The last of a sample's making, done by the consumer: meanwhile the
	// streaming thread goes on to the next one.
	virtual NResult FinishSample(HNObject) { return N_OK; }

private:
	NResult TakeSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, NUInt32 *pFlags);

	HNObject held_ = nullptr;
	NLong timeStamp_ = -1;
	NLong duration_ = -1;
	NUInt32 flags_ = 0;
	bool running_ = false;
	bool ended_ = false;
	HRESULT failure_ = S_OK;
	std::mutex dataLock_;
	std::mutex consumerLock_;
	HNSyncEvent ready_ = nullptr;
	HNSyncEvent wanted_ = nullptr;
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
