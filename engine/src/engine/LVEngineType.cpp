// The engine's type and its parameter table.  The table lists the fifteen
// parameters with the engine fields that hold them; the core's parameter
// mechanism does the reading, writing, limit and standard-value checks and
// the copying of plain values, and calls back here for the two setters and
// the reset, check and copy procedures.

#include <Lumivane.h>
#include <NParameters.h>
#include <NTypeDefinition.h>

#include <cstddef>
#include <iterator>

#include "api/LVApiFrame.h"
#include "engine/LVEngine.h"

namespace Tessivar::Lumivane::Internal
{

namespace
{

using Tessivar::Internal::NNativeObject;
using Tessivar::Internal::NNativeObjectInstance;

// What the mechanism hands a procedure for an engine: the handle, or the
// engine object itself as the base of its fields.
LVEngine *EngineOf(HNObject hObject) noexcept
{
	// The cast is unchecked, so the handle must belong to an engine and not to another native
	// object.
	return static_cast<LVEngine *>(NNativeObject::FromHandle(hObject));
}

// The base pointer is the engine's own address, the same origin from which the table's field
// offsets are measured.
LVEngine &EngineAt(void *pBase)
{
	if (!pBase) ThrowArgumentNullException(u"pObject");
	return *static_cast<LVEngine *>(pBase);
}

// Goes through the engine's setter instead of writing the field. LVCatchAll turns an exception
// into the NResult the mechanism expects.
NResult SetUseTrackingValue(void *pBase, const void *pValue, NInt)
{
	return LVCatchAll([&] { EngineAt(pBase).SetUseTracking(*static_cast<const NInt32 *>(pValue)); });
}

NResult SetNumThreadsValue(void *pBase, const void *pValue, NInt)
{
	return LVCatchAll([&] { EngineAt(pBase).SetNumThreads(*static_cast<const NInt32 *>(pValue)); });
}

// The mechanism gets a pointer and reads it after the return, so the limit needs static storage.
const void *GetNumThreadsMinimum()
{
	static const NInt32 minimum = -1;
	return &minimum;
}

const void *GetNumThreadsMaximum()
{
	// An engine exists (and has asked for the count) before any write is
	// checked against this; a query that fails without one allows one thread.
	static NInt32 maximum = 1;
	// The result is ignored on purpose: a failed query leaves maximum as it was, which is 1 or the
	// count from an earlier success.
	LVCatchAll([] { maximum = LVEngine::GetProcessorCount(); });
	return &maximum;
}

struct StandardValue
{
	// Has the width of the nptInt32 fields, because callers receive a pointer to it and not a
	// copy.
	NInt32 value;
	const NChar *szName;
};

// Taking the table as a template argument gives each table its own function, which fits a plain
// procedure pointer with no context.
template <const auto &values>
NInt GetStandardValues(NInt index, const void **ppValue, const NChar **pszName)
{
	const NInt count = static_cast<NInt>(std::size(values));
	// An index outside the table writes nothing and still returns the count, so a caller can ask
	// for the count alone. With recSpeedValues, index 1 gives 0 and "High", while index 2 gives
	// nothing; both return 2.
	if (index >= 0 && index < count)
	{
		if (ppValue) *ppValue = &values[index].value;
		if (pszName) *pszName = values[index].szName;
	}
	return count;
}

// The index is the place in the table, not the value: index 0 here yields 256.
constexpr StandardValue recSpeedValues[] = {{256, u"Low"}, {0, u"High"}};
constexpr StandardValue lrnModeValues[] = {{0, u"LowProfile"}, {1, u"HighProfile"}, {2, u"HighProfileEx"}};
constexpr StandardValue transformTypeValues[] = {
	{0, u"Auto"}, {1, u"Perspective"}, {2, u"Affine"}, {3, u"Similarity"}};
// These start at 1, so 0 is not a standard value for either feature type parameter.
constexpr StandardValue featureTypeValues[] = {{1, u"Blob"}, {2, u"Shape"}, {3, u"Combined"}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define LV_ENGINE_FIELD(field) static_cast<NInt32>(offsetof(LVEngine, field))

// Takes the descriptor by value and returns the changed copy, so the calls can be nested inside
// the table's initializer.
constexpr NParameterDescriptor WithStandardValues(NParameterDescriptor descriptor,
	NParameterGetStandardValuesProc pGetStandardValues)
{
	descriptor.pGetStandardValues = pGetStandardValues;
	return descriptor;
}

// Both the A and W slots get the same procedure, since these values are numbers and do not depend
// on the character width.
constexpr NParameterDescriptor WithSetter(NParameterDescriptor descriptor, NParameterSetValueProc pSetValue)
{
	descriptor.pSetValueA = pSetValue;
	descriptor.pSetValueW = pSetValue;
	return descriptor;
}

// Each entry ties a parameter id to its type, name and field offset. The type must match the
// field's real type, because the mechanism reaches the field only through that offset.
const NParameterDescriptor engineParameters[] = {
	WithSetter(NParameterValue(LV_ENGINE_PARAMETER_USE_TRACKING, nptBoolean, u"useTracking", LV_ENGINE_FIELD(useTracking)),
		SetUseTrackingValue),
	NParameterValue(LV_ENGINE_PARAMETER_ENHANCE_MASK, nptBoolean, u"enhanceMask", LV_ENGINE_FIELD(enhanceMask)),
	NParameterValue(LV_ENGINE_PARAMETER_ADAPTING_SEP, nptBoolean, u"adaptingSep", LV_ENGINE_FIELD(adaptingSep)),
	WithStandardValues(NParameterValue(LV_ENGINE_PARAMETER_REC_SPEED, nptInt32, u"recSpeed", LV_ENGINE_FIELD(recSpeed)),
		GetStandardValues<recSpeedValues>),
	WithStandardValues(NParameterValue(LV_ENGINE_PARAMETER_LRN_MODE, nptInt32, u"lrnMode", LV_ENGINE_FIELD(lrnMode)),
		GetStandardValues<lrnModeValues>),
	WithStandardValues(NParameterValue(LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, nptInt32, u"recTransformType",
						   LV_ENGINE_FIELD(recTransformType)),
		GetStandardValues<transformTypeValues>),
	WithStandardValues(NParameterValue(LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE, nptInt32, u"lrnFeatureType",
						   LV_ENGINE_FIELD(lrnFeatureType)),
		GetStandardValues<featureTypeValues>),
	WithStandardValues(NParameterValue(LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, nptInt32, u"recFeatureType",
						   LV_ENGINE_FIELD(recFeatureType)),
		GetStandardValues<featureTypeValues>),
	NParameterValue(LV_ENGINE_PARAMETER_GENERALIZATION_THRESHOLD, nptDouble, u"generalizationThreshold",
		LV_ENGINE_FIELD(generalizationThreshold)),
	NParameterValue(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble, u"recognitionThreshold",
		LV_ENGINE_FIELD(recognitionThreshold)),
	NParameterValue(LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL, nptInt32, u"lrnShapeScalingLevel",
		LV_ENGINE_FIELD(lrnShapeScalingLevel)),
	NParameterValue(LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL, nptInt32, u"recShapeScalingLevel",
		LV_ENGINE_FIELD(recShapeScalingLevel)),
	[] {
		// Built in a lambda because two more members, the limits, have to be filled in after the
		// helpers have run. They are procedures because the maximum depends on the machine.
		NParameterDescriptor descriptor = WithSetter(
			NParameterValue(LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, u"numThreads", LV_ENGINE_FIELD(numThreads)),
			SetNumThreadsValue);
		descriptor.pGetMinValue = GetNumThreadsMinimum;
		descriptor.pGetMaxValue = GetNumThreadsMaximum;
		return descriptor;
	}(),
	NParameterValue(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR, nptDouble, u"recImageRescaleFactor",
		LV_ENGINE_FIELD(recImageRescaleFactor)),
	NParameterValue(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR, nptDouble, u"lrnImageRescaleFactor",
		LV_ENGINE_FIELD(lrnImageRescaleFactor)),
};

#undef LV_ENGINE_FIELD
#pragma GCC diagnostic pop

const NParameterDescriptor engineParameterRoot = NParameterRoot(engineParameters);

// Returns nothing, so a failure while setting the defaults is not reported to the caller.
void ResetEngineParameters(HNObject hObject)
{
	if (!hObject) return;
	LVCatchAll([&] { EngineOf(hObject)->SetDefaultParameters(); });
}

// Only a null handle is refused; the other two arguments are not looked at.
NResult CheckEngineObject(HNObject hObject, NInt, NUInt32)
{
	return LVCatchAll([&] {
		if (!hObject) ThrowArgumentNullException(u"hObject");
	});
}

// The mechanism copies the plain values; the two behind setters are copied
// here, each through its setter.
NResult CopyEngineParameters(HNObject hDstObject, HNObject hSrcObject)
{
	return LVCatchAll([&] {
		LVEngine &destination = *EngineOf(hDstObject);
		const LVEngine &source = *EngineOf(hSrcObject);
		// The setters run in this order, and if the first throws, numThreads is not copied.
		destination.SetUseTracking(source.useTracking);
		destination.SetNumThreads(source.numThreads);
	});
}

// The initializer is positional: the four null entries hold the places of unused procedures, and
// CopyEngineParameters has to stay eighth.
const NTypeParameters engineTypeParameters = {&engineParameterRoot, ResetEngineParameters, CheckEngineObject,
	nullptr, nullptr, nullptr, nullptr, CopyEngineParameters};

// Called through pSetSlots in the type definition below, which is how the parameter table reaches
// the engine's type.
void SetEngineSlots(::NType &type) noexcept
{
	type.pParameters = &engineTypeParameters;
}

::NType engineTypeRecord;

}

}

// The record has static storage, so the type handle does not depend on the life of an engine.
HNType LVEngineTypeOf(void) noexcept
{
	using namespace Tessivar::Lumivane::Internal;
	return NTypeDefine<NNativeObjectInstance<LVEngine>, NNativeObjectInstance<NNativeObject>>(engineTypeRecord,
		{.pModuleOf = LumivaneModuleOf, .pBaseTypeOf = NNativeObjectTypeOf, .szName = u"LVEngine",
			.nativeOffset = NNativeObject::NativeOffset(), .pSetSlots = SetEngineSlots});
}
