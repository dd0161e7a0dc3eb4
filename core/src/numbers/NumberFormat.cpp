/*
 * Exports the format string parser in a narrow and a wide form, both handing the result back as
 * two plain integers through one template.
 */
#include "NumberEntry.h"

using namespace NNumbers;

namespace
{

template <typename C>
NResult ParseFormatEntry(const C *szFormat, NBool bPointerDefaults, NInt *pFormat, NInt *pPrecision) noexcept
{
	// Both pointers are checked before either output is written.
	N_CHECK_NULL(pFormat);
	N_CHECK_NULL(pPrecision);
	NumberFormat format;
	// For "D5?" the call reports the error, yet the outputs hold kKindDecimal and 5.
	NumberStatus status = ParseNumberFormat(szFormat, bPointerDefaults != 0, &format);
	// The defaults and what was read before a failure stay stored.
	*pFormat = format.word;
	*pPrecision = format.precision;
	return status.Ok() ? N_OK : RecordStatus(status);
}

} // namespace

NResult NNumberFormatParseA(const NAChar *szFormat, NBool bPointerDefaults, NInt *pFormat, NInt *pPrecision) noexcept
{
	return ParseFormatEntry(szFormat, bPointerDefaults, pFormat, pPrecision);
}

NResult NNumberFormatParseW(const NWChar *szFormat, NBool bPointerDefaults, NInt *pFormat, NInt *pPrecision) noexcept
{
	return ParseFormatEntry(szFormat, bPointerDefaults, pFormat, pPrecision);
}
