/*
 * Passes samples from a graph's streaming thread to a reading thread through a single slot, held_,
 * guarded by dataLock_ and one condition variable. ProcessSample turns an IMediaSample into an
 * image or sound buffer and gives it to PutSample, which blocks until a consumer in TakeSample has
 * set wanted_. GetSample takes the object out and runs FinishSample on the consumer's thread,
 * after both locks are released. Start, stop, hold, end and fail change the state flags under the
 * same lock and wake both sides. A format must be set before a sample can be converted.
 */
#include "DirectShowSamplers.h"
#include "DirectShowErrors.h"
#include "PicturePool.h"

#include <NImage.h>
#include <NObject.h>
#include <NSoundBuffer.h>
#include <NCheck.h>

#include <cstring>
#include <new>

namespace
{

// Nulls the caller's handle as well, so a second call on the same slot does nothing.
void FreeHeld(HNObject &hObject)
{
	if (hObject) NObjectFree(hObject);
	hObject = nullptr;
}

}

DirectShowSamplerBase::~DirectShowSamplerBase()
{
	FreeHeld(held_);
}

void DirectShowSamplerBase::PutSample(HNObject hSample, NLong timeStamp, NLong duration, NUInt32 flags)
{
	std::unique_lock<std::mutex> lock(dataLock_);
	// Tells a restart from an undisturbed wait: if the sampler stops and starts again meanwhile,
	// running_ is true once more but run_ has gone from, say, 3 to 4, and this sample belongs to
	// the old run.
	const NUInt32 run = run_;
	changed_.wait(lock, [&] { return !running_ || run_ != run || (wanted_ && !held_); });
	if (!running_ || run_ != run)
	{
		// The sample is freed after unlocking, so that its release does not run under dataLock_.
		lock.unlock();
		NObjectFree(hSample);
		return;
	}
	// The slot takes ownership. The wait ended with held_ empty, so no earlier sample is
	// overwritten.
	held_ = hSample;
	timeStamp_ = timeStamp;
	duration_ = duration;
	flags_ = flags;
	// The wish is used up: the next PutSample blocks until a consumer asks again.
	wanted_ = false;
	changed_.notify_all();
}

NResult DirectShowSamplerBase::GetSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, NUInt32 *pFlags,
	Outcome *pOutcome)
{
	Outcome outcome;
	N_CHECK(TakeSample(phSample, pTimeStamp, pDuration, pFlags, outcome));
	// Filled in before the test for a missing sample, so a caller that gets N_OK with a null
	// handle can tell an end from a stop.
	if (pOutcome) *pOutcome = outcome;
	if (!*phSample) return N_OK;
	const NResult result = FinishSample(*phSample);
	if (result < 0)
	{
		// A sample that cannot be finished is not handed out, but the times, flags and outcome
		// already written stay as they are.
		NObjectFree(*phSample);
		*phSample = nullptr;
	}
	return result;
}

NResult DirectShowSamplerBase::TakeSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, NUInt32 *pFlags,
	Outcome &outcome)
{
	N_CHECK_NULL(phSample);
	N_CHECK_NULL(pFlags);
	*phSample = nullptr;
	*pFlags = 0;
	if (pTimeStamp) *pTimeStamp = 0;
	if (pDuration) *pDuration = 0;
	// Held through the whole wait, so consumers queue here and one at a time owns wanted_. The
	// methods that change the state take dataLock_ alone, which the wait gives up, so they still
	// get in. Keep this order of the two locks.
	std::lock_guard<std::mutex> consumer(consumerLock_);
	std::unique_lock<std::mutex> lock(dataLock_);
	// The last sample of a stream stays for its consumer; a sampler that
	// does not run answers at once.  The wish for a sample is said again
	// after every wake: a seek's hold drops what was put for it.
	while (!held_ && (running_ || holding_))
	{
		wanted_ = true;
		changed_.notify_all();
		changed_.wait(lock);
	}
	// A stop can end the loop with the wish still set; left so, a PutSample of the next run would
	// fill the slot with nobody waiting.
	wanted_ = false;
	// After StopSampling both flags are false and a sample left in the slot is not handed out;
	// after EndSampling or FailSampling ended_ lets the last one through.
	if (held_ && (running_ || ended_))
	{
		*phSample = held_;
		held_ = nullptr;
		if (pTimeStamp) *pTimeStamp = timeStamp_;
		if (pDuration) *pDuration = duration_;
		*pFlags = flags_;
	}
	outcome.run = run_;
	outcome.ended = ended_;
	// A sample taken above has already emptied held_, so the read that takes the last sample of a
	// cut stream carries the failure too.
	outcome.failure = held_ ? S_OK : failure_;
	return N_OK;
}

