#include "GraphFilters.h"

#include "NMediaBackendDecoding.h"
#include "NPlatformKernel32.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

namespace
{

// {7D3A4F36-3C5E-4C61-A0F1-2B7E0C4D9E01}
constexpr CLSID CLSID_FileSource = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x01}};
constexpr CLSID CLSID_Splitter = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x02}};

std::string Utf8(const std::u16string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i)
	{
		uint32_t c = text[i];
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
			c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
		if (c < 0x80) out += static_cast<char>(c);
		else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
		else if (c < 0x10000)
			out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
				static_cast<char>(0x80 | (c & 0x3F))};
		else
			out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
				static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
	}
	return out;
}

HRESULT FromErrno(int error)
{
	switch (error)
	{
	case 0: return S_OK;
	case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
	case EACCES: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
	case ENOMEM: return E_OUTOFMEMORY;
	case ENODATA: return VFW_E_FILE_EMPTY;
	case EISDIR: return VFW_E_FILE_IS_FOLDER;
	case EPIPE: return VFW_E_FILE_CUT_SHORT;
	default: return VFW_E_UNKNOWN_FILE_TYPE;
	}
}

// Offers the file's bytes; the splitter reads them by the file's name.
class FileSourcePin final : public CBasePin
{
public:
	FileSourcePin(CBaseFilter *filter) : CBasePin(filter, filter->FilterLock(), u"Output", PINDIR_OUTPUT) {}
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		return pmt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
	}
	HRESULT GetMediaType(int i, CMediaType *pmt) override
	{
		if (i != 0) return S_FALSE;
		pmt->Clear();
		pmt->majortype = MEDIATYPE_Stream;
		return S_OK;
	}
};

class FileSourceFilter final : public CBaseFilter, public IFileSourceFilter
{
public:
	FileSourceFilter() : CBaseFilter(CLSID_FileSource), pin_(this) {}

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		return CBaseFilter::QueryInterface(riid, ppv);
	}
	ULONG STDMETHODCALLTYPE AddRef() override { return CBaseFilter::AddRef(); }
	ULONG STDMETHODCALLTYPE Release() override { return CBaseFilter::Release(); }
	HRESULT NonDelegatingQueryInterface(const IID &riid, void **ppv) override
	{
		if (riid != IFileSourceFilter::iid) return E_NOINTERFACE;
		*ppv = static_cast<IFileSourceFilter *>(this);
		AddRef();
		return S_OK;
	}
	int GetPinCount() override { return 1; }
	CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

	HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *) override
	{
		if (!pszFileName) return E_POINTER;
		NMediaBackend::FileInfo info;
		HRESULT hr = FromErrno(NMediaBackend::ProbeFile(Utf8(pszFileName), info));
		if (FAILED(hr)) return hr;
		fileName_ = pszFileName;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt) override
	{
		if (!ppszFileName) return E_POINTER;
		*ppszFileName = SysAllocString(fileName_.c_str());
		if (pmt) std::memset(pmt, 0, sizeof *pmt);
		return *ppszFileName ? S_OK : E_OUTOFMEMORY;
	}

private:
	FileSourcePin pin_;
	std::u16string fileName_;
};

class Splitter;

class SplitterInputPin final : public CBasePin
{
public:
	SplitterInputPin(Splitter *splitter);
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		return pmt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
	}
	HRESULT CompleteConnect(IPin *pReceivePin) override;
	HRESULT BreakConnect() override;

private:
	Splitter *splitter_;
};

// Raw 24-bit pictures (Rgb24Subtype) as the DIBs they are: rows padded to
// 4 bytes, top-down ones with a negative height.
HRESULT RgbVideoType(const NMediaBackend::VideoCodec &codec, CMediaType *pmt)
{
	const WORD bits = 24;
	// The largest pictures the RGB converter takes too; the size fits 32 bits.
	if (codec.width == 0 || codec.height == 0 || codec.width > 16384 || codec.height > 16384)
		return VFW_E_INVALIDMEDIATYPE;
	const DWORD imageSize = ((codec.width * bits / 8 + 3) & ~3u) * codec.height;
	const LONG height = static_cast<LONG>(codec.height);
	return MakeVideoType(pmt, MEDIASUBTYPE_RGB24, BI_RGB, bits, static_cast<LONG>(codec.width),
		codec.bottomUp ? height : -height, imageSize, codec.frameDuration);
}

