#ifndef VOICE_SPEECH_H_INCLUDED
#define VOICE_SPEECH_H_INCLUDED

// Speech for the voice tests: espeak-ng speaks a phrase in one of its
// voices, sox adds noise when asked and turns it into 16-bit mono samples at
// the rate asked for.  Every take is made once per test program.

#include <KitOwned.h>
#include <KitScratchFolder.h>
#include <NSExtractor.h>
#include <NSoundBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace VoiceSpeech
{

struct Take
{
	std::string voice;
	std::string text;
	int speed = 160; // words a minute
	int pitch = 50;  // 0..99
	bool noisy = false;
	int rate = 11025;
	bool operator<(const Take &other) const
	{
		return std::tie(voice, text, speed, pitch, noisy, rate)
			< std::tie(other.voice, other.text, other.speed, other.pitch, other.noisy, other.rate);
	}
};

inline const KitTest::ScratchFolder &Folder()
{
	static const KitTest::ScratchFolder folder;
	return folder;
}

// The arguments are the tests' own words and numbers; file names come from
// the scratch folder.
inline std::vector<int16_t> Make(const Take &take)
{
	const std::string speech = Folder().Path("speech.wav"), noise = Folder().Path("noise.wav");
	const std::string mixed = Folder().Path("mixed.wav"), raw = Folder().Path("speech.raw");
	std::string command = "espeak-ng -v " + take.voice + " -s " + std::to_string(take.speed) + " -p "
		+ std::to_string(take.pitch) + " -w '" + speech + "' '" + take.text + "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	std::string source = speech;
	if (take.noisy)
	{
		// White noise 30 dB below full scale, as long as the speech.
		command = "sox '" + speech + "' '" + noise + "' synth whitenoise vol -30dB && sox -m '" + speech + "' '" + noise
			+ "' '" + mixed + "'";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		source = mixed;
	}
	command = "sox '" + source + "' -r " + std::to_string(take.rate) + " -c 1 -b 16 -e signed-integer -t raw '" + raw
		+ "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	std::ifstream in(raw, std::ios::binary);
	const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<int16_t> samples(bytes.size() / 2);
	for (size_t i = 0; i < samples.size(); ++i)
		samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
	return samples;
}

inline const std::vector<int16_t> &Speak(const Take &take)
{
	static std::map<Take, std::vector<int16_t>> takes;
	auto found = takes.find(take);
	if (found == takes.end()) found = takes.emplace(take, Make(take)).first;
	return found->second;
}

inline KitTest::OwnedHandle Buffer(const std::vector<int16_t> &samples, int rate)
{
	NSoundFormat format = 0;
	EXPECT_EQ(NSoundFormatMake(nstMono, 1, ncfSigned, 16, &format), 0);
	KitTest::OwnedHandle buffer;
	EXPECT_EQ(NSoundBufferCreateFromData(format, rate, static_cast<NInt>(samples.size()), samples.data(),
				  samples.size() * sizeof(int16_t), 0, buffer.out()),
		0);
	return buffer;
}

struct Extraction
{
	NResult result = 0;
	NInt32 status = -1;
	KitTest::OwnedHandle record;
};

inline Extraction Extract(HNSExtractor hExtractor, NInt32 phraseId, const std::vector<int16_t> &samples, int rate)
{
	Extraction extraction;
	const KitTest::OwnedHandle buffer = Buffer(samples, rate);
	extraction.result =
		NSExtractorExtract(hExtractor, phraseId, buffer.get(), &extraction.status, extraction.record.out());
	return extraction;
}

// The stored form of a record.
inline std::vector<uint8_t> Stored(HNSRecord hRecord)
{
	NSizeType size = 0;
	EXPECT_EQ(NSRecordGetSize(hRecord, 0, &size), 0);
	std::vector<uint8_t> bytes(size);
	EXPECT_EQ(NSRecordSaveToMemory(hRecord, bytes.data(), size, 0, &size), 0);
	return bytes;
}

}

#endif