void DirectShowSamplerBase::StartSampling()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	++run_;
	running_ = true;
	// running_ takes over from holding_ under one lock, so a consumer kept waiting by a seek stays
	// in its loop.
	holding_ = false;
	ended_ = false;
	failure_ = S_OK;
	// A sample nobody took before the stop or end would otherwise come out as the first of the new
	// run.
	FreeHeld(held_);
	changed_.notify_all();
}

// Leaves a sample in the slot; the next start or the destructor frees it.
void DirectShowSamplerBase::StopSampling()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	running_ = false;
	changed_.notify_all();
}

void DirectShowSamplerBase::HoldConsumer()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	// A stopped or ended sampler cannot be held, so the last sample of an ended stream is not
	// dropped by a later seek.
	if (!running_) return;
	holding_ = true;
	// This also makes a waiting PutSample free its sample and return, so the streaming thread is
	// not stuck here while the graph stops.
	running_ = false;
	FreeHeld(held_);
	changed_.notify_all();
}

// After a new start holding_ is already false and this changes nothing; without one, both flags
// are now false and the waiting consumer leaves with no sample.
void DirectShowSamplerBase::ReleaseConsumer()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	holding_ = false;
	changed_.notify_all();
}

void DirectShowSamplerBase::EndSampling()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	// An end that arrives after a stop or during a hold does not count as the end of the stream.
	if (running_) ended_ = true;
	running_ = false;
	changed_.notify_all();
}

void DirectShowSamplerBase::FailSampling(HRESULT why)
{
	std::lock_guard<std::mutex> lock(dataLock_);
	if (!running_) return;
	ended_ = true;
	failure_ = why;
	running_ = false;
	changed_.notify_all();
}

void DirectShowSamplerBase::ForgetFailure()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	failure_ = S_OK;
}

bool DirectShowSamplerBase::HasFailed()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	return FAILED(failure_);
}

bool DirectShowSamplerBase::IsSampling()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	return running_ || holding_;
}

NUInt32 DirectShowSamplerBase::Run()
{
	std::lock_guard<std::mutex> lock(dataLock_);
	return run_;
}

NResult DirectShowSamplerBase::SampleTimes(IMediaSample *pSample, NLong *pTimeStamp, NLong *pDuration)
{
	REFERENCE_TIME start = 0, stop = 0;
	HRESULT hr = pSample->GetTime(&start, &stop);
	// Times are passed on in REFERENCE_TIME units of 100 ns: start 400000 and stop 733333 give a
	// duration of 333333. With VFW_S_NO_STOP_TIME only the start is valid, so nothing is computed
	// from stop.
	if (hr == S_OK)
	{
		*pTimeStamp = start;
		*pDuration = stop - start == 1 ? 0 : stop - start;
	}
	else if (hr == VFW_S_NO_STOP_TIME)
	{
		*pTimeStamp = start;
		*pDuration = 0;
	}
	else if (hr == VFW_E_SAMPLE_TIME_NOT_SET)
	{
		*pTimeStamp = -1;
		*pDuration = 0;
	}
	else
	{
		return DirectShowSetError(hr, nullptr, u"   at IMediaSample::GetTime");
	}
	return N_OK;
}

