#include <MatchingDetailsNMSF.hpp>
#include <NExceptions.hpp>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag DetailsTag = LVMakeTag('S', 'D', 'N', 1, 0);

}

void MatchingDetailsNMSF::MatchedInstance::Reset() noexcept
{
	centreX = centreY = angle = scale = shiftX = shiftY = score = 0;
	pairs.Clear();
}

void MatchingDetailsNMSF::MatchedInstance::CopyFrom(const MatchedInstance &other)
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

MatchingDetailsNMSF::MatchingDetailsNMSF() : IMatchingDetails(&DetailsTag)
{
}

MatchingDetailsNMSF::MatchedInstance *MatchingDetailsNMSF::AddInstance()
{
	MatchedInstance *pInstance = nullptr;
	instances_.Add(&pInstance);
	pInstance->Reset();
	return pInstance;
}

void MatchingDetailsNMSF::EnsureNotEmpty()
{
	if (instances_.count == 0) AddInstance();
}

void MatchingDetailsNMSF::CopyFrom(const IMatchingDetails *pOther)
{
	if (!pOther) ThrowArgumentNullException(u"pOther");
	if (!pOther->HasLetters("SDN")) ThrowArgumentException(u"pOther");
	if (pOther == this) return;
	const MatchingDetailsNMSF &other = *static_cast<const MatchingDetailsNMSF *>(pOther);
	instances_.Clear();
	for (NInt32 i = 0; i < other.GetCount(); i++) AddInstance()->CopyFrom(*other.GetInstance(i));
}

}
