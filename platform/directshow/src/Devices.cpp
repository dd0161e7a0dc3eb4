/*
 * Turns the back end's devices into DirectShow objects. The enumerator gives each listed device a
 * moniker, and binding that moniker calls CreateCaptureFilter with the display name, which looks
 * the device up again and builds a filter around it. For cameras that filter holds a CapturePin:
 * its listed types, the type chosen through SetFormat and the buffer size all go by one index into
 * the device's video types. While the filter is active the base class's thread runs either Play,
 * which loops a clip for a simulated device, or Capture, which reads a real one.
 */
#include "CaptureFilter.h"

#include <cstring>

namespace
{

constexpr CLSID CLSID_VideoCapture = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x05}};
const std::u16string monikerPrefix = u"@device:pnp:";
const std::u16string monikerSuffix = u"global";

// DeviceIdOf undoes exactly this, so the two must change together: the id cam0 becomes
// @device:pnp:cam0global and comes back as cam0.
std::u16string DisplayNameOf(const std::u16string &id)
{
	return monikerPrefix + id + monikerSuffix;
}

bool DeviceIdOf(const std::u16string &displayName, std::u16string &id)
{
	// The length test comes first so that prefix and suffix cannot overlap and the subtraction
	// below cannot wrap. For @device:pnp:cam0global that is 22 characters less 12 and 6, which
	// leaves 4 for the id. On a mismatch id stays untouched.
	if (displayName.size() < monikerPrefix.size() + monikerSuffix.size() ||
		displayName.compare(0, monikerPrefix.size(), monikerPrefix) != 0 ||
		displayName.compare(displayName.size() - monikerSuffix.size(), monikerSuffix.size(), monikerSuffix) != 0)
		return false;
	id = displayName.substr(monikerPrefix.size(), displayName.size() - monikerPrefix.size() - monikerSuffix.size());
	return true;
}

// The length of one frame in 100 ns units, rounded down: 30/1 gives 333333 and 30000/1001 gives
// 333666. A rate of zero gives 0, which callers have to expect.
REFERENCE_TIME DurationOf(const NMediaBackend::VideoType &type)
{
	return type.rateNumerator ? static_cast<REFERENCE_TIME>(10000000ull * type.rateDenominator / type.rateNumerator) : 0;
}

// Builds the media type for one listed format. The enumeration, the matching in Choose and the
// default type all come from here, so they agree on subtype and size.
HRESULT TypeOf(const NMediaBackend::VideoType &type, const std::vector<uint8_t> &extradata, CMediaType *pmt)
{
	pmt->Clear();
	pmt->majortype = MEDIATYPE_Video;
	DWORD compression = type.subtype;
	WORD bits = 24;
	// The two RGB kinds carry compression 0 and a fixed subtype; for the rest the same value
	// serves as FourCC in the subtype GUID and in biCompression.
	if (type.subtype == NMediaBackend::Rgb24Subtype) pmt->subtype = MEDIASUBTYPE_RGB24, compression = 0;
	else if (type.subtype == 22) pmt->subtype = MEDIASUBTYPE_RGB32, compression = 0, bits = 32;
	else pmt->subtype = FourCCGuid(type.subtype);
	pmt->formattype = FORMAT_VideoInfo;
	pmt->bTemporalCompression = compression != 0 && !NMediaBackend::IsRawFourCC(compression);
	// Header and codec data share one block, so that cbFormat covers both and a decoder finds the
	// data right behind the header.
	auto *header =
		reinterpret_cast<VIDEOINFOHEADER *>(pmt->AllocFormat(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + extradata.size())));
	if (!header) return E_OUTOFMEMORY;
	header->AvgTimePerFrame = DurationOf(type);
	header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	header->bmiHeader.biWidth = static_cast<LONG>(type.width);
	header->bmiHeader.biHeight = static_cast<LONG>(type.height);
	header->bmiHeader.biPlanes = 1;
	header->bmiHeader.biBitCount = bits;
	header->bmiHeader.biCompression = compression;
	// Rows of uncompressed pictures are padded to 4 bytes. At 24 bits and a width of 638 a row has
	// 1914 bytes, padded to 1916, so 480 rows take 919680.
	if (compression == 0) header->bmiHeader.biSizeImage = ((type.width * bits / 8 + 3) & ~3u) * type.height;
	pmt->lSampleSize = header->bmiHeader.biSizeImage;
	if (!extradata.empty()) std::memcpy(pmt->pbFormat + sizeof(VIDEOINFOHEADER), extradata.data(), extradata.size());
	return S_OK;
}

// A camera's one output pin.
class CapturePin final : public CaptureStreamPin
{
public:
	CapturePin(CBaseFilter *filter, const NMediaBackend::Device &device);

