#include <NMemory.h>
#include <wxNMedia.h>
#include <wxNText.h>

#include <memory>

namespace Tessivar::Media
{

wxNMediaFormat *wxNMediaFormat::FromHandle(HNObject handle, bool claim)
{
	if (!handle) return nullptr;
	const auto isInstance = [handle](HNType hType) {
		NBool value = NFalse;
		CheckResult(NTypeIsInstance(hType, handle, &value));
		return value != NFalse;
	};
	if (isInstance(NAudioFormatTypeOf())) return new wxNAudioFormat(handle, claim);
	if (isInstance(NVideoFormatTypeOf())) return new wxNVideoFormat(handle, claim);
	RaiseArgument(wxS("The NMediaFormat handle native type is unknown"));
}

NURational wxNVideoFormat::GetFrameRate()
{
	NURational value{};
	CheckResult(NVideoFormatGetFrameRate(GetHandle(), &value));
	return value;
}

wxNMediaSource *wxNMediaSource::FromHandle(HNObject handle, bool claim)
{
	return handle ? new wxNMediaSource(handle, claim) : nullptr;
}

namespace
{

// Wraps a handle the kit just gave; the handle is freed when wrapping fails.
template <typename TWrap>
auto WrapNew(HNObject handle, TWrap wrap)
{
	try
	{
		return wrap(handle);
	}
	catch (...)
	{
		NObjectFree(handle);
		throw;
	}
}

HNMediaReader CreateReader(const wxString &fileName)
{
	HNMediaReader hReader = nullptr;
	CheckResult(NMediaReaderCreateFromFile(wxNToKit(fileName).GetBuffer(), nmtVideo, 0, 0, &hReader));
	return hReader;
}

}

wxNMediaFormat *wxNMediaSource::GetCurrentFormat(NMediaType mediaType)
{
	HNMediaFormat hFormat = nullptr;
	CheckResult(NMediaSourceGetCurrentFormat(GetHandle(), mediaType, &hFormat));
	return WrapNew(hFormat, [](HNObject handle) { return wxNMediaFormat::FromHandle(handle, true); });
}

wxNMediaReader::wxNMediaReader(const wxString &fileName)
	: wxNObject(CreateReader(fileName), NMediaReaderTypeOf(), true)
{
	GetSource();
}

wxNMediaReader::~wxNMediaReader()
{
	delete source_;
}

wxNMediaSource *wxNMediaReader::GetSource()
{
	HNMediaSource hSource = nullptr;
	CheckResult(NMediaReaderGetSource(GetHandle(), &hSource));
	if (source_ && source_->GetHandle() == hSource) return source_;
	wxNMediaSource *pSource = wxNMediaSource::FromHandle(hSource, false);
	delete source_;
	source_ = pSource;
	if (source_) Own(source_);
	return source_;
}

Images::wxNImage *wxNMediaReader::ReadImage(NLong *pTimeStamp)
{
	HNImage hImage = nullptr;
	CheckResult(NMediaReaderReadImage(GetHandle(), pTimeStamp, nullptr, &hImage));
	return WrapNew(hImage, Images::wxNImage::FromHandle);
}

void wxNMediaReader::Start()
{
	CheckResult(NMediaReaderStart(GetHandle()));
}

bool wxNMediaReader::IsRunning()
{
	NInt state = 0;
	CheckResult(NMediaReaderGetState(GetHandle(), &state));
	return state == 2;
}

NLong wxNMediaReader::GetLength()
{
	NLong value = 0;
	CheckResult(NMediaReaderGetLength(GetHandle(), &value));
	return value;
}

std::vector<NLong> wxNMediaReader::GetImageTimes(bool *pComplete)
{
	NLong *pTimes = nullptr;
	NInt count = 0;
	NBool complete = NFalse;
	CheckResult(NMediaReaderGetImageTimes(GetHandle(), &pTimes, &count, &complete));
	const std::unique_ptr<NLong, decltype(&NFree)> owned(pTimes, NFree);
	*pComplete = complete != NFalse;
	return std::vector<NLong>(pTimes, pTimes + count);
}

NLong wxNMediaReader::GetPosition()
{
	NLong value = 0;
	CheckResult(NMediaReaderGetPosition(GetHandle(), &value));
	return value;
}

void wxNMediaReader::SetPosition(NLong value)
{
	CheckResult(NMediaReaderSetPosition(GetHandle(), value));
}

}
