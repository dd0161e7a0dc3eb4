/*
 * Runs each path test once for char and once for char16_t, with PathApi choosing the A or W
 * functions for the width. Text widens the ASCII inputs on the way in and Narrow brings the
 * results back, so one table of plain literals serves both. For the table tests BothForms calls
 * the allocating function and then its Dst twin, first to measure and then to write, and expects
 * the same text from both. The tests of failures call the functions directly, because there the
 * returned code, the recorded error and the state of the result pointer are what counts.
 */
#include <NFiles.h>
#include <NMemory.h>

#include "KitMessages.h"
#include "KitTest.h"

#include <string>

namespace PathsCases
{

namespace {

// The narrow and wide twins behind one interface, so that every case runs on
// both.
template <typename C>
struct PathApi;

// Holds pointers to the narrow functions. Both specializations need the same member names, since
// the test bodies are compiled against each of them.
template <>
struct PathApi<char>
{
	static constexpr auto Combine = NPathCombineA;
	static constexpr auto CombineDst = NPathCombineDstA;
	static constexpr auto DirectoryName = NPathGetDirectoryNameA;
	static constexpr auto DirectoryNameDst = NPathGetDirectoryNameDstA;
	static constexpr auto FileName = NPathGetFileNameA;
	static constexpr auto FileNameDst = NPathGetFileNameDstA;
	static constexpr auto FileNameWithoutExtension = NPathGetFileNameWithoutExtensionA;
	static constexpr auto FileNameWithoutExtensionDst = NPathGetFileNameWithoutExtensionDstA;
	static constexpr auto Extension = NPathGetExtensionA;
	static constexpr auto ExtensionDst = NPathGetExtensionDstA;
	static constexpr auto HasExtension = NPathHasExtensionA;
	static constexpr auto ChangeExtension = NPathChangeExtensionA;
	static constexpr auto ChangeExtensionDst = NPathChangeExtensionDstA;
};

template <>
struct PathApi<char16_t>
{
	static constexpr auto Combine = NPathCombineW;
	static constexpr auto CombineDst = NPathCombineDstW;
	static constexpr auto DirectoryName = NPathGetDirectoryNameW;
	static constexpr auto DirectoryNameDst = NPathGetDirectoryNameDstW;
	static constexpr auto FileName = NPathGetFileNameW;
	static constexpr auto FileNameDst = NPathGetFileNameDstW;
	static constexpr auto FileNameWithoutExtension = NPathGetFileNameWithoutExtensionW;
	static constexpr auto FileNameWithoutExtensionDst = NPathGetFileNameWithoutExtensionDstW;
	static constexpr auto Extension = NPathGetExtensionW;
	static constexpr auto ExtensionDst = NPathGetExtensionDstW;
	static constexpr auto HasExtension = NPathHasExtensionW;
	static constexpr auto ChangeExtension = NPathChangeExtensionW;
	static constexpr auto ChangeExtensionDst = NPathChangeExtensionDstW;
};

// The cases are ASCII, so widening is unit by unit; nullptr stays nullptr.
template <typename C>
class Text
{
public:
	// Null is remembered apart from the text because the functions tell it from "": as a new
	// extension, null removes the old one while "" leaves a dot.
	Text(const char *text) : isNull_(!text)
	{
		if (text) for (; *text; text++) text_.push_back(static_cast<C>(*text));
	}
	// The pointer is good only while this object lives, so the tests keep their texts in named
	// variables across all the calls.
	operator const C *() const { return isNull_ ? nullptr : text_.c_str(); }

private:
	std::basic_string<C> text_;
	bool isNull_;
};

// Takes the length instead of looking for a terminator, so the caller can test the terminator
// separately. The cast keeps just the low byte, which is enough for ASCII.
template <typename C>
std::string Narrow(const C *text, size_t length)
{
	std::string result;
	for (size_t i = 0; i < length; i++) result.push_back(static_cast<char>(text[i]));
	return result;
}

// Runs an allocating form and checks that it agrees with the Dst form, both
// measuring and writing; returns the text.
template <typename C, typename Allocating, typename Dst>
std::string BothForms(Allocating allocating, Dst dst)
{
	C *value = nullptr;
	NResult length = allocating(&value);
	// The result is the length without the terminator, or an error code below zero.
	EXPECT_GE(length, 0);
	// After a failure there is no text to read. The marker equals no expected value in the tables,
	// so the caller's check fails too.
	if (length < 0) return "<failed>";
	std::string text = Narrow(value, static_cast<size_t>(length));
	EXPECT_EQ(value[length], C(0));
	// The allocating form hands its buffer over to the caller.
	NFree(value);

	EXPECT_EQ(dst(nullptr, 0), length);
	// Filled with "#" so that the zero found at the end below must have been written by the call.
	std::basic_string<C> buffer(static_cast<size_t>(length) + 1, C('#'));
	// The size passed counts the terminator, the length returned doesn't.
	EXPECT_EQ(dst(buffer.data(), length + 1), length);
	EXPECT_EQ(Narrow(buffer.data(), static_cast<size_t>(length)), text);
	EXPECT_EQ(buffer[static_cast<size_t>(length)], C(0));
	return text;
}

template <typename C>
class PathTest : public ::testing::Test
{
protected:
	using Api = PathApi<C>;
};

using Widths = ::testing::Types<char, char16_t>;
// Makes each TYPED_TEST below run once for every type in Widths.
TYPED_TEST_SUITE(PathTest, Widths);

// A path function of two texts: the inputs and the expected result.
struct TwoTextCase
{
	// May be null, which is a case of its own beside the empty text.
	const char *first;
	const char *second;
	const char *expected;
};

TYPED_TEST(PathTest, CombineInsertsABackslashOnlyWhenThePathDoesNotEndInASeparator)
{
	using C = TypeParam;
	using Api = typename TestFixture::Api;
	// Only the end of the first path is looked at. "C:\data" gets a backslash even before
	// "\a.txt", which leaves two in a row, while a trailing "/" is accepted as it is.
	const TwoTextCase cases[] = {
		{"C:\\data", "a.txt", "C:\\data\\a.txt"},
		{"C:\\data\\", "a.txt", "C:\\data\\a.txt"},
		{"C:\\data/", "a.txt", "C:\\data/a.txt"},
		// A rooted second path is appended as it is.
		{"C:\\data", "\\a.txt", "C:\\data\\\\a.txt"},
		{"dir", nullptr, "dir\\"},
		{"dir", "", "dir\\"},
		// Without a first path there is nothing to separate.
		{"", "a.txt", "a.txt"},
		{nullptr, "a.txt", "a.txt"},
		{nullptr, nullptr, ""},
	};
	for (const TwoTextCase &c : cases)
	{
		// Building a std::string from a null pointer is undefined, so null inputs are shown as a
		// word.
		SCOPED_TRACE(std::string(c.first ? c.first : "NULL") + " + " + (c.second ? c.second : "NULL"));
		Text<C> path1(c.first), path2(c.second);
		std::string combined = BothForms<C>([&](C **value) { return Api::Combine(path1, path2, value); },
			[&](C *value, NInt size) { return Api::CombineDst(path1, path2, value, size); });
		EXPECT_EQ(combined, c.expected);
	}
}

TYPED_TEST(PathTest, DstFormMeasuresWithoutWritingAndNeedsRoomForTheTerminator)
{
	using C = TypeParam;
	using Api = typename TestFixture::Api;
	Text<C> path1("C:\\data"), path2("a.txt");
	// 7 characters, one inserted backslash and 5 more make 13, without the terminator.
	EXPECT_EQ(Api::CombineDst(path1, path2, nullptr, 0), 13);

	std::basic_string<C> buffer(13, C('#'));
	// Room for the 13 characters but not for the terminator, so one unit short.
	EXPECT_EQ(Api::CombineDst(path1, path2, buffer.data(), 13), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Files::ValueSizeIsInsufficient, "valueSize");
	// The refusal comes before any writing: not even a part of the path is in the buffer.
	EXPECT_EQ(buffer, std::basic_string<C>(13, C('#')));
	EXPECT_EQ(Api::CombineDst(path1, path2, buffer.data(), -1), N_E_ARGUMENT);
}

struct PartsCase
{
	const char *path;
	const char *directoryName;
	const char *fileName;
	const char *fileNameWithoutExtension;
	const char *extension;
};

TYPED_TEST(PathTest, PartsFollowTheLastSeparatorAndTheLastDotOfTheFileName)
{
	using C = TypeParam;
	using Api = typename TestFixture::Api;
	// A dot in a directory name doesn't count, so "dir.x\file" has no extension. The directory
	// loses its last separator, which turns "C:\" into "C:". A name that begins with its only dot
	// is all extension, and its name without extension is empty.
	const PartsCase cases[] = {
		{"C:\\data\\a.txt", "C:\\data", "a.txt", "a", ".txt"},
		{"a.txt", "", "a.txt", "a", ".txt"},
		{"C:\\", "C:", "", "", ""},
		{"C:\\data\\", "C:\\data", "", "", ""},
		{"dir/a.txt", "dir", "a.txt", "a", ".txt"},
		{"x/y\\z.c", "x/y", "z.c", "z", ".c"},
		{"a.tar.gz", "", "a.tar.gz", "a.tar", ".gz"},
		{"dir.x\\file", "dir.x", "file", "file", ""},
		{"name.", "", "name.", "name", "."},
		{".profile", "", ".profile", "", ".profile"},
		{"dir\\.profile", "dir", ".profile", "", ".profile"},
		{"", "", "", "", ""},
	};
	for (const PartsCase &c : cases)
	{
		SCOPED_TRACE(c.path);
		Text<C> path(c.path);
		EXPECT_EQ(BothForms<C>([&](C **value) { return Api::DirectoryName(path, value); },
			[&](C *value, NInt size) { return Api::DirectoryNameDst(path, value, size); }), c.directoryName);
		EXPECT_EQ(BothForms<C>([&](C **value) { return Api::FileName(path, value); },
			[&](C *value, NInt size) { return Api::FileNameDst(path, value, size); }), c.fileName);
		EXPECT_EQ(BothForms<C>([&](C **value) { return Api::FileNameWithoutExtension(path, value); },
			[&](C *value, NInt size) { return Api::FileNameWithoutExtensionDst(path, value, size); }),
			c.fileNameWithoutExtension);
		EXPECT_EQ(BothForms<C>([&](C **value) { return Api::Extension(path, value); },
			[&](C *value, NInt size) { return Api::ExtensionDst(path, value, size); }), c.extension);
		// Starts as neither true nor false, so a call that reports success without writing would
		// be noticed.
		NBool hasExtension = -1;
		EXPECT_EQ(Api::HasExtension(path, &hasExtension), 0);
		// A lone dot counts as an extension, so "name." gives true.
		EXPECT_EQ(hasExtension, *c.extension != 0);
	}
}

TYPED_TEST(PathTest, ChangeExtensionReplacesTheExtensionAndAddsADotWhenNeeded)
{
	using C = TypeParam;
	using Api = typename TestFixture::Api;
	// Null takes the old extension away together with its dot, while "" leaves the dot. A dot is
	// put in front of "jpg" but not of ".jpg"; a lone "." still gets one, hence "a\b..". For
	// ".profile" the whole name is replaced.
	const TwoTextCase cases[] = {
		{"a\\b.txt", ".jpg", "a\\b.jpg"},
		{"a\\b.txt", "jpg", "a\\b.jpg"},
		{"a\\b.txt", nullptr, "a\\b"},
		{"a\\b.txt", "", "a\\b."},
		{"a\\b.txt", ".", "a\\b.."},
		{"a\\b", ".jpg", "a\\b.jpg"},
		{"dir.x\\file", ".jpg", "dir.x\\file.jpg"},
		{"a.tar.gz", "bz2", "a.tar.bz2"},
		{".profile", ".bak", ".bak"},
		{"", "jpg", ".jpg"},
	};
	for (const TwoTextCase &c : cases)
	{
		SCOPED_TRACE(std::string(c.first) + " to " + (c.second ? c.second : "NULL"));
		Text<C> path(c.first), extension(c.second);
		EXPECT_EQ(BothForms<C>([&](C **value) { return Api::ChangeExtension(path, extension, value); },
			[&](C *value, NInt size) { return Api::ChangeExtensionDst(path, extension, value, size); }), c.expected);
	}
}

TYPED_TEST(PathTest, ArgumentFailuresAreRecordedAndLeaveTheResultPointerNull)
{
	using C = TypeParam;
	using Api = typename TestFixture::Api;
	Text<C> path("a\\b.txt");
	// A marker that is only compared and never read through. It isn't null, so a null found later
	// shows that the function cleared the pointer itself.
	C *const untouched = reinterpret_cast<C *>(1);

	C *value = untouched;
	EXPECT_EQ(Api::FileName(nullptr, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzPathIsNull, "szPath");
	EXPECT_EQ(value, nullptr);
	EXPECT_EQ(Api::FileNameDst(nullptr, nullptr, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzPathIsNull, "szPath");

	EXPECT_EQ(Api::Extension(path, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzValueIsNull, "szValue");
	// A null extension is allowed, so the missing result pointer is the only thing that can fail
	// here.
	EXPECT_EQ(Api::ChangeExtension(path, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzValueIsNull, "szValue");
	EXPECT_EQ(Api::Combine(path, path, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::PSZValueIsNull, "pSZValue");

	// The result pointer is tested before the path.
	EXPECT_EQ(Api::HasExtension(nullptr, nullptr), N_E_ARGUMENT_NULL);
	// Both arguments are null, and the recorded name shows which one was tested first.
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::PValueIsNull, "pValue");
	NBool hasExtension;
	EXPECT_EQ(Api::HasExtension(nullptr, &hasExtension), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzPathIsNull, "szPath");
}

TYPED_TEST(PathTest, AllocationFailureLeavesNothingBehind)
{
	using C = TypeParam;
	using Api = typename TestFixture::Api;
	Text<C> path("a\\b.txt");
	// Starts as something other than null, so the check after the failed call proves that the
	// pointer was reset.
	C *value = reinterpret_cast<C *>(1);
	{
		// Makes the very next allocation fail. The path text is built before it, and the block
		// ends it before the results are checked.
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(Api::Combine(path, path, &value), N_E_OUT_OF_MEMORY);
	}
	EXPECT_EQ(value, nullptr);
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, nullptr, nullptr);
}

}

} // namespace PathsCases
