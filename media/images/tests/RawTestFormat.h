#ifndef RAW_TEST_FORMAT_H_INCLUDED
#define RAW_TEST_FORMAT_H_INCLUDED

// A small image file format that really reads and writes, so the reader
// and writer protocols run end to end without a codec: each frame is "RAW8",
// the width and height as little-endian 32-bit numbers, then the 8-bit gray
// rows without padding.  Its writer takes only grayscale images and allows
// further frames when created with rawMultiFrameFlag.

#include <NImageFormat.h>

#include <string>

constexpr NUInt32 rawMultiFrameFlag = 0x10000;

// The extension the last FillForWriting of the format saw ("<none>" for NULL).
extern std::u16string rawLastFillExtension;

// A new, unregistered format object (free with NObjectFree).
HNImageFormat RawTestFormatCreate();
// The same format with a trailing signature "TAIL" at offset -4 instead.
HNImageFormat TailTestFormatCreate();

// Puts a format's record into a registry slot while in scope, so the lookups
// over the registry find it there.
class RegistrySlotSwap
{
public:
	RegistrySlotSwap(HNImageFormat hSlot, HNImageFormat hFormat);
	~RegistrySlotSwap();
	RegistrySlotSwap(const RegistrySlotSwap &) = delete;
	RegistrySlotSwap &operator=(const RegistrySlotSwap &) = delete;

private:
	HNImageFormat hSlot_;
	unsigned char saved_[128];
};

#endif
