#ifndef LV_SHAPE_CLASS_H_INCLUDED
#define LV_SHAPE_CLASS_H_INCLUDED

// The engine's outline: a closed polygon of points in drawing order and a
// heading.  A shape is a core object (its handle is the embedded header)
// and a stored engine object (blob "SSH ", version 2.0).  It is locked
// exactly while it has an owner; the user-level changes refuse a locked
// shape, Load and Copy do not, so the engine can fill the outlines it owns.

#include <LVBlob.hpp>
#include <LVShape.h>
#include <NNativeObject.hpp>
#include <opencv2/core/mat.hpp>
#include <vector>

#include <LVObject.hpp>

namespace Tessivar::Lumivane::Internal
{

struct MinAreaRect
{
	NDouble centerX;
	NDouble centerY;
	NDouble width;
	NDouble height;
	NDouble angle; // radians
};

class LVShape : public Tessivar::Internal::NNativeObject, public LVObject
{
public:
	static constexpr LVTypeTag Tag = LVMakeTag('S', 'S', 'H', 2, 0);
	// The heading of a new or reset shape, 3 * pi / 2.
	static const NDouble InitialHeading;
	// The stored form is BlobFixedSize + 16 bytes per point; the older
	// untagged form LegacyFixedSize + 16 bytes per point.
	static constexpr NUInt16 HeaderSize = 14;
	static constexpr NUInt32 BlobFixedSize = 38;
	static constexpr NUInt32 LegacyFixedSize = 32;

	static HNType TypeOf() noexcept { return LVShapeTypeOf(); }

	LVShape();
	~LVShape() override;
	N_CLASS_INFO_DECLARE

	// Reading.
	void GetPointCount(NInt32 *pCount) const;
	void GetPoint(NInt32 index, NPointD *pPoint) const;
	NInt32 GetPoints(NPointD *arPoints, NInt32 valueLength) const;
	void GetHeading(NDouble *pHeading) const;
	void GetCenter(NPointD *pCenter) const;
	NBool IsValid() const;
	void GetPointDistance(const NPointD *pPoint, NBool measureDistance, NDouble *pDistance) const;
	MinAreaRect GetMinAreaRect() const;
	// A 1 x N two-channel single-precision matrix of the points.
	cv::Mat ToPointMatrix() const;
	bool IsLocked();
	const std::vector<NPointD> &Points() const noexcept { return points_; }

	// Changing; each checks its pointer, then the lock, then the index.
	void Clear();
	void SetPoint(NInt32 index, const NPointD *pPoint);
	void AddPoint(const NPointD *pPoint);
	void InsertPoint(NInt32 index, const NPointD *pPoint);
	void RemovePointAt(NInt32 index);
	void SetHeading(NDouble value);
	void Rotate(NDouble angle);
	void Translate(const NPointD *pOffset);
	void Scale(NDouble factor);

	// No points, the initial heading; regardless of the lock.
	void Reset() noexcept;
	// Replaces dst's points and heading by src's, regardless of dst's lock.
	static void Copy(const LVShape *pSrc, LVShape *pDst);
	// Replaces the points and the heading regardless of the lock: the
	// engine's own outlines (results, nodes) are filled this way.
	void Assign(std::vector<NPointD> points, NDouble heading) noexcept;
	// An unowned copy.
	Tessivar::NObject *Clone() override;

	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override;
	void GetSize(NUInt32 *pSize) const override;

private:
	void CheckUnlocked();
	void CheckIndex(NInt32 index) const;
	NPointD Mean() const noexcept;
	NUInt32 StoredSize() const;
	void ReadV2(LVBlobReader &reader, NUInt32 *pSize);
	void ReadLegacy(LVBlobReader &reader, NUInt32 *pSize);
	void ReadPoints(LVBlobReader &reader, NUInt32 count);

	std::vector<NPointD> points_;
	NDouble heading_;
};
N_CLASS_INFO_DEFINE(LVShape, Tessivar::Internal::NNativeObject)

}

#endif
