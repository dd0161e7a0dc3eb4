#ifndef MATCHING_DETAILS_LIST_HPP_INCLUDED
#define MATCHING_DETAILS_LIST_HPP_INCLUDED

// What both feature matchers report: a list of matched instances, each a
// similarity transform of the model into the test image (MatchHypotheses.hpp),
// a score and the inlier feature pairs.  The instances are kept for reuse
// when the list is cleared.

#include <LVContainers.hpp>
#include <LVInterfaces.hpp>
#include <NExceptions.hpp>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

struct MatchedPair
{
	NInt32 testIndex;
	NInt32 modelIndex;
};

class SimilarityInstance : public MatchDetailsInstanceBase
{
public:
	double centreX = 0, centreY = 0, angle = 0, scale = 0, shiftX = 0, shiftY = 0;
	double score = 0;
	SimpleVector<MatchedPair> pairs;

	// The empty instance, which reports that nothing was found, has no pairs.
	bool IsValid() const override { return pairs.count > 0; }

	void Reset() noexcept
	{
		centreX = centreY = angle = scale = shiftX = shiftY = score = 0;
		pairs.Clear();
	}

	void CopyFrom(const SimilarityInstance &other)
	{
		pairs.Resize(other.pairs.count);
		if (other.pairs.count > 0)
			std::memcpy(pairs.data, other.pairs.data, sizeof(MatchedPair) * static_cast<NSizeType>(other.pairs.count));
		centreX = other.centreX;
		centreY = other.centreY;
		angle = other.angle;
		scale = other.scale;
		shiftX = other.shiftX;
		shiftY = other.shiftY;
		score = other.score;
	}
};

// TInstance derives SimilarityInstance and has Reset and CopyFrom of its
// own kind.
template <typename TInstance>
class MatchingDetailsList : public IMatchingDetails
{
public:
	NInt32 GetCount() const override { return instances_.count; }
	TInstance *GetInstance(NInt32 index) const override { return instances_[index]; }

	void CopyFrom(const IMatchingDetails *pOther) override
	{
		if (!pOther) ThrowArgumentNullException(u"pOther");
		if (!LVTagHasLetters(pOther->GetTypeTag(), GetTypeTag().letters)) ThrowArgumentException(u"pOther");
		if (pOther == this) return;
		const auto &other = *static_cast<const MatchingDetailsList *>(pOther);
		instances_.Clear();
		for (NInt32 i = 0; i < other.GetCount(); i++) AddInstance()->CopyFrom(*other.GetInstance(i));
	}

	void Clear() noexcept { instances_.Clear(); }

	// A new last instance, reset.
	TInstance *AddInstance()
	{
		TInstance *pInstance = nullptr;
		instances_.Add(&pInstance);
		pInstance->Reset();
		return pInstance;
	}

	// Appends the empty instance when there is none.
	void EnsureNotEmpty()
	{
		if (instances_.count == 0) AddInstance();
	}

protected:
	using IMatchingDetails::IMatchingDetails;

private:
	GrowablePtrVector<TInstance> instances_;
};

}

#endif
