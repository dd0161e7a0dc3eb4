/*
 * Converts a single character between one UTF-8 byte and one UTF-16 unit, where only ASCII fits
 * both ways; any other value gives an error and leaves *pResult untouched.
 */
#include <NErrors.h>
#include "NCheck.h"
#include "parameters/ParameterChars.h"
#include "text/Utf.h"

namespace NParams
{

// A lead byte alone is a cut-off sequence, anything else but ASCII is no
// sequence at all.
NResult WideCharFromNarrow(NAChar value, NWChar *pResult) noexcept
{
	const NText::UtfDecoded decoded = NText::DecodeUtf8(&value, 1);
	if (decoded.status == NText::UtfStatus::Ok)
	{
		*pResult = static_cast<NWChar>(decoded.value);
		return 0;
	}
	if (decoded.status == NText::UtfStatus::Incomplete)
	{
		static const char *const missing[] = {"Missing two-byte UTF-8 sequence bytes",
			"Missing three-byte UTF-8 sequence bytes", "Missing four-byte UTF-8 sequence bytes"};
		// The table starts at two-byte sequences, hence the offset: expected 3 picks missing[1],
		// the three-byte message.
		return NSetError(N_E_FORMAT, missing[decoded.expected - 2]);
	}
	return NSetError(N_E_FORMAT, "Invalid UTF-8 sequence");
}

NResult NarrowCharFromWide(NWChar value, NAChar *pResult) noexcept
{
	if (value >= 0x80) return NSetError(N_E_ARGUMENT, "dstDataSize is insufficient", "dstDataSize");
	*pResult = static_cast<NAChar>(value);
	return 0;
}

}