// A raw 24-bit picture's bytes as DIB rows, padded to 4 bytes, blue first.
// AVI files store them so; other files (NUT, QuickTime) keep rows as long
// as their pixels, and may store red first.  As libavcodec reads raw
// pictures, rows are padded when the packet holds padded rows, else not (so
// QuickTime rows padded to 2 bytes read as ffmpeg reads them).
void AssignDibRows(const NMediaBackend::Packet &packet, uint32_t width, uint32_t height, bool redFirst,
	std::vector<BYTE> &rows)
{
	const size_t pixelBytes = size_t(width) * 3, stride = (pixelBytes + 3) & ~size_t(3);
	if (packet.size >= stride * height || packet.size < pixelBytes * height || stride == pixelBytes)
	{
		rows.assign(packet.data, packet.data + packet.size);
	}
	else
	{
		rows.assign(stride * height, 0);
		for (size_t y = 0; y < height; ++y)
			std::memcpy(rows.data() + y * stride, packet.data + y * pixelBytes, pixelBytes);
	}
	if (!redFirst) return;
	for (size_t y = 0; y < height && (y + 1) * stride <= rows.size(); ++y)
		for (BYTE *pixel = rows.data() + y * stride, *end = pixel + pixelBytes; pixel < end; pixel += 3)
			std::swap(pixel[0], pixel[2]);
}

// The compressed stream, its codec data after the video header.  Colour
// details the container declares go with it in a VIDEOINFOHEADER2's control
// flags, so that the decoder reads its pictures as the file means them.
HRESULT CompressedVideoType(const NMediaBackend::VideoCodec &codec, CMediaType *pmt)
{
	if (codec.fourcc == NMediaBackend::Rgb24Subtype) return RgbVideoType(codec, pmt);
	pmt->Clear();
	pmt->majortype = MEDIATYPE_Video;
	pmt->subtype = FourCCGuid(codec.fourcc);
	pmt->bTemporalCompression = TRUE;
	const DWORD controlFlags = ColourControlFlags(codec.colour);
	const size_t headerSize = controlFlags ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
	pmt->formattype = controlFlags ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
	BYTE *format = pmt->AllocFormat(static_cast<ULONG>(headerSize + codec.extradata.size()));
	if (!format) return E_OUTOFMEMORY;
	BITMAPINFOHEADER *bitmap;
	if (controlFlags)
	{
		auto *header = reinterpret_cast<VIDEOINFOHEADER2 *>(format);
		header->AvgTimePerFrame = codec.frameDuration;
		header->dwControlFlags = controlFlags;
		bitmap = &header->bmiHeader;
	}
	else
	{
		auto *header = reinterpret_cast<VIDEOINFOHEADER *>(format);
		header->AvgTimePerFrame = codec.frameDuration;
		bitmap = &header->bmiHeader;
	}
	bitmap->biSize = sizeof(BITMAPINFOHEADER);
	bitmap->biWidth = static_cast<LONG>(codec.width);
	bitmap->biHeight = static_cast<LONG>(codec.height);
	bitmap->biPlanes = 1;
	bitmap->biBitCount = 24;
	bitmap->biCompression = codec.fourcc;
	if (!codec.extradata.empty()) std::memcpy(format + headerSize, codec.extradata.data(), codec.extradata.size());
	return S_OK;
}

// A packet on its way to its pin's thread; a packet that ends marks the end
// of the stream, or where it failed (failure).
struct QueuedPacket
{
	std::vector<BYTE> data;
	REFERENCE_TIME start = 0, end = 0, decodeTime = -1;
	bool timed = false, endTimed = false, key = false, ends = false, decodeTimeOnly = false, discard = false;
	DWORD skipStart = 0, discardEnd = 0;
	HRESULT failure = S_OK;
};

class SplitterOutputPin;

// The queues of one splitter's pins share one lock, so that a full queue
// sees another stream run dry.
struct SplitterQueues
{
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<SplitterOutputPin *> pins;
};

// How far a queue grows past its usual depth while another stream of the
// file starves (in bytes, and in how far the starving stream's reader may
// come past this stream's), and how long its stream may then take nothing
// before the splitter gives up: one thread reading the streams in turn
// would otherwise wait for itself.
constexpr size_t usualQueueDepth = 32;
constexpr size_t starvedQueueBytes = 64u << 20;
constexpr REFERENCE_TIME starvedQueueLag = 8 * 10000000LL;
constexpr std::chrono::seconds starvedStall{5};

