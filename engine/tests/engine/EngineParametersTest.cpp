/*
 * Drives an engine's parameters through the object library's generic get, set, reset and copy
 * calls and compares the outcome with the engine's own fields. One table of ids, names, types and
 * defaults serves a new engine, refused writes and a reset alike. Two parameters do more than
 * store a value: writing useTracking makes the tracker start again, and numThreads turns -1 into
 * the processor count. The closing tests cover the engine's type registration and the operations
 * an engine refuses.
 */
#include <KitClassTest.h>
#include <KitTest.h>
#include <Lumivane.h>
#include <NNativeObject.hpp>
#include <string>

#include "EngineTestEngine.h"

namespace EngineParametersCases
{

using namespace EngineTest;
using Tessivar::Lumivane::Internal::LVTrackingState;

namespace
{

// Reads the name with the same call that reads values: the id passed in combines a property code,
// an index (0 here) and the parameter's own id. The buffer is zeroed first, so a call that writes
// nothing yields an empty string.
std::u16string ParameterName(LVEngine &engine, NUInt32 id)
{
	NChar name[64] = {};
	const NUInt32 nameId = N_PARAMETER_MAKE_ID(npcName, 0, id);
	EXPECT_GT(NObjectGetParameterW(engine.GetHandle(), nameId, nptString, name, sizeof(name)), 0);
	return name;
}

NInt32 ParameterType(LVEngine &engine, NUInt32 id)
{
	return GetParameter<NInt32>(engine, N_PARAMETER_MAKE_ID(npcTypeId, 0, id), nptInt32);
}

// Reads the parameter with its own type and widens the result to double, which holds every 32-bit
// integer exactly, so one comparison serves all the types in the table. A type other than boolean
// or 32-bit integer is read as a double.
double ValueOf(LVEngine &engine, NUInt32 id, NInt32 type)
{
	switch (type)
	{
	case nptBoolean:
		return GetParameter<NBool>(engine, id, nptBoolean);
	case nptInt32:
		return GetParameter<NInt32>(engine, id, nptInt32);
	default:
		return GetParameter<double>(engine, id, nptDouble);
	}
}

// One row of the parameter table. The default is held as a double whatever the type, to match what
// ValueOf returns.
struct ParameterCase
{
	NUInt32 id;
	const char16_t *name;
	NInt32 type;
	double defaultValue; // numThreads: -1 stands for the processor count
};

// The table in the order the engine lists its parameters.
const ParameterCase parameterCases[] = {
	{LV_ENGINE_PARAMETER_USE_TRACKING, u"useTracking", nptBoolean, 0},
	{LV_ENGINE_PARAMETER_ENHANCE_MASK, u"enhanceMask", nptBoolean, 0},
	{LV_ENGINE_PARAMETER_ADAPTING_SEP, u"adaptingSep", nptBoolean, 0},
	{LV_ENGINE_PARAMETER_REC_SPEED, u"recSpeed", nptInt32, 256},
	{LV_ENGINE_PARAMETER_LRN_MODE, u"lrnMode", nptInt32, 0},
	{LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, u"recTransformType", nptInt32, 0},
	{LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE, u"lrnFeatureType", nptInt32, 1},
	{LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, u"recFeatureType", nptInt32, 1},
	{LV_ENGINE_PARAMETER_GENERALIZATION_THRESHOLD, u"generalizationThreshold", nptDouble, 0.0},
	{LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, u"recognitionThreshold", nptDouble, 100000.0},
	{LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL, u"lrnShapeScalingLevel", nptInt32, 0},
	{LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL, u"recShapeScalingLevel", nptInt32, 0},
	{LV_ENGINE_PARAMETER_NUM_THREADS, u"numThreads", nptInt32, -1},
	{LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR, u"recImageRescaleFactor", nptDouble, 1.0},
	{LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR, u"lrnImageRescaleFactor", nptDouble, 1.0},
};

// Compares every parameter in the table with its default. The engine holds the resolved thread
// count and not -1, so a default of -1 is replaced by the processor count before comparing; a new
// parameter whose real default is -1 would need another marker.
void ExpectDefaults(LVEngine &engine)
{
	for (const ParameterCase &c : parameterCases)
	{
		// Narrows the name one character at a time for the trace, which works because the names in
		// the table are plain ASCII.
		SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
		const double expected = c.defaultValue == -1 ? static_cast<double>(ProcessorCount()) : c.defaultValue;
		EXPECT_EQ(ValueOf(engine, c.id, c.type), expected);
	}
}

}

TEST(EngineParametersTest, ANewEngineHasTheDefaultsUnderTheTableNamesAndTypes)
{
	EnginePtr engine = NewEngine();
	ExpectDefaults(*engine);
	for (const ParameterCase &c : parameterCases)
	{
		EXPECT_EQ(ParameterName(*engine, c.id), c.name);
		EXPECT_EQ(ParameterType(*engine, c.id), c.type);
	}
	// State outside the parameter table: a new engine has its tracker waiting for initialisation,
	// tracks in point mode, and holds no results and no models.
	EXPECT_EQ(engine->trackerNeedsInit, 1);
	EXPECT_EQ(engine->trackingScoreFloor, 0.5f);
	EXPECT_EQ(engine->trackingState.Mode(), LVTrackingState::kPointMode);
	EXPECT_EQ(engine->trackingSizeSet, 0);
	EXPECT_EQ(engine->segmentationSizeSet, 0);
	EXPECT_EQ(engine->results.count, 0);
	EXPECT_EQ(engine->GetModelCount(), 0);
}

TEST(EngineParametersTest, EveryMatcherRunsAtTheProcessorsVectorLevel)
{
	EnginePtr engine = NewEngine();
	// The expected level depends on the machine running the test: 2 where the processor has SSSE3,
	// otherwise 1. The engine and each of its matchers must agree on it.
	const NInt32 expected = NProcessorInfoHasSsse3() ? 2 : 1;
	EXPECT_EQ(engine->simdLevel, expected);
	for (const auto &matcher : engine->nmsfMatchers) EXPECT_EQ(matcher.simdLevel, expected);
}

TEST(EngineParametersTest, WritesAreStoredAndReadBack)
{
	EnginePtr engine = NewEngine();
	EXPECT_EQ(SetParameter<NBool>(*engine, LV_ENGINE_PARAMETER_ENHANCE_MASK, nptBoolean, NTrue), N_OK);
	EXPECT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_REC_SPEED, nptInt32, 0), N_OK);
	EXPECT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, nptInt32, 3), N_OK);
	EXPECT_EQ(SetParameter<double>(*engine, LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble, 2500.5), N_OK);
	EXPECT_EQ(SetParameter<double>(*engine, LV_ENGINE_PARAMETER_GENERALIZATION_THRESHOLD, nptDouble, 0.25), N_OK);
	EXPECT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, 1), N_OK);
	// The fields are read directly, so a setter and getter that shared the same mistake could not
	// hide it. 2500.5 and 0.25 are exact in binary, which allows comparison by equality.
	EXPECT_EQ(engine->enhanceMask, 1);
	EXPECT_EQ(engine->recSpeed, 0);
	EXPECT_EQ(engine->recFeatureType, 3);
	EXPECT_EQ(engine->recognitionThreshold, 2500.5);
	EXPECT_EQ(engine->generalizationThreshold, 0.25);
	EXPECT_EQ(engine->numThreads, 1);
	EXPECT_EQ(GetParameter<double>(*engine, LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble), 2500.5);
}

