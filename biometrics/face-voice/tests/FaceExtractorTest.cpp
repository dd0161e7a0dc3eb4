// The face extractor's handle API: its parameters and their side effects on
// the scanners, detection and extraction on the opencv-doc photos (checked
// against OpenCV's eye cascade, and ImageMagick-altered copies matched
// against their originals), compression, generalisation of templates
// (Ward's linkage against scipy, majority bits against numpy) and
// extraction from the frames of the opencv-doc clip (decoded by ffmpeg).

#include <KitOwned.h>
#include <KitPython.h>
#include <KitScratchFolder.h>
#include <KitTest.h>

#include <NLExtractor.h>
#include <NMatcher.h>
#include <NMemory.h>
#include <NParameters.h>

#include "face/FaceExtractor.h"
#include "face/FaceMatching.h"
#include "features/NLRecordData.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace FaceExtractorCases
{

using namespace Biometrics;
using Owned = KitTest::Owned<NObject_>;

namespace
{

// The trailing slash matters, because callers append names such as "examples/data/box.png"
// directly to it.
const std::string docs = "/usr/share/doc/opencv-doc/";

struct Gray
{
	// The rows lie one after another with no padding, so the buffer holds width * height bytes and
	// row y starts at y * width. Wrap relies on this when it passes the width as the stride.
	int width = 0, height = 0;
	std::vector<NByte> pixels;
};

Gray ReadGray(const std::string &path)
{
	// imread reports a file it can't read by an empty matrix and doesn't throw. The expectation
	// after it records the failure without stopping, and the function then returns a 0 by 0
	// picture.
	const cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
	EXPECT_FALSE(m.empty()) << path;
	Gray g{m.cols, m.rows, std::vector<NByte>(static_cast<size_t>(m.cols) * m.rows)};
	// The copy goes row by row because a cv::Mat may pad its rows, while the target is packed.
	for (int y = 0; y < m.rows; ++y) memcpy(g.pixels.data() + static_cast<size_t>(y) * m.cols, m.ptr(y), m.cols);
	return g;
}

Owned Wrap(Gray &g)
{
	// The image is built over the pixel buffer of g, so the callers keep the Gray in a named
	// variable that outlives the image. The parameter is a non-const reference, so a temporary
	// can't be passed.
	Owned image;
	EXPECT_EQ(NImageCreateWrapper(npfGrayscale, static_cast<NUInt32>(g.width), static_cast<NUInt32>(g.height),
				  static_cast<NSizeType>(g.width), g.pixels.data(), g.pixels.size(), NFalse, 0, image.out()),
		N_OK);
	return image;
}

Owned NewExtractor()
{
	Owned extractor;
	EXPECT_EQ(NLExtractorCreate(extractor.out()), N_OK);
	return extractor;
}

// The detector's confidences of the faces in faceDetection.png and of the
// man in the clip are 49 and 49.8, just below the default threshold of 50.
Owned PhotoExtractor()
{
	Owned extractor = NewExtractor();
	// 45 lies below both 49 and 49.8, so these faces are kept, while pictures without a face must
	// still be rejected at this more lenient setting.
	const double threshold = 45.0;
	EXPECT_EQ(NObjectSetParameterW(extractor.get(), NLEP_CONFIDENCE_THRESHOLD, nptDouble, &threshold, sizeof(threshold)),
		N_OK);
	return extractor;
}

template <typename T>
constexpr NInt TypeIdOf()
{
	// A type that isn't listed falls through to the 32-bit integer, so a wrong type compiles and
	// shows up only in the result of the call. Boolean parameters go through SetFlag, because this
	// mapping has no branch for them.
	if constexpr (std::is_same_v<T, double>) return nptDouble;
	else if constexpr (std::is_same_v<T, float>) return nptSingle;
	else if constexpr (std::is_same_v<T, NInt16>) return nptInt16;
	else if constexpr (std::is_same_v<T, NByte>) return nptUInt8;
	else return nptInt32;
}

template <typename T>
T Get(HNObject hObject, NUInt32 id)
{
	// The value starts at zero, and the check takes any result from 0 up as success, not just
	// N_OK. A failed read is reported with the parameter id, and the test carries on with whatever
	// value holds.
	T value{};
	EXPECT_GE(NObjectGetParameterW(hObject, id, TypeIdOf<T>(), &value, sizeof(value)), 0) << id;
	return value;
}

template <typename T>
NResult Set(HNObject hObject, NUInt32 id, T value)
{
	// The result is handed back unchecked so that tests can also assert refusals. Callers name T
	// explicitly, since a plain literal such as 100 would otherwise be sent as an integer to a
	// parameter that is a double.
	return NObjectSetParameterW(hObject, id, TypeIdOf<T>(), &value, sizeof(value));
}

NResult SetFlag(HNObject hObject, NUInt32 id, bool on)
{
	// The C++ bool is converted first, because the call receives the address and size of an NBool.
	const NBool value = on ? NTrue : NFalse;
	return NObjectSetParameterW(hObject, id, nptBoolean, &value, sizeof(value));
}

FaceExtractorData &DataOf(const Owned &extractor)
{
	// This is a reference into the live extractor, so it shows the detector state behind the
	// parameters. It must not be used after the Owned handle is gone.
	return FaceExtractorOf(extractor.get());
}

HNLRecord RecordOf(HNLTemplate hTemplate, NInt index = 0)
{
	// The record handle isn't wrapped in Owned and nothing frees it. The tests use it only while
	// the template it came from is alive.
	HNLRecord hRecord = nullptr;
	EXPECT_EQ(NLTemplateGetRecord(hTemplate, index, &hRecord), N_OK);
	return hRecord;
}

struct Extraction
{
	// The status starts at -1, which no test expects as an outcome, so a call that left it
	// unwritten would be noticed.
	NInt32 status = -1;
	FaceDetectionDetails details{};
	Owned tmpl;
};

Extraction DetectAndExtract(HNObject hExtractor, Gray &g)
{
	Extraction e;
	auto image = Wrap(g);
	// Finding no face is not an error: the call still returns N_OK and the outcome is in the
	// status. Callers therefore have to check the status before they touch the template, which is
	// null when nothing was extracted.
	EXPECT_EQ(NLExtractorDetectAndExtract(hExtractor, image.get(), &e.details, &e.status, e.tmpl.out()), N_OK);
	return e;
}

std::vector<NByte> Stored(HNLRecord hRecord)
{
	// The first call gives the size for the buffer, the second one fills it.
	NSizeType size = 0;
	EXPECT_EQ(NLRecordGetSize(hRecord, 0, &size), N_OK);
	std::vector<NByte> bytes(size);
	EXPECT_EQ(NLRecordSaveToMemory(hRecord, bytes.data(), size, 0, &size), N_OK);
	return bytes;
}

// Verification of one stored face record against another by a matcher
// with its default settings.
NInt32 FaceScore(HNLRecord hProbe, HNLRecord hGallery)
{
	// The matcher compares serialized records, so both are saved to bytes first. This also takes
	// the matching tests through the storage format and not just the structures in memory.
	const std::vector<NByte> probe = Stored(hProbe), gallery = Stored(hGallery);
	KitTest::OwnedHandle matcher;
	EXPECT_EQ(NMatcherCreate(matcher.out()), N_OK);
	HNMatchingDetails hDetails = nullptr;
	NInt32 score = -1;
	EXPECT_EQ(NMVerifyEx(matcher.get(), probe.data(), probe.size(), gallery.data(), gallery.size(), &hDetails, &score),
		N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	// The matcher hands over the details object and the caller releases it, although only the
	// score is wanted here.
	NObjectFree(hDetails);
	return score;
}

// A copy of the photo altered by ImageMagick.
Gray Altered(const std::string &photo, const std::string &options, KitTest::ScratchFolder &scratch)
{
	// Every call with the same scratch folder overwrites this one file. That works because
	// ReadGray has copied the pixels to memory before the next call.
	const std::string out = scratch.Path("altered.png");
	// The options are put into the shell command unquoted, so they may contain a pipe. The JPEG
	// case uses this: the first convert writes a quality 50 JPEG to its output and a second one
	// reads it and writes the grey PNG.
	const std::string command = "convert " + photo + " " + options + " -colorspace Gray " + out;
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	return ReadGray(out);
}

// A template of one record of random blocks.
Owned RandomTemplate(std::mt19937 &random, NInt blocks, NUInt32 size, NUInt16 productType = 0x303, NByte quality = 0,
	NUInt16 eyeDistance = 0)
{
	Owned tmpl;
	EXPECT_EQ(NLTemplateCreate(tmpl.out()), N_OK);
	HNLRecord hRecord = nullptr;
	EXPECT_EQ(NLTemplateAddNewRecord(tmpl.get(), 0, &hRecord), N_OK);
	// The record's fields are filled in directly, without an extraction, so the generalisation
	// tests can choose block count, block size, product type and header values freely.
	NLRecordData &record = FaceRecordOf(hRecord);
	record.subrecordSize = size;
	record.cbeffProductType = productType;
	record.quality = quality;
	record.extraValue = eyeDistance;
	for (NInt b = 0; b < blocks; ++b)
	{
		// The block is a local and its reserved bytes are not freed here, so once NListAdd has
		// taken the entry they belong to the record's list.
		FeatureBlock block{};
		EXPECT_EQ(ReserveBlock(block, size), N_OK);
		// The cast keeps the low 8 bits of each draw. The output of mt19937 is fixed by the C++
		// standard, so a seed gives the same blocks on every platform, and passing the generator
		// by reference makes successive templates differ.
		for (NUInt32 i = 0; i < size; ++i) block.pData[i] = static_cast<NByte>(random());
		EXPECT_EQ(NListAdd(&record.subrecords, sizeof(FeatureBlock), &block), N_OK);
	}
	return tmpl;
}

std::string Hex(const NByte *p, size_t size)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	// The high half of the byte comes first, so 0x3f becomes "3f". Python's bytes.fromhex and hex
	// use the same form, which lets the blocks go to numpy and back as text.
	for (size_t i = 0; i < size; ++i) text += {digits[p[i] >> 4], digits[p[i] & 15]};
	return text;
}

// Ten consecutive frames of the opencv-doc cartoon clip, decoded by ffmpeg.
std::vector<Gray> MegamindFrames(int first, int count)
{
	KitTest::ScratchFolder scratch;
	// The range of between() includes both ends, hence first + count - 1: 40 and 10 select frames
	// 40 to 49. The backslashes keep ffmpeg from reading the commas as separators between filters,
	// and -vsync 0 passes the selected frames through without adding duplicates to fill the gap
	// before them.
	const std::string command = "ffmpeg -loglevel error -i " + docs + "examples/data/Megamind.avi -vf \"select=between(n\\," +
		std::to_string(first) + "\\," + std::to_string(first + count - 1) + ")\" -vsync 0 -pix_fmt gray " +
		scratch.Path("f%02d.pgm");
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	std::vector<Gray> frames;
	// ffmpeg numbers its output files from 1, so the first selected frame is f01.pgm. The pixels
	// are in memory before the scratch folder goes out of scope.
	for (int i = 1; i <= count; ++i)
	{
		char name[16];
		snprintf(name, sizeof(name), "f%02d.pgm", i);
		frames.push_back(ReadGray(scratch.Path(name)));
	}
	return frames;
}

struct StreamEnd
{
	// The base index starts at -2 because -1 is a real answer, given when there is no base frame.
	NInt32 status = -1, baseIndex = -2;
	Owned tmpl;
};

// Every frame but the last gives status 0 and nothing.
StreamEnd RunStream(HNObject hExtractor, std::vector<Gray> &frames)
{
	StreamEnd end;
	// The stream is told its length in advance, and that decides which frame is the last one and
	// returns the result. An empty vector would fail here, since a duration of 0 is refused.
	EXPECT_EQ(NLExtractorExtractStart(hExtractor, static_cast<NInt32>(frames.size())), N_OK);
	for (size_t i = 0; i < frames.size(); ++i)
	{
		auto image = Wrap(frames[i]);
		FaceDetectionDetails details{};
		Owned tmpl;
		// These are set anew for every frame, so a value left over from the previous frame can't
		// satisfy the checks below.
		NInt32 status = -1, baseIndex = -2;
		EXPECT_EQ(NLExtractorExtractNextFrameEx(hExtractor, image.get(), &details, &baseIndex, tmpl.out(), &status), N_OK);
		if (i + 1 < frames.size())
		{
			EXPECT_EQ(status, 0);
			EXPECT_EQ(tmpl.get(), nullptr);
			EXPECT_EQ(baseIndex, -1);
			continue;
		}
		end.status = status;
		end.baseIndex = baseIndex;
		// The template is moved out because the local handle would release it at the end of this
		// round.
		end.tmpl = std::move(tmpl);
	}
	return end;
}

} // namespace

// The steps share one extractor and build on each other. The copy near the end must find 12
// classifiers, a smallest eye distance of 20 and a template size of 256, which are left by the
// steps before it, so reordering them changes what is expected there.
TEST(FaceExtractorParameters, DefaultsAndTheirSideEffects)
{
	Owned extractor = NewExtractor();
	HNObject h = extractor.get();
	EXPECT_EQ(Get<double>(h, NLEP_CONFIDENCE_THRESHOLD), 50.0);
	EXPECT_EQ(Get<NInt32>(h, NLEP_MIN_IOD), 40);
	EXPECT_EQ(Get<NInt32>(h, NLEP_MAX_IOD), 4000);
	EXPECT_EQ(Get<float>(h, NLEP_IMAGE_RATIO_STEP), 1.2599211f);
	EXPECT_EQ(Get<NInt32>(h, NLEP_TEMPLATE_SIZE), 128);
	EXPECT_EQ(Get<NInt32>(h, NLEP_CENTER_TRANSL_TYPE), 2);
	EXPECT_EQ(Get<NInt32>(h, NLEP_CORNER_TRANSL_TYPE), -1);
	EXPECT_EQ(Get<NInt32>(h, NLEP_SIDE_TRANSL_TYPE), 0);
	EXPECT_EQ(DataOf(extractor).detection.ClassifierCount, 1);

	// The threshold is kept on the detector's scale, 25 + value / 2.
	const struct
	{
		// 100 is stored as 25 + 50 = 75 and 30 as 25 + 15 = 40, and reading reverses this: (40 -
		// 25) * 2 = 30. Zero is an exception, stored as 0 and not as 25, and a value as tiny as
		// 1e-20 is treated as zero too.
		double set, read, stored;
	} thresholds[] = {{0, 0, 0}, {1e-20, 0, 0}, {100, 100, 75}, {30, 30, 40}};
	for (const auto &c : thresholds)
	{
		ASSERT_EQ(Set<double>(h, NLEP_CONFIDENCE_THRESHOLD, c.set), N_OK);
		EXPECT_EQ(Get<double>(h, NLEP_CONFIDENCE_THRESHOLD), c.read);
		EXPECT_EQ(DataOf(extractor).detection.ConfidenceThreshold, c.stored);
	}
	for (double refused : {100.5, -1.0})
	{
		// The accepted range is 0 to 100, and one value is tried beyond each end. The last error
		// must also name the parameter at fault.
		EXPECT_EQ(Set<double>(h, NLEP_CONFIDENCE_THRESHOLD, refused), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "pValue is out of range", "pValue");
	}

	const struct
	{
		// Up to 15 degrees one classifier is enough, and each further 30 degrees begun adds a pair
		// for the two directions: 46 is 31 over, so two pairs and 5 in all. Beyond 165 the sixth
		// step adds a single one, 12 and not 13, because plus and minus 180 are the same angle.
		NInt16 roll;
		NInt32 classifiers;
	} rolls[] = {{15, 1}, {16, 3}, {45, 3}, {46, 5}, {165, 11}, {166, 12}, {180, 12}};
	for (const auto &c : rolls)
	{
		ASSERT_EQ(Set<NInt16>(h, NLEP_MAX_ROLL_ANGLE_DEVIATION, c.roll), N_OK);
		EXPECT_EQ(DataOf(extractor).detection.ClassifierCount, c.classifiers) << c.roll;
		// The count alone would not show that the right classifiers were loaded, so the roll angle
		// of the last active one is compared with its row in the cascade table.
		EXPECT_EQ(DataOf(extractor).detection.Classifiers[c.classifiers - 1]->RollAngle,
			faceCascades[c.classifiers - 1].RollAngle);
	}

	// The two limits push each other so that the smallest never exceeds the largest. A minimum of
	// 5000 raises the maximum from 4000 to 5000, and a maximum of 20 then pulls the minimum down
	// to 20.
	ASSERT_EQ(Set<NInt32>(h, NLEP_MIN_IOD, 5000), N_OK);
	EXPECT_EQ(Get<NInt32>(h, NLEP_MAX_IOD), 5000);
	ASSERT_EQ(Set<NInt32>(h, NLEP_MAX_IOD, 20), N_OK);
	EXPECT_EQ(Get<NInt32>(h, NLEP_MIN_IOD), 20);
	// Eyes 20 apart in windows of 24 (eyes 8 apart): the scale step below 2.5.
	EXPECT_FLOAT_EQ(DataOf(extractor).detection.MinScale, std::pow(1.2599211, 3));

	for (float refused : {1.0f, 2.0f}) EXPECT_LT(Set<float>(h, NLEP_IMAGE_RATIO_STEP, refused), 0);
	// The pointer shows whether the classifiers were kept. Setting the step to the value it
	// already has must leave them alone.
	FaceClassifier *pBefore = DataOf(extractor).detection.Classifiers[0];
	ASSERT_EQ(Set<float>(h, NLEP_IMAGE_RATIO_STEP, 1.2599211f), N_OK);
	EXPECT_EQ(DataOf(extractor).detection.Classifiers[0], pBefore) << "rebuilt for the same step";

	// 256 is accepted as a template size just below but not as a size to compress to.
	// FaceTemplateCompress refuses the same value.
	EXPECT_EQ(Set<NInt32>(h, NLEP_COMPRESSED_TEMPLATE_SIZE, 256), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "templateSize is out of range", "templateSize");
	// The template size also sets the three translation types. At 128 they were 2 for the centre,
	// -1 for the corners and 0 for the sides, and at 256 they become 2, 2 and -1, where -1
	// switches a kind of variant off. Code that wants its own types must therefore set them after
	// the size.
	ASSERT_EQ(Set<NInt32>(h, NLEP_TEMPLATE_SIZE, 256), N_OK);
	EXPECT_EQ(Get<NInt32>(h, NLEP_CENTER_TRANSL_TYPE), 2);
	EXPECT_EQ(Get<NInt32>(h, NLEP_CORNER_TRANSL_TYPE), 2);
	EXPECT_EQ(Get<NInt32>(h, NLEP_SIDE_TRANSL_TYPE), -1);
	EXPECT_EQ(Set<NInt32>(h, NLEP_TEMPLATE_SIZE, 3), N_E_ARGUMENT);

	// Reset brings the defaults and one classifier back; a copy takes the
	// values behind the setters too.
	Owned other = NewExtractor();
	ASSERT_EQ(NObjectCopyParameters(other.get(), h), N_OK);
	// The other extractor started with one classifier, so 12 shows that the copied roll angle took
	// effect on its detector and was not just stored.
	EXPECT_EQ(DataOf(other).detection.ClassifierCount, 12);
	EXPECT_EQ(Get<NInt32>(other.get(), NLEP_TEMPLATE_SIZE), 256);
	EXPECT_EQ(Get<NInt32>(other.get(), NLEP_MIN_IOD), 20);
	ASSERT_EQ(NObjectResetParameters(h), N_OK);
	EXPECT_EQ(DataOf(extractor).detection.ClassifierCount, 1);
	EXPECT_EQ(Get<double>(h, NLEP_CONFIDENCE_THRESHOLD), 50.0);
}

TEST(FaceExtractorApi, ChecksSortingAndCompression)
{
	Owned extractor = NewExtractor();
	HNObject h = extractor.get();
	// A picture of one grey level holds nothing to detect, and its small size is enough for the
	// argument checks.
	Gray g{64, 48, std::vector<NByte>(64 * 48, 128)};
	auto image = Wrap(g);
	FaceDetectionDetails details{};
	NInt32 status = -1;
	Owned tmpl;
	EXPECT_EQ(NLExtractorExtract(h, image.get(), &details, nullptr, tmpl.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pStatus is NULL", "pStatus");
	// The details hold neither a face nor eyes, so there is nothing to place the extraction by.
	EXPECT_EQ(NLExtractorExtract(h, image.get(), &details, &status, tmpl.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Face of facial features locations are not present in the detection details", nullptr);
	// The status was -1 before, so 0 shows that the call clears it before it looks at the details.
	EXPECT_EQ(status, 0);
	EXPECT_EQ(NLExtractorExtract(nullptr, image.get(), &details, &status, tmpl.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hExtractor is NULL", "hExtractor");

	// Caller-given eyes far outside the image are refused, not trusted.
	details.EyesAvailable = NTrue;
	// The coordinate is far below zero and would not fit into 16 bits either, so code that
	// narrowed it before checking would see a different position.
	details.LeftEyeCenter = {-70000, 10};
	details.RightEyeCenter = {40, 10};
	EXPECT_EQ(NLExtractorExtract(h, image.get(), &details, &status, tmpl.out()), N_E_ARGUMENT);
	EXPECT_EQ(tmpl.get(), nullptr);

	// Image checks: declared range and size.
	Owned ranged;
	// Only the upper bound departs from the usual 0 to 255 of 8-bit grey, and that alone is enough
	// for a refusal.
	const NByte low = 0, high = 200;
	void *planes[] = {g.pixels.data()};
	const NSizeType sizes[] = {g.pixels.size()};
	ASSERT_EQ(NImageCreateWrapperEx(npfGrayscale, &low, 1, &high, 1, nullptr, 0, 0, 64, 48, 64, planes, sizes, 1, NFalse,
				  0, ranged.out()),
		N_OK);
	NBool detected = NTrue;
	DetectedFace face{};
	EXPECT_EQ(NLExtractorDetectFace(h, ranged.get(), &detected, &face), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage has non-default min or max value", nullptr);
	// 65536 is one more than the largest width allowed, and a height of 1 keeps the buffer small.
	std::vector<NByte> wide(65536);
	Owned tooWide;
	ASSERT_EQ(NImageCreateWrapper(npfGrayscale, 65536, 1, 65536, wide.data(), wide.size(), NFalse, 0, tooWide.out()), N_OK);
	EXPECT_EQ(NLExtractorDetectFace(h, tooWide.get(), &detected, &face), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hImage width or height is greater than N_USHORT_MAX", nullptr);

	// A flat image: no face, no array.
	NInt32 count = -1;
	// The pointer deliberately starts at something other than null, so the check below proves that
	// the call wrote it. It is never followed.
	DetectedFace *pFaces = reinterpret_cast<DetectedFace *>(&count);
	ASSERT_EQ(NLExtractorDetectFaces(h, image.get(), &count, &pFaces), N_OK);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(pFaces, nullptr);
	// The details still carry the eyes given above. The answer is nevertheless that there is no
	// face, so this call goes by its own detection and not by what the caller left in the
	// structure.
	ASSERT_EQ(NLExtractorDetectAndExtract(h, image.get(), &details, &status, tmpl.out()), N_OK);
	EXPECT_EQ(status, NLE_STATUS_NO_FACE);

	// Three faces of equal width in detection order A, B, C.
	DetectedFace faces[3] = {{1, 0, 10, 10, 0, 0, 0, 0}, {2, 0, 10, 10, 0, 0, 0, 0}, {3, 0, 10, 10, 0, 0, 0, 0}};
	NInt32 keys[3] = {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX - 10};
	// Equal keys do not stay in detection order: A, B, C comes out as B, C, A. This fixes which of
	// several equally wide faces comes first, so replacing the sort with a stable one would change
	// results and fail here.
	FaceSortByKey(faces, keys, 3);
	EXPECT_EQ(faces[0].X, 2);
	EXPECT_EQ(faces[1].X, 3);
	EXPECT_EQ(faces[2].X, 1);

	Owned empty;
	ASSERT_EQ(NLTemplateCreate(empty.out()), N_OK);
	Owned compressed;
	// The template has no records, so the refusal comes from the size itself and not from anything
	// a record contains.
	EXPECT_EQ(FaceTemplateCompress(empty.get(), 256, compressed.out()), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "Invalid destination template size", nullptr);
	EXPECT_EQ(FaceTemplateCompress(nullptr, 1, compressed.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSrcTemplate is NULL", "hSrcTemplate");
}

TEST(FaceExtractorApi, FaceBoxFromEyesAndBorderMargins)
{
	// The eyes are 40 apart with their middle at x = 30. The box is twice that distance wide and
	// high, so it starts at 30 - 40 = -10, and its top lies half the distance above the eyes, at
	// 40 - 20 = 20. It isn't clipped to an image, so callers must expect negative positions.
	const DetectedFace box = FaceBoxFromEyes({50, 40}, {10, 40});
	EXPECT_EQ(box.X, -10);
	EXPECT_EQ(box.Y, 20);
	EXPECT_EQ(box.Width, 80);
	EXPECT_EQ(box.Height, 80);
	EXPECT_EQ(box.Confidence, 60.0);

	// Eyes 40 apart keep a margin of 10, and five below for the chin.
	Owned extractor = NewExtractor();
	ASSERT_EQ(SetFlag(extractor.get(), NLEP_CHECK_TOO_CLOSE_TO_IMAGE_BORDER, true), N_OK);
	// With the quality check off, the grades of a noise picture can't decide the status, which
	// leaves the border check to make the difference.
	ASSERT_EQ(SetFlag(extractor.get(), NLEP_CHECK_FACE_QUALITY, false), N_OK);
	ASSERT_EQ(Set<NInt32>(extractor.get(), NLEP_TEMPLATE_SIZE, NLET_SMALL), N_OK);
	Gray g{200, 200, std::vector<NByte>(200 * 200)};
	std::mt19937 random(5);
	for (NByte &p : g.pixels) p = static_cast<NByte>(random() % 256);
	auto image = Wrap(g);
	// At the sides the margin is met easily, since 80 - 10 and 120 + 10 lie well inside a width of
	// 200. Only the bottom counts: 150 + 5 * 10 = 200 just fits, 151 + 50 = 201 does not and gives
	// status 4.
	for (const auto &[y, expected] : {std::pair{150, 1}, {151, 4}})
	{
		FaceDetectionDetails details{};
		details.EyesAvailable = NTrue;
		details.LeftEyeCenter = {80, y};
		details.RightEyeCenter = {120, y};
		NInt32 status = 0;
		Owned tmpl;
		ASSERT_EQ(NLExtractorExtract(extractor.get(), image.get(), &details, &status, tmpl.out()), N_OK);
		EXPECT_EQ(status, expected) << y;
		EXPECT_EQ(tmpl.get() != nullptr, expected == 1);
	}
}

TEST(FaceExtractorPhotos, DetectAndExtractFindsTheFaceAndItsEyes)
{
	// The eye cascade shipped with OpenCV serves as an independent reference for the eye distance.
	// Without it the comparison would mean nothing, so a failed load ends the test.
	cv::CascadeClassifier eyes("/usr/share/opencv4/haarcascades/haarcascade_eye.xml");
	ASSERT_FALSE(eyes.empty());
	Owned extractor = PhotoExtractor();
	for (const char *file : {"opencv4/html/227943776_1.jpg", "opencv4/html/230501201_1.jpg", "opencv4/html/faceDetection.png"})
	{
		SCOPED_TRACE(file);
		Gray photo = ReadGray(docs + file);
		Extraction e = DetectAndExtract(extractor.get(), photo);
		ASSERT_EQ(e.status, NLE_STATUS_TEMPLATE_EXTRACTED);
		ASSERT_NE(e.tmpl.get(), nullptr);
		const NLRecordData &record = FaceRecordOf(RecordOf(e.tmpl.get()));
		// The default size of 128 uses centre and side variants. The side ones give four blocks,
		// as PoseVariantsQualityAndEyeSources shows, and the remaining five come from the centre.
		EXPECT_EQ(record.subrecords.count, 9);
		EXPECT_EQ(record.subrecordSize, 3996u);
		EXPECT_EQ(record.cbeffProductType, 0x303);
		EXPECT_EQ(record.extraByte, 1);

		// OpenCV's eyes in the upper half of the face: their distance.
		const DetectedFace &face = e.details.Face;
		const cv::Mat m(photo.height, photo.width, CV_8U, photo.pixels.data());
		// A face box may reach beyond the picture, and OpenCV refuses a view that leaves the
		// matrix, so it is cut to the image first. The upper half keeps the mouth and chin out of
		// the eye search.
		const cv::Rect upper = cv::Rect(face.X, face.Y, face.Width, face.Height / 2) & cv::Rect(0, 0, m.cols, m.rows);
		std::vector<cv::Rect> found;
		eyes.detectMultiScale(m(upper), found);
		ASSERT_GE(found.size(), 2u);
		// The cascade may report more than two places, so the two largest are taken as the eyes.
		// Their positions are relative to the cropped view, which doesn't matter because only the
		// distance between them is used.
		std::sort(found.begin(), found.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.area() > b.area(); });
		const double opencv = std::hypot((found[0].x + found[0].width / 2.0) - (found[1].x + found[1].width / 2.0),
			(found[0].y + found[0].height / 2.0) - (found[1].y + found[1].height / 2.0));
		// The two detectors place eye centres differently, so a quarter of the distance is allowed
		// either way: for 100 the record may say 75 to 125.
		EXPECT_NEAR(record.extraValue, opencv, 0.25 * opencv);
	}
	for (const char *file : {"box.png", "box_in_scene.png", "fruits.jpg", "graf1.png"})
	{
		// These pictures show no face. They run with the lowered threshold, which makes a false
		// detection more likely than the default would.
		Gray picture = ReadGray(docs + "examples/data/" + file);
		EXPECT_EQ(DetectAndExtract(extractor.get(), picture).status, NLE_STATUS_NO_FACE) << file;
	}
}

TEST(FaceExtractorPhotos, CompressionKeepsLeadingBlocks)
{
	Owned extractor = NewExtractor();
	Gray photo = ReadGray(docs + "opencv4/html/227943776_1.jpg");
	Extraction large = DetectAndExtract(extractor.get(), photo);
	ASSERT_EQ(large.status, 1);
	// This stays in force for the rest of the test, and the failing call at the end depends on it.
	ASSERT_EQ(Set<NInt32>(extractor.get(), NLEP_COMPRESSED_TEMPLATE_SIZE, NLET_MEDIUM), N_OK);
	Owned medium;
	ASSERT_EQ(NLExtractorCompress(extractor.get(), large.tmpl.get(), medium.out()), N_OK);
	NLRecordData &source = FaceRecordOf(RecordOf(large.tmpl.get()));
	NLRecordData &kept = FaceRecordOf(RecordOf(medium.get()));
	ASSERT_EQ(kept.subrecords.count, 5);
	EXPECT_EQ(kept.cbeffProductType, source.cbeffProductType);
	EXPECT_EQ(kept.extraValue, source.extraValue);
	// Compression drops blocks from the end and leaves the first five untouched. The order in
	// which extraction writes its blocks is therefore part of the format: whatever a smaller
	// template needs has to come first.
	for (int i = 0; i < 5; ++i) EXPECT_EQ(memcmp(SubrecordsOf(kept)[i].pData, SubrecordsOf(source)[i].pData, 3996), 0);

	// A compact template: one block of 2268 bytes, which nothing compresses
	// further.
	ASSERT_EQ(Set<NInt32>(extractor.get(), NLEP_TEMPLATE_SIZE, NLET_COMPACT), N_OK);
	Extraction compact = DetectAndExtract(extractor.get(), photo);
	ASSERT_EQ(compact.status, 1);
	NLRecordData &small = FaceRecordOf(RecordOf(compact.tmpl.get()));
	EXPECT_EQ(small.subrecords.count, 1);
	EXPECT_EQ(small.subrecordSize, 2268u);
	EXPECT_EQ(small.cbeffProductType, 0x302);
	Owned again;
	// Compressing to the size it already has is allowed, and only larger targets are refused,
	// since the missing blocks can't be made up.
	EXPECT_EQ(FaceTemplateCompress(compact.tmpl.get(), NLET_COMPACT, again.out()), N_OK);
	for (NInt32 size : {NLET_SMALL, NLET_MEDIUM, NLET_LARGE})
	{
		Owned refused;
		EXPECT_EQ(FaceTemplateCompress(compact.tmpl.get(), size, refused.out()), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "One of NLRecords is already overcompressed", nullptr);
	}
	// The template is now extracted as compact but is to be compressed to medium, as set above,
	// which the loop just showed to be refused. The extraction itself works, yet the whole call
	// must fail and leave no template. It is called directly because DetectAndExtract expects
	// success.
	ASSERT_EQ(SetFlag(extractor.get(), NLEP_COMPRESS, true), N_OK);
	Extraction failed;
	auto image = Wrap(photo);
	EXPECT_EQ(NLExtractorDetectAndExtract(extractor.get(), image.get(), &failed.details, &failed.status, failed.tmpl.out()),
		N_E_ARGUMENT);
	EXPECT_EQ(failed.tmpl.get(), nullptr);
}

// One row per photo: its seven altered copies are each a detection and an
// extraction, a few seconds a photo under the sanitizers.
class FaceExtractorAlteredPhotos : public ::testing::TestWithParam<const char *>
{
};

TEST_P(FaceExtractorAlteredPhotos, AlteredCopiesMatchTheirOriginal)
{
	// The parameter is a path relative to the opencv-doc folder.
	const char *const file = GetParam();
	Owned extractor = PhotoExtractor();
	KitTest::ScratchFolder scratch;
	// ImageMagick's noise is new at every run unless seeded: a copy that
	// differs from run to run would make the test pass or fail by chance.
	const char *const options[] = {"-modulate 85", "-modulate 115", "-resize 90%", "-resize 110%", "-rotate 5",
		"-quality 50 jpg:- | convert jpg:- ", "-seed 5 -attenuate 0.3 +noise Gaussian"};
	Gray photo = ReadGray(docs + file);
	Extraction original = DetectAndExtract(extractor.get(), photo);
	ASSERT_EQ(original.status, 1);
	// Starting at the largest value lets the first score replace it.
	NInt32 lowest = INT32_MAX;
	for (const char *option : options)
	{
		Gray copy = Altered(docs + file, option, scratch);
		Extraction altered = DetectAndExtract(extractor.get(), copy);
		// This has to stop the test and not just record a failure, because without a template
		// there is no record to score.
		ASSERT_EQ(altered.status, 1) << option;
		const NInt32 score = FaceScore(RecordOf(original.tmpl.get()), RecordOf(altered.tmpl.get()));
		EXPECT_GE(score, 48) << option;
		lowest = std::min(lowest, score);
	}
	// The lowest score goes into the test report, where a drift towards the limit of 48 can be
	// seen before the test fails.
	RecordProperty("lowest_altered_score", lowest);
	std::cout << file << " altered >= " << lowest << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Photos, FaceExtractorAlteredPhotos,
	::testing::Values("opencv4/html/227943776_1.jpg", "opencv4/html/230501201_1.jpg", "opencv4/html/faceDetection.png"),
	[](const ::testing::TestParamInfo<const char *> &info) {
		// Test names in GoogleTest may contain only letters, digits and underscores, so the folder
		// and extension are cut off and other characters replaced: "opencv4/html/227943776_1.jpg"
		// becomes "227943776_1". The names must also differ from each other.
		std::string name;
		// Each value in the list needs a slash, because strrchr returns null without one. The cast
		// to unsigned char below is needed since isalnum is undefined for negative values.
		for (const char *p = std::strrchr(info.param, '/') + 1; *p && *p != '.'; ++p)
			name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
		return name;
	});

// Two portraits of different people score below the threshold that every
// altered copy of one photo reaches (FaceExtractorAlteredPhotos).
TEST(FaceExtractorPhotos, DifferentPeopleDoNotMatch)
{
	// The settings are the same as for the altered copies, so the scores of both tests can be held
	// against the same limit.
	Owned extractor = PhotoExtractor();
	std::vector<Owned> originals;
	for (const char *file : {"opencv4/html/227943776_1.jpg", "opencv4/html/230501201_1.jpg"})
	{
		SCOPED_TRACE(file);
		Gray photo = ReadGray(docs + file);
		Extraction original = DetectAndExtract(extractor.get(), photo);
		ASSERT_EQ(original.status, 1);
		// The template is moved out so that it outlives this round, since both are needed for the
		// comparison after the loop.
		originals.push_back(std::move(original.tmpl));
	}
	const NInt32 portraits = FaceScore(RecordOf(originals[0].get()), RecordOf(originals[1].get()));
	EXPECT_LT(portraits, 48);
	RecordProperty("portraits", portraits);
	std::cout << "portraits " << portraits << std::endl;
}

TEST(FaceGeneralization, WardLinkageAndCutMatchScipy)
{
	std::mt19937 random(11);
	for (int n : {2, 5, 13, 40})
	{
		SCOPED_TRACE(n);
		std::vector<float> distances;
		std::string input;
		// The distances are the upper triangle of the matrix, row by row, n * (n - 1) / 2 values:
		// 10 for five items and 780 for forty. scipy takes the same condensed form.
		for (int i = 0; i < n * (n - 1) / 2; ++i)
		{
			// The values are whole numbers from 1000 to 30999, which a float holds exactly, so
			// Python works from precisely the same input although it travels as text.
			distances.push_back(static_cast<float>(1000 + random() % 30000));
			input += std::to_string(static_cast<int>(distances.back())) + " ";
		}
		// The tree is one array of three columns with n - 1 entries each: the first cluster of
		// every merge, the second, then the heights. For n = 5 these are entries 0 to 3, 4 to 7
		// and 8 to 11. Clusters are numbered from 1, so the script adds 1 to scipy's numbers.
		float *pTree = nullptr;
		NInt32 length = 0;
		ASSERT_EQ(ClusterLinkage(distances.data(), distances.size(), &pTree, &length), N_OK);
		ASSERT_EQ(length, 3 * (n - 1));
		// The number of groups stays below the number of items: two items are cut into one group,
		// five or more into four.
		const int m = std::min(n - 1, 4);
		std::vector<NInt32> labels(static_cast<size_t>(n));
		ASSERT_EQ(ClusterCut(pTree, length, m, labels.data(), n), N_OK);
		const KitTest::PythonOutput out = KitTest::RunPython(
			"import sys, numpy as np\n"
			"from scipy.cluster.hierarchy import linkage, cut_tree\n"
			"y = np.array([float(v) for v in sys.stdin.read().split()])\n"
			"z = linkage(y, method='ward')\n"
			"for r in z: print(int(r[0]) + 1, int(r[1]) + 1, repr(float(r[2])))\n"
			"print(' '.join(str(v) for v in cut_tree(z, n_clusters=" + std::to_string(m) + ").ravel()))\n",
			{input});
		ASSERT_TRUE(out.succeeded);
		// One line for each of the n - 1 merges plus one with the labels makes n.
		ASSERT_EQ(out.lines.size(), static_cast<size_t>(n));
		for (int k = 0; k < n - 1; ++k)
		{
			std::istringstream row(out.lines[static_cast<size_t>(k)]);
			int a = 0, b = 0;
			double height = 0;
			row >> a >> b >> height;
			EXPECT_EQ(pTree[k], a) << k;
			EXPECT_EQ(pTree[n - 1 + k], b) << k;
			// The heights are floats here and doubles in scipy, so the tolerance is relative to
			// the height.
			EXPECT_NEAR(pTree[2 * (n - 1) + k], height, height * 1e-5) << k;
		}
		// ClusterLinkage allocates the tree and the caller frees it.
		NFree(pTree);
		// The same partition, whatever the numbering.
		std::istringstream cut(out.lines.back());
		std::vector<int> theirs(static_cast<size_t>(n));
		for (int &v : theirs) cut >> v;
		for (int i = 0; i < n; ++i)
		{
			// Label numbers are arbitrary, so the comparison asks for every pair whether both
			// sides put the two items into the same group.
			for (int j = 0; j < n; ++j)
				EXPECT_EQ(labels[static_cast<size_t>(i)] == labels[static_cast<size_t>(j)], theirs[i] == theirs[j]);
		}
	}
	std::vector<NInt32> labels(4);
	// Six entries describe the merges of three items, since 3 * (3 - 1) = 6, but labels are asked
	// for four, which would take nine.
	float tree[6] = {1, 3, 2, 4, 1, 1};
	EXPECT_EQ(ClusterCut(tree, 6, 2, labels.data(), 4), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "tLength is invalid", "tLength");
}

TEST(FaceGeneralization, MajorityBitsMatchNumpyAndHeadersAverage)
{
	std::mt19937 random(3);
	Owned extractor = NewExtractor();
	// With a limit of one record the inputs have to be merged, whereas the default of four would
	// pass them through unchanged.
	ASSERT_EQ(Set<NInt32>(extractor.get(), NLEP_MAX_RECORDS_PER_TEMPLATE, 1), N_OK);
	for (int n : {2, 3, 4})
	{
		SCOPED_TRACE(n);
		std::vector<Owned> templates;
		std::vector<HNLTemplate> handles;
		std::vector<std::string> lines;
		for (int i = 0; i < n; ++i)
		{
			// The headers are chosen to show the rounding: the third record has quality 11 where
			// the others have 10, and the first one has an eye distance of 0.
			templates.push_back(RandomTemplate(random, 3, 20, 0x303, static_cast<NByte>(10 + (i == 2)),
				static_cast<NUInt16>(i == 0 ? 0 : 39 + i)));
			handles.push_back(templates.back().get());
			NLRecordData &record = FaceRecordOf(RecordOf(handles.back()));
			std::string line;
			for (int b = 0; b < 3; ++b) line += Hex(SubrecordsOf(record)[b].pData, 20) + " ";
			lines.push_back(line);
		}
		NInt32 status = 0, base = -1;
		Owned merged;
		ASSERT_EQ(NLExtractorGeneralize(extractor.get(), n, handles.data(), &status, &base, merged.out()), N_OK);
		EXPECT_EQ(status, 1);
		EXPECT_EQ(base, 0);
		NInt count = 0;
		ASSERT_EQ(NLTemplateGetRecordCount(merged.get(), &count), N_OK);
		ASSERT_EQ(count, 1);
		NLRecordData &out = FaceRecordOf(RecordOf(merged.get()));
		EXPECT_EQ(out.cbeffProductType, 0x303);
		// Qualities 10, 10, 11 and eye distances 0, 40, 41 in the three-record case.
		if (n == 3)
		{
			// The qualities average 31 / 3, about 10.3, and give 10. The eye distance of 0 is left
			// out: (40 + 41) / 2 = 40.5 becomes 41, whereas counting the zero would give 27.
			EXPECT_EQ(out.quality, 10);
			EXPECT_EQ(out.extraValue, 41);
		}
		// A bit is set when more than half of the records have it. With an even count there can be
		// ties, and these become 1 and 0 in turn, starting with 1. The turns run by byte position,
		// then block, then bit from the lowest, so walking the blocks in another order would give
		// different templates.
		const KitTest::PythonOutput expected = KitTest::RunPython(
			"import sys, numpy as np\n"
			"rows = [l.split() for l in sys.stdin.read().splitlines() if l.strip()]\n"
			"n = len(rows)\n"
			"bits = np.array([[np.unpackbits(np.frombuffer(bytes.fromhex(b), np.uint8), bitorder='little') for b in r] for r in rows])\n"
			"counts = bits.sum(axis=0)\n"  // block, bit index
			"out = np.zeros_like(counts)\n"
			"tie = 1\n"
			"for pos in range(20):\n"
			"  for blk in range(3):\n"
			"    for bit in range(8):\n"
			"      c = counts[blk, pos * 8 + bit]\n"
			"      if 2 * c > n: out[blk, pos * 8 + bit] = 1\n"
			"      elif n % 2 == 0 and 2 * c == n: out[blk, pos * 8 + bit] = tie; tie = 1 - tie\n"
			"for blk in range(3): print(np.packbits(out[blk].astype(np.uint8), bitorder='little').tobytes().hex())\n",
			lines);
		ASSERT_TRUE(expected.succeeded);
		ASSERT_EQ(expected.lines.size(), 3u);
		for (int b = 0; b < 3; ++b) EXPECT_EQ(Hex(SubrecordsOf(out)[b].pData, 20), expected.lines[static_cast<size_t>(b)]);
	}
}

TEST(FaceGeneralization, GroupingAndRefusals)
{
	std::mt19937 random(8);
	Owned extractor = NewExtractor();
	std::vector<Owned> templates;
	std::vector<HNLTemplate> handles;
	for (int i = 0; i < 5; ++i)
	{
		// These records all agree in type, block size and block count. The refusals below change
		// one of these at a time.
		templates.push_back(RandomTemplate(random, 2, 16, 0x302));
		handles.push_back(templates.back().get());
	}
	NInt32 status = 0, base = -1;
	// Up to four records: three are cloned as they are, five are grouped.
	for (const auto &[count, expected] : {std::pair{3, 3}, {5, 4}})
	{
		Owned merged;
		ASSERT_EQ(NLExtractorGeneralize(extractor.get(), count, handles.data(), &status, &base, merged.out()), N_OK);
		NInt records = 0;
		ASSERT_EQ(NLTemplateGetRecordCount(merged.get(), &records), N_OK);
		EXPECT_EQ(records, expected);
		// Cloned records keep their product type of 0x302, while records that went through
		// grouping carry 0x303 whatever their sources had.
		EXPECT_EQ(FaceRecordOf(RecordOf(merged.get())).cbeffProductType, count == 3 ? 0x302 : 0x303);
	}

	Owned other = RandomTemplate(random, 2, 16, 0x303);
	HNLTemplate mixed[] = {handles[0], other.get()};
	Owned refused;
	EXPECT_EQ(NLExtractorGeneralize(extractor.get(), 2, mixed, &status, &base, refused.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Inconsistent CbeffProductType field in the records", nullptr);
	Owned wider = RandomTemplate(random, 2, 20, 0x302);
	mixed[1] = wider.get();
	EXPECT_EQ(NLExtractorGeneralize(extractor.get(), 2, mixed, &status, &base, refused.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Inconsistent version of the records", nullptr);
	Owned longer = RandomTemplate(random, 3, 16, 0x302);
	mixed[1] = longer.get();
	// The limit has to be lowered for this case. Two records are within the default limit and
	// would not be merged, and differing block counts matter only when the bits are combined.
	ASSERT_EQ(Set<NInt32>(extractor.get(), NLEP_MAX_RECORDS_PER_TEMPLATE, 1), N_OK);
	EXPECT_EQ(NLExtractorGeneralize(extractor.get(), 2, mixed, &status, &base, refused.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "arhRecords[i] is invalid", "arhRecords[i]");
	Owned empty;
	// A template without records is valid in itself, but there is nothing in it to generalise.
	ASSERT_EQ(NLTemplateCreate(empty.out()), N_OK);
	mixed[1] = empty.get();
	EXPECT_EQ(NLExtractorGeneralize(extractor.get(), 2, mixed, &status, &base, refused.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "arhTemplates[i] is invalid", "arhTemplates[i]");
	mixed[1] = nullptr;
	EXPECT_EQ(NLExtractorGeneralize(extractor.get(), 2, mixed, &status, &base, refused.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "arhTemplates[i] is NULL", "arhTemplates[i]");
	EXPECT_EQ(NLExtractorGeneralize(extractor.get(), 0, mixed, &status, &base, refused.out()), N_E_ARGUMENT_OUT_OF_RANGE);
	// The same handle was passed to all the refused calls, so this shows that none of them left a
	// template behind.
	EXPECT_EQ(refused.get(), nullptr);
}

TEST(FaceStream, FramesOfTheClipGiveOneTemplate)
{
	std::vector<Gray> frames = MegamindFrames(40, 10);
	Owned extractor = NewExtractor();
	HNObject h = extractor.get();
	ASSERT_EQ(Set<NInt32>(h, NLEP_MAX_RECORDS_PER_TEMPLATE, 1), N_OK);
	StreamEnd end = RunStream(h, frames);
	ASSERT_EQ(end.status, 1);
	// Frames are counted from 0 within the stream, so 9 is the last of the ten and not a frame
	// number of the clip.
	EXPECT_EQ(end.baseIndex, 9);
	NInt count = 0;
	ASSERT_EQ(NLTemplateGetRecordCount(end.tmpl.get(), &count), N_OK);
	EXPECT_EQ(count, 1);
	// The merged record still matches a single frame's.
	Extraction single = DetectAndExtract(h, frames[0]);
	ASSERT_EQ(single.status, 1);
	EXPECT_GE(FaceScore(RecordOf(single.tmpl.get()), RecordOf(end.tmpl.get())), 48);
	// The other character of the clip (frame 220) is told apart; the
	// detector is less sure of his face (confidence 49.8).
	std::vector<Gray> other = MegamindFrames(220, 1);
	Owned lenient = PhotoExtractor();
	Extraction man = DetectAndExtract(lenient.get(), other[0]);
	ASSERT_EQ(man.status, 1);
	const NInt32 characters = FaceScore(RecordOf(single.tmpl.get()), RecordOf(man.tmpl.get()));
	EXPECT_LT(characters, 48);
	std::cout << "clip characters " << characters << std::endl;

	// Parameters are locked while the stream runs, and a frame after the
	// last is refused.
	ASSERT_EQ(NLExtractorExtractStart(h, 1), N_OK);
	EXPECT_EQ(Set<NInt32>(h, NLEP_MIN_IOD, 50), N_E_INVALID_OPERATION);
	auto image = Wrap(frames[0]);
	FaceDetectionDetails details{};
	NInt32 status = -1;
	Owned tmpl;
	ASSERT_EQ(NLExtractorExtractNextFrame(h, image.get(), &details, tmpl.out(), &status), N_OK);
	EXPECT_EQ(status, 1);
	// The last frame ended the stream, so the same change that was refused before is now accepted.
	EXPECT_EQ(Set<NInt32>(h, NLEP_MIN_IOD, 50), N_OK);
	EXPECT_EQ(NLExtractorExtractNextFrame(h, image.get(), &details, tmpl.out(), &status), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Extraction from stream is not initialized", nullptr);
	EXPECT_EQ(NLExtractorExtractStart(h, 0), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "durationInFrames is out of range", "durationInFrames");
}

TEST(FaceStream, FacelessFramesAndLiveness)
{
	std::vector<Gray> flat(3, Gray{96, 64, std::vector<NByte>(96 * 64, 90)});
	Owned extractor = NewExtractor();
	HNObject h = extractor.get();
	// Without a face in any frame the stream still runs to its end without an error, and only the
	// final status tells. The same frames end with a different status once the liveness check is
	// on.
	StreamEnd none = RunStream(h, flat);
	EXPECT_EQ(none.status, 300);
	EXPECT_EQ(none.tmpl.get(), nullptr);
	EXPECT_EQ(none.baseIndex, -1);
	ASSERT_EQ(SetFlag(h, NLEP_USE_LIVENESS_CHECK, true), N_OK);
	EXPECT_EQ(RunStream(h, flat).status, 2);

	// A liveness stream of the clip: small extractions, a score, and the
	// template size and its translation types as they were, with
	// compression on, which the small extractions must not trip over.
	ASSERT_EQ(Set<NInt32>(h, NLEP_TEMPLATE_SIZE, NLET_MEDIUM), N_OK);
	// This has to follow the template size, because setting the size sets the translation types as
	// well.
	ASSERT_EQ(Set<NInt32>(h, NLEP_SIDE_TRANSL_TYPE, 1), N_OK);
	ASSERT_EQ(SetFlag(h, NLEP_COMPRESS, true), N_OK);
	ASSERT_EQ(Set<NInt32>(h, NLEP_COMPRESSED_TEMPLATE_SIZE, NLET_MEDIUM), N_OK);
	std::vector<Gray> frames = MegamindFrames(40, 10);
	StreamEnd live = RunStream(h, frames);
	// The score of this short clip against the default threshold isn't fixed here, so passing and
	// failing are both accepted. What must hold is that template and base index agree with the
	// status.
	EXPECT_TRUE(live.status == 1 || live.status == 200) << live.status;
	EXPECT_EQ(live.tmpl.get() != nullptr, live.status == 1);
	EXPECT_EQ(live.baseIndex, live.status == 1 ? 9 : -1);
	if (live.tmpl.get())
	{
		NInt count = 0;
		ASSERT_EQ(NLTemplateGetRecordCount(live.tmpl.get(), &count), N_OK);
		EXPECT_EQ(count, 1);
		// Five blocks are those of a medium template, so the result doesn't come from the small
		// extractions used for the liveness score.
		EXPECT_EQ(FaceRecordOf(RecordOf(live.tmpl.get())).subrecords.count, 5);
	}
	// With no bar to pass, the most representative frames are extracted
	// again at the configured size and merged into one record.
	ASSERT_EQ(Set<double>(h, NLEP_LIVENESS_THRESHOLD, 0.0), N_OK);
	StreamEnd passed = RunStream(h, frames);
	ASSERT_EQ(passed.status, 1);
	EXPECT_EQ(passed.baseIndex, 9);
	NInt records = 0;
	ASSERT_EQ(NLTemplateGetRecordCount(passed.tmpl.get(), &records), N_OK);
	EXPECT_EQ(records, 1);
	EXPECT_EQ(FaceRecordOf(RecordOf(passed.tmpl.get())).subrecords.count, 5);
	EXPECT_EQ(FaceRecordOf(RecordOf(passed.tmpl.get())).cbeffProductType, 0x303);
	// The stream changes settings for its own use while it runs, and afterwards the extractor must
	// have its size, quality check and record limit back. Otherwise the next extraction would
	// silently work with other settings.
	EXPECT_EQ(Get<NInt32>(h, NLEP_TEMPLATE_SIZE), NLET_MEDIUM);
	EXPECT_EQ(Get<NInt32>(h, NLEP_SIDE_TRANSL_TYPE), -1);
	EXPECT_EQ(DataOf(extractor).extract.CheckFaceQuality, NTrue);
	EXPECT_EQ(Get<NInt32>(h, NLEP_MAX_RECORDS_PER_TEMPLATE), 4);
	std::cout << "liveness stream status " << live.status << std::endl;
}

TEST(FaceStream, MotionScoreAndConsistency)
{
	// Still frames score 30; a background that changes by 20 everywhere
	// loses that much.
	std::vector<Gray> frames;
	// Even frames are 50 and odd ones 70 throughout, so any two neighbours differ by exactly 20 in
	// every pixel.
	for (int i = 0; i < 10; ++i) frames.push_back(Gray{64, 48, std::vector<NByte>(64 * 48, static_cast<NByte>(50 + 20 * (i % 2)))});
	// The images are kept here because the second list holds bare handles, which are valid only as
	// long as their owners.
	std::vector<Owned> images;
	std::vector<HNImage> handles;
	for (Gray &g : frames)
	{
		images.push_back(Wrap(g));
		handles.push_back(images.back().get());
	}
	std::vector<DetectedFace> faces(10, DetectedFace{20, 10, 10, 10, 0, 0, 0, 0});
	NInt32 score = -1;
	// Nine frames are too few for a score, which is reported as 0 and not as an error.
	ASSERT_EQ(FaceStreamMotionScore(handles.data(), faces.data(), 9, &score), N_OK);
	EXPECT_EQ(score, 0);
	ASSERT_EQ(FaceStreamMotionScore(handles.data(), faces.data(), 10, &score), N_OK);
	// Nine neighbour steps differ by 20, the five four-back ones by 0 or 20.
	EXPECT_EQ(score, 30 - (9 * 20 + 5 * 20) / 14);
	// Blocks of 4 by 4 pixels divide a picture of 64 by 48 into 16 by 12, one mean for each. The
	// picture used is the second one, whose pixels are all 70.
	std::vector<NInt32> means(16 * 12);
	ASSERT_EQ(FaceBlockMeans(handles[1], 4, means.data()), N_OK);
	EXPECT_EQ(means[0], 70);
	NInt32 left = 0, right = 0, top = 0, bottom = 0;
	// Each box is widened by 0.3 of its size on every side and the region covers both. The first
	// one spans 7 to 23 across and 17 to 33 down, the second 8 to 40 and 10 to 42, so the left
	// edge comes from the first face and the other three from the second.
	const DetectedFace pair[2] = {{10, 20, 10, 10, 0, 0, 0, 0}, {14, 16, 20, 20, 0, 0, 0, 0}};
	FaceMotionRegion(pair, 0, 1, &left, &right, &top, &bottom);
	EXPECT_EQ(left, 7);
	EXPECT_EQ(right, 14 + 26);
	EXPECT_EQ(top, 16 - 6);
	EXPECT_EQ(bottom, 16 + 26);

	// Twelve frames all 0.6 alike pass; all 0.2 alike fail.
	for (const auto &[value, passes] : {std::pair{0.6, true}, {0.2, false}})
	{
		std::vector<double> s(144, value);
		// The diagonal is zeroed, so a frame's likeness to itself plays no part in the input.
		for (int i = 0; i < 12; ++i) s[static_cast<size_t>(i) * 12 + i] = 0;
		EXPECT_EQ(FaceStreamConsistencyCheck(s.data(), 12), passes) << value;
	}
}

TEST(FaceExtractorApi, PoseVariantsQualityAndEyeSources)
{
	Owned extractor = NewExtractor();
	HNObject h = extractor.get();
	Gray g{200, 220, std::vector<NByte>(200 * 220)};
	std::mt19937 random(9);
	for (NByte &p : g.pixels) p = static_cast<NByte>(random() % 256);
	auto image = Wrap(g);
	FaceDetectionDetails eyes{};
	eyes.EyesAvailable = NTrue;
	// The eyes are 131 - 70 = 61 apart on one line, the distance expected in the record below.
	eyes.LeftEyeCenter = {70, 80};
	eyes.RightEyeCenter = {131, 80};
	// The details are taken by value, so whatever a call writes into them doesn't reach the next
	// one. The extractor settings are those in force at the time of the call.
	auto extract = [&](FaceDetectionDetails details, NInt32 expectedStatus) {
		NInt32 status = 0;
		Owned tmpl;
		EXPECT_EQ(NLExtractorExtract(h, image.get(), &details, &status, tmpl.out()), N_OK);
		EXPECT_EQ(status, expectedStatus);
		return tmpl;
	};

	// Noise has no flat areas and many grey levels, but is it sharp enough?
	// Whatever grade fails, a refusal leaves no template.
	ASSERT_EQ(Set<NInt32>(h, NLEP_TEMPLATE_SIZE, NLET_SMALL), N_OK);
	// 255 is the highest threshold a byte can hold, which makes a refusal certain enough to test
	// without knowing the grades.
	ASSERT_EQ(Set<NByte>(h, NLEP_FACE_QUALITY_THRESHOLD, 255), N_OK);
	{
		NInt32 status = 0;
		Owned tmpl;
		ASSERT_EQ(NLExtractorExtract(h, image.get(), &eyes, &status, tmpl.out()), N_OK);
		EXPECT_TRUE(status == 100 || status == 101 || status == 102) << status;
		EXPECT_EQ(tmpl.get(), nullptr);
	}
	ASSERT_EQ(SetFlag(h, NLEP_CHECK_FACE_QUALITY, false), N_OK);

	// No variant at all: status 1, product type and eye distance, no blocks.
	for (NUInt32 id : {NLEP_CENTER_TRANSL_TYPE, NLEP_SIDE_TRANSL_TYPE, NLEP_CORNER_TRANSL_TYPE})
		ASSERT_EQ(Set<NInt32>(h, id, -1), N_OK);
	// The types were switched off after the size was set, since setting the size would have
	// switched some on again.
	Owned bare = extract(eyes, 1);
	const NLRecordData &none = FaceRecordOf(RecordOf(bare.get()));
	EXPECT_EQ(none.subrecords.count, 0);
	EXPECT_EQ(none.cbeffProductType, 0x303);
	EXPECT_EQ(none.extraValue, 61);
	// Side variants only: four coarse blocks, quality as the record was made.
	ASSERT_EQ(Set<NInt32>(h, NLEP_SIDE_TRANSL_TYPE, 0), N_OK);
	Owned sides = extract(eyes, 1);
	EXPECT_EQ(FaceRecordOf(RecordOf(sides.get())).subrecords.count, 4);
	EXPECT_EQ(FaceRecordOf(RecordOf(sides.get())).quality, FaceRecordOf(RecordOf(bare.get())).quality);

	// With a face in the details and UseDetectedEyes off, the eyes come from
	// the face box: the located eyes change nothing.
	ASSERT_EQ(Set<NInt32>(h, NLEP_TEMPLATE_SIZE, NLET_SMALL), N_OK);
	FaceDetectionDetails withFace = eyes;
	withFace.FaceAvailable = NTrue;
	withFace.Face = {50, 40, 100, 100, 0, 0, 0, 80.0};
	Owned first = extract(withFace, 1);
	// The left eye moves by 10 across and 15 down, enough to change the block if the eyes were
	// used.
	withFace.LeftEyeCenter = {60, 95};
	Owned second = extract(withFace, 1);
	// These refer to records inside the templates, so the handles named first and second must stay
	// alive until the last comparison.
	NLRecordData &a = FaceRecordOf(RecordOf(first.get())), &b = FaceRecordOf(RecordOf(second.get()));
	ASSERT_EQ(a.subrecords.count, 1);
	EXPECT_EQ(memcmp(SubrecordsOf(a)[0].pData, SubrecordsOf(b)[0].pData, a.subrecordSize), 0);
	// The details are the same as in the second extraction, so the flag alone makes the block
	// differ.
	ASSERT_EQ(SetFlag(h, NLEP_USE_DETECTED_EYES, true), N_OK);
	Owned third = extract(withFace, 1);
	EXPECT_NE(memcmp(SubrecordsOf(a)[0].pData, SubrecordsOf(FaceRecordOf(RecordOf(third.get())))[0].pData, a.subrecordSize), 0);
}

}
