// Who owns a stream after a reader's or writer's create that was to take it
// over (ownsStream) failed: the caller, on every way the create can fail (a
// format that refuses the bytes, no format found, a format that cannot
// write, a missing out handle).  The stream still answers, has no owner and
// is freed exactly once (the sanitizers tell a second free or a use after
// one).  So for the memory an image or a sound buffer was to take over
// (ownsPixels, ownsSamples).

#include <KitOwned.h>
#include <KitTest.h>
#include <NImageFile.h>
#include <NImageIO.h>
#include <NImage.h>
#include <NMemory.h>
#include <NMemoryStream.h>
#include <NPixelFormat.h>
#include <NSoundBuffer.h>

#include "RawTestFormat.h"

#include <ostream>
#include <string>
#include <vector>

namespace ImageCreateOwnershipCases
{

namespace
{

using Bytes = std::vector<NByte>;

// Bytes no format shows, and the same ending in the signature of the test
// format that looks for it at the end (whose reader then refuses them, as
// they do not start as its images do).
const Bytes junk = {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e', ' ', 'a', 't', ' ', 'a', 'l', 'l', '.'};
const Bytes tailed = {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e', ' ', 'a', 't', ' ', 'T', 'A', 'I', 'L'};

enum class Format
{
	Raw, // the raw test format, given
	Detected, // found by content: the tail test format, in a registry slot
	Tiff, // read only: a writer's create
	Bmp // a writer's create
};

struct FailedCreate
{
	const char *name;
	const Bytes *bytes;
	Format format;
	bool outHandle;
	NResult result;
};

const FailedCreate failedCreates[] = {
	{"GivenFormatRefusesTheBytes", &junk, Format::Raw, true, N_E_FILE_FORMAT},
	{"DetectedFormatRefusesTheBytes", &tailed, Format::Detected, true, N_E_FILE_FORMAT},
	{"NoFormatShowsInTheBytes", &junk, Format::Detected, true, N_OK},
	{"ReaderWithoutOutHandle", &junk, Format::Raw, false, N_E_ARGUMENT_NULL},
	{"DetectionWithoutOutHandle", &tailed, Format::Detected, false, N_E_ARGUMENT_NULL},
	{"FormatCannotWrite", &junk, Format::Tiff, true, N_E_NOT_SUPPORTED},
	{"WriterWithoutOutHandle", &junk, Format::Bmp, false, N_E_ARGUMENT_NULL},
};

void PrintTo(const FailedCreate &c, std::ostream *os)
{
	*os << c.name;
}

class ImageCreateOwnershipTest : public ::testing::TestWithParam<FailedCreate>
{
};

NResult Create(const FailedCreate &c, HNStream hStream, HNObject *phMade)
{
	HNImageFormat hFormat = nullptr;
	switch (c.format)
	{
	case Format::Raw:
	{
		KitTest::OwnedHandle raw(RawTestFormatCreate());
		return NImageFormatCreateReader(raw, hStream, NTrue, 0, phMade);
	}
	case Format::Detected:
	{
		HNImageFormat hIHead = nullptr;
		EXPECT_EQ(NImageFormatGetIHead(&hIHead), 0);
		KitTest::OwnedHandle tail(TailTestFormatCreate());
		RegistrySlotSwap swap(hIHead, tail);
		return NImageReaderCreateFromStream(hStream, NTrue, 0, phMade);
	}
	case Format::Tiff: EXPECT_EQ(NImageFormatGetTiff(&hFormat), 0); break;
	case Format::Bmp: EXPECT_EQ(NImageFormatGetBmp(&hFormat), 0); break;
	}
	return NImageFormatCreateWriterToStream(hFormat, hStream, NTrue, 0, phMade);
}

TEST_P(ImageCreateOwnershipTest, CallerKeepsItsStream)
{
	const FailedCreate &c = GetParam();
	HNStream hStream = nullptr;
	ASSERT_EQ(NMemoryStreamCreate(&hStream), 0);
	ASSERT_EQ(NStreamWrite(hStream, c.bytes->data(), c.bytes->size()), 0);
	ASSERT_EQ(NStreamSetPosition(hStream, 0), 0);
	HNObject hMade = nullptr;
	EXPECT_EQ(Create(c, hStream, c.outHandle ? &hMade : nullptr), c.result) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(hMade, nullptr);
	HNObject hOwner = hStream;
	EXPECT_EQ(NObjectGetOwner(hStream, &hOwner), 0);
	EXPECT_EQ(hOwner, nullptr);
	NLong length = 0;
	EXPECT_EQ(NStreamGetLength(hStream, &length), 0);
	EXPECT_EQ(length, NLong(c.bytes->size()));
	NObjectFree(hStream);
}

INSTANTIATE_TEST_SUITE_P(Failures, ImageCreateOwnershipTest, ::testing::ValuesIn(failedCreates),
	[](const auto &info) { return std::string(info.param.name); });


// A create given a core block to take over, and how it fails.
struct FailedBlockCreate
{
	const char *name;
	NResult (*create)(void *pBlock, NSizeType size, HNObject *phMade);
	NResult result;
};

constexpr NSoundFormat mono16S = 0x411001;

const FailedBlockCreate failedBlockCreates[] = {
	{"WrapperRefusesItsResolution",
		[](void *pBlock, NSizeType, HNObject *phMade) {
			return NImageCreateWrapperWithResolution(npfGrayscale, 4, 4, 4, -1.0f, 72.0f, pBlock, NTrue, phMade);
		},
		N_E_ARGUMENT_OUT_OF_RANGE},
	{"WrapperRefusesItsVertResolution",
		[](void *pBlock, NSizeType, HNObject *phMade) {
			return NImageCreateWrapperWithResolution(npfGrayscale, 4, 4, 4, 72.0f, -1.0f, pBlock, NTrue, phMade);
		},
		N_E_ARGUMENT_OUT_OF_RANGE},
	{"WrapperOfTooFewBytes",
		[](void *pBlock, NSizeType size, HNObject *phMade) {
			return NImageCreateWrapper(npfGrayscale, 4, 4, 4, pBlock, size - 1, NTrue, 0, phMade);
		},
		N_E_ARGUMENT},
	{"WrapperWithoutOutHandle",
		[](void *pBlock, NSizeType size, HNObject *) {
			return NImageCreateWrapper(npfGrayscale, 4, 4, 4, pBlock, size, NTrue, 0, nullptr);
		},
		N_E_ARGUMENT_NULL},
	{"SoundOfTooFewBytes",
		[](void *pBlock, NSizeType, HNObject *phMade) {
			return NSoundBufferCreateWrapper(mono16S, 8000, 16, pBlock, 7, NTrue, 0, phMade);
		},
		N_E_ARGUMENT},
	{"SoundOfNoRate",
		[](void *pBlock, NSizeType size, HNObject *phMade) {
			return NSoundBufferCreateWrapper(mono16S, 0, 8, pBlock, size, NTrue, 0, phMade);
		},
		N_E_ARGUMENT_OUT_OF_RANGE},
};

void PrintTo(const FailedBlockCreate &c, std::ostream *os)
{
	*os << c.name;
}

class BlockOwnershipTest : public ::testing::TestWithParam<FailedBlockCreate>
{
};

TEST_P(BlockOwnershipTest, CallerKeepsItsBlock)
{
	const FailedBlockCreate &c = GetParam();
	constexpr NSizeType size = 16;
	void *pBlock = nullptr;
	ASSERT_EQ(NAlloc(size, &pBlock), 0);
	HNObject hMade = nullptr;
	EXPECT_EQ(c.create(pBlock, size, &hMade), c.result) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(hMade, nullptr);
	// Still the caller's: written to, then freed once.
	for (NSizeType i = 0; i < size; ++i) static_cast<NByte *>(pBlock)[i] = static_cast<NByte>(i);
	NFree(pBlock);
}

INSTANTIATE_TEST_SUITE_P(Failures, BlockOwnershipTest, ::testing::ValuesIn(failedBlockCreates),
	[](const auto &info) { return std::string(info.param.name); });

}

}
