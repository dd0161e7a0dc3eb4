/*
 * Pins the byte format of stored shapes, working on LVShape directly instead of through handles.
 * Saved asks GetSize for the length, then has Save fill a buffer of that size; tests compare the
 * bytes, patch them at fixed offsets or build an older form with Legacy. LoadInto feeds bytes back
 * and returns the thrown exception, or null on success. A failed load must leave the shape empty
 * with its default heading and must not touch the reported size.
 */
#include <KitClassTest.h>
#include <cstring>
#include <memory>
#include <numbers>

#include "EngineTestSupport.h"
#include "shapes/LVShape.h"

namespace ShapeBlobCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using Bytes = std::vector<NByte>;

namespace
{

void PutUInt32(Bytes &bytes, size_t offset, NUInt32 value)
{
	// Overwrites in place, so the vector must already hold offset + 4 bytes.
	LVBlobWriter(&bytes[offset], 4).WriteUInt32(value);
}

void PutDouble(Bytes &bytes, size_t offset, double value)
{
	LVBlobWriter(&bytes[offset], 8).WriteDouble(value);
}

double DoubleAt(const Bytes &bytes, size_t offset)
{
	return LVBlobReader(&bytes[offset], 8).ReadDouble();
}

// Every coordinate is exact in a double, so round trips can be compared with ==.
const std::vector<NPointD> triangle = {{1.5, -2.0}, {100.25, 3.0}, {7.0, 1e10}};

std::unique_ptr<LVShape> ShapeWith(const std::vector<NPointD> &points, double heading)
{
	std::unique_ptr<LVShape> shape(new LVShape());
	for (const NPointD &point : points) shape->AddPoint(&point);
	shape->SetHeading(heading);
	return shape;
}

Bytes Saved(const LVShape &shape)
{
	NUInt32 size = 0;
	shape.GetSize(&size);
	Bytes bytes(size);
	NUInt32 written = 0;
	shape.Save(bytes.data(), bytes.size(), &written);
	EXPECT_EQ(written, size);
	return bytes;
}

// The older untagged form: total, count, 16 unread bytes, heading, points.
Bytes Legacy(const std::vector<NPointD> &points, double heading, NUInt32 total)
{
	// The fill makes the 16 unread bytes at offset 8 nonzero, so a loader that demanded zeros
	// there would fail. The total comes from the caller, which lets a test pass one that does not
	// fit the points.
	Bytes bytes(32 + 16 * points.size(), 0xEE);
	PutUInt32(bytes, 0, total);
	PutUInt32(bytes, 4, static_cast<NUInt32>(points.size()));
	PutDouble(bytes, 24, heading);
	for (size_t i = 0; i < points.size(); ++i)
	{
		PutDouble(bytes, 32 + 16 * i, points[i].X);
		PutDouble(bytes, 40 + 16 * i, points[i].Y);
	}
	return bytes;
}

// Loads and returns what was thrown (NULL on success).
NExceptionPtr LoadInto(LVShape &shape, const Bytes &bytes, NUInt32 *pSize = nullptr)
{
	// Load refuses a null size pointer, so callers that do not need the size get this local.
	NUInt32 size = 0;
	return KitClassTest::Catch([&] { shape.Load(bytes.data(), bytes.size(), pSize ? pSize : &size); });
}

void ExpectEmpty(const LVShape &shape)
{
	EXPECT_TRUE(shape.Points().empty());
	double heading = 0;
	shape.GetHeading(&heading);
	EXPECT_EQ(heading, 3 * std::numbers::pi / 2);
}

}

TEST(ShapeBlobTest, SavesVersionTwoByteExactly)
{
	auto shape = ShapeWith(triangle, 0.75);
	const Bytes bytes = Saved(*shape);
	// 14 header bytes, 16 zero bytes and an 8-byte heading make 38; each point adds two doubles,
	// so three points give 86.
	ASSERT_EQ(bytes.size(), 38u + 16u * 3u);
	// Tag, version 0x20, then little-endian fields: a 16-bit header size of 14 at offset 4, a
	// 32-bit total of 86 at 6 and a 32-bit point count of 3 at 10.
	const Bytes header = {'S', 'S', 'H', 0x20, 14, 0, 86, 0, 0, 0, 3, 0, 0, 0};
	EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 14), header);
	EXPECT_EQ(Bytes(bytes.begin() + 14, bytes.begin() + 30), Bytes(16, 0));
	EXPECT_EQ(DoubleAt(bytes, 30), 0.75);
	EXPECT_EQ(DoubleAt(bytes, 38 + 16), 100.25);
	// Points start at 38, so the third one's X is at 38 + 32 and its Y at 38 + 40.
	EXPECT_EQ(DoubleAt(bytes, 38 + 40), 1e10);

	std::unique_ptr<LVShape> empty(new LVShape());
	EXPECT_EQ(Saved(*empty).size(), 38u);
}