	// Compares major type and subtype only; picture size and frame rate are not checked here.
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		CMediaType current;
		HRESULT hr = Current(&current);
		return SUCCEEDED(hr) && current.majortype == pmt->majortype && current.subtype == pmt->subtype ? S_OK : S_FALSE;
	}

private:
	long BufferSize() override
	{
		const auto &type = device_.videoTypes[chosen_];
		// Four bytes a pixel, but at least 1 MiB: 640x480 gives 1228800, while 320x240 would give
		// 307200 and is raised to 1048576. The size follows chosen_, which SetFormat cannot change
		// while the pin is connected.
		return static_cast<long>(std::max<size_t>(size_t(type.width) * type.height * 4, 1u << 20));
	}
	// The first listed type with the same subtype, width and height wins. Frame rate is not
	// compared; the asked one is kept in format_, where ChosenType reads it. Nothing is stored
	// unless a type matches, so a refused request leaves the earlier choice in force.
	HRESULT Choose(const AM_MEDIA_TYPE &asked) override
	{
		for (size_t i = 0; i < device_.videoTypes.size(); ++i)
		{
			CMediaType listed;
			if (FAILED(TypeOf(device_.videoTypes[i], extradata_, &listed))) return E_OUTOFMEMORY;
			// The format block must be large enough before it is read as a VIDEOINFOHEADER below.
			if (listed.subtype != asked.subtype || asked.cbFormat < sizeof(VIDEOINFOHEADER)) continue;
			auto *header = reinterpret_cast<const VIDEOINFOHEADER *>(asked.pbFormat);
			auto *mine = reinterpret_cast<const VIDEOINFOHEADER *>(listed.pbFormat);
			if (header->bmiHeader.biWidth != mine->bmiHeader.biWidth ||
				header->bmiHeader.biHeight != mine->bmiHeader.biHeight)
				continue;
			chosen_ = i;
			format_ = asked;
			return S_OK;
		}
		return VFW_E_INVALIDMEDIATYPE;
	}
	HRESULT Current(CMediaType *pmt) override
	{
		// A null major type means that no format has been set yet; the listed type at chosen_, at
		// first index 0, then stands in.
		if (format_.majortype != GUID_NULL)
		{
			*pmt = format_;
			return S_OK;
		}
		if (device_.videoTypes.empty()) return VFW_E_NO_ACCEPTABLE_TYPES;
		return TypeOf(device_.videoTypes[chosen_], extradata_, pmt);
	}
	int TypeCount() const override { return static_cast<int>(device_.videoTypes.size()); }
	int CapabilitiesSize() const override { return sizeof(VIDEO_STREAM_CONFIG_CAPS); }
	HRESULT Listed(int index, CMediaType *pmt, BYTE *pCaps) override
	{
		// GetStreamCaps has already checked the index against TypeCount, so the cast cannot meet a
		// negative value.
		const auto &type = device_.videoTypes[static_cast<size_t>(index)];
		HRESULT hr = TypeOf(type, extradata_, pmt);
		if (FAILED(hr)) return hr;
		VIDEO_STREAM_CONFIG_CAPS caps{};
		caps.guid = FORMAT_VideoInfo;
		// Minimum and maximum are equal, here and for the frame interval: each listed type stands
		// for one fixed size and rate, not a range.
		caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = caps.MinOutputSize = caps.MaxOutputSize = {
			static_cast<LONG>(type.width), static_cast<LONG>(type.height)};
		caps.MinFrameInterval = caps.MaxFrameInterval = DurationOf(type);
		std::memcpy(pCaps, &caps, sizeof caps);
		return S_OK;
	}
	void Play() override;
	void Capture() override;
	// The chosen type, at the frame duration asked for.
	NMediaBackend::VideoType ChosenType()
	{
		NMediaBackend::VideoType type = device_.videoTypes[chosen_];
		if (format_.cbFormat >= sizeof(VIDEOINFOHEADER))
		{
			REFERENCE_TIME duration = reinterpret_cast<const VIDEOINFOHEADER *>(format_.pbFormat)->AvgTimePerFrame;
			if (duration > 0)
			{
				// Writes the duration as a fraction over 10000000, so that DurationOf returns the
				// same number: 333333 gives 10000000/333333 and comes back as 333333.
				type.rateNumerator = 10000000;
				type.rateDenominator = static_cast<uint32_t>(duration);
			}
		}
		return type;
	}

	// Codec data of a simulated device's clip, appended to each type TypeOf builds; empty for a
	// real device.
	std::vector<uint8_t> extradata_;
	size_t chosen_ = 0;
	CMediaType format_;
};