// Walks the listed values of each enumerated parameter. The middle argument of the id is the
// position in the list and not the value itself: for recSpeed, position 0 holds 256 (Low) and
// position 1 holds 0 (High).
TEST(EngineParametersTest, StandardValuesCarryTheirNames)
{
	EnginePtr engine = NewEngine();
	struct
	{
		NUInt32 id;
		std::vector<std::pair<NInt32, std::u16string>> values;
	} cases[] = {
		{LV_ENGINE_PARAMETER_REC_SPEED, {{256, u"Low"}, {0, u"High"}}},
		{LV_ENGINE_PARAMETER_LRN_MODE, {{0, u"LowProfile"}, {1, u"HighProfile"}, {2, u"HighProfileEx"}}},
		{LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, {{0, u"Auto"}, {1, u"Perspective"}, {2, u"Affine"}, {3, u"Similarity"}}},
		{LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE, {{1, u"Blob"}, {2, u"Shape"}, {3, u"Combined"}}},
		{LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, {{1, u"Blob"}, {2, u"Shape"}, {3, u"Combined"}}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.id);
		EXPECT_EQ(GetParameter<NInt32>(*engine, N_PARAMETER_MAKE_ID(npcStandardValueCount, 0, c.id), nptInt32),
			static_cast<NInt32>(c.values.size()));
		for (size_t i = 0; i < c.values.size(); i++)
		{
			EXPECT_EQ(GetParameter<NInt32>(*engine, N_PARAMETER_MAKE_ID(npcStandardValue, i, c.id), nptInt32),
				c.values[i].first);
			NChar name[32] = {};
			EXPECT_GT(NObjectGetParameterW(engine->GetHandle(), N_PARAMETER_MAKE_ID(npcStandardValueName, i, c.id),
						  nptString, name, sizeof(name)),
				0);
			EXPECT_EQ(std::u16string(name), c.values[i].second);
		}
	}
}