TEST(ShapeBlobTest, RoundTripsAndConsumesOnlyItsTotal)
{
	auto shape = ShapeWith(triangle, -1.0);
	Bytes bytes = Saved(*shape);
	// Trailing bytes beyond the stored total must be ignored, and the reported size must stay 86
	// so that a caller can go on reading after the shape.
	bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
	std::unique_ptr<LVShape> loaded(new LVShape());
	NUInt32 size = 0;
	ASSERT_EQ(LoadInto(*loaded, bytes, &size), nullptr);
	EXPECT_EQ(size, 86u);
	EXPECT_EQ(loaded->Points(), triangle);
	double heading = 0;
	loaded->GetHeading(&heading);
	EXPECT_EQ(heading, -1.0);
	EXPECT_EQ(Saved(*loaded), Bytes(bytes.begin(), bytes.begin() + 86));
}

TEST(ShapeBlobTest, ReadsAnyMinorVersionAndALargerHeader)
{
	Bytes bytes = Saved(*ShapeWith(triangle, 2.0));
	bytes[3] = 0x21;
	// No bytes are inserted, so the points still begin at offset 38: a larger header size is
	// accepted but does not shift where they are read.
	bytes[4] = 20;
	std::unique_ptr<LVShape> loaded(new LVShape());
	ASSERT_EQ(LoadInto(*loaded, bytes), nullptr);
	EXPECT_EQ(loaded->Points(), triangle);
}

TEST(ShapeBlobTest, ReadsTheLegacyForm)
{
	const Bytes bytes = Legacy(triangle, 0.5, 32 + 16 * 3);
	std::unique_ptr<LVShape> loaded(new LVShape());
	NUInt32 size = 0;
	ASSERT_EQ(LoadInto(*loaded, bytes, &size), nullptr);
	EXPECT_EQ(size, 80u);
	EXPECT_EQ(loaded->Points(), triangle);
	double heading = 0;
	loaded->GetHeading(&heading);
	EXPECT_EQ(heading, 0.5);
	// It is always written back in the tagged form.
	EXPECT_EQ(Saved(*loaded)[0], 'S');

	std::unique_ptr<LVShape> none(new LVShape());
	EXPECT_EQ(LoadInto(*none, Legacy({}, 1.0, 32)), nullptr);
	EXPECT_TRUE(none->Points().empty());
}