DirectShowVideoSampler::~DirectShowVideoSampler()
{
	// The base destructor runs after this one, so an image still in the slot is freed after this
	// reference to the pool is given up.
	if (pictures_) pictures_->Release();
}

NResult DirectShowVideoSamplerCreate(DirectShowVideoSampler **ppSampler)
{
	N_CHECK_NULL(ppSampler);
	*ppSampler = nullptr;
	auto *sampler = new (std::nothrow) DirectShowVideoSampler;
	if (!sampler) return NSetError(N_E_OUT_OF_MEMORY);
	NResult result = PicturePool::Create(&sampler->pictures_);
	if (result < 0)
	{
		delete sampler;
		return result;
	}
	*ppSampler = sampler;
	return N_OK;
}

NResult DirectShowAudioSamplerCreate(DirectShowAudioSampler **ppSampler)
{
	N_CHECK_NULL(ppSampler);
	*ppSampler = nullptr;
	auto *sampler = new (std::nothrow) DirectShowAudioSampler;
	if (!sampler) return NSetError(N_E_OUT_OF_MEMORY);
	*ppSampler = sampler;
	return N_OK;
}

NResult DirectShowVideoSampler::SetSampleFormat(const AM_MEDIA_TYPE *pMedia, NBool apply)
{
	// The lambda gathers all refusals into one result, so that each of them clears bitmapInfo_
	// below, even when apply is false and the type was only being checked.
	NResult result = [&]() -> NResult {
		if (!pMedia) return NSetError(N_E_ARGUMENT_NULL, "pMedia is NULL", "pMedia");
		if (pMedia->majortype != MEDIATYPE_Video) return NSetError(N_E_FAILED, "Unexpected MediaType");
		// This list only decides whether the format may be set; DirectShowImageFromDib still takes
		// nothing but uncompressed 24-bit pictures.
		static const GUID *const subtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB1, &MEDIASUBTYPE_RGB32,
			&MEDIASUBTYPE_RGB4, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB8,
			&MEDIASUBTYPE_ARGB1555, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_ARGB4444};
		bool known = false;
		for (const GUID *subtype : subtypes) known = known || pMedia->subtype == *subtype;
		if (!known) return NSetError(N_E_FAILED, "Actual media type does not match expected media subype");
		size_t offset, length;
		// The bitmap header follows the fixed fields of the format block: 48 bytes of them in the
		// first kind, 72 in the second.
		if (pMedia->formattype == FORMAT_VideoInfo || pMedia->formattype == FORMAT_MPEGVideo) offset = 48;
		else if (pMedia->formattype == FORMAT_VideoInfo2 || pMedia->formattype == FORMAT_MPEG2Video) offset = 72;
		else return NSetError(N_E_FAILED, "Actual format type does not match expected format type");
		// MPEG blocks carry sequence data behind the header, so just its 40 bytes are taken.
		// Otherwise the rest of the block comes along: cbFormat 100 at offset 48 gives 52. A
		// cbFormat below the offset gives 0 instead of wrapping round, and is refused.
		if (pMedia->formattype == FORMAT_MPEGVideo || pMedia->formattype == FORMAT_MPEG2Video) length = 40;
		else length = pMedia->cbFormat > offset ? pMedia->cbFormat - offset : 0;
		// A block too short for its bitmap header is refused, not read past.
		if (length < sizeof(BITMAPINFOHEADER) || pMedia->cbFormat < offset + length || !pMedia->pbFormat)
			return NSetError(N_E_FAILED, "Actual format type does not match expected format type");
		if (apply) bitmapInfo_.assign(pMedia->pbFormat + offset, pMedia->pbFormat + offset + length);
		return N_OK;
	}();
	if (result < 0) bitmapInfo_.clear();
	return result;
}

