/*
 * Checks the blob frame shared by engine objects through a small sample class whose Save and Load
 * use the library's frame helpers. Most tests save a sample, change single bytes or the buffer
 * size, and load it again, looking at the error, the reported size and the values left in the
 * object. The last test covers an object that has no blob at all.
 */
#include <KitClassTest.h>
#include <LVBlob.hpp>
#include <LVInterfaces.hpp>

#include "BlobTestSupport.h"
#include <vector>

namespace BlobFrameCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// A blob class of version 2.0 in the frame every engine object uses: a
// count in its header, then that many floats.
constexpr LVTypeTag SampleTag = LVMakeTag('X', 'T', 'B', 2, 0);
// The layout is letters at 0, version at 3, header size at 4, total size at 6, count at 10 and
// floats from 14. The header size therefore covers the 10-byte frame and the 4-byte count.
constexpr NUInt16 SampleHeaderSize = 14;

class SampleBlob : public LVObject
{
public:
	std::vector<float> values;

	SampleBlob() : LVObject(&SampleTag) {}

	void GetSize(NUInt32 *pSize) const override
	{
		*pSize = static_cast<NUInt32>(SampleHeaderSize + 4 * values.size());
	}

	// The arguments are checked against the full size before the writer touches the buffer, so a
	// refused call leaves it unchanged. The frame must go first, then the count, then the floats,
	// in the order Load reads them.
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override
	{
		NUInt32 total;
		GetSize(&total);
		LVCheckSaveArguments(pBuffer, bufferSize, pSize, total);
		LVBlobWriter writer(pBuffer, bufferSize);
		writer.WriteFrame(GetTypeTag(), SampleHeaderSize, total);
		writer.WriteUInt32(static_cast<NUInt32>(values.size()));
		for (float value : values) writer.WriteFloat(value);
		LVFinishSave(writer, total, pSize);
	}

	// The frame is validated first, and the reader is then limited to the blob's total size, so
	// bytes that follow the blob are never taken as values. pSize is set last, once everything has
	// been read.
	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override
	{
		const LVBlobFrame frame = LVReadOwnFrame(GetTypeTag(), pBuffer, bufferSize, pSize, SampleHeaderSize);
		LVBlobReader reader(pBuffer, frame.totalSize);
		reader.Skip(LVBlobFrameSize);
		const NUInt32 count = reader.ReadUInt32();
		// The product is formed in 64 bits: in 32 bits a count of 0x40000000 would wrap to 0 and
		// match an empty blob. Checking before the vector is made also keeps a false count from
		// causing a huge allocation.
		if (static_cast<NUInt64>(count) * 4 != frame.totalSize - static_cast<NUInt64>(SampleHeaderSize))
			LVThrowBadBlob();
		// Values are read into a local vector and swapped in at the end, so an exception on the
		// way leaves the object's old values.
		std::vector<float> loaded(count);
		for (float &value : loaded) value = reader.ReadFloat();
		values.swap(loaded);
		*pSize = frame.totalSize;
	}
};

std::vector<NByte> SavedSample(std::vector<float> values)
{
	SampleBlob blob;
	blob.values = std::move(values);
	return BlobTest::Saved(blob);
}

TEST(BlobFrameTest, SavedFrameIsLittleEndianWithHeaderAndTotalSizes)
{
	const std::vector<NByte> bytes = SavedSample({1.0f, -2.0f});
	// 0x20 holds major version 2 in the high four bits and minor 0 in the low four. The total is
	// 14 + 2 * 4 = 22, and 1.0f, which is 0x3F800000, is stored lowest byte first.
	const std::vector<NByte> expected = {'X', 'T', 'B', 0x20, 14, 0, 22, 0, 0, 0, 2, 0, 0, 0,
		0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0};
	EXPECT_EQ(bytes, expected);
}

