// The rules that plug-in names and interface declarations must pass.

#include <NStrings.h>

#include <NCheck.h>
#include "plugins/PluginRecords.h"

namespace {

constexpr NSizeType maxNameLength = 0x40000000;

// Both ends must share a major version, and the minor versions must not run backwards. So 1.2 to
// 1.5 passes, while 1.5 to 1.2 and 1.2 to 2.0 fail. A lowest version of zero is refused even if
// the highest is valid.
bool IsValidRange(NVersionRange range) noexcept
{
	return range.Lowest != 0 && N_VERSION_MAJOR(range.Lowest) == N_VERSION_MAJOR(range.Highest)
		&& N_VERSION_MINOR(range.Highest) >= N_VERSION_MINOR(range.Lowest);
}

NResult ArrayError(const char *message) noexcept
{
	return NSetError(N_E_ARGUMENT, message, "arInterfaceVersions");
}

}

NResult NPluginCheckName(const NWChar *szValue, bool allowSemicolons) noexcept
{
	if (!szValue || !*szValue) return NSetError(N_E_ARGUMENT, "szValue is NULL or an empty string", "szValue");
	for (NSizeType i = 0; szValue[i]; ++i)
	{
		// Reached only for a character that is not the terminator, so the longest accepted name
		// has 0x3FFFFFFF characters, which makes 0x40000000 with its terminator.
		if (i >= maxNameLength - 1) return NSetError(N_E_OVERFLOW);
		if (szValue[i] >= 0x80) return NSetError(N_E_ARGUMENT, "szValue contains non-ASCII characters", "szValue");
		if (szValue[i] == u';' && !allowSemicolons)
			return NSetError(N_E_ARGUMENT, "szValue contains semicolon character", "szValue");
	}
	return N_OK;
}

NResult NPluginCheckInterfaceInfo(const NWChar *szInterfaceType, const NInterfaceVersion *arInterfaceVersions,
	NInt interfaceVersionCount) noexcept
{
	// The result carries either a length or a negative error code, so the error is passed on
	// before the length is tested.
	const NResult typeLength = NStrOrCharsGetLengthW(szInterfaceType, -1);
	if (typeLength < 0) return NPassError(typeLength);
	if (typeLength == 0)
		return NSetError(N_E_ARGUMENT, "szInterfaceType is NULL or an empty string", "szInterfaceType");
	N_CHECK_NULL(arInterfaceVersions);
	if (interfaceVersionCount <= 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "interfaceVersionCount is less than one", "interfaceVersionCount");
	for (NInt i = 0; i < interfaceVersionCount; ++i)
	{
		const NInterfaceVersion &version = arInterfaceVersions[i];
		if (!IsValidRange(version.Range))
			return ArrayError("One of arInterfaceVersions elements specifies invalid version range");
		// Comparing the lowest versions is enough, since IsValidRange has shown that each range
		// stays within one major. Ranges 1.0 to 1.3 and 1.5 to 1.9 clash although they do not
		// overlap.
		for (NInt j = 0; j < i; ++j)
			if (N_VERSION_MAJOR(arInterfaceVersions[j].Range.Lowest) == N_VERSION_MAJOR(version.Range.Lowest))
				return ArrayError("Two arInterfaceVersions elements specify the same major version");
		if (!version.pInterface) return ArrayError("arInterfaceVersions element specifies NULL interface");
	}
	return N_OK;
}

NResult NPluginCopyVersionRanges(const NInterfaceVersion *arVersions, NInt32 count, NVersionRange *arValues,
	NInt valueLength) noexcept
{
	if (!arValues) return count;
	// Tested before copying, so a short array is left untouched.
	if (valueLength < count) return NSetError(N_E_ARGUMENT, "valueLength is insufficient", "valueLength");
	for (NInt32 i = 0; i < count; ++i) arValues[i] = arVersions[i].Range;
	return count;
}

NInt NPluginNamesCompare(const NWChar *szName1, const NWChar *szName2) noexcept
{
	NInt result = 0;
	NStrOrCharsCompareW(szName1, -1, szName2, -1, NFalse, static_cast<NSizeType>(-1), &result);
	return result;
}

bool NPluginNamesEqual(const NWChar *szName1, const NWChar *szName2) noexcept
{
	// The NULL tests come first so that two missing names do not count as equal.
	return szName1 && szName2 && NPluginNamesCompare(szName1, szName2) == 0;
}