CapturePin::CapturePin(CBaseFilter *filter, const NMediaBackend::Device &device) : CaptureStreamPin(filter, device)
{
	std::unique_ptr<NMediaBackend::Demuxer> clip;
	NMediaBackend::VideoCodec codec;
	// Opens the clip just to fetch its codec data, as the types may be asked for long before Play
	// runs. If it does not open, the pin still lists its types, without that data.
	if (device_.simulated && NMediaBackend::Demuxer::Open(device_.path, clip) == 0)
		for (const auto &stream : clip->Info().streams)
			if (stream.video && clip->Codec(stream.index, codec))
			{
				extradata_ = codec.extradata;
				break;
			}
}

// Runs on the pin's thread with a demuxer of its own. Every way out after GetDeliveryBuffer has to
// release the sample.
void CapturePin::Play()
{
	std::unique_ptr<NMediaBackend::Demuxer> clip;
	if (NMediaBackend::Demuxer::Open(device_.path, clip) != 0) return;
	int videoStream = -1;
	for (const auto &stream : clip->Info().streams)
		if (stream.video && videoStream < 0) videoStream = stream.index;
	REFERENCE_TIME frame = DurationOf(device_.videoTypes[chosen_]);
	// Without a positive frame length next would never advance, and the packets would all be due
	// at once.
	if (frame <= 0) frame = 333333;
	auto started = std::chrono::steady_clock::now();
	REFERENCE_TIME next = 0;
	NMediaBackend::Packet packet;
	while (!stopping_)
	{
		int result = clip->Read(packet);
		// At the clip's end reading starts over, while next keeps counting, so the pace runs on
		// across the seam.
		if (result == 1 && clip->Seek(0) == 0) continue;
		if (result != 0) break;
		if (packet.streamIndex != videoStream) continue;
		// Each deadline is counted from the common start, so a late frame does not delay those
		// after it. next is in 100 ns units, hence the division: 333333 becomes 33333
		// microseconds.
		if (!capture_->WaitUntil(started + std::chrono::microseconds(next / 10), stopping_)) break;
		IMediaSample *sample = nullptr;
		if (FAILED(GetDeliveryBuffer(&sample))) break;
		BYTE *buffer = nullptr;
		sample->GetPointer(&buffer);
		// A packet too large for the buffer is dropped, but its turn still passes.
		if (packet.size <= static_cast<size_t>(sample->GetSize()))
		{
			std::memcpy(buffer, packet.data, packet.size);
			sample->SetActualDataLength(static_cast<long>(packet.size));
			REFERENCE_TIME start = 0;
			// Samples are stamped with the graph's stream time, not the packet's own, which would
			// jump back each time the clip starts over.
			capture_->StreamTime(&start);
			REFERENCE_TIME end = start + frame;
			sample->SetTime(&start, &end);
			sample->SetSyncPoint(packet.key);
			HRESULT hr = Deliver(sample);
			ReportDelivery(hr);
			if (FAILED(hr))
			{
				sample->Release();
				break;
			}
		}
		sample->Release();
		next += frame;
	}
}

void CapturePin::Capture()
{
	std::unique_ptr<NMediaBackend::VideoCapture> camera;
	int error = NMediaBackend::VideoCapture::Open(device_.path, ChosenType(), camera);
	// When opening failed, error is not 0 and CaptureFrom reports it without calling read, so
	// camera is not touched then.
	CaptureFrom(error,
		[&](BYTE *buffer, size_t size, size_t *used) { return camera->Read(buffer, size, used, 100); },
		[&](IMediaSample *sample, size_t used) {
			sample->SetActualDataLength(static_cast<long>(used));
			REFERENCE_TIME start = 0;
			capture_->StreamTime(&start);
			REFERENCE_TIME end = start + DurationOf(ChosenType());
			sample->SetTime(&start, &end);
			sample->SetSyncPoint(TRUE);
			HRESULT hr = Deliver(sample);
			// CaptureFrom leaves the sample to this function, so it is released whether or not the
			// delivery succeeded.
			sample->Release();
			return SUCCEEDED(hr);
		});
}