NResult DirectShowImageFromDib(PicturePool &pictures, const NByte *pBitmapInfo, NSizeType infoSize,
	IMediaSample *pSample, HNImage *phImage)
{
	BYTE *pBits = nullptr;
	HRESULT hr = pSample->GetPointer(&pBits);
	if (FAILED(hr)) return DirectShowSetError(hr, nullptr, u"   at IMediaSample::GetPointer");
	const auto bitsSize = static_cast<NSizeType>(pSample->GetSize());
	BITMAPINFOHEADER header;
	if (infoSize < sizeof header) return NSetError(N_E_ARGUMENT, "Bitmap information is too small");
	// Copied rather than cast, since a byte pointer promises no alignment for the structure.
	std::memcpy(&header, pBitmapInfo, sizeof header);
	if (header.biBitCount != 24 || header.biCompression != 0 || header.biWidth <= 0 || header.biHeight == 0)
		return NSetError(N_E_NOT_SUPPORTED, "Only 24-bit RGB bitmaps are supported");
	NUInt32 width = static_cast<NUInt32>(header.biWidth);
	// Widened before the sign is turned, because the lowest 32-bit value has no positive
	// counterpart. A biHeight of -480 gives 480 rows.
	NUInt32 height = static_cast<NUInt32>(header.biHeight < 0 ? -static_cast<NInt64>(header.biHeight) : header.biHeight);
	// Bitmap rows are padded to 4 bytes: width 5 needs 15 bytes and gets a stride of 16.
	NSizeType stride = (static_cast<NSizeType>(width) * 3 + 3) & ~static_cast<NSizeType>(3);
	// Dividing avoids an overflowing product. At 640x480 the stride is 1920, and 921600 bytes hold
	// exactly the 480 rows needed.
	if (bitsSize / stride < height) return NSetError(N_E_ARGUMENT, "Sample is smaller than its picture");
	// Bitmap pixels are stored blue first, and a positive biHeight means that the bottom row comes
	// first.
	NUInt32 flags = nifSrcReverseChannels | (header.biHeight > 0 ? nifSrcBottomToTop : 0);
	// The image reads pBits later, on the consumer's thread, so the sample needs a reference of
	// its own; the callback gives it back.
	pSample->AddRef();
	return pictures.CreatePendingImage(width, height, stride, pBits, stride * height, flags,
		[](void *owner) { static_cast<IMediaSample *>(owner)->Release(); }, pSample, phImage);
}

NResult DirectShowVideoSampler::ProcessSample(IMediaSample *pSample)
{
	if (bitmapInfo_.empty()) return NSetError(N_E_FAILED, "No format was set");
	NLong timeStamp = -1, duration = -1;
	N_CHECK(SampleTimes(pSample, &timeStamp, &duration));
	HNImage hImage = nullptr;
	N_CHECK(DirectShowImageFromDib(*pictures_, bitmapInfo_.data(), bitmapInfo_.size(), pSample, &hImage));
	// Blocks until a consumer wants the image, and takes it over even when the sampler has
	// stopped, so nothing is freed here.
	PutSample(hImage, timeStamp, duration, 0);
	return N_OK;
}

NResult DirectShowVideoSampler::FinishSample(HNObject hImage)
{
	return pictures_->Complete(hImage);
}