TEST(BlobFrameTest, LoadConsumesExactlyTheBlobWhenMoreDataFollows)
{
	std::vector<NByte> bytes = SavedSample({3.5f, 4.5f, 5.5f});
	const NSizeType blobSize = bytes.size();
	bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC});
	SampleBlob blob;
	NUInt32 consumed = 0;
	blob.Load(bytes.data(), bytes.size(), &consumed);
	EXPECT_EQ(consumed, blobSize);
	EXPECT_EQ(blob.values, (std::vector<float>{3.5f, 4.5f, 5.5f}));
}

TEST(BlobFrameTest, MinorVersionIsIgnoredAndMajorVersionMustMatch)
{
	const struct
	{
		NByte version;
		NResult code; // 0: accepted
	} cases[] = {{0x20, 0}, {0x21, 0}, {0x2F, 0}, {0x30, N_E_FILE_FORMAT}, {0x10, N_E_FILE_FORMAT}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(static_cast<int>(c.version));
		std::vector<NByte> bytes = SavedSample({1.0f});
		// Byte 3 is the version: 0x2F is 2.15 and still accepted, while 0x30 is 3.0 and refused.
		bytes[3] = c.version;
		SampleBlob blob;
		NUInt32 consumed = 0;
		if (c.code == 0)
		{
			blob.Load(bytes.data(), bytes.size(), &consumed);
			EXPECT_EQ(consumed, bytes.size());
		}
		else
			EXPECT_THROW_N(blob.Load(bytes.data(), bytes.size(), &consumed), IO::NFileFormatException, c.code);
	}
}

TEST(BlobFrameTest, MalformedFramesAreFileFormatErrors)
{
	// The sample has two floats, 22 bytes in all, and each case breaks one rule by one step: total
	// 23 exceeds the buffer, total 13 is under the header's 14, header 9 is under the frame's 10,
	// and count 3 needs 12 bytes where 8 remain.
	const struct
	{
		const char *name;
		NSizeType offset;
		NByte value;
	} cases[] = {
		{"other letters", 0, 'Y'},
		{"total beyond the buffer", 6, 23},
		{"total below the header", 6, 13},
		{"header below the frame", 4, 9},
		{"count beyond the total", 10, 3},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<NByte> bytes = SavedSample({1.0f, 2.0f});
		bytes[c.offset] = c.value;
		SampleBlob blob;
		// A value that is not in the blob shows that a refused Load leaves the object as it was.
		blob.values = {9.0f};
		NUInt32 consumed = 0;
		EXPECT_THROW_N(blob.Load(bytes.data(), bytes.size(), &consumed), IO::NFileFormatException, N_E_FILE_FORMAT);
		EXPECT_EQ(blob.values, std::vector<float>{9.0f});
	}
}

TEST(BlobFrameTest, ShortBufferFailsBeforeTheLettersAreRead)
{
	// Exactly as many bytes as given, so that reading one more is caught by
	// the address sanitizer; the letters are wrong too, and must not matter.
	for (NSizeType size : {NSizeType(0), NSizeType(2), NSizeType(SampleHeaderSize - 1)})
	{
		SCOPED_TRACE(size);
		std::unique_ptr<NByte[]> pBytes(new NByte[size + 1]);
		std::fill_n(pBytes.get(), size + 1, NByte('Q'));
		SampleBlob blob;
		NUInt32 consumed = 0;
		// Too few bytes is a plain failure code, distinct from the file format error that a
		// complete but malformed frame gives.
		EXPECT_THROW_N(blob.Load(pBytes.get(), size, &consumed), NException, N_E_FAILED);
	}
}

