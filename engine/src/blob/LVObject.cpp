/*
 * Both getters throw for a NULL pointer and otherwise return without writing to it.
 */
#include "blob/LVObject.h"

#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

void LVObject::GetTypeId(NUInt32 *pTypeID) const
{
	if (!pTypeID) ThrowArgumentNullException(u"pTypeID");
}

void LVObject::GetVersion(NByte *pVersion) const
{
	if (!pVersion) ThrowArgumentNullException(u"pVersion");
}

}
