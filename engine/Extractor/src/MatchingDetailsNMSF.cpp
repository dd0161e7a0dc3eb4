/*
 * Gives the base list the address of a constant tag that outlives every instance.
 */
#include <MatchingDetailsNMSF.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag DetailsTag = LVMakeTag('S', 'D', 'N', 1, 0);

}

MatchingDetailsNMSF::MatchingDetailsNMSF() : MatchingDetailsList(&DetailsTag)
{
}

}