// Each write must return its code, record the same code as the last error and leave the engine as
// it was. For numThreads the code tells two refusals apart: -2 and processors + 1 lie outside the
// range from -1 to the processor count, while 0 lies inside it but is still not a usable count.
TEST(EngineParametersTest, RefusedWritesChangeNothing)
{
	EnginePtr engine = NewEngine();
	const NInt32 processors = static_cast<NInt32>(ProcessorCount());
	struct
	{
		NUInt32 id;
		NInt32 value;
		NResult code;
	} cases[] = {
		{LV_ENGINE_PARAMETER_REC_SPEED, 100, N_E_ARGUMENT},
		{LV_ENGINE_PARAMETER_LRN_MODE, 3, N_E_ARGUMENT},
		{LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, -1, N_E_ARGUMENT},
		{LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE, 0, N_E_ARGUMENT},
		{LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, 4, N_E_ARGUMENT},
		{LV_ENGINE_PARAMETER_NUM_THREADS, 0, N_E_ARGUMENT},
		{LV_ENGINE_PARAMETER_NUM_THREADS, -2, N_E_ARGUMENT_OUT_OF_RANGE},
		{LV_ENGINE_PARAMETER_NUM_THREADS, processors + 1, N_E_ARGUMENT_OUT_OF_RANGE},
		{50001, 1, N_E_PARAMETER},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.id << " = " << c.value);
		EXPECT_EQ(SetParameter<NInt32>(*engine, c.id, nptInt32, c.value), c.code);
		NResult recorded = 0;
		ASSERT_NE(NErrorGetLast(), nullptr);
		NErrorGetCode(NErrorGetLast(), &recorded);
		EXPECT_EQ(recorded, c.code);
	}
	// Checked once after all the refusals, so a single write that got through would show here.
	ExpectDefaults(*engine);
}

