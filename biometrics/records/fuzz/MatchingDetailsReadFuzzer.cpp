// libFuzzer entry for the stored block of finger and palm sub-details: the
// first byte chooses the kind and the block version, the rest is the block.
// A block that reads writes again, and that block reads to the same bytes.

#include "FuzzCore.h"

#include <NFMatchingDetails.h>
#include <NMemory.h>
#include <NMemoryStream.h>

#include "details/MatchingDetailsData.h"

#include <cstdlib>
#include <vector>

namespace
{

// Gives the first sub-details slot, which is stored inside the details object. The handle is valid
// only as long as hDetails and must not be freed on its own.
HNObject MainSlot(HNObject hDetails)
{
	return &Biometrics::DetailsOf<Biometrics::NFMatchingDetailsData>(hDetails).subDetails[0].base.header;
}

// Each step runs only if the one before succeeded, and the first failure is returned.
NResult Read(HNObject hSub, const std::vector<NByte> &bytes, NInt32 version)
{
	HNObject hStream = nullptr, hReader = nullptr;
	NResult result = NMemoryStreamCreateReadOnlyFromBuffer(bytes.data(), static_cast<NUInt32>(bytes.size()), &hStream);
	if (result >= 0) result = NBinaryReaderCreate(hStream, NTrue, nboLittleEndian, &hReader);
	if (result >= 0) result = NMatchingDetailsBaseRead(hSub, hReader, 0, version);
	// A reader created with NTrue owns its stream and frees it, so the stream is freed here only
	// when no reader was made.
	if (hReader) NObjectFree(hReader);
	else NObjectFree(hStream);
	return result;
}

// Writes in block version 2 whatever version was read. A failure aborts, since details that were
// read must be writable.
std::vector<NByte> Write(HNObject hSub)
{
	HNObject hStream = nullptr, hWriter = nullptr;
	if (NMemoryStreamCreate(&hStream) < 0 || NBinaryWriterCreate(hStream, NFalse, nboLittleEndian, &hWriter) < 0)
		abort();
	if (NMatchingDetailsBaseWrite(hSub, hWriter, 0, 2) < 0) abort();
	void *pBuffer = nullptr;
	NUInt32 size = 0;
	// The detached buffer now belongs to this function, so it is copied and then released with
	// NFree.
	if (NMemoryStreamDetachBuffer(hStream, &pBuffer, &size) < 0) abort();
	std::vector<NByte> bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	// This writer was created with NFalse and does not own the stream, so both are freed.
	NObjectFree(hWriter);
	NObjectFree(hStream);
	return bytes;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) return 0;
	const NBool palm = data[0] & 1 ? NTrue : NFalse;
	// Bit 0 picks the kind and bits 1 and 2 the version, 0 to 3: a first byte of 5 means palm,
	// version 2.
	const NInt32 version = data[0] >> 1 & 3;
	std::vector<NByte> block(data + 1, data + size);
	HNObject hDetails = nullptr, hAgain = nullptr;
	if (NFMatchingDetailsCreate(palm, 0, 0, 0, 0, 0, 0, &hDetails) < 0
		|| NFMatchingDetailsCreate(palm, 0, 0, 0, 0, 0, 0, &hAgain) < 0)
		abort();
	// A refused block is a normal outcome and only skips the round trip.
	if (Read(MainSlot(hDetails), block, version) >= 0)
	{
		std::vector<NByte> written = Write(MainSlot(hDetails));
		// The comparison is with the first written block, not the input, which may be in another
		// version.
		if (Read(MainSlot(hAgain), written, 2) < 0 || Write(MainSlot(hAgain)) != written) abort();
	}
	NObjectFree(hDetails);
	NObjectFree(hAgain);
	return 0;
}
