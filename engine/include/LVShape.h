#ifndef LV_SHAPE_H_INCLUDED
#define LV_SHAPE_H_INCLUDED

/* Outlines: closed polygons of points in image pixels with a heading in
   radians.  A shape that has an owner (the outline inside a recognition
   result) is locked: it can be read but every change fails with -7
   "Shape is locked". */

#include <LVTypes.h>

N_BEGIN_C

N_API HNType LVShapeTypeOf(void) N_NOEXCEPT;

/* A new empty shape (heading 3*pi/2) that the caller frees with NObjectFree. */
N_API NResult LVShapeCreate(HLVShape *phShape) N_NOEXCEPT;

N_API NResult LVShapeIsValid(HLVShape hShape, NBool *pIsValid) N_NOEXCEPT;
N_API NResult LVShapeIsLocked(HLVShape hShape, NBool *pValue) N_NOEXCEPT;
N_API NResult LVShapeClear(HLVShape hShape) N_NOEXCEPT;

N_API NResult LVShapeGetPointCount(HLVShape hShape, NInt32 *pCount) N_NOEXCEPT;
N_API NResult LVShapeGetPoint(HLVShape hShape, NInt32 index, NPointD *pPoint) N_NOEXCEPT;
/* Returns the point count; with arPoints NULL only counts, otherwise
   valueLength must be at least the count. */
N_API NResult LVShapeGetPoints(HLVShape hShape, NPointD *arPoints, NInt32 valueLength) N_NOEXCEPT;
N_API NResult LVShapeSetPoint(HLVShape hShape, NInt32 index, const NPointD *pPoint) N_NOEXCEPT;
N_API NResult LVShapeAddPoint(HLVShape hShape, const NPointD *pPoint) N_NOEXCEPT;
/* Inserts before the point at index (0 <= index < count). */
N_API NResult LVShapeInsertPoint(HLVShape hShape, NInt32 index, const NPointD *pPoint) N_NOEXCEPT;
N_API NResult LVShapeRemovePointAt(HLVShape hShape, NInt32 index) N_NOEXCEPT;

N_API NResult LVShapeGetHeading(HLVShape hShape, NDouble *pHeading) N_NOEXCEPT;
N_API NResult LVShapeSetHeading(HLVShape hShape, NDouble value) N_NOEXCEPT;
/* The mean of the points; (0, 0) for a shape without points. */
N_API NResult LVShapeGetCenter(HLVShape hShape, NPointD *pCenter) N_NOEXCEPT;
/* Point-in-polygon test: without measureDistance +1 inside, -1 outside and
   0 on an edge; with it the signed distance to the nearest edge, positive
   inside. */
N_API NResult LVShapeGetPointDistance(HLVShape hShape, const NPointD *pPoint, NBool measureDistance,
	NDouble *pDistance) N_NOEXCEPT;

/* About the mean of the points; the heading turns with the shape and is
   kept in [0, 2*pi). */
N_API NResult LVShapeRotate(HLVShape hShape, NDouble angle) N_NOEXCEPT;
N_API NResult LVShapeTranslate(HLVShape hShape, const NPointD *pOffset) N_NOEXCEPT;
/* About the origin. */
N_API NResult LVShapeScale(HLVShape hShape, NDouble factor) N_NOEXCEPT;

N_END_C

#endif
