// Who owns a stream after a create that was to take it over (ownsStream)
// failed: the caller, on every way each such create can fail (a refused
// argument, a stream that cannot do what the object needs, a missing out
// handle).  The stream still answers, has no owner and is freed exactly
// once (the sanitizers tell a second free or a use after one).

#include <NBinaryIO.h>
#include <NConfigReader.h>
#include <NCustomStream.h>
#include <NMemoryStream.h>
#include <NStreamReader.h>

#include "KitTest.h"

#include <ostream>
#include <string>

namespace StreamOwnershipCases
{

namespace
{

const char text[] = "[Section]\nKey=Value\n";

struct FailedCreate
{
	const char *name;
	bool readOnly; // the stream cannot be written
	NResult (*create)(HNStream hStream);
	NResult result;
};

const FailedCreate failedCreates[] = {
	{"StreamReaderOfNoEncoding", false,
		[](HNStream hStream) {
			HNStreamReader hReader = nullptr;
			return NStreamReaderCreateEx(hStream, NTrue, static_cast<NEncoding>(99), NTrue, &hReader);
		},
		N_E_INVALID_ENUM_ARGUMENT},
	{"StreamReaderWithoutOutHandle", false,
		[](HNStream hStream) { return NStreamReaderCreate(hStream, NTrue, nullptr); }, N_E_ARGUMENT_NULL},
	{"ConfigReaderWithoutOutHandle", false,
		[](HNStream hStream) { return NConfigReaderCreate(hStream, NTrue, nullptr); }, N_E_ARGUMENT_NULL},
	{"BufferOfNoBytes", false,
		[](HNStream hStream) {
			HNBufferedStream hBuffered = nullptr;
			return NBufferedStreamCreate(hStream, NTrue, 0, &hBuffered);
		},
		N_E_ARGUMENT_OUT_OF_RANGE},
	{"BufferWithoutOutHandle", false,
		[](HNStream hStream) { return NBufferedStreamCreateDefault(hStream, NTrue, nullptr); }, N_E_ARGUMENT_NULL},
	{"BinaryReaderOfNoByteOrder", false,
		[](HNStream hStream) {
			HNBinaryReader hReader = nullptr;
			return NBinaryReaderCreate(hStream, NTrue, static_cast<NByteOrder>(7), &hReader);
		},
		N_E_INVALID_ENUM_ARGUMENT},
	{"BinaryWriterOfAReadOnlyStream", true,
		[](HNStream hStream) {
			HNBinaryWriter hWriter = nullptr;
			return NBinaryWriterCreate(hStream, NTrue, static_cast<NByteOrder>(0), &hWriter);
		},
		N_E_ARGUMENT},
};

void PrintTo(const FailedCreate &c, std::ostream *os)
{
	*os << c.name;
}

class StreamOwnershipTest : public ::testing::TestWithParam<FailedCreate>
{
};

TEST_P(StreamOwnershipTest, CallerKeepsItsStream)
{
	const FailedCreate &c = GetParam();
	HNStream hStream = nullptr;
	if (c.readOnly)
	{
		ASSERT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(text, sizeof text - 1, &hStream), 0);
	}
	else
	{
		ASSERT_EQ(NMemoryStreamCreate(&hStream), 0);
		ASSERT_EQ(NStreamWrite(hStream, text, sizeof text - 1), 0);
	}
	EXPECT_EQ(c.create(hStream), c.result) << KitTest::ErrorMessage(NErrorGetLast());
	HNObject hOwner = hStream;
	EXPECT_EQ(NObjectGetOwner(hStream, &hOwner), 0);
	EXPECT_EQ(hOwner, nullptr);
	NLong length = 0;
	EXPECT_EQ(NStreamGetLength(hStream, &length), 0);
	EXPECT_EQ(length, NLong(sizeof text - 1));
	NObjectFree(hStream);
}

INSTANTIATE_TEST_SUITE_P(Failures, StreamOwnershipTest, ::testing::ValuesIn(failedCreates),
	[](const auto &info) { return std::string(info.param.name); });

}

}
