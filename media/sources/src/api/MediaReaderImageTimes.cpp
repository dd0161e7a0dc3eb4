// NMediaReaderGetImageTimes: the times of a file's pictures from its
// packets alone.  Both frameworks read files through the media backend,
// whose demuxer times packets as its decoders time the pictures, so one
// scan serves the session and the filter graph alike.

#include <NCheck.h>
#include <NMedia.h>

#include "api/MediaHandles.h"

#include <NMediaBackendDecoding.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{

// The reader's file, in UTF-8; empty for a device or a URL.
NResult FileNameOf(HNMediaReader hReader, std::string &fileName) noexcept
{
	HNMediaSource hSource = nullptr;
	N_CHECK(NMediaReaderGetSource(hReader, &hSource));
	IMediaSource *pSource = NMediaSourceOf(hSource);
	const NResult length = pSource->GetFileNameA(nullptr, 0);
	N_CHECK(length);
	try
	{
		fileName.assign(static_cast<size_t>(length) + 1, '\0');
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	N_CHECK(pSource->GetFileNameA(fileName.data(), length + 1));
	fileName.resize(static_cast<size_t>(length));
	return N_OK;
}

NResult ScanFailure(int error) noexcept
{
	if (error == ENOMEM) return NSetError(N_E_OUT_OF_MEMORY);
	if (error == ENOENT) return NSetError(N_E_FILE_NOT_FOUND);
	return NSetError(N_E_IO, "The file's packets cannot be read");
}

// The shown pictures' times of the file's first video stream, in the
// order of the file; *pComplete false when the file ended early or could
// not be read on.
NResult ScanPictureTimes(const std::string &fileName, std::vector<NLong> &times, bool *pComplete)
{
	std::unique_ptr<NMediaBackend::Demuxer> demuxer;
	const int error = NMediaBackend::Demuxer::Open(fileName, demuxer);
	if (error) return ScanFailure(error);
	const auto &streams = demuxer->Info().streams;
	const auto video = std::find_if(streams.begin(), streams.end(), [](const auto &stream) { return stream.video; });
	if (video == streams.end()) return NSetError(N_E_INVALID_OPERATION, "The file holds no video");
	NMediaBackend::Packet packet;
	int result = 0;
	while ((result = demuxer->Read(packet)) == 0)
	{
		// Empty packets and those decoded only for what follows them give
		// no picture.
		if (packet.streamIndex != video->index || packet.size == 0 || packet.discard) continue;
		times.push_back(packet.decodeTimeOnly ? -1 : packet.time);
	}
	*pComplete = result == 1;
	return N_OK;
}

} // namespace

NResult NMediaReaderGetImageTimes(HNMediaReader hReader, NLong **parTimes, NInt *pTimeCount, NBool *pComplete) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hReader, NMediaReaderTypeOf);
	N_CHECK_NULL(parTimes);
	N_CHECK_NULL(pTimeCount);
	N_CHECK_NULL(pComplete);
	*parTimes = nullptr;
	*pTimeCount = 0;
	*pComplete = NFalse;
	NMediaType types{};
	N_CHECK(NMediaReaderGetMediaTypes(hReader, &types));
	if ((types & nmtVideo) == 0) return NSetError(N_E_INVALID_OPERATION, "The reader reads no video");
	try
	{
		std::string fileName;
		N_CHECK(FileNameOf(hReader, fileName));
		if (fileName.empty()) return NSetError(N_E_NOT_SUPPORTED, "Only a file's pictures are timed ahead");
		std::vector<NLong> times;
		bool complete = false;
		N_CHECK(ScanPictureTimes(fileName, times, &complete));
		// Shown in the order of their times.  Where some packets say only
		// when they are decoded (AVI, whose parser times some pictures),
		// the order shown is not known: no time is.
		if (std::find(times.begin(), times.end(), NLong{-1}) == times.end())
			std::sort(times.begin(), times.end());
		else
			std::fill(times.begin(), times.end(), NLong{-1});
		if (times.size() > static_cast<size_t>(N_INT_MAX)) return NSetError(N_E_OVERFLOW);
		NLong *pTimes = nullptr;
		if (!times.empty())
		{
			N_CHECK(NAlloc(times.size() * sizeof(NLong), reinterpret_cast<void **>(&pTimes)));
			std::memcpy(pTimes, times.data(), times.size() * sizeof(NLong));
		}
		*parTimes = pTimes;
		*pTimeCount = static_cast<NInt>(times.size());
		*pComplete = complete ? NTrue : NFalse;
		return N_OK;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}
