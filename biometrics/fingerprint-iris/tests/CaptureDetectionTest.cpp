// The finger and eye attributes and the two capture detection sequences:
// the bookkeeping of expected and missing fingers or eyes, the status rule,
// the time-out, and finger presence in drawn scanner frames.

#include <KitOwned.h>
#include <KitTest.h>
#include <NEDetector.h>
#include <NFDetector.h>
#include <NMemory.h>
#include <NParameters.h>

#include "finger/FrameFingers.h"

#include <cmath>
#include <string>
#include <vector>

namespace CaptureDetectionCases
{

using KitTest::OwnedHandle;

namespace
{

// A failed call is recorded with EXPECT and the run goes on, so the status starts at -1, a value
// that none of the expected lists in these tests contains. A getter that writes nothing therefore
// also shows up as a mismatch in the caller.
NBiometricStatus StatusOf(HNObject hAttributes)
{
	NBiometricStatus status = -1;
	EXPECT_EQ(NBiometricAttributesGetStatus(hAttributes, &status), N_OK);
	return status;
}

// The finger and eye interfaces differ only in handle type and function names, so both come in as
// function pointers and TDetector fixes the handle type they take. The attribute handles read here
// are not released, because they stay the detector's own until its End call hands them over.
template <typename TDetector>
std::vector<NBiometricStatus> AttributeStatuses(HNObject hDetector, NResult (*getCount)(TDetector, NInt *),
	NResult (*getAttributes)(TDetector, NInt, HNObject *))
{
	NInt count = 0;
	EXPECT_EQ(getCount(hDetector, &count), N_OK);
	std::vector<NBiometricStatus> statuses;
	for (NInt i = 0; i < count; ++i)
	{
		HNObject hAttributes = nullptr;
		EXPECT_EQ(getAttributes(hDetector, i, &hAttributes), N_OK);
		statuses.push_back(StatusOf(hAttributes));
	}
	return statuses;
}

std::vector<NBiometricStatus> FingerStatuses(HNObject hDetector)
{
	return AttributeStatuses<HNFDetector>(hDetector, NFDetectorGetAttributesCount, NFDetectorGetAttributes);
}

// Slot order matters to callers: with both eyes expected, the right eye comes first and the left
// eye second, so {21, 22} means the right one is missing and the left one is still awaited.
std::vector<NBiometricStatus> EyeStatuses(HNObject hDetector)
{
	return AttributeStatuses<HNEDetector>(hDetector, NEDetectorGetAttributesCount, NEDetectorGetAttributes);
}

// Reads the overall status and the finished flag together, so one comparison covers both and a
// failure prints both. The type of the status getter is left to deduction, while the finished
// getter is spelled out. Both outputs start at -1, which matches no pair that State builds.
template <typename TGet>
std::pair<NBiometricStatus, NBool> StateOf(HNObject hDetector, TGet getStatus, NResult (*isFinished)(HNObject, NBool *))
{
	NBiometricStatus status = -1;
	NBool finished = -1;
	EXPECT_EQ(getStatus(hDetector, &status), N_OK);
	EXPECT_EQ(isFinished(hDetector, &finished), N_OK);
	return {status, finished};
}

std::pair<NBiometricStatus, NBool> FingerState(HNObject hDetector)
{
	return StateOf(hDetector, NFDetectorGetStatus, NFDetectorIsFinished);
}

std::pair<NBiometricStatus, NBool> EyeState(HNObject hDetector)
{
	return StateOf(hDetector, NEDetectorGetStatus, NEDetectorIsFinished);
}

// Builds the expected side for FingerState and EyeState. The flag is turned into NTrue or NFalse
// because the pairs are compared member by member against the NBool the library wrote.
std::pair<NBiometricStatus, NBool> State(NBiometricStatus status, bool finished)
{
	return {status, finished ? NTrue : NFalse};
}

// A fatal ASSERT may only be used in functions returning void, so a failed creation is recorded
// with EXPECT and the handle is returned as it is.
OwnedHandle NewFingerDetector()
{
	OwnedHandle detector;
	EXPECT_EQ(NFDetectorCreate(detector.out()), N_OK);
	return detector;
}

OwnedHandle NewEyeDetector()
{
	OwnedHandle detector;
	EXPECT_EQ(NEDetectorCreate(detector.out()), N_OK);
	return detector;
}

// A scanner frame: white, with a ridge-textured finger of 150 x 700 pixels
// centred on each given column.
OwnedHandle Frame(NInt32 width, NInt32 height, const std::vector<double> &fingerColumns)
{
	// The width is widened before the multiplication, so the product is computed in size_t and not
	// in a 32-bit integer. Starting at 255 leaves an empty scanner wherever no finger is drawn,
	// and an empty column list gives a fully white frame.
	std::vector<NByte> pixels(static_cast<std::size_t>(width) * height, 255);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			for (const double column : fingerColumns)
			{
				// The finger is an ellipse with half-axes 75 and 350 whose centre lies at 45
				// percent of the height. In a frame 1280 rows high the centre is row 576, so the
				// finger spans rows 226 to 926 and stays clear of both edges. In much lower frames
				// it would be cut off.
				const double u = (x - column) / 75, v = (y - height * 0.45) / 350;
				// Inside the ellipse the grey value follows a sine of x + y with period 9, which
				// draws diagonal stripes between 28 and 228. The range stays within a byte, so the
				// cast cannot wrap.
				if (u * u + v * v <= 1)
					pixels[static_cast<std::size_t>(y) * width + x] =
						static_cast<NByte>(128 + 100 * std::sin(2 * 3.14159265 * (x + y) / 9.0));
			}
		}
	}
	OwnedHandle image;
	EXPECT_EQ(NImageCreateFromDataEx(npfGrayscale, width, height, width, width, pixels.data(), pixels.size(), 0,
				  image.out()),
		N_OK);
	return image;
}