// One stream of the file in the one type it has.  A thread of the pin's own
// delivers what the splitter queues, so that a stream whose reader waits
// holds back the file's other streams only once its queue is full, and
// only while no other stream waits for a packet.
class SplitterOutputPin final : public CBaseOutputPin, public IStreamReach, public IStreamEnd
{
public:
	SplitterOutputPin(CBaseFilter *filter, SplitterQueues &queues, int stream, const CMediaType &type, long bufferSize)
		: CBaseOutputPin(filter, filter->FilterLock(), type.majortype == MEDIATYPE_Audio ? u"Audio" : u"Video"),
		  stream_(stream), type_(type), bufferSize_(bufferSize), queues_(queues)
	{
	}
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		if (ppv && riid == IStreamEnd::iid)
			*ppv = static_cast<IStreamEnd *>(this);
		else if (ppv && riid == IStreamReach::iid)
			*ppv = static_cast<IStreamReach *>(this);
		else
			return CBaseOutputPin::QueryInterface(riid, ppv);
		AddRef();
		return S_OK;
	}
	HRESULT EndFailure() override { return endFailure_; }
	ULONG STDMETHODCALLTYPE AddRef() override { return CBaseOutputPin::AddRef(); }
	ULONG STDMETHODCALLTYPE Release() override { return CBaseOutputPin::Release(); }
	void Reached(REFERENCE_TIME end) override
	{
		{
			std::lock_guard<std::mutex> lock(queues_.mutex);
			reached_ = end;
			heard_ = true;
		}
		queues_.changed.notify_all();
	}
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override { return type_.Matches(*pmt) ? S_OK : S_FALSE; }
	HRESULT GetMediaType(int i, CMediaType *pmt) override
	{
		if (i != 0) return S_FALSE;
		*pmt = type_;
		return pmt->majortype == type_.majortype ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override
	{
		pRequest->cBuffers = 4;
		pRequest->cbBuffer = bufferSize_;
		ALLOCATOR_PROPERTIES actual{};
		return pAlloc->SetProperties(pRequest, &actual);
	}
	int Stream() const { return stream_; }
	// Whether the pin still takes packets: neither stopped nor given up.
	bool Delivering()
	{
		std::lock_guard<std::mutex> lock(queues_.mutex);
		return !stopped_ && !quit_;
	}
	bool Audio() const { return type_.majortype == MEDIATYPE_Audio; }
	// The size and order of the raw 24-bit pictures the pin delivers; width
	// 0 for others.
	void SetRawPictures(uint32_t width, uint32_t height, bool redFirst)
	{
		rawWidth_ = width;
		rawHeight_ = height;
		rawRedFirst_ = redFirst;
	}
	// The sample frame and rate of the plain sound (PCM, float) the pin
	// delivers; 0 for others.
	void SetPlainSound(uint32_t blockAlign, uint32_t rate)
	{
		soundBlock_ = blockAlign;
		soundRate_ = rate;
	}
	void AssignData(const NMediaBackend::Packet &packet, std::vector<BYTE> &data) const
	{
		if (rawWidth_) AssignDibRows(packet, rawWidth_, rawHeight_, rawRedFirst_, data);
		else data.assign(packet.data, packet.data + packet.size);
	}

	// Raw pictures before showFrom (a seek's time; -1 none) are not passed
	// on, and plain sound is cut to the sample at it; a decoder downstream
	// drops what it decodes before it.
	void StartDelivery(REFERENCE_TIME showFrom)
	{
		if (thread_.joinable()) StopDelivery();
		if (IPin *peer = GetConnected()) peer->NewSegment(showFrom, showFrom, 1.0);
		std::lock_guard<std::mutex> lock(queues_.mutex);
		showFrom_ = showFrom;
		queue_.clear();
		queuedBytes_ = 0;
		stopped_ = false;
		quit_ = false;
		idle_ = false;
		reached_.reset();
		heard_ = false;
		endFailure_ = S_OK;
		lastTaken_ = std::chrono::steady_clock::now();
		thread_ = std::thread([this] { DeliverQueued(); });
	}
	void StopDelivery()
	{
		{
			std::lock_guard<std::mutex> lock(queues_.mutex);
			stopped_ = true;
		}
		queues_.changed.notify_all();
		if (thread_.joinable()) thread_.join();
		std::lock_guard<std::mutex> lock(queues_.mutex);
		queue_.clear();
		queuedBytes_ = 0;
	}
	// Waits while the queue is full and no other stream starves; S_FALSE
	// once the pin delivers no more; VFW_E_STREAM_STARVED when another
	// stream starves while this one, past its bound, takes nothing.
	HRESULT Queue(QueuedPacket packet)
	{
		std::unique_lock<std::mutex> lock(queues_.mutex);
		for (;;)
		{
			if (stopped_ || quit_) return S_FALSE;
			// The end of the stream never waits: it holds no data.
			if (packet.ends || queue_.size() < usualQueueDepth) break;
			const bool othersStarve = OthersStarve();
			if (othersStarve && !PastBound()) break;
			const auto stalledUntil = lastTaken_ + starvedStall;
			if (othersStarve && std::chrono::steady_clock::now() >= stalledUntil) return VFW_E_STREAM_STARVED;
			if (othersStarve)
				queues_.changed.wait_until(lock, stalledUntil);
			else
				queues_.changed.wait(lock);
		}
		queuedBytes_ += packet.data.size();
		queue_.push_back(std::move(packet));
		queues_.changed.notify_all();
		return S_OK;
	}

private:
	bool Stopped()
	{
		std::lock_guard<std::mutex> lock(queues_.mutex);
		return stopped_;
	}
	// What a decoder downstream needs to time and show what the packet
	// decodes to.
	static void Describe(IMediaSample *sample, const QueuedPacket &packet)
	{
		NComPtr<IMediaSampleDecodeTime> decodeTime;
		if (packet.decodeTime != -1 &&
			SUCCEEDED(sample->QueryInterface(IMediaSampleDecodeTime::iid, reinterpret_cast<void **>(decodeTime.Put()))))
			decodeTime->SetDecodeTime(packet.decodeTime, packet.decodeTimeOnly);
		sample->SetPreroll(packet.discard);
	}
	static void Trim(IMediaSample *sample, const QueuedPacket &packet)
	{
		if (!packet.skipStart && !packet.discardEnd) return;
		NComPtr<IMediaSampleTrim> trim;
		if (SUCCEEDED(sample->QueryInterface(IMediaSampleTrim::iid, reinterpret_cast<void **>(trim.Put()))))
			trim->SetTrim(packet.skipStart, packet.discardEnd);
	}
	// Cuts the plain sound before showFrom_ off the packet, rounding to the
	// nearest sample as a decoder's sound is cut; false when all of it
	// comes before.
	bool CutSound(QueuedPacket &packet) const
	{
		const REFERENCE_TIME early = ((showFrom_ - packet.start) * soundRate_ + 5000000) / 10000000;
		const size_t bytes = static_cast<size_t>(early) * soundBlock_;
		if (bytes >= packet.data.size()) return false;
		packet.data.erase(packet.data.begin(), packet.data.begin() + static_cast<std::ptrdiff_t>(bytes));
		packet.start += (early * 10000000 + soundRate_ / 2) / soundRate_;
		return true;
	}
	// Under the queues' lock: a stream runs dry when its thread waits for a
	// packet that has not come.
	bool Starved() const { return idle_ && queue_.empty() && !stopped_ && !quit_; }
	bool OthersStarve() const
	{
		for (const SplitterOutputPin *pin : queues_.pins)
			if (pin != this && pin->Starved()) return true;
		return false;
	}
	// Under the queues' lock, with packets queued: whether a starving
	// stream's reader came more than the bound past this stream's.  A stream
	// that has given nothing yet stands where its packets do: this one at the
	// first queued, a starving one at the last, as far as the file was read.
	bool PastBound() const
	{
		if (queuedBytes_ >= starvedQueueBytes) return true;
		const QueuedPacket &first = queue_.front(), &last = queue_.back();
		// A stream that stands nowhere yet is past no bound.
		REFERENCE_TIME behind = 0;
		if (!StandsAt(first, &behind)) return false;
		for (const SplitterOutputPin *pin : queues_.pins)
		{
			if (pin == this || !pin->Starved()) continue;
			REFERENCE_TIME ahead = 0;
			if (pin->StandsAt(last, &ahead) && ahead - behind > starvedQueueLag) return true;
		}
		return false;
	}
	// The stream fails here; the file's other streams go on.
	void Failed(HRESULT why)
	{
		filter_->NotifyEvent(EC_STREAM_ERROR_STOPPED, why, Audio() ? 1 : 2);
	}
	// Where the stream stands: where its reader came, else at packet.
	bool StandsAt(const QueuedPacket &packet, REFERENCE_TIME *pTime) const
	{
		if (reached_)
			*pTime = *reached_;
		else if (packet.timed)
			*pTime = packet.start;
		else
			return false;
		return true;
	}
	// A pin whose stream goes to its reader with no filter between stands
	// at the end of its last packet; a decoder tells where it stands.
	void PassedOn(const QueuedPacket &packet)
	{
		{
			std::lock_guard<std::mutex> lock(queues_.mutex);
			if (heard_ || !packet.timed) return;
			reached_ = packet.endTimed ? packet.end : packet.start;
		}
		// A full queue held at its bound may grow now.
		queues_.changed.notify_all();
	}
	void DeliverQueued()
	{
		for (;;)
		{
			QueuedPacket packet;
			{
				std::unique_lock<std::mutex> lock(queues_.mutex);
				if (queue_.empty() && !stopped_)
				{
					// A full queue of another stream may now grow.
					idle_ = true;
					queues_.changed.notify_all();
					queues_.changed.wait(lock, [this] { return stopped_ || !queue_.empty(); });
					idle_ = false;
				}
				if (stopped_) break;
				packet = std::move(queue_.front());
				queue_.pop_front();
				queuedBytes_ -= packet.data.size();
				lastTaken_ = std::chrono::steady_clock::now();
			}
			queues_.changed.notify_all();
			if (packet.ends)
			{
				// A file cut short ends each stream after what the filters
				// downstream hold back (a decoder's last pictures): its
				// renderer then asks why the end is none.
				if (packet.failure == VFW_E_FILE_CUT_SHORT) endFailure_ = packet.failure;
				if (FAILED(packet.failure) && packet.failure != VFW_E_FILE_CUT_SHORT) Failed(packet.failure);
				else DeliverEndOfStream();
				break;
			}
			const bool early = showFrom_ >= 0 && packet.timed && packet.start < showFrom_;
			if (rawWidth_ && (packet.discard || early)) continue;
			if (soundRate_ && (packet.discard || (early && !CutSound(packet)))) continue;
			IMediaSample *sample = nullptr;
			if (FAILED(GetDeliveryBuffer(&sample))) break;
			if (packet.data.size() > static_cast<size_t>(sample->GetSize()))
			{
				sample->Release();
				continue;
			}
			BYTE *buffer = nullptr;
			sample->GetPointer(&buffer);
			std::memcpy(buffer, packet.data.data(), packet.data.size());
			sample->SetActualDataLength(static_cast<long>(packet.data.size()));
			sample->SetTime(packet.timed ? &packet.start : nullptr, packet.endTimed ? &packet.end : nullptr);
			sample->SetSyncPoint(packet.key);
			Describe(sample, packet);
			Trim(sample, packet);
			HRESULT hr = Deliver(sample);
			sample->Release();
			if (hr == S_OK) PassedOn(packet);
			// A filter downstream that stopped first only ends the delivery.
			if (hr == VFW_E_WRONG_STATE || hr == VFW_E_NOT_COMMITTED) break;
			if (FAILED(hr))
			{
				if (!Stopped()) Failed(hr);
				break;
			}
		}
		{
			std::lock_guard<std::mutex> lock(queues_.mutex);
			quit_ = true;
		}
		queues_.changed.notify_all();
	}

	int stream_;
	CMediaType type_;
	long bufferSize_;
	SplitterQueues &queues_;
	uint32_t rawWidth_ = 0, rawHeight_ = 0;
	bool rawRedFirst_ = false;
	uint32_t soundBlock_ = 0, soundRate_ = 0;
	REFERENCE_TIME showFrom_ = -1;
	std::deque<QueuedPacket> queue_;
	size_t queuedBytes_ = 0;
	// idle_: the thread waits for a packet.
	bool stopped_ = false, quit_ = false, idle_ = false;
	// The end of the last sample that went on towards the reader; heard_:
	// a filter downstream tells it.
	std::optional<REFERENCE_TIME> reached_;
	bool heard_ = false;
	// Why the stream's delivered end is no whole end.
	std::atomic<HRESULT> endFailure_{S_OK};
	std::chrono::steady_clock::time_point lastTaken_;
	std::thread thread_;
};

