// libFuzzer entry for identification: the probe always has a face template
// of two blocks; the first two bytes give the length of a stored voice
// record that the input adds to the probe (0: none); the next byte says
// whether the rest of the input is one gallery item as it is (even) or a
// record wrapped in a face or voice template (odd: the next bit chooses),
// so that the engines see gallery records past the template readers.  Each
// item is read by NMIdentifyNextEx twice (with and without details) as a
// long identification reads every item.

#include "FuzzCore.h"

#include <NMatcher.h>
#include <NTemplate.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{

using Bytes = std::vector<NByte>;

// A stored face record (3.3) of two random blocks of the compact size.
Bytes FaceRecord()
{
	constexpr NUInt32 blockSize = 2268;
	Bytes bytes(20);
	std::memcpy(bytes.data(), "NLR\x33", 4);
	bytes[8] = 20;
	bytes[9] = 40;
	bytes[10] = 2;
	bytes[11] = 9;
	std::memcpy(&bytes[12], &blockSize, 4);
	bytes[16] = 0x02;
	bytes[17] = 0x03;
	std::mt19937 random(7);
	for (NUInt32 i = 0; i < 2 * blockSize; ++i) bytes.push_back(static_cast<NByte>(random()));
	const NUInt32 total = static_cast<NUInt32>(bytes.size());
	std::memcpy(&bytes[4], &total, 4);
	return bytes;
}

Bytes FaceTemplate()
{
	const Bytes record = FaceRecord();
	const void *records[] = {record.data()};
	const NSizeType sizes[] = {record.size()};
	NSizeType size = 0;
	if (NLTemplateCalculateSize(1, sizes, &size) < 0) abort();
	Bytes bytes(size);
	if (NLTemplateSaveFromRecords(1, records, sizes, bytes.data(), size, &size) < 0) abort();
	return bytes;
}

HNMatcher TheMatcher()
{
	static HNMatcher hMatcher = [] {
		HNMatcher h = nullptr;
		if (NMatcherCreate(&h) < 0) abort();
		return h;
	}();
	return hMatcher;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	static const Bytes faces = FaceTemplate();
	const size_t voiceSize = std::min<size_t>(size - 2, data[0] | data[1] << 8);
	// No voice is a NULL block: the writer reads a block it is given.
	const uint8_t *pVoice = voiceSize ? data + 2 : nullptr;
	NSizeType probeSize = 0;
	if (NTemplateCalculateSize(0, faces.size(), 0, 0, voiceSize, &probeSize) < 0) return 0;
	Bytes probe(probeSize);
	if (NTemplateSaveFromTemplates(nullptr, 0, faces.data(), faces.size(), nullptr, 0, nullptr, 0, pVoice, voiceSize,
			probe.data(), probeSize, &probeSize) < 0)
		return 0;
	if (size < 3 + voiceSize) return 0;
	const NByte mode = data[2 + voiceSize];
	const uint8_t *pGallery = data + 3 + voiceSize;
	size_t gallerySize = size - 3 - voiceSize;
	Bytes wrapped;
	if (mode & 1)
	{
		const void *records[] = {pGallery};
		const NSizeType sizes[] = {gallerySize};
		NSizeType wrappedSize = 0;
		const bool voice = mode & 2;
		if ((voice ? NSTemplateCalculateSize : NLTemplateCalculateSize)(1, sizes, &wrappedSize) < 0) return 0;
		wrapped.resize(wrappedSize);
		if ((voice ? NSTemplateSaveFromRecords : NLTemplateSaveFromRecords)(1, records, sizes, wrapped.data(),
				wrappedSize, &wrappedSize) < 0)
			return 0;
		pGallery = wrapped.data();
		gallerySize = wrappedSize;
	}
	HNMatcher hMatcher = TheMatcher();
	HNMatchingDetails hDetails = nullptr;
	if (NMIdentifyStartEx(hMatcher, probe.data(), probe.size(), &hDetails) < 0) return 0;
	NInt32 score = 0;
	NMIdentifyNextEx(hMatcher, pGallery, gallerySize, hDetails, &score);
	NMIdentifyEnd(hMatcher);
	NObjectFree(hDetails);
	if (NMIdentifyStartEx(hMatcher, probe.data(), probe.size(), nullptr) < 0) return 0;
	NMIdentifyNextEx(hMatcher, pGallery, gallerySize, nullptr, &score);
	NMIdentifyEnd(hMatcher);
	return 0;
}
