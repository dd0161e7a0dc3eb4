#ifndef MATCHING_DETAILS_NMSF_HPP_INCLUDED
#define MATCHING_DETAILS_NMSF_HPP_INCLUDED

// The placements of one model keypoint template in the test template that
// the keypoint matcher found: each a similarity transform, a score and the
// inlier keypoint pairs.

#include <LVContainers.hpp>
#include <LVInterfaces.hpp>

namespace Tessivar::Lumivane::Internal
{

struct MatchedPair
{
	NInt32 testIndex;
	NInt32 modelIndex;
};

class MatchingDetailsNMSF : public IMatchingDetails
{
public:
	class MatchedInstance : public MatchDetailsInstanceBase
	{
	public:
		// The transform of the model into the test image (MatchHypotheses.hpp).
		double centreX = 0, centreY = 0, angle = 0, scale = 0, shiftX = 0, shiftY = 0;
		double score = 0;
		SimpleVector<MatchedPair> pairs;

		// The empty instance, which reports that nothing was found, has no
		// pairs.
		bool IsValid() const override { return pairs.count > 0; }
		void Reset() noexcept;
		void CopyFrom(const MatchedInstance &other);
	};

	MatchingDetailsNMSF();

	NInt32 GetCount() const override { return instances_.count; }
	MatchedInstance *GetInstance(NInt32 index) const override { return instances_[index]; }
	void CopyFrom(const IMatchingDetails *pOther) override;

	// Count 0; the instances are kept for reuse.
	void Clear() noexcept { instances_.Clear(); }
	// A new last instance, reset.
	MatchedInstance *AddInstance();
	// Appends the empty instance when there is none.
	void EnsureNotEmpty();

private:
	GrowablePtrVector<MatchedInstance> instances_;
};

}

#endif