// Writes 1 first so that the following -1 has a value to replace. Reading back gives the processor
// count, yet -1 remains the reported minimum because it is accepted as input.
TEST(EngineParametersTest, NumThreadsMinusOneStandsForTheProcessorCount)
{
	EnginePtr engine = NewEngine();
	ASSERT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, 1), N_OK);
	ASSERT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, -1), N_OK);
	EXPECT_EQ(engine->numThreads, ProcessorCount());
	EXPECT_EQ(GetParameter<NInt32>(*engine, N_PARAMETER_MAKE_ID(npcMinValue, 0, LV_ENGINE_PARAMETER_NUM_THREADS),
				  nptInt32),
		-1);
	EXPECT_EQ(GetParameter<NInt32>(*engine, N_PARAMETER_MAKE_ID(npcMaxValue, 0, LV_ENGINE_PARAMETER_NUM_THREADS),
				  nptInt32),
		ProcessorCount());
}

TEST(EngineParametersTest, ZeroThreadsIsRefusedWithoutAMessageOfItsOwn)
{
	EnginePtr engine = NewEngine();
	EXPECT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, 0), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, nullptr, nullptr);
}

TEST(EngineParametersTest, NoMoreWorkersThanMatchers)
{
	EnginePtr engine = NewEngine();
	// Hosts with more processors than matchers allow numThreads above 8.
	for (NInt32 threads : {1, 3, 8, 9, 64, 1024})
	{
		// Set on the field directly, because the setter refuses counts above the host's processor
		// count and most of these values would then be untestable on a small machine. For example,
		// 3 threads give 3 workers, while 1024 give MatcherCount.
		engine->numThreads = threads;
		EXPECT_EQ(engine->GetWorkerCount(), std::min(threads, LVEngine::MatcherCount));
	}
	ASSERT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, -1), N_OK);
	EXPECT_LE(engine->GetWorkerCount(), LVEngine::MatcherCount);
	EXPECT_GE(engine->GetWorkerCount(), 1);
}

// The sequence includes a write that repeats the default and one that repeats the previous value,
// so the restart must follow from the write itself and not from a change of value.
TEST(EngineParametersTest, WritingUseTrackingAlwaysRestartsTheTracker)
{
	EnginePtr engine = NewEngine();
	for (NBool value : {NFalse, NTrue, NTrue})
	{
		// Cleared in each round; otherwise the 1 left by the round before would satisfy the check.
		engine->trackerNeedsInit = 0;
		ASSERT_EQ(SetParameter<NBool>(*engine, LV_ENGINE_PARAMETER_USE_TRACKING, nptBoolean, value), N_OK);
		EXPECT_EQ(engine->useTracking, value);
		EXPECT_EQ(engine->trackerNeedsInit, 1);
	}
}

TEST(EngineParametersTest, ResetRestoresTheDefaultsAndThePointTracker)
{
	EnginePtr engine = NewEngine();
	ASSERT_EQ(SetParameter<NBool>(*engine, LV_ENGINE_PARAMETER_USE_TRACKING, nptBoolean, NTrue), N_OK);
	ASSERT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_LRN_MODE, nptInt32, 2), N_OK);
	ASSERT_EQ(SetParameter<double>(*engine, LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR, nptDouble, 0.5), N_OK);
	ASSERT_EQ(SetParameter<NInt32>(*engine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, 1), N_OK);
	// The mode and the flag are not in the parameter table, so they are moved off their initial
	// values by hand. The checks after the reset then show that the reset put them back.
	engine->trackingState.SetMode(LVTrackingState::kContourMode);
	engine->trackerNeedsInit = 0;

	ASSERT_EQ(NObjectResetParameters(engine->GetHandle()), N_OK);
	ExpectDefaults(*engine);
	EXPECT_EQ(engine->trackingState.Mode(), LVTrackingState::kPointMode);
	EXPECT_EQ(engine->trackerNeedsInit, 1);
}

TEST(EngineParametersTest, ResetThroughNoObjectDoesNothing)
{
	// Clears any error left by an earlier call, since the last check requires that none is
	// recorded.
	NErrorClear();
	EXPECT_EQ(NTypeResetParameters(LVEngineTypeOf(), nullptr), N_OK);
	EXPECT_NO_LAST_ERROR();
}

