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

// What the file's packets say of one picture.
struct PicturePacket
{
	NLong time; // when shown, else when decoded
	NLong decodeTime;
	bool decodeTimeOnly;
};

// The times a decoder gives the pictures of a file that stores decode
// times only (AVI): each picture comes out, and takes its time, when the
// packet reorderDelay places after it in the file is fed, so a time
// skipped in the file (an empty chunk) is skipped in the pictures' times
// too; the last reorderDelay pictures come out at the end, untimed (-1).
// All unknown where some packet is timed otherwise or the decode times do
// not rise.
std::vector<NLong> DecodeOrderTimes(const std::vector<PicturePacket> &packets, size_t reorderDelay)
{
	std::vector<NLong> times(packets.size(), NLong{-1});
	for (size_t i = 0; i < packets.size(); ++i)
	{
		const PicturePacket &packet = packets[i];
		if (packet.decodeTime < 0 || (!packet.decodeTimeOnly && packet.time != packet.decodeTime) ||
			(i > 0 && packet.decodeTime <= packets[i - 1].decodeTime))
			return std::vector<NLong>(packets.size(), NLong{-1});
	}
	for (size_t i = reorderDelay; i < packets.size(); ++i) times[i - reorderDelay] = packets[i].decodeTime;
	return times;
}

// The shown pictures' times of the file's first video stream, in the
// order they are shown; *pComplete false when the file ended early or
// could not be read on.
NResult ScanPictureTimes(const std::string &fileName, std::vector<NLong> &times, bool *pComplete)
{
	std::unique_ptr<NMediaBackend::Demuxer> demuxer;
	const int error = NMediaBackend::Demuxer::Open(fileName, demuxer);
	if (error) return ScanFailure(error);
	const auto &streams = demuxer->Info().streams;
	const auto video = std::find_if(streams.begin(), streams.end(), [](const auto &stream) { return stream.video; });
	if (video == streams.end()) return NSetError(N_E_INVALID_OPERATION, "The file holds no video");
	NMediaBackend::Packet packet;
	std::vector<PicturePacket> packets;
	int result = 0;
	while ((result = demuxer->Read(packet)) == 0)
	{
		// Empty packets and those decoded only for what follows them give
		// no picture.
		if (packet.streamIndex != video->index || packet.size == 0 || packet.discard) continue;
		packets.push_back({packet.time, packet.decodeTime, packet.decodeTimeOnly});
	}
	*pComplete = result == 1;
	if (std::none_of(packets.begin(), packets.end(), [](const PicturePacket &picture) { return picture.decodeTimeOnly; }))
	{
		for (const PicturePacket &picture : packets) times.push_back(picture.time);
		// Shown in the order of their times, where all are known.
		if (std::find(times.begin(), times.end(), NLong{-1}) == times.end())
			std::sort(times.begin(), times.end());
		else
			std::fill(times.begin(), times.end(), NLong{-1});
	}
	else
	{
		times = DecodeOrderTimes(packets, video->reorderDelay);
	}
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
