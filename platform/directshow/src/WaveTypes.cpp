/*
 * Converts between the backend's description of an audio codec and a DirectShow media type holding
 * a WAVEFORMATEX. The codec's set-up bytes travel directly behind that structure, with cbSize
 * giving their length.
 */
#include "GraphFilters.h"

#include <cstring>

HRESULT WaveTypeOf(const NMediaBackend::AudioCodec &codec, CMediaType *pmt)
{
	const NMediaBackend::AudioType &type = codec.type;
	WAVEFORMATEX wave{};
	wave.wFormatTag = static_cast<WORD>(type.subtype);
	wave.nChannels = static_cast<WORD>(type.channels);
	wave.nSamplesPerSec = type.sampleRate;
	wave.wBitsPerSample = static_cast<WORD>(type.bitsPerSample);
	bool plain = type.subtype == WAVE_FORMAT_PCM || type.subtype == WAVE_FORMAT_IEEE_FLOAT;
	// Plain samples have a computed layout: 2 channels of 16 bits give 4 bytes a block, and at
	// 48000 Hz 192000 bytes a second. Other codecs bring their own figures.
	wave.nBlockAlign = static_cast<WORD>(plain ? type.channels * type.bitsPerSample / 8 : codec.blockAlign);
	wave.nAvgBytesPerSec = plain ? type.sampleRate * wave.nBlockAlign : codec.bytesPerSecond;
	wave.cbSize = static_cast<WORD>(codec.extradata.size());
	std::vector<BYTE> block(sizeof wave + codec.extradata.size());
	std::memcpy(block.data(), &wave, sizeof wave);
	if (!codec.extradata.empty()) std::memcpy(block.data() + sizeof wave, codec.extradata.data(), codec.extradata.size());
	pmt->Clear();
	HRESULT hr = CreateAudioMediaType(reinterpret_cast<const WAVEFORMATEX *>(block.data()), pmt, TRUE);
	if (FAILED(hr)) pmt->Clear();
	// Compressed samples differ in size.
	if (!plain) pmt->bFixedSizeSamples = FALSE, pmt->lSampleSize = 0;
	return hr;
}

bool AudioCodecOf(const AM_MEDIA_TYPE &type, NMediaBackend::AudioCodec &codec)
{
	if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx || !type.pbFormat ||
		type.cbFormat < sizeof(WAVEFORMATEX))
		return false;
	WAVEFORMATEX wave;
	// Copied out because the format block need not be aligned for the structure.
	std::memcpy(&wave, type.pbFormat, sizeof wave);
	codec.type.subtype = wave.wFormatTag;
	codec.type.channels = wave.nChannels;
	codec.type.sampleRate = wave.nSamplesPerSec;
	codec.type.bitsPerSample = wave.wBitsPerSample;
	codec.blockAlign = wave.nBlockAlign;
	codec.bytesPerSecond = wave.nAvgBytesPerSec;
	size_t extra = sizeof wave;
	if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
	{
		if (type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) return false;
		WAVEFORMATEXTENSIBLE extensible;
		std::memcpy(&extensible, type.pbFormat, sizeof extensible);
		// The first field of the subformat GUID holds the format tag, such as 1 for PCM.
		codec.type.subtype = extensible.SubFormat.Data1;
		extra = sizeof extensible;
	}
	size_t declared = sizeof wave + wave.cbSize;
	size_t end = std::min<size_t>(type.cbFormat, declared);
	// Both the block's real length and the declared one limit the end. If cbSize stops short of
	// the extensible fields, the inner min makes the range empty instead of reversed.
	codec.extradata.assign(type.pbFormat + std::min(extra, end), type.pbFormat + end);
	return true;
}
