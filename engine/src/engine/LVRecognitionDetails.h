#ifndef LV_RECOGNITION_DETAILS_CLASS_H_INCLUDED
#define LV_RECOGNITION_DETAILS_CLASS_H_INCLUDED

// One object found by a recognition pass: where it lies in the image, how
// well it matched, which model it is and how its outline was placed.  The
// engine that made it owns it for the whole of its life, and it owns its
// outline, so neither handle can be freed by a caller.  A pass overwrites
// the objects of the previous pass in place rather than making new ones.

#include <LVContainers.hpp>
#include <LVEngine.h>
#include <NNativeObject.hpp>

#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

class LVRecognitionDetails : public Tessivar::Internal::NNativeObject
{
public:
	// The values of transformType, as recTransformType names them.
	static constexpr NInt32 TransformPerspective = 1;
	static constexpr NInt32 TransformSimilarity = 3;

	static HNType TypeOf() noexcept { return LVRecognitionDetailsTypeOf(); }

	LVShape outline;
	double score = 0.0;
	NInt32 tracked = 0;
	NUInt32 modelId = 0;
	// The result's model and aggregated instance in the aggregator's lists
	// of the pass that built it.
	NInt32 modelIndex = 0;
	NInt32 instanceIndex = 0;
	NInt32 transformType = TransformSimilarity;

	// pOwner, the engine, becomes the owner of the new object.  (Without
	// one, as only the containers' fallback allocator would make it, the
	// object is unowned.)
	explicit LVRecognitionDetails(Tessivar::NObject *pOwner = nullptr);
	~LVRecognitionDetails() override;
	N_CLASS_INFO_DECLARE

	void GetScore(double *pScore) const;
	void IsTracked(NBool *pValue) const;
	void GetModelId(NUInt32 *pModelId) const;
	// Refused for a tracked result: the tracker's outline has no placement
	// of its own.
	void GetTransformType(NInt32 *pTransformType) const;

	// The geometry of the keypoint match behind the result, read from the
	// engine's last pass (LVResultGeometry.cpp): nine values in row order,
	// model to image or image to model, of the stored transform type or of
	// the one given (0 auto, 1 perspective, any other similarity).  -7 for
	// a tracked result, one without a keypoint part and one the engine's
	// latest pass or set no longer describes.
	void GetTransformMatrix(double *pTransMat);
	void GetInverseTransformMatrix(double *pTransMat);
	void GetTransformMatrixEx(NInt32 type, double *pTransMat);
	void GetInverseTransformMatrixEx(NInt32 type, double *pTransMat);
	// The matched node's outline mapped into the image: a new, unowned
	// shape that the caller frees.
	void GetTransformedShape(NInt32 type, HLVShape *phShape);

	// The allocator of the engine's result list: every object it makes is
	// owned by the engine it was given.
	class AllocatorWithOwner : public IAllocator<LVRecognitionDetails>
	{
	public:
		explicit AllocatorWithOwner(Tessivar::NObject *pOwner) noexcept : pOwner_(pOwner) {}
		LVRecognitionDetails *Allocate() override;
		void Free(LVRecognitionDetails *pItem) override;

	private:
		Tessivar::NObject *pOwner_;
	};
};
N_CLASS_INFO_DEFINE(LVRecognitionDetails, Tessivar::Internal::NNativeObject)

}

#endif