// Splits a file into its video and sound streams, one pin each, and pushes their
// packets from a thread of its own while the graph runs.
class Splitter final : public CBaseFilter, public ISeekableFilter
{
public:
	Splitter() : CBaseFilter(CLSID_Splitter), input_(this) {}
	~Splitter() override
	{
		StopThread();
		for (auto *pin : outputs_) delete pin;
	}

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		return CBaseFilter::QueryInterface(riid, ppv);
	}
	ULONG STDMETHODCALLTYPE AddRef() override { return CBaseFilter::AddRef(); }
	ULONG STDMETHODCALLTYPE Release() override { return CBaseFilter::Release(); }
	HRESULT NonDelegatingQueryInterface(const IID &riid, void **ppv) override
	{
		if (riid != ISeekableFilter::iid) return E_NOINTERFACE;
		*ppv = static_cast<ISeekableFilter *>(this);
		AddRef();
		return S_OK;
	}
	int GetPinCount() override { return 1 + static_cast<int>(outputs_.size()); }
	CBasePin *GetPin(int n) override
	{
		if (n == 0) return &input_;
		return n > 0 && n <= static_cast<int>(outputs_.size()) ? outputs_[static_cast<size_t>(n - 1)] : nullptr;
	}

	HRESULT Open(const std::u16string &fileName)
	{
		std::unique_ptr<NMediaBackend::Demuxer> demuxer;
		HRESULT hr = FromErrno(NMediaBackend::Demuxer::Open(Utf8(fileName), demuxer));
		if (FAILED(hr)) return hr;
		for (const auto &stream : demuxer->Info().streams)
		{
			CMediaType type;
			NMediaBackend::VideoCodec video;
			NMediaBackend::AudioCodec audio;
			size_t bufferSize = 1u << 18;
			HRESULT made;
			if (stream.video && demuxer->Codec(stream.index, video))
			{
				made = CompressedVideoType(video, &type);
				bufferSize = std::max<size_t>(static_cast<size_t>(video.width) * video.height * 3 + 65536, 1u << 20);
				bufferSize = std::max<size_t>(bufferSize, type.lSampleSize);
			}
			else if (!stream.video && demuxer->Codec(stream.index, audio))
			{
				made = WaveTypeOf(audio, &type);
			}
			else
			{
				continue;
			}
			if (FAILED(made)) return made;
			auto *pin =
				new (std::nothrow) SplitterOutputPin(this, queues_, stream.index, type, static_cast<long>(bufferSize));
			if (!pin) return E_OUTOFMEMORY;
			if (stream.video && video.fourcc == NMediaBackend::Rgb24Subtype) pin->SetRawPictures(video.width, video.height, video.redFirst);
			// Plain sound goes to its reader with no decoder between.
			const uint32_t tag = audio.type.subtype;
			if (!stream.video && (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT) && audio.type.sampleRate > 0)
				pin->SetPlainSound(audio.type.channels * audio.type.bitsPerSample / 8, audio.type.sampleRate);
			outputs_.push_back(pin);
		}
		if (outputs_.empty()) return VFW_E_UNSUPPORTED_STREAM;
		demuxer_ = std::move(demuxer);
		position_ = 0;
		showFrom_ = -1;
		return S_OK;
	}
	void Close()
	{
		for (auto *pin : outputs_)
		{
			if (IPin *peer = pin->GetConnected())
			{
				peer->Disconnect();
				pin->Disconnect();
			}
			delete pin;
		}
		outputs_.clear();
		demuxer_.reset();
	}

	HRESULT STDMETHODCALLTYPE Stop() override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		stopping_ = true;
		HRESULT hr = CBaseFilter::Stop();
		StopThread();
		return hr;
	}
	HRESULT STDMETHODCALLTYPE Pause() override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		bool starting = state_ == State_Stopped;
		HRESULT hr = CBaseFilter::Pause();
		if (SUCCEEDED(hr) && starting && demuxer_)
		{
			stopping_ = false;
			try
			{
				for (auto *pin : outputs_)
					if (pin->IsConnected()) pin->StartDelivery(showFrom_);
				thread_ = std::thread([this] { Push(); });
			}
			catch (...)
			{
				CBaseFilter::Stop();
				StopThread();
				return E_OUTOFMEMORY;
			}
		}
		return hr;
	}
	HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (state_ == State_Stopped)
		{
			HRESULT hr = Pause();
			if (FAILED(hr)) return hr;
		}
		HRESULT hr = CBaseFilter::Run(tStart);
		{
			std::lock_guard<std::mutex> wake(runMutex_);
		}
		running_.notify_all();
		return hr;
	}

	HRESULT GetDuration(LONGLONG *pDuration) override
	{
		if (!demuxer_) return E_UNEXPECTED;
		const NMediaBackend::FileInfo &info = demuxer_->Info();
		*pDuration = info.duration;
		// Delivering the file's pictures alone, it ends where they do.
		int64_t picturesEnd = -1;
		for (auto *pin : outputs_)
		{
			if (!pin->IsConnected()) continue;
			const NMediaBackend::StreamInfo *stream = StreamOf(*pin);
			if (!stream || !stream->video) return S_OK;
			picturesEnd = std::max(picturesEnd, stream->end);
		}
		if (info.duration >= 0 && picturesEnd >= 0) *pDuration = std::min(info.duration, picturesEnd);
		return S_OK;
	}
	// The first video stream delivered (the one a reader reads).
	HRESULT GetPicturesStart(LONGLONG *pStart) override
	{
		if (!demuxer_) return E_UNEXPECTED;
		*pStart = -1;
		for (auto *pin : outputs_)
		{
			const NMediaBackend::StreamInfo *stream = pin->IsConnected() ? StreamOf(*pin) : nullptr;
			if (!stream || !stream->video) continue;
			*pStart = stream->start;
			break;
		}
		return S_OK;
	}
	// Where the file was last set to go on from; where a reader stands
	// within it only the reader knows, which the splitter, reading ahead,
	// does not.
	HRESULT GetPosition(LONGLONG *pCurrent) override
	{
		*pCurrent = position_;
		return S_OK;
	}
	// The file goes on from the key frame at or before current; what comes
	// before current is decoded but not shown, so that the first picture is
	// the one at or just after it.
	HRESULT SetPosition(LONGLONG current) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (!demuxer_) return E_UNEXPECTED;
		if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
		if (demuxer_->Seek(current) != 0) return E_FAIL;
		position_ = current < 0 ? 0 : current;
		showFrom_ = current > 0 ? current : -1;
		return S_OK;
	}