NResult DirectShowAudioSampler::SetSampleFormat(const AM_MEDIA_TYPE *pMedia, NBool apply)
{
	if (!pMedia) return NSetError(N_E_ARGUMENT_NULL, "pMedia is NULL", "pMedia");
	if (pMedia->majortype != MEDIATYPE_Audio) return NSetError(N_E_FAILED, "Unexpected MediaType");
	if (pMedia->subtype != MEDIASUBTYPE_PCM && pMedia->subtype != MEDIASUBTYPE_IEEE_FLOAT)
		return NSetError(N_E_FAILED, "Actual media type does not match expected media subtype");
	if (pMedia->formattype != FORMAT_WaveFormatEx) return NSetError(N_E_FAILED, "Unexpected MediaFormatType");
	if (pMedia->cbFormat < sizeof(WAVEFORMATEX) || !pMedia->pbFormat)
		return NSetError(N_E_ARGUMENT, "WAVEFORMATEX structure is too small");
	WAVEFORMATEX wave;
	std::memcpy(&wave, pMedia->pbFormat, sizeof wave);
	NChannelFormat channelFormat;
	// Wave data of up to 8 bits is unsigned and wider data signed: 8 gives ncfUnsigned, 16 gives
	// ncfSigned.
	auto pcm = [&] { return wave.wBitsPerSample > 8 ? ncfSigned : ncfUnsigned; };
	if (wave.wFormatTag == WAVE_FORMAT_PCM) channelFormat = pcm();
	else if (wave.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) channelFormat = ncfFloatingPoint;
	else if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
	{
		if (pMedia->cbFormat < sizeof(WAVEFORMATEXTENSIBLE))
			return NSetError(N_E_ARGUMENT, "WAVEFORMATEXTENSIBLE structure is too small");
		WAVEFORMATEXTENSIBLE extensible;
		std::memcpy(&extensible, pMedia->pbFormat, sizeof extensible);
		// Padded samples, such as 24 valid bits in 32, are refused: NSoundFormatMake is given a
		// single bit count.
		if (extensible.Samples.wValidBitsPerSample != wave.wBitsPerSample)
			return NSetError(N_E_NOT_SUPPORTED, "wValidBitsPerSample not equal to wBitsPerSample not supported");
		if (extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) channelFormat = pcm();
		else if (extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) channelFormat = ncfFloatingPoint;
		else return NSetError(N_E_NOT_SUPPORTED, "Wave format subtype not supported");
	}
	else
	{
		return NSetError(N_E_NOT_SUPPORTED);
	}
	NSoundFormat soundFormat;
	N_CHECK(NSoundFormatMake(static_cast<NSoundType>(wave.nChannels), wave.nChannels, channelFormat,
		wave.wBitsPerSample, &soundFormat));
	if (apply)
	{
		soundFormat_ = soundFormat;
		sampleRate_ = static_cast<NInt>(wave.nSamplesPerSec);
	}
	return N_OK;
}

NResult DirectShowAudioSampler::ProcessSample(IMediaSample *pSample)
{
	NLong timeStamp = -1, duration = -1;
	N_CHECK(SampleTimes(pSample, &timeStamp, &duration));
	BYTE *data = nullptr;
	HRESULT hr = pSample->GetPointer(&data);
	if (FAILED(hr)) return DirectShowSetError(hr, nullptr, u"   at IMediaSample::GetPointer");
	// Sound samples are filled in part: only what they hold is sound.
	long size = pSample->GetActualDataLength();
	// A sample brings a type along when the format changes with it; it has to be applied before
	// the frame size and rate are used below.
	AM_MEDIA_TYPE *type = nullptr;
	if (pSample->GetMediaType(&type) == S_OK && type)
	{
		NResult result = SetSampleFormat(type, NTrue);
		// Freed before the result is checked, since N_CHECK may return and leave the type
		// allocated.
		DeleteMediaType(type);
		N_CHECK(result);
	}
	NSizeType frameSize = 0;
	N_CHECK(NSoundFormatGetSize(soundFormat_, 1, &frameSize));
	// Also keeps the division below from dividing by zero. With a frame size of 4, 4096 bytes make
	// 1024 frames.
	if (frameSize == 0) return NSetError(N_E_FAILED, "No format was set");
	HNSoundBuffer hBuffer = nullptr;
	N_CHECK(NSoundBufferCreateFromData(soundFormat_, sampleRate_, static_cast<NInt>(static_cast<NSizeType>(size) / frameSize),
		data, static_cast<NSizeType>(size), 0, &hBuffer));
	PutSample(hBuffer, timeStamp, duration, 0);
	return N_OK;
}