// The centres are 260 pixels apart and each finger is at most 150 wide, which leaves at least 110
// white columns between neighbours: the first ends at 315 and the second begins at 425. The last
// one ends at 1095, inside the 1280 columns of the frames that use this list.
const std::vector<double> fourFingers = {240, 500, 760, 1020};

// Shortens the calls that care about the status alone. The result handle and the array of fingers
// are declined with null, so a caller of this helper has nothing to free. A null image is passed
// on as it is and stands for a step without a frame.
NResult Next(HNObject hDetector, HNObject hImage, NBiometricStatus *pStatus = nullptr)
{
	return NFDetectorNext(hDetector, hImage, nullptr, pStatus, nullptr, nullptr);
}

} // namespace

// New attributes must carry the biometric type that follows from their impression type and
// position, and start with index -1 and an all-zero box. The second half runs the same index and
// box checks over both kinds of attributes.
TEST(FingerIrisAttributes, CreateSetsTypeIndexAndBox)
{
	struct Case
	{
		NFImpressionType impressionType;
		NFPosition position;
		NBiometricType biometricType;
	} cases[] = {{nfitLiveScanPlain, nfpRightThumb, nbtFinger}, {nfitLiveScanPalm, nfpRightFullPalm, nbtPalm}};
	for (const Case &c : cases)
	{
		OwnedHandle attributes;
		ASSERT_EQ(NFAttributesCreate(c.impressionType, c.position, attributes.out()), N_OK);
		NBiometricType type;
		NFImpressionType impressionType;
		NFPosition position;
		NInt32 index;
		NByte quality;
		ASSERT_EQ(NBiometricAttributesGetBiometricType(attributes, &type), N_OK);
		ASSERT_EQ(NFAttributesGetImpressionType(attributes, &impressionType), N_OK);
		ASSERT_EQ(NFAttributesGetPosition(attributes, &position), N_OK);
		ASSERT_EQ(NFAttributesGetIndex(attributes, &index), N_OK);
		ASSERT_EQ(NBiometricAttributesGetQuality(attributes, &quality), N_OK);
		EXPECT_EQ(type, c.biometricType);
		EXPECT_EQ(impressionType, c.impressionType);
		EXPECT_EQ(position, c.position);
		EXPECT_EQ(index, -1);
		EXPECT_EQ(quality, 254);
	}

	OwnedHandle eye;
	ASSERT_EQ(NEAttributesCreate(nepLeft, eye.out()), N_OK);
	NBiometricType type;
	NEPosition position;
	ASSERT_EQ(NBiometricAttributesGetBiometricType(eye, &type), N_OK);
	ASSERT_EQ(NEAttributesGetPosition(eye, &position), N_OK);
	EXPECT_EQ(type, nbtIris);
	EXPECT_EQ(position, nepLeft);

	// Index and box behave alike on both kinds.
	OwnedHandle finger;
	ASSERT_EQ(NFAttributesCreate(nfitLiveScanPlain, nfpLeftIndex, finger.out()), N_OK);
	// Both kinds offer getters and setters of the same shape, so a row of function pointers lets
	// one loop body test them. A further kind of attributes needs only one more row.
	struct Kind
	{
		HNObject hAttributes;
		NResult (*getIndex)(HNObject, NInt32 *);
		NResult (*setIndex)(HNObject, NInt32);
		NResult (*getBox)(HNObject, NAttributesBox *);
		NResult (*setBox)(HNObject, const NAttributesBox *);
	} kinds[] = {{finger, NFAttributesGetIndex, NFAttributesSetIndex, NFAttributesGetBox, NFAttributesSetBox},
		{eye, NEAttributesGetIndex, NEAttributesSetIndex, NEAttributesGetBox, NEAttributesSetBox}};
	for (const Kind &k : kinds)
	{
		// The box is filled with ones first, so a getter that reports success without writing
		// would fail the zero check. The bitwise OR of the four members is zero only when each of
		// them is zero.
		NAttributesBox box{1, 1, 1, 1};
		ASSERT_EQ(k.getBox(k.hAttributes, &box), N_OK);
		EXPECT_EQ(box.X | box.Y | box.Width | box.Height, 0);
		const NAttributesBox set{10, 20, 30, 40};
		ASSERT_EQ(k.setBox(k.hAttributes, &set), N_OK);
		ASSERT_EQ(k.getBox(k.hAttributes, &box), N_OK);
		EXPECT_EQ(std::vector<NInt32>({box.X, box.Y, box.Width, box.Height}), std::vector<NInt32>({10, 20, 30, 40}));
		// -1 is the lowest index accepted and -2 the first one refused. The valid 7 is stored in
		// between, so reading 7 back below shows that the refused call left the stored value
		// alone.
		EXPECT_EQ(k.setIndex(k.hAttributes, -1), N_OK);
		EXPECT_EQ(k.setIndex(k.hAttributes, 7), N_OK);
		EXPECT_EQ(k.setIndex(k.hAttributes, -2), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than minus one", "value");
		NInt32 index;
		ASSERT_EQ(k.getIndex(k.hAttributes, &index), N_OK);
		EXPECT_EQ(index, 7);
		EXPECT_EQ(k.setBox(k.hAttributes, nullptr), N_E_ARGUMENT_NULL);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	}
	// Each kind refuses the other.
	NInt32 index;
	// A handle of the wrong kind and a null handle are told apart by their codes, N_E_ARGUMENT and
	// N_E_ARGUMENT_NULL, though both errors name the same parameter.
	EXPECT_EQ(NFAttributesGetIndex(eye, &index), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hAttributes type is not the one that is expected", "hAttributes");
	EXPECT_EQ(NEAttributesGetIndex(nullptr, &index), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hAttributes is NULL", "hAttributes");
}

TEST(FingerIrisAttributes, CreateRefusesBadArguments)
{
	// The enum arguments are held as plain integers so that values outside the enums can be
	// listed. In the last row both 0 and 21 are valid on their own and only the pair is refused,
	// which is why that error names no parameter.
	struct Case
	{
		NInt32 impressionType;
		NInt32 position;
		NResult code;
		const char *message;
		const char *param;
	} cases[] = {{30, 1, N_E_INVALID_ENUM_ARGUMENT, "impressionType is an invalid enum value", "impressionType"},
		{0, 16, N_E_INVALID_ENUM_ARGUMENT, "position is an invalid enum value", "position"},
		{0, 21, N_E_ARGUMENT, "The specified position is not compatible with the specified impressionType", nullptr}};
	for (const Case &c : cases)
	{
		// Preset to a non-null value, so the check after the call proves that a failed creation
		// overwrites the output with null. The value is never used as an object.
		HNObject hAttributes = reinterpret_cast<HNObject>(1);
		EXPECT_EQ(NFAttributesCreate(static_cast<NFImpressionType>(c.impressionType),
					  static_cast<NFPosition>(c.position), &hAttributes),
			c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
		EXPECT_EQ(hAttributes, nullptr);
	}
	EXPECT_EQ(NFAttributesCreate(nfitLiveScanPlain, nfpRightThumb, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phAttributes is NULL", "phAttributes");
	HNObject hEye = nullptr;
	// nepBoth is a valid position for starting a detection, but single attributes describe one
	// eye, so here it counts as an invalid enum value.
	EXPECT_EQ(NEAttributesCreate(nepBoth, &hEye), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "position is an invalid enum value", "position");
	EXPECT_EQ(hEye, nullptr);
}

TEST(EyeDetector, StartMakesTheExpectedEyes)
{
	OwnedHandle detector = NewEyeDetector();
	// The last argument is the time-out. With -1 a detection is not ended by its first frame,
	// whereas 0 ends it there, as the next test shows. A null list of missing eyes is accepted as
	// long as its count is 0.
	ASSERT_EQ(NEDetectorStart(detector, nepBoth, nullptr, 0, -1), N_OK);
	EXPECT_EQ(EyeStatuses(detector), std::vector<NBiometricStatus>({22, 22}));
	for (NInt i = 0; i < 2; ++i)
	{
		HNObject hEye;
		NEPosition position;
		NInt32 index;
		ASSERT_EQ(NEDetectorGetAttributes(detector, i, &hEye), N_OK);
		ASSERT_EQ(NEAttributesGetPosition(hEye, &position), N_OK);
		ASSERT_EQ(NEAttributesGetIndex(hEye, &index), N_OK);
		// Slot 0 holds position 1 and slot 1 holds position 2, so the order is fixed and later
		// expectations can rely on it. The index is 0 here, not the -1 that freshly created
		// attributes have.
		EXPECT_EQ(position, i + 1);
		EXPECT_EQ(index, 0);
	}
	// The overall status depends on how many eyes are still awaited: 23 for two, 22 for one. With
	// none left to wait for, the detection is finished with 1, as the table below checks.
	EXPECT_EQ(EyeState(detector), State(23, false));
	HNObject hEye;
	EXPECT_EQ(NEDetectorGetAttributes(detector, 2, &hEye), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is out of range", "index");
	EXPECT_EQ(NEDetectorStart(detector, nepBoth, nullptr, 0, -1), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Detection already started", nullptr);

	// Missing eyes get 21 and awaited ones 22. With the right eye missing, one eye remains, so the
	// whole is at 22. With both missing nothing remains, so the detection ends with 1 during the
	// start itself. Naming the left eye twice is allowed and has the effect of naming it once.
	struct Case
	{
		std::vector<NEPosition> missing;
		NBiometricStatus status;
		bool finished;
		std::vector<NBiometricStatus> eyes;
	} cases[] = {{{nepRight}, 22, false, {21, 22}}, {{nepRight, nepLeft}, 1, true, {21, 21}},
		{{nepLeft, nepLeft}, 22, false, {22, 21}}};
	for (const Case &c : cases)
	{
		OwnedHandle other = NewEyeDetector();
		ASSERT_EQ(NEDetectorStart(other, nepBoth, c.missing.data(), static_cast<NInt>(c.missing.size()), -1), N_OK);
		EXPECT_EQ(EyeState(other), State(c.status, c.finished));
		EXPECT_EQ(EyeStatuses(other), c.eyes);
	}
	// Entries of the missing list must name a single eye. A bad entry has to leave no half-built
	// list of eyes behind, which the empty status list checks before the same detector is started
	// again.
	for (const NEPosition bad : {nepUnknown, nepBoth})
	{
		OwnedHandle other = NewEyeDetector();
		EXPECT_EQ(NEDetectorStart(other, nepBoth, &bad, 1, -1), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "One of arMissingPositions items is invalid", nullptr);
		EXPECT_EQ(EyeStatuses(other), std::vector<NBiometricStatus>());
		// Not started: a new start is allowed.
		EXPECT_EQ(NEDetectorStart(other, nepLeft, nullptr, 0, -1), N_OK);
		EXPECT_EQ(EyeState(other), State(22, false));
	}
	OwnedHandle other = NewEyeDetector();
	EXPECT_EQ(NEDetectorStart(other, static_cast<NEPosition>(4), nullptr, 0, -1), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "position is an invalid enum value", "position");
	// A negative count is refused by itself even with a null array, and a null array is refused
	// once the count is above 0. None of the three calls on this detector starts it, otherwise the
	// next one would report that detection has already started.
	EXPECT_EQ(NEDetectorStart(other, nepBoth, nullptr, -1, -1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "missingPositionCount is less than zero", "missingPositionCount");
	EXPECT_EQ(NEDetectorStart(other, nepBoth, nullptr, 1, -1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "arMissingPositions is NULL", "arMissingPositions");
}

TEST(EyeDetector, FramesTimeOutAndStatusesFollowTheRule)
{
	OwnedHandle detector = NewEyeDetector();
	OwnedHandle image = Frame(64, 64, {});
	NBiometricStatus status;
	// An image is refused as unsupported even though nothing has been started, so that check comes
	// before the one on the running state. Only with a null image does the missing start get
	// reported.
	EXPECT_EQ(NEDetectorNext(detector, image, nullptr, &status, nullptr, nullptr), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Irises detection is not supported.", nullptr);
	EXPECT_EQ(NEDetectorNext(detector, nullptr, nullptr, &status, nullptr, nullptr), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Detection not started yet", nullptr);

	// Time-out 0 passes at the first frame; a new start after the end is
	// like the first.
	for (int round = 0; round < 2; ++round)
	{
		ASSERT_EQ(NEDetectorStart(detector, nepBoth, nullptr, 0, 0), N_OK);
		EXPECT_EQ(EyeState(detector), State(23, false));
		// A non-null start value shows that the call itself writes null for the result. A step
		// without an image still applies the time-out, which is how the detection reaches 3 and
		// finishes.
		HNObject hResult = reinterpret_cast<HNObject>(1);
		HNObject *arhEyes = nullptr;
		NInt count = 0;
		ASSERT_EQ(NEDetectorNext(detector, nullptr, &hResult, &status, &arhEyes, &count), N_OK);
		EXPECT_EQ(status, 3);
		EXPECT_EQ(hResult, nullptr);
		EXPECT_EQ(count, 2);
		EXPECT_EQ(EyeState(detector), State(3, true));
		EXPECT_EQ(NEDetectorNext(detector, image, nullptr, &status, nullptr, nullptr), N_E_NOT_SUPPORTED);
		// Ending hands the array and its eyes to the caller, who frees them with NObjectFreeArray.
		// The detector keeps none, as the count of 0 shows, and is ready for the second round's
		// start.
		ASSERT_EQ(NEDetectorEnd(detector, &status, &arhEyes, &count, nullptr), N_OK);
		EXPECT_EQ(status, 3);
		ASSERT_EQ(count, 2);
		EXPECT_EQ(NObjectFreeArray(arhEyes, count), N_OK);
		NInt left = -1;
		ASSERT_EQ(NEDetectorGetAttributesCount(detector, &left), N_OK);
		EXPECT_EQ(left, 0);
	}

	ASSERT_EQ(NEDetectorStart(detector, nepRight, nullptr, 0, -1), N_OK);
	ASSERT_EQ(NEDetectorNext(detector, nullptr, nullptr, &status, nullptr, nullptr), N_OK);
	EXPECT_EQ(status, 22);
	// A status set from outside can finish the detection: 2 does so at once. The later 23 is
	// accepted without an error but changes nothing, so a finished detection does not go back to
	// waiting.
	ASSERT_EQ(NEDetectorSetStatus(detector, 2), N_OK);
	EXPECT_EQ(EyeState(detector), State(2, true));
	ASSERT_EQ(NEDetectorSetStatus(detector, 23), N_OK);
	EXPECT_EQ(EyeState(detector), State(2, true));
	ASSERT_EQ(NEDetectorEnd(detector, nullptr, nullptr, nullptr, nullptr), N_OK);

	ASSERT_EQ(NEDetectorStart(detector, nepRight, nullptr, 0, -1), N_OK);
	// Setting 1 by hand also marks the awaited eye with 1, so the overall and the single status
	// agree. This finished state is not final, since 3 still replaces it.
	ASSERT_EQ(NEDetectorSetStatus(detector, 1), N_OK);
	EXPECT_EQ(EyeState(detector), State(1, true));
	EXPECT_EQ(EyeStatuses(detector), std::vector<NBiometricStatus>({1}));
	ASSERT_EQ(NEDetectorSetStatus(detector, 3), N_OK);
	EXPECT_EQ(EyeState(detector), State(3, true));
	ASSERT_EQ(NEDetectorEnd(detector, nullptr, nullptr, nullptr, nullptr), N_OK);

	ASSERT_EQ(NEDetectorStart(detector, nepRight, nullptr, 0, -1), N_OK);
	// 21 is a status for a single missing eye, so it is refused as the status of a whole
	// detection.
	EXPECT_EQ(NEDetectorSetStatus(detector, 21), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "value is invalid", "value");
	// The detector is freed while running: it frees its eyes.
}

TEST(EyeDetector, TheOneParameterCannotBeSet)
{
	OwnedHandle detector = NewEyeDetector();
	NChar value[16] = {};
	// The size is given in bytes, not characters, and a positive return value means that text was
	// written. The buffer is zeroed and has 16 characters, so the longer of the two texts, 8
	// characters with prefix and quotes, still ends in a zero.
	ASSERT_GT(NObjectGetParameterW(detector, 1, nptString, value, sizeof(value)), 0);
	EXPECT_EQ(std::u16string(value), u"Dummy");
	ASSERT_GT(NObjectGetParameterW(detector, N_PARAMETER_MAKE_ID(npcName, 0, 1), nptString, value, sizeof(value)), 0);
	EXPECT_EQ(std::u16string(value), u"L\"Dummy\"");
	// The same call fails for two different reasons. On an idle detector the parameter is
	// read-only, while on a running one the ban on changing parameters is reported in place of
	// that.
	EXPECT_EQ(NObjectSetParameterW(detector, 1, nptString, u"x", 2), N_E_PARAMETER_READ_ONLY);
	ASSERT_EQ(NEDetectorStart(detector, nepLeft, nullptr, 0, -1), N_OK);
	EXPECT_EQ(NObjectSetParameterW(detector, 1, nptString, u"x", 2), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, nullptr, nullptr);
}

TEST(FingerDetector, StartMakesTheAttributesOfThePosition)
{
	// Rows cover which slots a position unfolds into and in what order. Right-hand positions rise
	// from 2 to 5, left-hand ones fall from 10 to 7. A missing finger outside the position, such
	// as the right thumb for a left index, is ignored. A full palm adds five finger slots before
	// the palm, with impression type 2 for the fingers and 11 for the palm.
	struct Case
	{
		NFImpressionType impressionType;
		NFPosition position;
		std::vector<NFPosition> missing;
		std::vector<NInt32> positions;
		std::vector<NInt32> impressionTypes;
		std::vector<NBiometricStatus> statuses;
		NBiometricStatus status;
	} cases[] = {
		{nfitLiveScanPlain, nfpPlainRightFourFingers, {nfpRightMiddle, nfpRightRing}, {2, 3, 4, 5}, {0, 0, 0, 0},
			{22, 21, 21, 22}, 23},
		{nfitLiveScanPlain, nfpPlainLeftFourFingers, {nfpLeftIndex, nfpLeftMiddle, nfpLeftRing, nfpLeftLittle},
			{10, 9, 8, 7}, {0, 0, 0, 0}, {21, 21, 21, 21}, 1},
		{nfitLiveScanRolled, nfpLeftIndex, {nfpRightThumb}, {7}, {1}, {22}, 22},
		{nfitLiveScanPlain, nfpPlainLeftThumb, {}, {6}, {0}, {22}, 22},
		{nfitLiveScanPlain, nfpUnknownThreeFingers, {}, {0, 0, 0}, {0, 0, 0}, {22, 22, 22}, 23},
		{nfitLiveScanPlain, nfpLeftIndexMiddleRing, {}, {9, 8, 7}, {0, 0, 0}, {22, 22, 22}, 23},
		{nfitNonliveScanPalm, nfpRightFullPalm, {nfpRightThumb}, {1, 2, 3, 4, 5, 29}, {2, 2, 2, 2, 2, 11},
			{21, 22, 22, 22, 22, 22}, 23},
		{nfitLiveScanPalm, nfpLeftThenar, {}, {35}, {10}, {22}, 22},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "position " << c.position);
		OwnedHandle detector = NewFingerDetector();
		ASSERT_EQ(NFDetectorStart(detector, c.impressionType, c.position, c.missing.data(),
					  static_cast<NInt>(c.missing.size()), -1),
			N_OK);
		EXPECT_EQ(FingerStatuses(detector), c.statuses);
		// Of the statuses in this table only 1 means finished, and it occurs where all four
		// fingers are missing. In the other rows one awaited slot gives 22 and two or more give
		// 23.
		EXPECT_EQ(FingerState(detector), State(c.status, c.status == 1));
		for (std::size_t i = 0; i < c.positions.size(); ++i)
		{
			HNObject hFinger;
			NFPosition position;
			NFImpressionType impressionType;
			ASSERT_EQ(NFDetectorGetAttributes(detector, static_cast<NInt>(i), &hFinger), N_OK);
			ASSERT_EQ(NFAttributesGetPosition(hFinger, &position), N_OK);
			ASSERT_EQ(NFAttributesGetImpressionType(hFinger, &impressionType), N_OK);
			EXPECT_EQ(position, c.positions[i]);
			EXPECT_EQ(impressionType, c.impressionTypes[i]);
		}
	}

	OwnedHandle detector = NewFingerDetector();
	// One detector serves this whole block on purpose. Each refused start must leave it idle and
	// without attributes, so the step further down still reports that nothing has started and the
	// valid start after it succeeds. nfpPlainRightThumb is refused although it names a thumb,
	// because it is not accepted as a missing finger.
	for (const NFPosition bad : {nfpUnknown, nfpPlainRightThumb})
	{
		EXPECT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpPlainRightFourFingers, &bad, 1, -1), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "One of arMissingPositions items is invalid", nullptr);
		EXPECT_EQ(FingerStatuses(detector), std::vector<NBiometricStatus>());
	}
	EXPECT_EQ(NFDetectorStart(detector, static_cast<NFImpressionType>(30), nfpRightThumb, nullptr, 0, -1),
		N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "impressionType is an invalid enum value", "impressionType");
	EXPECT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpRightFullPalm, nullptr, 0, -1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified position is not compatible with the specified impressionType",
		nullptr);
	EXPECT_EQ(Next(detector, nullptr), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Detection not started yet", nullptr);
	ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpRightThumb, nullptr, 0, -1), N_OK);
	EXPECT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpRightThumb, nullptr, 0, -1), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Detection already started", nullptr);
}

TEST(FingerDetector, ParametersKeepTheirDefaultsAndLockWhileRunning)
{
	OwnedHandle detector = NewFingerDetector();
	// Both variables start at values other than the defaults, so the checks for 0 and NTrue prove
	// that the getter wrote them. The getter returns the number of bytes written, 4 for either
	// type.
	NInt32 threshold = -1;
	NBool check = NFalse;
	ASSERT_EQ(NObjectGetParameterW(detector, NFD_PARAMETER_NORMALIZATION_THRESHOLD_HIGH, nptInt32, &threshold, 4), 4);
	ASSERT_EQ(NObjectGetParameterW(detector, NFD_PARAMETER_CHECK_OBJECTS_CLEARED, nptBoolean, &check, 4), 4);
	EXPECT_EQ(threshold, 0);
	EXPECT_EQ(check, NTrue);
	// 100 is the highest threshold accepted and 101 the first one refused. The stored 100 is also
	// what makes the reset at the end visible, since it must bring back 0.
	const NInt32 tooHigh = 101, fine = 100;
	EXPECT_LT(NObjectSetParameterW(detector, NFD_PARAMETER_NORMALIZATION_THRESHOLD_HIGH, nptInt32, &tooHigh, 4), 0);
	EXPECT_EQ(NObjectSetParameterW(detector, NFD_PARAMETER_NORMALIZATION_THRESHOLD_HIGH, nptInt32, &fine, 4), N_OK);
	ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpRightThumb, nullptr, 0, -1), N_OK);
	// Even writing the value already stored is refused while a detection runs. The reset therefore
	// comes after the end call.
	EXPECT_EQ(NObjectSetParameterW(detector, NFD_PARAMETER_NORMALIZATION_THRESHOLD_HIGH, nptInt32, &fine, 4),
		N_E_INVALID_OPERATION);
	ASSERT_EQ(NFDetectorEnd(detector, nullptr, nullptr, nullptr, nullptr), N_OK);
	ASSERT_EQ(NObjectResetParameters(detector), N_OK);
	ASSERT_EQ(NObjectGetParameterW(detector, NFD_PARAMETER_NORMALIZATION_THRESHOLD_HIGH, nptInt32, &threshold, 4), 4);
	EXPECT_EQ(threshold, 0);
}

TEST(FingerDetector, ThreeGoodFramesAfterAnEmptyOneSucceed)
{
	OwnedHandle detector = NewFingerDetector();
	OwnedHandle empty = Frame(1280, 1280, {});
	OwnedHandle slap = Frame(1280, 1280, fourFingers);
	ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpPlainRightFourFingers, nullptr, 0, -1), N_OK);
	NBiometricStatus status;
	// The empty frame has to come first. By default the detector wants to see a clear scanner
	// before it counts fingers, and without this step the slaps below would be answered with 20.
	ASSERT_EQ(Next(detector, empty, &status), N_OK);
	EXPECT_EQ(status, 23);
	EXPECT_EQ(FingerStatuses(detector), std::vector<NBiometricStatus>(4, 22));
	for (int frame = 1; frame <= 3; ++frame)
	{
		ASSERT_EQ(Next(detector, slap, &status), N_OK);
		// A good frame reports 0 until the third one in a row, which turns the status to 1 and
		// finishes the detection.
		EXPECT_EQ(FingerState(detector), State(frame == 3 ? 1 : 0, frame == 3)) << "frame " << frame;
	}
	EXPECT_EQ(FingerStatuses(detector), std::vector<NBiometricStatus>(4, 1));
	// A finished detection only reports.
	ASSERT_EQ(Next(detector, empty, &status), N_OK);
	EXPECT_EQ(status, 1);
	// Among finished states 3 replaces 1, but 1 does not replace 3, so a detection that ended with
	// a time-out status cannot be turned into a success afterwards.
	ASSERT_EQ(NFDetectorSetStatus(detector, 3), N_OK);
	EXPECT_EQ(FingerState(detector), State(3, true));
	ASSERT_EQ(NFDetectorSetStatus(detector, 1), N_OK);
	EXPECT_EQ(FingerState(detector), State(3, true));
}

TEST(FingerDetector, FingersBeforeAnEmptyScannerAndExtraFingersDoNotCount)
{
	OwnedHandle empty = Frame(1280, 1280, {});
	OwnedHandle slap = Frame(1280, 1280, fourFingers);
	NBiometricStatus status;
	{
		OwnedHandle detector = NewFingerDetector();
		ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpPlainRightFourFingers, nullptr, 0, -1), N_OK);
		// Four slaps are one more than a success needs, so the 20 comes from the scanner never
		// having been seen empty and not from too few frames. The empty frame then moves the
		// detection on to 23.
		for (int frame = 0; frame < 4; ++frame)
		{
			ASSERT_EQ(Next(detector, slap, &status), N_OK);
			EXPECT_EQ(status, 20);
		}
		EXPECT_EQ(FingerStatuses(detector), std::vector<NBiometricStatus>(4, 20));
		ASSERT_EQ(Next(detector, empty, &status), N_OK);
		EXPECT_EQ(status, 23);
	}
	{
		// Without the check three slap frames are enough.
		OwnedHandle detector = NewFingerDetector();
		const NBool off = NFalse;
		ASSERT_EQ(NObjectSetParameterW(detector, NFD_PARAMETER_CHECK_OBJECTS_CLEARED, nptBoolean, &off, 4), N_OK);
		ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpPlainRightFourFingers, nullptr, 0, -1), N_OK);
		for (int frame = 1; frame <= 3; ++frame) ASSERT_EQ(Next(detector, slap, &status), N_OK);
		EXPECT_EQ(FingerState(detector), State(1, true));
	}
	{
		// Three fingers expected, four seen: 24, and the good frames start over.
		OwnedHandle detector = NewFingerDetector();
		const NFPosition missing = nfpRightLittle;
		ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpPlainRightFourFingers, &missing, 1, -1), N_OK);
		OwnedHandle three = Frame(1280, 1280, {240, 500, 760});
		ASSERT_EQ(Next(detector, empty, &status), N_OK);
		ASSERT_EQ(Next(detector, three, &status), N_OK);
		ASSERT_EQ(Next(detector, three, &status), N_OK);
		EXPECT_EQ(status, 0);
		// Two good frames have been counted when the fourth finger appears. If the count survived
		// it, the next good frame would be the third and finish. It reports 0 instead, and so does
		// the one after, and three new good frames are needed. The slot declared missing keeps 21
		// to the end.
		ASSERT_EQ(Next(detector, slap, &status), N_OK);
		EXPECT_EQ(status, 24);
		ASSERT_EQ(Next(detector, three, &status), N_OK);
		EXPECT_EQ(status, 0);
		ASSERT_EQ(Next(detector, three, &status), N_OK);
		EXPECT_EQ(status, 0);
		ASSERT_EQ(Next(detector, three, &status), N_OK);
		EXPECT_EQ(FingerState(detector), State(1, true));
		EXPECT_EQ(FingerStatuses(detector), std::vector<NBiometricStatus>({1, 1, 1, 21}));
	}
}

