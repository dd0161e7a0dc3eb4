// Writes synthetic fingerprints for a person to look at: per finger its
// master, impressions at rising noise, and a text file of its features.
//   biosynth <folder> [first seed] [finger count]

#include "FingerSynth.h"

#include <NCore.h>
#include <NImage.h>
#include <NImageFormat.h>
#include <NImageLoadSave.h>
#include <NPixelFormat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Expects one byte per pixel in rows without padding, as the stride passed is the width. The calls
// are chained so that the first negative result skips the rest.
bool SavePng(const std::vector<uint8_t> &pixels, int width, int height, const std::string &path)
{
	HNImageFormat hFormat = nullptr;
	HNImage hImage = nullptr;
	bool saved = NImageFormatGetPng(&hFormat) >= 0
		&& NImageCreateWrapper(npfGrayscale, static_cast<NUInt32>(width), static_cast<NUInt32>(height),
			   static_cast<NSizeType>(width), const_cast<uint8_t *>(pixels.data()), pixels.size(), NFalse, 0, &hImage) >= 0
		&& NImageSaveToFileA(hImage, path.c_str(), hFormat, nullptr, 0) >= 0;
	// Reached on success and failure alike, so there is a single place of release.
	NObjectFree(hImage);
	if (!saved) std::fprintf(stderr, "biosynth: cannot write %s\n", path.c_str());
	return saved;
}

const char *PatternName(FingerSynth::PatternClass pattern)
{
	switch (pattern)
	{
	case FingerSynth::PatternClass::Arch: return "arch";
	case FingerSynth::PatternClass::TentedArch: return "tented arch";
	case FingerSynth::PatternClass::LeftLoop: return "left loop";
	case FingerSynth::PatternClass::RightLoop: return "right loop";
	case FingerSynth::PatternClass::Whorl: return "whorl";
	}
	// Reached only by a value outside the listed patterns. With no default case, compilers can
	// warn when a new enumerator is not handled.
	return "";
}

// Writes one line per feature, with nothing to say which print it belongs to; the heading the
// caller writes first tells that.
void WriteFeatures(std::FILE *file, const std::vector<FingerSynth::Minutia> &minutiae,
	const std::vector<FingerSynth::SingularPoint> &points)
{
	for (const auto &point : points)
		std::fprintf(file, "%s %.1f %.1f\n", point.core ? "core" : "delta", point.x, point.y);
	for (const auto &minutia : minutiae)
		std::fprintf(file, "%s %.1f %.1f %d\n", minutia.type == 1 ? "ending" : "bifurcation", minutia.x, minutia.y,
			minutia.direction);
}

}

// Returns 2 for wrong usage, 1 if the library cannot start or a file cannot be written, and 0
// otherwise.
int main(int argc, char **argv)
{
	if (argc < 2 || argc > 4)
	{
		std::fprintf(stderr, "usage: biosynth <folder> [first seed] [finger count]\n");
		return 2;
	}
	const std::string folder = argv[1];
	// Fingers take consecutive seeds: first seed 5 and count 3 give finger5, finger6 and finger7.
	const uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
	const int count = argc > 3 ? std::atoi(argv[3]) : 4;
	if (NCoreInit() < 0) return 1;
	bool ok = true;
	// Indexed by the impression number below, so its length and that loop's bound of 4 must change
	// together.
	const double noises[] = {0, 10, 20, 40};
	for (int f = 0; f < count && ok; ++f)
	{
		const uint64_t seed = first + static_cast<uint64_t>(f);
		const FingerSynth::Finger finger = FingerSynth::MakeFinger(seed);
		const std::string stem = folder + "/finger" + std::to_string(seed);
		ok = SavePng(FingerSynth::MasterImage(finger), finger.width, finger.height, stem + "-master.png");
		// The folder has to exist already, as nothing here creates it. If the master image failed,
		// the text file still gets the finger's own features, but the impression loop is skipped.
		std::FILE *file = std::fopen((stem + ".txt").c_str(), "w");
		if (!file)
		{
			std::fprintf(stderr, "biosynth: cannot write %s.txt\n", stem.c_str());
			ok = false;
			// Leaves the loop rather than the function, so NCoreUninit still runs.
			break;
		}
		std::fprintf(file, "pattern %s\nperiod %.2f\n", PatternName(finger.pattern), finger.period);
		WriteFeatures(file, finger.minutiae, finger.singularPoints);
		for (int k = 0; k < 4 && ok; ++k)
		{
			FingerSynth::ImpressionSettings settings;
			settings.noiseSigma = noises[k];
			// Multiplying by 16 keeps the impression seeds of neighbouring fingers apart: finger 3
			// uses 48 to 51, finger 4 uses 64 to 67. More than 16 impressions would overlap.
			const FingerSynth::Impression impression = FingerSynth::MakeImpression(finger, seed * 16 + k, settings);
			const std::string name = stem + "-" + std::to_string(k);
			ok = SavePng(impression.pixels, impression.width, impression.height, name + ".png");
			std::fprintf(file, "impression %d noise %.0f rotation %.3f shift %.1f %.1f\n", k, noises[k],
				impression.rotation, impression.shiftX, impression.shiftY);
			WriteFeatures(file, impression.minutiae, impression.singularPoints);
		}
		std::fclose(file);
	}
	NCoreUninit(NFalse);
	return ok ? 0 : 1;
}
