/*
 * Constructs the matching details list with its own type tag.
 */
#include <MatchingDetailsNEF.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag DetailsTag = LVMakeTag('S', 'D', 'E', 1, 0);

}

MatchingDetailsNEF::MatchingDetailsNEF() : MatchingDetailsList(&DetailsTag)
{
}

}