private:
	const NMediaBackend::StreamInfo *StreamOf(const SplitterOutputPin &pin) const
	{
		const NMediaBackend::FileInfo &info = demuxer_->Info();
		const auto stream = std::find_if(info.streams.begin(), info.streams.end(),
			[&](const NMediaBackend::StreamInfo &candidate) { return candidate.index == pin.Stream(); });
		return stream == info.streams.end() ? nullptr : &*stream;
	}
	void StopThread()
	{
		{
			std::lock_guard<std::mutex> wake(runMutex_);
			stopping_ = true;
		}
		running_.notify_all();
		for (auto *pin : outputs_) pin->StopDelivery();
		if (!thread_.joinable()) return;
		// The push may be inside a read that looks through a long stretch
		// of bytes holding no packet; a stop is always followed by a seek
		// (a rewind or the new position) before the file reads on.  The
		// packets' own bound ends such a read after 8 MiB (up to 288 MiB
		// for a file of large pictures), which a local file gives within a few
		// seconds, so no test file makes the stop wait for it; where bytes
		// come slowly (a network or user-space file system, a slow disk)
		// that bound takes minutes, and only this ends the read at once.
		demuxer_->Interrupt(true);
		thread_.join();
		demuxer_->Interrupt(false);
	}

	void Push()
	{
		{
			std::unique_lock<std::mutex> lock(runMutex_);
			running_.wait(lock, [this] { return stopping_ || state_ == State_Running; });
		}
		NMediaBackend::Packet packet;
		int result = 0;
		while (!stopping_)
		{
			result = demuxer_->Read(packet);
			if (result != 0) break;
			SplitterOutputPin *pin = nullptr;
			for (auto *candidate : outputs_)
				if (candidate->Stream() == packet.streamIndex && candidate->IsConnected()) pin = candidate;
			// An empty packet carries nothing to decode, and an empty sample
			// would tell a decoder that the stream ended.
			if (!pin || packet.size == 0) continue;
			QueuedPacket queued;
			pin->AssignData(packet, queued.data);
			// Sound before the start (an encoder's priming) keeps its time, so
			// that its decoder can drop it.
			queued.timed = packet.time >= 0 || (pin->Audio() && packet.time != -1);
			queued.endTimed = queued.timed && packet.duration > 0;
			queued.start = packet.time;
			queued.end = packet.time + packet.duration;
			queued.key = packet.key;
			queued.decodeTime = packet.decodeTime;
			queued.decodeTimeOnly = packet.decodeTimeOnly;
			queued.discard = packet.discard;
			queued.skipStart = packet.skipStart;
			queued.discardEnd = packet.discardEnd;
			// A pin whose downstream stopped first, or whose stream failed,
			// takes no more; the push goes on while another pin takes them.
			HRESULT queuedResult = pin->Queue(std::move(queued));
			if (queuedResult == VFW_E_STREAM_STARVED)
			{
				NotifyEvent(EC_ERRORABORT, queuedResult, 0);
				return;
			}
			if (queuedResult != S_OK && !AnyDelivering()) return;
		}
		if (stopping_) return;
		// A file that cannot be read on, or that ends before what it says it
		// holds, cuts every stream where it stands, after what was read before.
		QueuedPacket end;
		end.ends = true;
		if (result != 1)
			end.failure = result == ENOMEM ? E_OUTOFMEMORY : result == EPIPE ? VFW_E_FILE_CUT_SHORT : VFW_E_FILE_DAMAGED;
		for (auto *pin : outputs_)
			if (pin->IsConnected()) pin->Queue(end);
	}
	bool AnyDelivering()
	{
		for (auto *pin : outputs_)
			if (pin->IsConnected() && pin->Delivering()) return true;
		return false;
	}

	friend class SplitterInputPin;
	SplitterInputPin input_;
	SplitterQueues queues_;
	std::vector<SplitterOutputPin *> &outputs_ = queues_.pins;
	std::unique_ptr<NMediaBackend::Demuxer> demuxer_;
	std::thread thread_;
	std::atomic<bool> stopping_{false};
	std::mutex runMutex_;
	std::condition_variable running_;
	std::atomic<LONGLONG> position_{0};
	REFERENCE_TIME showFrom_ = -1;
};