// Unlike a reset, which accepts a null object and returns N_OK, a write through the type needs an
// object to write to.
TEST(EngineParametersTest, WritingWithoutAnObjectIsRefused)
{
	const NInt32 value = 1;
	EXPECT_EQ(NTypeSetParameterWithPartW(LVEngineTypeOf(), nullptr, 0, LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, nptInt32,
				  &value, sizeof(value)),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hObject is NULL", "hObject");
}

// Both values behind setters are copied: the plain copy leaves them out.
TEST(EngineParametersTest, CopyingTakesEveryValueAndRestartsTheTracker)
{
	EnginePtr source = NewEngine();
	EnginePtr destination = NewEngine();
	ASSERT_EQ(SetParameter<NBool>(*source, LV_ENGINE_PARAMETER_USE_TRACKING, nptBoolean, NTrue), N_OK);
	ASSERT_EQ(SetParameter<NBool>(*source, LV_ENGINE_PARAMETER_ADAPTING_SEP, nptBoolean, NTrue), N_OK);
	ASSERT_EQ(SetParameter<NInt32>(*source, LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, nptInt32, 3), N_OK);
	ASSERT_EQ(SetParameter<double>(*source, LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR, nptDouble, 0.75), N_OK);
	ASSERT_EQ(SetParameter<NInt32>(*source, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, 1), N_OK);
	// Cleared so that the 1 seen afterwards can come only from the copy: useTracking must restart
	// the destination's tracker just as a direct write does.
	destination->trackerNeedsInit = 0;

	ASSERT_EQ(NObjectCopyParameters(destination->GetHandle(), source->GetHandle()), N_OK);
	EXPECT_EQ(destination->useTracking, 1);
	EXPECT_EQ(destination->trackerNeedsInit, 1);
	EXPECT_EQ(destination->adaptingSep, 1);
	EXPECT_EQ(destination->recTransformType, 3);
	EXPECT_EQ(destination->recImageRescaleFactor, 0.75);
	EXPECT_EQ(destination->numThreads, 1);
}

TEST(EngineTypeTest, TheEngineTypeIsRegisteredOnceUnderTheEngineModule)
{
	const HNType hType = LVEngineTypeOf();
	ASSERT_NE(hType, nullptr);
	EXPECT_EQ(LVEngineTypeOf(), hType);
	NChar name[32] = {};
	// The result is the length of the name without its terminator: "LVEngine" has 8 characters.
	EXPECT_EQ(NTypeGetNameW(hType, name, 32), 8);
	EXPECT_EQ(std::u16string(name), u"LVEngine");
	HNType hBase = nullptr;
	ASSERT_EQ(NTypeGetBaseType(hType, &hBase), N_OK);
	EXPECT_EQ(hBase, NNativeObjectTypeOf());
	NBool supports = NFalse;
	ASSERT_EQ(NTypeSupportsParameters(hType, &supports), N_OK);
	EXPECT_TRUE(supports);
	// The type handle is viewed as the NType structure behind it, to check that the type names the
	// Lumivane module's accessor as its owner.
	EXPECT_EQ(reinterpret_cast<const NType *>(hType)->pModuleOf, LumivaneModuleOf);
}

// Cloning reports its refusal through a result code and leaves the output handle null, while
// claiming the handle throws.
TEST(EngineTypeTest, AnEngineCannotBeClonedNorItsHandleClaimed)
{
	EnginePtr engine = NewEngine();
	HNObject hClone = nullptr;
	EXPECT_EQ(NObjectClone(engine->GetHandle(), &hClone), N_E_NOT_IMPLEMENTED);
	EXPECT_EQ(hClone, nullptr);
	EXPECT_THROW_N(engine->ClaimHandle(), Tessivar::NNotSupportedException, N_E_NOT_SUPPORTED);
}

} // namespace EngineParametersCases