TEST(ShapeBlobTest, MalformedBlobsFailAndLeaveAnEmptyShape)
{
	const Bytes good = Saved(*ShapeWith(triangle, 2.0));
	// Returns a copy of the good blob, patched and then cut to length. For example, offset 4 with
	// {40, 0} and length 39 claims a 40-byte header in 39 bytes.
	auto with = [&](size_t offset, std::initializer_list<NByte> patch, size_t length) {
		Bytes bytes = good;
		std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
		bytes.resize(length);
		return bytes;
	};
	Bytes hugeCount = good;
	// 38 + 16 N wraps to 38 in 32 bits for N = 2^28; it must not pass.
	PutUInt32(hugeCount, 10, 0x10000000u);
	PutUInt32(hugeCount, 6, 38u);
	// The total agrees with the count, so only the comparison with the 86 bytes at hand can reject
	// it.
	Bytes largeButConsistent = good;
	PutUInt32(largeButConsistent, 10, 1000000u);
	PutUInt32(largeButConsistent, 6, 38u + 16000000u);

	// The rows also fix the order of checks. A tagged total of 87 exceeds the 86-byte buffer, yet
	// fails as a format error, so the 38 + 16 N rule is tested before the length. In the legacy
	// form it is the reverse: 81 breaks 32 + 16 N too, but is reported as a short buffer of 80
	// bytes.
	const struct
	{
		const char *name;
		Bytes bytes;
		const NClassInfo &type;
		NResult code;
		// Null where the message text is not checked.
		const char16_t *message;
	} cases[] = {
		{"shorter than 8", Bytes(good.begin(), good.begin() + 7), NException::ClassInfo, N_E_FAILED, nullptr},
		{"major version 1", with(3, {0x10}, good.size()), IO::NFileFormatException::ClassInfo, N_E_FILE_FORMAT,
			nullptr},
		{"major version 3", with(3, {0x30}, good.size()), IO::NFileFormatException::ClassInfo, N_E_FILE_FORMAT,
			nullptr},
		{"shorter than the header", Bytes(good.begin(), good.begin() + 13), NArgumentException::ClassInfo,
			N_E_ARGUMENT, u"bufferSize"},
		{"header size below 14", with(4, {13, 0}, good.size()), IO::NFileFormatException::ClassInfo,
			N_E_FILE_FORMAT, nullptr},
		{"shorter than its header size", with(4, {40, 0}, 39), IO::NEndOfStreamException::ClassInfo,
			N_E_END_OF_STREAM, nullptr},
		{"total not 38 + 16 N", with(6, {87, 0, 0, 0}, good.size()), IO::NFileFormatException::ClassInfo,
			N_E_FILE_FORMAT, nullptr},
		{"count wrapping the total", hugeCount, IO::NFileFormatException::ClassInfo, N_E_FILE_FORMAT, nullptr},
		{"shorter than its total", Bytes(good.begin(), good.end() - 1), IO::NEndOfStreamException::ClassInfo,
			N_E_END_OF_STREAM, nullptr},
		{"a million points promised", largeButConsistent, IO::NEndOfStreamException::ClassInfo, N_E_END_OF_STREAM,
			nullptr},
		{"legacy total not 32 + 16 N", Legacy(triangle, 0, 79), IO::NFileNotFoundException::ClassInfo,
			N_E_FILE_NOT_FOUND, nullptr},
		{"legacy shorter than its total", Legacy(triangle, 0, 81), NArgumentException::ClassInfo, N_E_ARGUMENT,
			u"bufferSize"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Starts with a point and a heading other than the default, so ExpectEmpty passes only if
		// the failed load reset both.
		auto shape = ShapeWith({{1, 1}}, 0.25);
		NUInt32 size = 12345;
		NExceptionPtr exception = LoadInto(*shape, c.bytes, &size);
		ASSERT_TRUE(KitClassTest::IsException(exception.get(), c.type, c.code));
		if (c.message)
		{
			EXPECT_EQ(KitClassTest::Text(exception->GetMessage()), c.message);
		}
		EXPECT_EQ(size, 12345u);
		ExpectEmpty(*shape);
	}
}

TEST(ShapeBlobTest, ArgumentChecks)
{
	auto shape = ShapeWith(triangle, 1.0);
	NUInt32 size = 0;
	Bytes buffer(86);
	EXPECT_THROW_N(shape->Save(nullptr, 86, &size), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(shape->Save(buffer.data(), 86, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(shape->GetSize(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	// One byte short writes nothing.
	EXPECT_THROW_N(shape->Save(buffer.data(), 85, &size), NArgumentException, N_E_ARGUMENT);
	// The buffer was created zeroed, so any byte written by the refused save would show.
	EXPECT_EQ(buffer, Bytes(86, 0));
	EXPECT_EQ(size, 0u);

	// A load that cannot even start still empties the shape.
	EXPECT_THROW_N(shape->Load(nullptr, 86, &size), NArgumentNullException, N_E_ARGUMENT_NULL);
	ExpectEmpty(*shape);
	EXPECT_THROW_N(shape->Load(buffer.data(), 86, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);

	NUInt32 typeId = 7;
	NByte version = 7;
	shape->GetTypeId(&typeId);
	shape->GetVersion(&version);
	// One engine object base for features and shapes: it reports the tag.
	EXPECT_EQ(typeId, 0x485353u); // "SSH"
	// The same version byte that a saved blob carries at offset 3, right after the tag.
	EXPECT_EQ(version, 0x20);
	EXPECT_THROW_N(shape->GetTypeId(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(shape->GetVersion(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
}

TEST(ShapeBlobTest, LoadAndCopyIgnoreTheLock)
{
	std::unique_ptr<LVShape> owner(new LVShape());
	LVShape *pOwned = new LVShape();
	owner->Own(pOwned);
	// Confirms that the lock is in force, so the load and copy below succeed in spite of it.
	EXPECT_THROW_N(pOwned->Clear(), NInvalidOperationException, N_E_INVALID_OPERATION);

	const Bytes bytes = Saved(*ShapeWith(triangle, 1.0));
	EXPECT_EQ(LoadInto(*pOwned, bytes), nullptr);
	EXPECT_EQ(pOwned->Points(), triangle);
	auto source = ShapeWith({{4, 4}}, 0.5);
	LVShape::Copy(source.get(), pOwned);
	EXPECT_EQ(pOwned->Points(), source->Points());
	EXPECT_THROW_N(LVShape::Copy(nullptr, pOwned), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(LVShape::Copy(source.get(), nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);

	// Ownership must end before the delete, because owner is destroyed later, at the end of the
	// scope, and must no longer refer to this shape.
	owner->Disown(pOwned);
	delete pOwned;
}

} // namespace ShapeBlobCases
