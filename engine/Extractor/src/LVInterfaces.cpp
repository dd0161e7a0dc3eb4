/*
 * Gives IMatcher::MatchExtended a body that only throws NNotImplementedException.
 */
#include <LVInterfaces.hpp>
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

void IMatcher::MatchExtended()
{
	throw new NNotImplementedException();
}

}
