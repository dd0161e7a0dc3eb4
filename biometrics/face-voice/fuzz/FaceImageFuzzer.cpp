// libFuzzer entry for the face steps that take an outside image and
// outside numbers: the interlace measures over any region, detection at any
// scale with its options, the roll search and the eyes of any face box, the
// quality grades and the photometric chain.  The first 20 bytes are the
// numbers, the rest the pixels (repeated to fill the image).

#include "FuzzCore.h"

#include "face/FaceClassifier.h"
#include "face/FaceDetector.h"
#include "face/FaceFeatures.h"
#include "face/FaceInterlace.h"
#include "face/FacePhotometric.h"
#include "face/FaceQuality.h"

#include <NImage.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using namespace Biometrics;

struct Reader
{
	const uint8_t *data;
	size_t size, at = 0;
	uint8_t Byte() { return at < size ? data[at++] : 0; }
	int16_t Short() { return static_cast<int16_t>(Byte() | Byte() << 8); }
};

FaceClassifier *Upright()
{
	static FaceClassifier *pClassifier = [] {
		FaceClassifier *p = nullptr;
		if (FaceClassifierCreate(640, 480, &p) < 0 || FaceClassifierSetCascade(p, faceCascades[0]) < 0) abort();
		return p;
	}();
	return pClassifier;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Reader in{data, size};
	const NUInt32 width = 1 + in.Byte() % 96, height = 1 + in.Byte() % 96;
	const NInt32 x = in.Short(), y = in.Short(), w = in.Short(), h = in.Short();
	const DetectedFace face = {in.Short(), in.Short(), in.Short(), in.Short(), 0, 0, static_cast<NInt16>(static_cast<int8_t>(in.Byte())), 0.0};
	const uint8_t flags = in.Byte(), scale = in.Byte(), radius = in.Byte();
	std::vector<NByte> pixels(width * height, 0), out(width * height, 0);
	if (in.at < size)
	{
		for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[in.at + i % (size - in.at)];
	}
	HNImage hImage = nullptr, hOut = nullptr;
	if (NImageCreateWrapper(npfGrayscale, width, height, width, pixels.data(), pixels.size(), NFalse, 0, &hImage) < 0 ||
		NImageCreateWrapper(npfGrayscale, width, height, width, out.data(), out.size(), NFalse, 0, &hOut) < 0)
		abort();
	NInt32 pairs = 0;
	NFloat measure = 0;
	for (NBool columns : {NFalse, NTrue})
	{
		if (FaceImageLinePairDifference(hImage, x, y, w, h, &pairs, columns) < 0) abort();
		if (FaceImageInterlaceMeasure(hImage, x, y, w, h, &measure, columns) < 0) abort();
	}

	FaceClassifier *classifiers[1] = {Upright()};
	FaceDetectionParams params{};
	params.ConfidenceThreshold = 50;
	params.Deinterlace = flags & 1;
	params.StretchContrast = (flags >> 1) & 1;
	params.ClassifierCount = 1;
	params.Classifiers = classifiers;
	params.MinScale = 0.5f + scale % 16 * 0.5f;
	params.ImageRatioStep = 1.2599211f;
	params.MaxScale = params.MinScale * 4;
	NList faces{};
	FaceDetectionListInit(&faces);
	if (FaceDetectFaces(hImage, &params, (flags >> 2) & 1, &faces) < 0) abort();
	NListDispose(&faces);

	FaceEyesParams eyes = {(flags >> 3) & 1, 3 + radius % 70, 3 + scale % 50, 1 + radius % 8, 2 + radius % 12, 1000, 0.157f, 0.13f, NFalse, nullptr};
	NInt16 a1 = 0, a2 = 0, roll = face.RollAngle;
	double va = 0, vb = 0, symmetry = 0;
	FacePoint left{}, right{};
	double lc = 0, rc = 0;
	// A face without a size is refused; a face far larger than the image
	// may fail its pre-scale, but nothing may read outside an image.
	const bool sized = face.Width >= 1 && face.Height >= 1;
	if (FaceDetectFeatures(hImage, &face, &eyes, &a1, &a2, &roll, &va, &vb, &symmetry) >= 0 && !sized) abort();
	if (FaceLocateEyes(hImage, &face, 0, 0, roll, &eyes, &left, &right, &lc, &rc) >= 0 && !sized) abort();

	FaceQualityDetails quality{};
	if (FaceGetQualityDetails(hImage, &quality) < 0) abort();
	FaceExtractParams extract{};
	extract.UsePhnSqiWithGlobalHistEq = flags >> 4 & 1;
	extract.UsePhnLocalHistogramEqualization = flags >> 5 & 1;
	extract.UsePhnLocalVarianceNormalization = flags >> 6 & 1;
	extract.SumPhotometricNormalizations = flags >> 7 & 1;
	extract.PhnSqiBlurRadius = extract.PhnLocalHistogramEqualizationRadius = extract.PhnLocalVarianceNormalizationRadius =
		1 + radius % 8;
	const bool nothingToSum = extract.SumPhotometricNormalizations && !(flags & 0x70);
	if ((FacePhotometricNormalize(hImage, hOut, &extract) < 0) != nothingToSum) abort();
	NObjectFree(hImage);
	NObjectFree(hOut);
	return 0;
}
