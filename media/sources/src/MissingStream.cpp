/*
 * Records a missing stream as N_E_FAILED, worded by media type.
 */
#include "MissingStream.h"

#include <NCheck.h>
#include <NErrors.h>

NResult MediaSetMissingStreamError(NMediaType mediaType)
{
	// Any type other than nmtVideo gets the audio text.
	return NSetError(N_E_FAILED, mediaType == nmtVideo ? "There is no video stream in the media source"
													   : "There is no audio stream in the media source");
}
