/*
 * Disposes a binary reader or writer and releases an owned stream.
 */
#include "streams/BinaryIOCommon.h"

void NBinaryIODispose(HNObject hObject) noexcept
{
	NBinaryIOInstance *io = BinaryIOOf(hObject);
	if (io->ownsStream) NObjectFreeOwned(hObject, io->hStream);
	io->hStream = nullptr;
}
