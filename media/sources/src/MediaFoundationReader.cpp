#include "MediaFoundationFramework.h"

NResult MediaFoundationFramework::CreateReader(IMediaSource *pSource, NMediaTypes, NUInt32, IMediaReader **ppReader)
{
	if (ppReader) *ppReader = nullptr;
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(ppReader);
	return NSetError(N_E_NOT_SUPPORTED, "The Media Foundation reader is not available");
}
