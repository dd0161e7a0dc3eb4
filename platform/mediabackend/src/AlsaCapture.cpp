/*
 * Records 16-bit PCM from an ALSA device opened in non-blocking mode. Open hands out a capture
 * only once its device is set up and running; Read then waits up to its timeout and copies whole
 * frames. Errors from the wait and from the read both go through Recover, which restarts the
 * stream or reports its end.
 */
#include "NMediaBackendDecoding.h"

#include <cerrno>

#include <alsa/asoundlib.h>

namespace NMediaBackend
{

namespace
{

class AlsaCapture final : public AudioCapture
{
public:
	~AlsaCapture() override
	{
		if (pcm_) snd_pcm_close(pcm_);
	}
	// The listed types are 16-bit PCM; ALSA's plug layer converts the
	// card's own format, channels and rate into them.
	int Init(const std::string &name, const AudioType &type)
	{
		if (type.subtype != 1 || type.bitsPerSample != 16 || type.channels == 0 || type.channels > 2 ||
			type.sampleRate == 0)
			return EINVAL;
		// Only names that start with hw: change: hw:1,0 becomes plughw:1,0, while default stays as
		// it is.
		std::string device = name.compare(0, 3, "hw:") == 0 ? "plug" + name : name;
		int result = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
		if (result < 0)
		{
			pcm_ = nullptr;
			return -result;
		}
		result = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, type.channels,
			type.sampleRate, 1, 500000);
		// Read waits before it reads, so the stream must already be running, or no samples would
		// arrive to end the wait.
		if (result >= 0) result = snd_pcm_start(pcm_);
		frameBytes_ = type.channels * 2;
		return result < 0 ? -result : 0;
	}
	int Read(uint8_t *dst, size_t dstSize, size_t *used, int timeoutMilliseconds) override
	{
		*used = 0;
		int ready = snd_pcm_wait(pcm_, timeoutMilliseconds);
		if (ready == 0) return EAGAIN;
		snd_pcm_sframes_t count = ready < 0 ? ready : snd_pcm_readi(pcm_, dst, dstSize / frameBytes_);
		if (count == -EAGAIN) return EAGAIN;
		if (count < 0) return Recover(static_cast<int>(count));
		*used = static_cast<size_t>(count) * frameBytes_;
		return 0;
	}

private:
	// An overrun loses the samples it dropped and capture goes on; a device
	// that went away ends it.
	int Recover(int error)
	{
		if (error == -ENODEV || snd_pcm_recover(pcm_, error, 1) < 0) return error == -ENODEV ? ENODEV : EIO;
		// After an overrun the recovered stream is prepared but stopped, so it is started again;
		// EAGAIN then asks for another Read.
		return snd_pcm_start(pcm_) < 0 ? EIO : EAGAIN;
	}

	snd_pcm_t *pcm_ = nullptr;
	size_t frameBytes_ = 0;
};

}

int AudioCapture::Open(const std::string &name, const AudioType &type, std::unique_ptr<AudioCapture> &capture)
{
	auto made = std::make_unique<AlsaCapture>();
	int result = made->Init(name, type);
	if (result == 0) capture = std::move(made);
	return result;
}

}