TEST(FingerDetector, FewerFingersMarkTheFurthestAttributesNotDetected)
{
	OwnedHandle detector = NewFingerDetector();
	OwnedHandle empty = Frame(1280, 1280, {});
	// Only the two left fingers lie on the scanner.
	OwnedHandle two = Frame(1280, 1280, {240, 500});
	ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpPlainRightFourFingers, nullptr, 0, -1), N_OK);
	NBiometricStatus status;
	ASSERT_EQ(Next(detector, empty, &status), N_OK);
	ASSERT_EQ(Next(detector, two, &status), N_OK);
	EXPECT_EQ(status, 23);
	// Fingers are matched to slots by their place across the frame. Those at columns 240 and 500
	// take the first two slots, which get 1, and the other two stay at 22. With two slots still
	// open the whole is at 23.
	EXPECT_EQ(FingerStatuses(detector), std::vector<NBiometricStatus>({1, 1, 22, 22}));
}

TEST(FingerDetector, FrameSizesTimeOutAndHandOver)
{
	OwnedHandle detector = NewFingerDetector();
	ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpRightIndex, nullptr, 0, 0), N_OK);
	OwnedHandle small = Frame(63, 80, {});
	// The outputs are filled with junk first, because a refused frame must still clear them:
	// status 0, null array and count 0.
	NBiometricStatus status = 5;
	HNObject *arhFingers = reinterpret_cast<HNObject *>(1);
	NInt count = 5;
	EXPECT_EQ(NFDetectorNext(detector, small, nullptr, &status, &arhFingers, &count), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Image is too small", nullptr);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(arhFingers, nullptr);
	EXPECT_EQ(count, 0);
	// The refused frame did not use up the time-out of 0 or end the detection. This step without
	// an image is the one that does.
	ASSERT_EQ(Next(detector, nullptr, &status), N_OK);
	EXPECT_EQ(FingerState(detector), State(3, true));
	HNObject hResult = reinterpret_cast<HNObject>(1);
	// The attributes go over to the caller even after a time-out, so the array has to be freed
	// here. The detector is then empty and can be started again for the large frame.
	ASSERT_EQ(NFDetectorEnd(detector, &status, &arhFingers, &count, &hResult), N_OK);
	EXPECT_EQ(status, 3);
	EXPECT_EQ(hResult, nullptr);
	ASSERT_EQ(count, 1);
	NFPosition position;
	ASSERT_EQ(NFAttributesGetPosition(arhFingers[0], &position), N_OK);
	EXPECT_EQ(position, nfpRightIndex);
	EXPECT_EQ(NObjectFreeArray(arhFingers, count), N_OK);
	ASSERT_EQ(NFDetectorGetAttributesCount(detector, &count), N_OK);
	EXPECT_EQ(count, 0);

	// A large frame runs through (and holds no finger).
	ASSERT_EQ(NFDetectorStart(detector, nfitLiveScanPlain, nfpPlainLeftFourFingers, nullptr, 0, -1), N_OK);
	OwnedHandle large = Frame(4000, 4000, {});
	ASSERT_EQ(Next(detector, large, &status), N_OK);
	EXPECT_EQ(status, 23);
}

