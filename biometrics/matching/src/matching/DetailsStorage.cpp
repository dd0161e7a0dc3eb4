/*
 * Writes a matching-details object to a stream or a new buffer, and rebuilds the multi-modal kind
 * from either. Both saves check the object's type and meet in SaveTo, and the memory load wraps
 * the stream load, so each direction has one path to the stored form. A load hands out an object
 * only once it has been read in full.
 */
#include <NCheck.h>
#include <NCreateVerified.h>

#include "matching/DetailsContainer.h"

// Saving any matching-details object through its own write operation, and
// loading the multi-modal details from a stream or the caller's bytes.

using namespace Biometrics;

namespace
{

NResult SaveTo(HNObject hMatchingDetails, HNStream hStream, NUInt32 flags) noexcept
{
	return WithWriter(hStream,
		[&](HNBinaryWriter hWriter) noexcept { return NMatchingDetailsBaseWrite(hMatchingDetails, hWriter, flags, 0); });
}

} // namespace

NResult NMatchingDetailsSaveToStream(HNMatchingDetailsBase hMatchingDetails, HNStream hStream, NUInt32 flags) noexcept
{
	N_CHECK(NCheckInstance(hMatchingDetails, NMatchingDetailsBaseTypeOf(), "hMatchingDetails"));
	N_CHECK_NULL(hStream);
	return SaveTo(hMatchingDetails, hStream, flags);
}

NResult NMatchingDetailsSaveToMemory(HNMatchingDetailsBase hMatchingDetails, NUInt32 flags, void **ppBuffer,
	NSizeType *pBufferSize) noexcept
{
	// Checked before SaveToNewBuffer is called, so a handle of the wrong type is refused before
	// any buffer work starts.
	N_CHECK(NCheckInstance(hMatchingDetails, NMatchingDetailsBaseTypeOf(), "hMatchingDetails"));
	return SaveToNewBuffer(ppBuffer, pBufferSize,
		[&](HNStream hStream) noexcept { return SaveTo(hMatchingDetails, hStream, flags); });
}

NResult NMatchingDetailsLoadFromStream(HNStream hStream, NUInt32 flags, HNMatchingDetails *phMatchingDetails) noexcept
{
	N_CHECK_NULL(phMatchingDetails);
	*phMatchingDetails = nullptr;
	return WithReader(hStream, [&](HNBinaryReader hReader) noexcept {
		// Not cleared: parts the stored form leaves out keep zero values.
		NHalfMadeObject details;
		N_CHECK(NObjectCreateVerified(NMatchingDetailsTypeOf(), details.Out()));
		N_CHECK(NMatchingDetailsBaseRead(details.Get(), hReader, flags, 0));
		// The guard gives up the object only after the read succeeded; an earlier return leaves
		// the caller's pointer null.
		details.Release(phMatchingDetails);
		return N_OK;
	});
}

NResult NMatchingDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNMatchingDetails *phMatchingDetails) noexcept
{
	// Repeated from the stream load, so that the output is null even if LoadFromBuffer fails
	// without reaching the lambda.
	N_CHECK_NULL(phMatchingDetails);
	*phMatchingDetails = nullptr;
	return LoadFromBuffer(pBuffer, bufferSize, pSize,
		[&](HNStream hStream) noexcept { return NMatchingDetailsLoadFromStream(hStream, flags, phMatchingDetails); });
}
