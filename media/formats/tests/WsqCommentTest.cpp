// The NIST_COM comment a WSQ writer builds and what a reader takes from it.

#include "wsq/WsqComment.h"

#include <KitTest.h>
#include <NObject.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace WsqCommentCases
{

namespace {

using namespace Wsq;

// Asks for the size first and then fills a string of that size. The checks are EXPECT and not
// ASSERT because ASSERT returns without a value and cannot be used in a function that returns one.
std::string TextOf(HNistCom h)
{
	NSizeType size = 0;
	EXPECT_EQ(NistComGetSize(h, 0, &size), N_OK);
	std::string text(size, '\0');
	EXPECT_EQ(NistComSaveToMemory(h, text.data(), size, 0, &size), N_OK);
	return text;
}

// The caller owns the handle and frees it with NObjectFree.
HNistCom Parse(const std::string &text)
{
	HNistCom h = nullptr;
	EXPECT_EQ(NistComCreateFromMemory(text.data(), text.size(), 0, &h), N_OK) << text;
	return h;
}

// The number after NIST_COM counts the lines including its own, hence 4 going in and 10 coming
// out. The caller's PPI and PIX_DEPTH clash with standard entries and are dropped; only SOURCE is
// appended.
TEST(WsqComment, WrittenCommentHasTheStandardEntriesThenTheCallers)
{
	HNistCom hExtra = Parse("NIST_COM 4\nPPI 1000\nSOURCE scanner7\nPIX_DEPTH 16\n");
	HNistCom hComment = nullptr;
	ASSERT_EQ(BuildComment(500, 600, 500, 0.75f, hExtra, &hComment), N_OK);
	EXPECT_EQ(TextOf(hComment), "NIST_COM 10\nPIX_WIDTH 500\nPIX_HEIGHT 600\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\n"
		"COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000\nSOURCE scanner7\n");
	NObjectFree(hComment);
	NObjectFree(hExtra);
}

// A resolution is rounded to the nearest integer, and 500 stands in for zero, negative, NAN and
// too large values. 65535 is still accepted.
TEST(WsqComment, PixelsPerInchOfAResolution)
{
	for (auto [resolution, ppi] : {std::pair{0.0, 500}, std::pair{499.6, 500}, std::pair{70000.0, 500},
			 std::pair{1000.4, 1000}, std::pair{-3.0, 500}, std::pair{static_cast<double>(NAN), 500}, std::pair{65535.0, 65535}})
		EXPECT_EQ(PixelsPerInch(resolution), ppi) << resolution;
}

// An entry that is absent differs from one that cannot be used. Without WSQ_BITRATE the caller's
// rate of 2.0 stays, but an empty or too large one gives 0.75. Without PPI the resolution is 0,
// but a PPI of 0 or of text gives 500. A comma is read as a decimal point.
TEST(WsqComment, ResolutionAndBitRateReadFromTheComment)
{
	struct Case
	{
		const char *text;
		float resolution;
		float bitRate;
	};
	for (const Case &c : {Case{"NIST_COM 2\nWSQ_BITRATE 1,5\n", 0, 1.5f}, Case{"NIST_COM 2\nWSQ_BITRATE 9\n", 0, 0.75f},
			 Case{"NIST_COM 2\nWSQ_BITRATE\n", 0, 0.75f}, Case{"NIST_COM 2\nPPI 0\n", 500, 2.0f},
			 Case{"NIST_COM 2\nPPI dpi\n", 500, 2.0f}, Case{"NIST_COM 3\nPPI 1000\nWSQ_BITRATE 2.25\n", 1000, 2.25f},
			 Case{"NIST_COM 1\n", 0, 2.0f}})
	{
		HNistCom h = Parse(c.text);
		// The resolution starts at -1, which no case expects, so a result of 0 proves that it was
		// written.
		float resolution = -1, bitRate = 2.0f;
		ASSERT_EQ(ReadCommentSettings(h, &resolution, &bitRate), N_OK) << c.text;
		EXPECT_EQ(resolution, c.resolution) << c.text;
		EXPECT_EQ(bitRate, c.bitRate) << c.text;
		NObjectFree(h);
	}
	float resolution = -1, bitRate = 2.0f;
	ASSERT_EQ(ReadCommentSettings(nullptr, &resolution, &bitRate), N_OK);
	EXPECT_EQ(resolution, 0);
	EXPECT_EQ(bitRate, 2.0f);
}

}

} // namespace WsqCommentCases
