/*
 * Checks address queries, library loading, message texts, UTF-8 conversion and thread ids against
 * real libraries and threads. Where a case checks the error code, it reads it straight after the
 * failing call, because another failure on the same thread would replace it.
 */
#include <gtest/gtest.h>

#include <NPlatformKernel32.h>

#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>

namespace Kernel32Cases
{

namespace
{

TEST(Kernel32, VirtualQueryGivesTheImageHoldingAnAddress)
{
	MEMORY_BASIC_INFORMATION memory = {};
	const void *code = reinterpret_cast<const void *>(&GetLastError);
	ASSERT_EQ(VirtualQuery(code, &memory, sizeof memory), sizeof memory);
	Dl_info info = {};
	ASSERT_NE(dladdr(code, &info), 0);
	EXPECT_EQ(memory.AllocationBase, info.dli_fbase);
	EXPECT_EQ(memory.Type, MEM_IMAGE);
	// Heap memory belongs to no loaded image, so the query has nothing to report.
	auto heap = std::make_unique<int>(0);
	EXPECT_EQ(VirtualQuery(heap.get(), &memory, sizeof memory), 0u);
	EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
	EXPECT_EQ(VirtualQuery(code, &memory, sizeof memory - 1), 0u);
}

TEST(Kernel32, LibrariesByTheirWindowsNames)
{
	// The loader is asked for libkernel32.so, which must be on its search path.
	HMODULE module = LoadLibraryExW(u"libkernel32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(GetProcAddress(module, "GetLastError"), reinterpret_cast<void *>(&GetLastError));
	EXPECT_EQ(GetProcAddress(module, "NoSuchFunction"), nullptr);
	EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
	// A library without a message table has no texts of its own.
	LPWSTR text = nullptr;
	// Without FORMAT_MESSAGE_FROM_SYSTEM there is no fallback, so error 5 finds no text here.
	EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE, module, 5, 0,
				  reinterpret_cast<LPWSTR>(&text), 0, nullptr),
		0u);
	EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
	EXPECT_TRUE(FreeLibrary(module));
	EXPECT_EQ(LoadLibraryW(u"no-such-library.dll"), nullptr);
	EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Kernel32, SystemTextsFitOrFail)
{
	LPWSTR text = nullptr;
	DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80070002u, 0,
		reinterpret_cast<LPWSTR>(&text), 0, nullptr);
	ASSERT_GT(length, 0u);
	// The returned length leaves out the terminator.
	EXPECT_EQ(std::u16string(text).size(), length);
	LocalFree(text);
	// Room for three characters and a terminator, fewer than the system text needs.
	WCHAR small[4];
	EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80070002u, 0, small, 4, nullptr), 0u);
	EXPECT_EQ(GetLastError(), 122u);
}

TEST(Kernel32, WideTextBecomesUtf8)
{
	EXPECT_EQ(NWinUtf8(u"caf\u00e9 \U0001F600"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
	// The lone surrogate is given as a number because a literal cannot name one with an escape.
	const char16_t unpaired[] = {u'a', 0xD800, u'b', 0};
	// The literal is split so that the b is not read as another hex digit of the escape before it.
	EXPECT_EQ(NWinUtf8(unpaired), "a\xef\xbf\xbd" "b");
	char buffer[2];
	// With its terminator the text needs 4 bytes, and the buffer holds 2.
	EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, buffer, sizeof buffer, nullptr, nullptr), 0);
	EXPECT_EQ(GetLastError(), 122u);
	EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 0);
	EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Kernel32, ThreadIdsDiffer)
{
	DWORD mine = GetCurrentThreadId();
	DWORD other = 0;
	// The join makes the write to other visible before it is read. This thread stays alive
	// throughout, so its id cannot be reused for the new one.
	std::thread([&] { other = GetCurrentThreadId(); }).join();
	EXPECT_NE(mine, 0u);
	EXPECT_NE(mine, other);
}

}

} // namespace Kernel32Cases