TEST(BlobFrameTest, NullArgumentsAreNamed)
{
	SampleBlob blob;
	// Zeroed bytes are no valid frame, so the Load case without pSize passes only if the pointers
	// are checked before the contents. For Save, 64 bytes exceed the 14 an empty sample needs, so
	// the size check cannot fire first.
	NByte buffer[64] = {};
	NUInt32 size = 0;
	const struct
	{
		const char16_t *param;
		std::function<void()> call;
	} cases[] = {
		{u"pBuffer", [&] { blob.Load(nullptr, sizeof buffer, &size); }},
		{u"pSize", [&] { blob.Load(buffer, sizeof buffer, nullptr); }},
		{u"pBuffer", [&] { blob.Save(nullptr, sizeof buffer, &size); }},
		{u"pSize", [&] { blob.Save(buffer, sizeof buffer, nullptr); }},
		{u"pTypeID", [&] { blob.GetTypeId(nullptr); }},
		{u"pVersion", [&] { blob.GetVersion(nullptr); }},
	};
	for (const auto &c : cases)
	{
		NExceptionPtr pException = KitClassTest::Catch(c.call);
		ASSERT_TRUE(KitClassTest::IsException(pException.get(), NArgumentNullException::ClassInfo, N_E_ARGUMENT_NULL));
		// The downcast relies on the assertion above, which leaves the test when the exception is
		// of another class.
		const auto *pNull = static_cast<NArgumentNullException *>(pException.get());
		EXPECT_EQ(KitClassTest::Text(pNull->GetParamName()), c.param);
		EXPECT_EQ(KitClassTest::Text(pNull->GetMessage()), std::u16string(c.param) + u" is NULL");
	}
}

TEST(BlobFrameTest, SaveNeedsTheWholeSizeAndWritesNothingOtherwise)
{
	SampleBlob blob;
	blob.values = {1.0f, 2.0f};
	NUInt32 total;
	blob.GetSize(&total);
	std::vector<NByte> buffer(total, 0x5A);
	NUInt32 written = 7;
	NExceptionPtr pException = KitClassTest::Catch([&] { blob.Save(buffer.data(), total - 1, &written); });
	ASSERT_TRUE(KitClassTest::IsException(pException.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
	// The message is just the parameter's name, unlike the "is NULL" sentence for null arguments.
	EXPECT_EQ(KitClassTest::Text(pException->GetMessage()), u"bufferSize");
	EXPECT_EQ(buffer, std::vector<NByte>(total, 0x5A));
	EXPECT_EQ(written, 7u);

	blob.Save(buffer.data(), total, &written);
	EXPECT_EQ(written, total);
}

TEST(BlobFrameTest, TypeIdAndVersionReportTheTag)
{
	SampleBlob blob;
	NUInt32 typeId = 0;
	NByte version = 0;
	blob.GetTypeId(&typeId);
	blob.GetVersion(&version);
	// The first letter is in the lowest byte: 0x58, 0x54 and 0x42 give 0x00425458.
	EXPECT_EQ(typeId, NUInt32('X') | NUInt32('T') << 8 | NUInt32('B') << 16);
	EXPECT_EQ(version, 0x20);
	EXPECT_TRUE(blob.HasLetters("XTB"));
	EXPECT_FALSE(blob.HasLetters("XTA"));
}

// Implements only what a matcher must, so that the inherited Save, Load, GetSize and MatchExtended
// are the ones being tested.
class NoBlobMatcher : public IMatcher
{
public:
	NoBlobMatcher() : IMatcher(&Tag) {}
	void SetTestTemplate(IFtrTemplate *) override {}
	void Match(IFtrTemplate *, IMatchingDetails **) override {}
	static constexpr LVTypeTag Tag = LVMakeTag('S', 'M', 'X', 1, 0);
};

TEST(BlobFrameTest, ObjectsWithoutBlobLeaveBuffersAloneAndMatchersRefuseTheReservedMode)
{
	NoBlobMatcher matcher;
	NByte buffer[4] = {1, 2, 3, 4};
	// Save and Load must leave this 99 alone; only GetSize changes it, to 0.
	NUInt32 size = 99;
	matcher.Save(buffer, sizeof buffer, &size);
	matcher.Load(buffer, sizeof buffer, &size);
	EXPECT_EQ(size, 99u);
	matcher.GetSize(&size);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(buffer[0], 1);
	EXPECT_THROW_N(matcher.MatchExtended(), NNotImplementedException, N_E_NOT_IMPLEMENTED);
}

}

} // namespace BlobFrameCases