TEST(FingerDetector, ProfileMountains)
{
	// Two clear peaks and a low bump; the smoothing sums up to four
	// neighbouring entries.
	std::vector<NInt64> profile(60, 0);
	for (int i = 10; i < 16; ++i) profile[i] = 400;
	for (int i = 30; i < 36; ++i) profile[i] = 300;
	profile[50] = 10;
	const std::vector<NInt64> smooth = Biometrics::FrameSmoothProfile(profile);
	// Entry 12 lies in the first plateau, whose six entries are 400, so four of them add up to
	// 1600. The second plateau reaches 1200 in the same way, while the lone 10 stays far below the
	// limits of 400 and 100 passed next.
	EXPECT_EQ(smooth[12], 1600);
	EXPECT_EQ(smooth[1], 0);
	const auto mountains = Biometrics::FrameProfileMountains(smooth, 5, 400, 100);
	ASSERT_EQ(mountains.size(), 2u);
	// The feet must enclose the plateau they belong to, entries 10 to 15 and 30 to 35, so a finger
	// cut out between them loses no columns.
	EXPECT_LT(mountains[0].leftFoot, 10);
	EXPECT_GT(mountains[0].rightFoot, 15);
	EXPECT_LT(mountains[1].leftFoot, 30);
	EXPECT_GT(mountains[1].rightFoot, 35);
	// The second argument caps the number of mountains: the same profile yields one when 1 is
	// passed. A flat profile yields none.
	EXPECT_EQ(Biometrics::FrameProfileMountains(smooth, 1, 400, 100).size(), 1u);
	EXPECT_TRUE(Biometrics::FrameProfileMountains(std::vector<NInt64>(40, 0), 5, 400, 100).empty());
}

}