class DeviceEnumerator final : public NComObject<ICreateDevEnum>
{
public:
	HRESULT STDMETHODCALLTYPE CreateClassEnumerator(const CLSID &clsidDeviceClass, IEnumMoniker **ppEnumMoniker,
		DWORD) override
	{
		if (!ppEnumMoniker) return E_POINTER;
		*ppEnumMoniker = nullptr;
		bool video = clsidDeviceClass == CLSID_VideoInputDeviceCategory;
		// An unknown category, like a category with no devices, gives S_FALSE and a null
		// enumerator. Callers must test for S_OK, since S_FALSE also passes SUCCEEDED.
		if (!video && clsidDeviceClass != CLSID_AudioInputDeviceCategory) return S_FALSE;
		std::vector<IMoniker *> monikers;
		for (const auto &device : NMediaBackend::ListDevices(video))
		{
			IMoniker *moniker = nullptr;
			std::u16string displayName = DisplayNameOf(device.id);
			HRESULT hr = NComCreateMoniker(displayName, {{u"FriendlyName", device.name}, {u"DevicePath", device.id}},
				[displayName, video](const IID &riid, void **ppv) {
					// Holds copies of the name and kind, not the device: the lookup happens at
					// binding, so a device gone by then fails there.
					return CreateCaptureFilter(video, displayName, riid, ppv);
				},
				&moniker);
			if (FAILED(hr))
			{
				// No enumerator owns the monikers made so far, so they are released here.
				for (IMoniker *made : monikers) made->Release();
				return hr;
			}
			monikers.push_back(moniker);
		}
		if (monikers.empty()) return S_FALSE;
		auto *enumerator = new (std::nothrow) MonikerEnumerator(std::move(monikers));
		if (!enumerator) return E_OUTOFMEMORY;
		*ppEnumMoniker = enumerator;
		return S_OK;
	}

private:
	class MonikerEnumerator final : public NComObject<IEnumMoniker>
	{
	public:
		// Takes over the caller's references without adding any; the destructor releases them.
		explicit MonikerEnumerator(std::vector<IMoniker *> monikers) : monikers_(std::move(monikers)) {}
		HRESULT STDMETHODCALLTYPE Next(ULONG celt, IMoniker **rgelt, ULONG *pceltFetched) override
		{
			if (!rgelt) return E_POINTER;
			ULONG fetched = 0;
			while (fetched < celt && next_ < monikers_.size())
			{
				rgelt[fetched] = monikers_[next_++];
				rgelt[fetched++]->AddRef();
			}
			if (pceltFetched) *pceltFetched = fetched;
			return fetched == celt ? S_OK : S_FALSE;
		}
		HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override
		{
			// The position may pass the end: with 3 monikers, skipping 5 from position 2 gives 7
			// and S_FALSE, and Next then returns nothing until Reset.
			next_ += celt;
			return next_ <= monikers_.size() ? S_OK : S_FALSE;
		}
		HRESULT STDMETHODCALLTYPE Reset() override
		{
			next_ = 0;
			return S_OK;
		}
		HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker **) override { return E_NOTIMPL; }

	private:
		~MonikerEnumerator() override
		{
			for (IMoniker *moniker : monikers_) moniker->Release();
		}
		std::vector<IMoniker *> monikers_;
		size_t next_ = 0;
	};
};

}

HRESULT CreateCaptureFilter(bool video, const std::u16string &displayName, const IID &riid, void **ppv)
{
	std::u16string id;
	NMediaBackend::Device device;
	if (!DeviceIdOf(displayName, id) || !NMediaBackend::FindDevice(video, id, device))
		return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
	IBaseFilter *filter = nullptr;
	if (video) filter = new (std::nothrow) CaptureFilter<CapturePin>(CLSID_VideoCapture, device);
	else if (FAILED(CreateMicrophoneFilter(device, &filter))) filter = nullptr;
	if (!filter) return E_OUTOFMEMORY;
	HRESULT hr = filter->QueryInterface(riid, ppv);
	// Drops the reference from creation. If QueryInterface succeeded, the caller's reference keeps
	// the filter alive; if not, this destroys it.
	filter->Release();
	return hr;
}

HRESULT CreateDeviceEnumerator(const IID &riid, void **ppv)
{
	auto *enumerator = new (std::nothrow) DeviceEnumerator;
	if (!enumerator) return E_OUTOFMEMORY;
	HRESULT hr = enumerator->QueryInterface(riid, ppv);
	enumerator->Release();
	return hr;
}

// Display names of devices parse back into monikers of the device.
HRESULT ParseDeviceName(const std::u16string &displayName, IMoniker **ppmk)
{
	std::u16string id;
	NMediaBackend::Device device;
	if (!DeviceIdOf(displayName, id)) return MK_E_SYNTAX;
	// Cameras are searched first, so an id found in both lists yields the camera. A malformed name
	// and an absent device return different errors.
	bool video = NMediaBackend::FindDevice(true, id, device);
	if (!video && !NMediaBackend::FindDevice(false, id, device)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
	return NComCreateMoniker(displayName, {{u"FriendlyName", device.name}, {u"DevicePath", device.id}},
		[displayName, video](const IID &riid, void **ppv) {
			return CreateCaptureFilter(video, displayName, riid, ppv);
		},
		ppmk);
}
