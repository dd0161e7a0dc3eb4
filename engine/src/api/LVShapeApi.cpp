// The shape functions of the handle API: each is the frame around one
// operation of the shape.  Pointers not checked here are checked by the
// operation, with its own names.

#include <LVShape.h>

#include "api/LVApiFrame.h"
#include "shapes/LVShape.h"

using namespace Tessivar::Lumivane::Internal;

namespace
{

// Fixes the parameter name that every function of this file reports, so a NULL or foreign handle
// gives the same error wherever it is passed. It throws, so it may be called only inside an
// LVApiFrame body.
LVShape &ShapeOf(HLVShape hShape)
{
	return HandleToObject<LVShape>(hShape, u"hShape");
}

}

NResult LVShapeCreate(HLVShape *phShape) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phShape, u"phShape");
		// Created only after phShape proved usable, because a shape made for a NULL pointer could
		// not be reached by anyone. A throwing constructor leaves *phShape unchanged.
		auto *pShape = new LVShape();
		*phShape = pShape->GetHandle();
	});
}

NResult LVShapeIsValid(HLVShape hShape, NBool *pIsValid) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pIsValid, u"pIsValid");
		// Read into a local first: if the handle is bad or the test throws, *pIsValid is not
		// written.
		const NBool isValid = ShapeOf(hShape).IsValid();
		*pIsValid = isValid;
	});
}

NResult LVShapeIsLocked(HLVShape hShape, NBool *pValue) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pValue, u"pValue");
		// IsLocked answers with a C++ bool, which is turned into the API's NBool explicitly on the
		// way out.
		const bool isLocked = ShapeOf(hShape).IsLocked();
		*pValue = isLocked ? NTrue : NFalse;
	});
}

NResult LVShapeClear(HLVShape hShape) noexcept
{
	return LVApiFrame([&] { ShapeOf(hShape).Clear(); });
}

NResult LVShapeGetPointCount(HLVShape hShape, NInt32 *pCount) noexcept
{
	// With both arguments NULL the error names hShape, since the handle is resolved before the
	// operation sees pCount. LVShapeIsValid, which checks its pointer first, would name the
	// pointer.
	return LVApiFrame([&] { ShapeOf(hShape).GetPointCount(pCount); });
}

NResult LVShapeGetPoint(HLVShape hShape, NInt32 index, NPointD *pPoint) noexcept
{
	// The index is not tested here; the same holds for the setting, inserting and removing
	// functions below, so the shape alone decides which positions it accepts.
	return LVApiFrame([&] { ShapeOf(hShape).GetPoint(index, pPoint); });
}

NResult LVShapeGetPoints(HLVShape hShape, NPointD *arPoints, NInt32 valueLength) noexcept
{
	// The return matters: it carries the operation's own value through LVCatchAll to the caller.
	// Without it the body would count as void and every success would give N_OK.
	return LVApiFrame([&] { return ShapeOf(hShape).GetPoints(arPoints, valueLength); });
}

NResult LVShapeSetPoint(HLVShape hShape, NInt32 index, const NPointD *pPoint) noexcept
{
	// The point is passed by pointer and not read here, so a NULL pPoint is left to the shape to
	// judge.
	return LVApiFrame([&] { ShapeOf(hShape).SetPoint(index, pPoint); });
}

NResult LVShapeAddPoint(HLVShape hShape, const NPointD *pPoint) noexcept
{
	return LVApiFrame([&] { ShapeOf(hShape).AddPoint(pPoint); });
}

NResult LVShapeInsertPoint(HLVShape hShape, NInt32 index, const NPointD *pPoint) noexcept
{
	return LVApiFrame([&] { ShapeOf(hShape).InsertPoint(index, pPoint); });
}

NResult LVShapeRemovePointAt(HLVShape hShape, NInt32 index) noexcept
{
	return LVApiFrame([&] { ShapeOf(hShape).RemovePointAt(index); });
}

NResult LVShapeGetHeading(HLVShape hShape, NDouble *pHeading) noexcept
{
	// The shape writes *pHeading directly; this function does not hold the value back in a local.
	return LVApiFrame([&] { ShapeOf(hShape).GetHeading(pHeading); });
}

NResult LVShapeSetHeading(HLVShape hShape, NDouble value) noexcept
{
	// The value is neither normalised nor limited at this level.
	return LVApiFrame([&] { ShapeOf(hShape).SetHeading(value); });
}

NResult LVShapeGetCenter(HLVShape hShape, NPointD *pCenter) noexcept
{
	return LVApiFrame([&] { ShapeOf(hShape).GetCenter(pCenter); });
}

NResult LVShapeGetPointDistance(HLVShape hShape, const NPointD *pPoint, NBool measureDistance,
	NDouble *pDistance) noexcept
{
	// measureDistance is forwarded unchanged and pDistance unchecked, so how the two depend on
	// each other is settled in the shape.
	return LVApiFrame([&] { ShapeOf(hShape).GetPointDistance(pPoint, measureDistance, pDistance); });
}

NResult LVShapeRotate(HLVShape hShape, NDouble angle) noexcept
{
	// Acts on the shape behind the handle, not on a copy, so every holder of that handle sees the
	// change. Translating and scaling work the same way.
	return LVApiFrame([&] { ShapeOf(hShape).Rotate(angle); });
}

NResult LVShapeTranslate(HLVShape hShape, const NPointD *pOffset) noexcept
{
	return LVApiFrame([&] { ShapeOf(hShape).Translate(pOffset); });
}

NResult LVShapeScale(HLVShape hShape, NDouble factor) noexcept
{
	// Passes any factor on, including 0 and negative ones, without a test.
	return LVApiFrame([&] { ShapeOf(hShape).Scale(factor); });
}
