// The recognition-details functions of the handle API: the readings of
// one result, and the geometry of the match behind it.

#include <LVEngine.h>

#include "api/LVApiObjects.h"

using namespace Tessivar::Lumivane::Internal;

NResult LVRecognitionDetailsGetShape(HLVRecognitionDetails hRecognitionDetails, HLVShape *phShape) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phShape, u"phShape");
		// This is the handle of the result's own outline, not of a copy, so it follows whatever
		// happens to the details object.
		const HLVShape hShape = DetailsOf(hRecognitionDetails).outline.GetHandle();
		*phShape = hShape;
	});
}

NResult LVRecognitionDetailsGetScore(HLVRecognitionDetails hRecognitionDetails, NDouble *pScore) noexcept
{
	// pScore goes to the operation unchecked. The handle is resolved first, so when both arguments
	// are NULL the error names hRecognitionDetails. The other readings below that pass their
	// pointer straight on share this order.
	return LVApiFrame([&] { DetailsOf(hRecognitionDetails).GetScore(pScore); });
}

NResult LVRecognitionDetailsIsTracked(HLVRecognitionDetails hRecognitionDetails, NBool *pValue) noexcept
{
	// The operation writes the NBool itself, so no local and no conversion are needed.
	return LVApiFrame([&] { DetailsOf(hRecognitionDetails).IsTracked(pValue); });
}

// An id added as -1 is stored as 4294967295 and read through the same 32 bits as -1 again, so no
// range check is needed.
NResult LVRecognitionDetailsGetModelId(HLVRecognitionDetails hRecognitionDetails, NInt32 *pModelId) noexcept
{
	// Ids are the caller's int32 values kept as they were given.
	return LVApiFrame(
		[&] { DetailsOf(hRecognitionDetails).GetModelId(reinterpret_cast<NUInt32 *>(pModelId)); });
}

NResult LVRecognitionDetailsGetTransformType(HLVRecognitionDetails hRecognitionDetails,
	NInt32 *pTransformType) noexcept
{
	// The type is written as the details object reports it; this layer does not map or limit its
	// values.
	return LVApiFrame([&] { DetailsOf(hRecognitionDetails).GetTransformType(pTransformType); });
}

NResult LVRecognitionDetailsGetTransformMatrix(HLVRecognitionDetails hRecognitionDetails, NDouble *pTransMat) noexcept
{
	// The matrix is written directly into the caller's array. No length is passed, so nothing here
	// can detect an array that is too short.
	return LVApiFrame([&] { DetailsOf(hRecognitionDetails).GetTransformMatrix(pTransMat); });
}

NResult LVRecognitionDetailsGetInverseTransformMatrix(HLVRecognitionDetails hRecognitionDetails,
	NDouble *pTransMat) noexcept
{
	return LVApiFrame([&] { DetailsOf(hRecognitionDetails).GetInverseTransformMatrix(pTransMat); });
}

NResult LVRecognitionDetailsGetTransformMatrixEx(HLVRecognitionDetails hRecognitionDetails, NInt32 transformType,
	NDouble *pTransMat) noexcept
{
	// The caller's transformType is handed on without a range check here, so any refusal of a
	// value comes from the details object and reaches the caller as its result code.
	return LVApiFrame([&] { DetailsOf(hRecognitionDetails).GetTransformMatrixEx(transformType, pTransMat); });
}

NResult LVRecognitionDetailsGetInverseTransformMatrixEx(HLVRecognitionDetails hRecognitionDetails,
	NInt32 transformType, NDouble *pTransMat) noexcept
{
	// Takes the same transformType argument as LVRecognitionDetailsGetTransformMatrixEx and leaves
	// its check to the operation in the same way.
	return LVApiFrame(
		[&] { DetailsOf(hRecognitionDetails).GetInverseTransformMatrixEx(transformType, pTransMat); });
}

NResult LVRecognitionDetailsGetTransformedShape(HLVRecognitionDetails hRecognitionDetails, NInt32 transformType,
	HLVShape *phShape) noexcept
{
	// Unlike LVRecognitionDetailsGetShape, the handle is written by the operation itself, which
	// also receives phShape unchecked.
	return LVApiFrame([&] { DetailsOf(hRecognitionDetails).GetTransformedShape(transformType, phShape); });
}
