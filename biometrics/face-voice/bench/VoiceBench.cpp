// Voice extraction of a 10 s phrase spoken by espeak-ng (the aim: under
// 1/100 of real time, so the rate counter "audio" above 100 s of sound a
// second) and the binary similarity of two 1024-word records at step 1, the
// matcher's final and costliest comparison.

#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NMemory.h>
#include <NSExtractor.h>

#include "features/NSRecordData.h"
#include "voice/VoicePhrases.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Biometrics;

// The sox command in Speech spells out 11025 again, so the two must change together.
constexpr int rate = 11025;
constexpr int seconds = 10;

// Ten seconds of speech: a long phrase, repeated if it runs short.
std::vector<int16_t> Speech()
{
	// A writable array, because mkdtemp replaces the X characters in place.
	char folder[] = "/tmp/voicebenchXXXXXX";
	if (!mkdtemp(folder)) throw std::runtime_error("no scratch folder");
	const std::string wav = std::string(folder) + "/speech.wav", raw = std::string(folder) + "/speech.raw";
	// The && runs sox only after espeak-ng succeeds, so one exit status covers both. The raw
	// output has no header and holds mono signed 16-bit samples, which lets the loop below read it
	// straight into int16_t.
	const std::string command = "espeak-ng -v en+m3 -w '" + wav
		+ "' 'Every morning the old fisherman walked down to the harbour, checked his nets, counted the "
		  "boats and talked about the weather with anyone who would listen.' && sox '"
		+ wav + "' -r 11025 -c 1 -b 16 -e signed-integer -t raw '" + raw + "'";
	if (std::system(command.c_str()) != 0) throw std::runtime_error("espeak-ng or sox failed");
	std::vector<int16_t> spoken;
	if (FILE *file = std::fopen(raw.c_str(), "rb"))
	{
		int16_t value;
		while (std::fread(&value, sizeof value, 1, file) == 1) spoken.push_back(value);
		std::fclose(file);
	}
	// Both files go first, since rmdir removes only an empty folder.
	std::remove(wav.c_str());
	std::remove(raw.c_str());
	rmdir(folder);
	// An empty result would make the modulo below divide by zero.
	if (spoken.empty()) throw std::runtime_error("no speech");
	std::vector<int16_t> samples(rate * seconds);
	// Fills exactly 11025 x 10 = 110250 samples: a shorter phrase starts over from its beginning,
	// a longer one is cut off.
	for (size_t i = 0; i < samples.size(); ++i) samples[i] = spoken[i % spoken.size()];
	return samples;
}

void Extract10s(benchmark::State &state)
{
	NCoreInit();
	// Speech is made before the loop, so the synthesis is not timed. The vector also outlives the
	// sound buffer built from it.
	const std::vector<int16_t> samples = Speech();
	NSoundFormat format = 0;
	NSoundFormatMake(nstMono, 1, ncfSigned, 16, &format);
	HNSoundBuffer hBuffer = nullptr;
	HNSExtractor hExtractor = nullptr;
	if (NSoundBufferCreateFromData(format, rate, static_cast<NInt>(samples.size()), samples.data(),
			samples.size() * sizeof(int16_t), 0, &hBuffer) < 0
		|| NSExtractorCreate(&hExtractor) < 0)
		throw std::runtime_error("setup");
	for (auto _ : state)
	{
		NInt32 status = 0;
		HNSRecord hRecord = nullptr;
		// A call that succeeds may still report another status, so both are checked; otherwise the
		// loop could time failed extractions.
		if (NSExtractorExtract(hExtractor, 1, hBuffer, &status, &hRecord) < 0 || status != 1)
			throw std::runtime_error("extraction");
		// Freed on each pass so that records do not pile up; its cost is part of the measured
		// time.
		NObjectFree(hRecord);
	}
	// Seconds of sound extracted per second.
	const double audio = seconds * static_cast<double>(state.iterations());
	// kIsRate divides the total by the measured time: 100 passes are 1000 s of sound, and if they
	// take 5 s the counter shows 200.
	state.counters["audio"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
	NObjectFree(hExtractor);
	NObjectFree(hBuffer);
}
BENCHMARK(Extract10s)->Unit(benchmark::kMillisecond);

// A record of two items with random 48-bit words.
HNSRecord RandomRecord(std::mt19937_64 &random, NUInt32 words)
{
	HNSRecord hRecord = nullptr;
	if (NSRecordCreate(0x04000000, &hRecord) < 0) throw std::runtime_error("record");
	NSRecordData &record = VoiceRecordOf(hRecord);
	record.featureDimension = 24;
	record.featureCount = 300;
	record.rowCount = words;
	// The list gets its two entries before the loop below fills them through SubrecordsOf.
	if (NListSetCount(&record.subrecords, sizeof(NSSubrecord), 2) < 0) throw std::runtime_error("items");
	record.usedSubrecordCount = 2;
	for (NInt item = 0; item < 2; ++item)
	{
		void *pRows = nullptr;
		if (NCAlloc(8 * words, &pRows) < 0) throw std::runtime_error("rows");
		NSSubrecord &entry = SubrecordsOf(record)[item];
		entry.pRows = static_cast<NUInt64 *>(pRows);
		for (NUInt32 w = 0; w < words; ++w)
		{
			const NUInt64 significance = random() & 0xFFFFFF;
			// The upper 24 bits hold the significance mask and the lower 24 the values, which are
			// set only where the mask is: mask 1100 with random bits 1010 stores 1000.
			entry.pRows[w] = significance << 24 | (random() & significance);
		}
	}
	return hRecord;
}

void BinSim1024(benchmark::State &state)
{
	NCoreInit();
	std::mt19937_64 random(1024);
	// Both records draw in turn from one seeded generator, so they differ from each other but
	// repeat from run to run.
	HNSRecord hGallery = RandomRecord(random, 1024), hProbe = RandomRecord(random, 1024);
	// The work buffer and its length live outside the loop and go in by address, so they carry
	// over from one comparison to the next; the buffer is freed once at the end.
	NInt *pWork = nullptr;
	NInt workLength = 0;
	for (auto _ : state)
	{
		double sim = 0;
		if (VoiceBinSim(hGallery, hProbe, 1, &pWork, &workLength, &sim) < 0) throw std::runtime_error("similarity");
		benchmark::DoNotOptimize(sim);
	}
	NFree(pWork);
	NObjectFree(hGallery);
	NObjectFree(hProbe);
}
BENCHMARK(BinSim1024)->Unit(benchmark::kMillisecond);

} // namespace
