/*
 * Builds and destroys result objects, answers their plain getters and defines their runtime type.
 * The allocator passes its engine to the constructor, which ties the outline to the result and the
 * result to the engine. The getters throw on a null output pointer before writing anything.
 */
#include "engine/LVRecognitionDetails.h"

#include <Lumivane.h>
#include <NExceptions.hpp>
#include <NTypeDefinition.h>

namespace Tessivar::Lumivane::Internal
{

LVRecognitionDetails::LVRecognitionDetails(Tessivar::NObject *pOwner) : NNativeObject(LVRecognitionDetailsTypeOf())
{
	// The outline is tied first, so the object is complete by the time the engine owns it.
	Own(&outline);
	if (pOwner) pOwner->Own(this);
}

LVRecognitionDetails::~LVRecognitionDetails()
{
	// The outline is a member, not a separate allocation, so the ownership link has to go before
	// its storage does.
	Disown(&outline);
}

void LVRecognitionDetails::GetScore(double *pScore) const
{
	if (!pScore) ThrowArgumentNullException(u"pScore");
	*pScore = score;
}

void LVRecognitionDetails::IsTracked(NBool *pValue) const
{
	if (!pValue) ThrowArgumentNullException(u"pValue");
	*pValue = tracked ? NTrue : NFalse;
}

void LVRecognitionDetails::GetModelId(NUInt32 *pModelId) const
{
	if (!pModelId) ThrowArgumentNullException(u"pModelId");
	*pModelId = modelId;
}

void LVRecognitionDetails::GetTransformType(NInt32 *pTransformType) const
{
	if (!pTransformType) ThrowArgumentNullException(u"pTransformType");
	if (tracked) ThrowInvalidOperationException(u"Operation can not be performed on the tracked object");
	*pTransformType = transformType;
}

// The result is already owned by pOwner_ when the container receives it.
LVRecognitionDetails *LVRecognitionDetails::AllocatorWithOwner::Allocate()
{
	return new LVRecognitionDetails(pOwner_);
}

void LVRecognitionDetails::AllocatorWithOwner::Free(LVRecognitionDetails *pItem)
{
	delete pItem;
}

}

namespace
{

::NType recognitionDetailsTypeRecord;

}

HNType LVRecognitionDetailsTypeOf(void) noexcept
{
	using Tessivar::Internal::NNativeObject;
	using Tessivar::Internal::NNativeObjectInstance;
	using Tessivar::Lumivane::Internal::LVRecognitionDetails;
	return NTypeDefine<NNativeObjectInstance<LVRecognitionDetails>, NNativeObjectInstance<NNativeObject>>(
		recognitionDetailsTypeRecord, {.pModuleOf = LumivaneModuleOf, .pBaseTypeOf = NNativeObjectTypeOf,
										  .szName = u"LVRecognitionDetails", .nativeOffset = NNativeObject::NativeOffset()});
}