SplitterInputPin::SplitterInputPin(Splitter *splitter)
	: CBasePin(splitter, splitter->FilterLock(), u"Input", PINDIR_INPUT), splitter_(splitter)
{
}

HRESULT SplitterInputPin::CompleteConnect(IPin *pReceivePin)
{
	PIN_INFO info{};
	HRESULT hr = pReceivePin->QueryPinInfo(&info);
	if (FAILED(hr)) return hr;
	NComPtr<IBaseFilter> upstream(info.pFilter);
	NComPtr<IFileSourceFilter> file;
	hr = upstream->QueryInterface(IFileSourceFilter::iid, reinterpret_cast<void **>(file.Put()));
	if (FAILED(hr)) return VFW_E_TYPE_NOT_ACCEPTED;
	LPOLESTR name = nullptr;
	hr = file->GetCurFile(&name, nullptr);
	if (FAILED(hr)) return hr;
	hr = splitter_->Open(name);
	SysFreeString(name);
	if (FAILED(hr)) splitter_->Close();
	return hr;
}

HRESULT SplitterInputPin::BreakConnect()
{
	splitter_->Close();
	return S_OK;
}

}

HRESULT CreateFileSourceFilter(LPCWSTR fileName, IBaseFilter **ppFilter)
{
	auto *filter = new (std::nothrow) FileSourceFilter;
	if (!filter) return E_OUTOFMEMORY;
	HRESULT hr = filter->Load(fileName, nullptr);
	if (FAILED(hr))
	{
		filter->Release();
		return hr;
	}
	*ppFilter = filter;
	return S_OK;
}

HRESULT CreateSplitter(IBaseFilter **ppFilter)
{
	*ppFilter = new (std::nothrow) Splitter;
	return *ppFilter ? S_OK : E_OUTOFMEMORY;
}
