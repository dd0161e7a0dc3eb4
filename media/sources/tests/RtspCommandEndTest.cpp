// The test command ends whatever a media test does while an RTSP server it
// started serves (it hangs, crashes, aborts or is killed): the entry ends,
// names the test, and the server is gone; the scripted server (read through
// popen) and GStreamer's (forked).  The fixtures are run only by this table,
// each in a program of its own, as CTest runs an entry.

#include "GstRtspServer.h"
#include "ScriptedRtspServer.h"

#include <KitCommandEnd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace RtspCommandEndCases
{

namespace
{

TEST(RtspCommandEndFixture, DISABLED_ScriptedServer)
{
	if (KitTest::FixtureFailure().empty()) return;
	ScriptedRtspServer server("timed");
	ASSERT_NE(server.Url(), "rtsp://127.0.0.1:0/live");
	KitTest::ActOutFixtureFailure();
}

TEST(RtspCommandEndFixture, DISABLED_GStreamerServer)
{
	if (KitTest::FixtureFailure().empty()) return;
	GstServer server("jpeg");
	ASSERT_GT(server.port_, 0);
	KitTest::ActOutFixtureFailure();
}

struct ServerCase
{
	const char *name;
	const char *test;
};

struct CommandEndCase
{
	ServerCase server;
	std::string failure;
};

void PrintTo(const CommandEndCase &c, std::ostream *os)
{
	*os << c.server.name << " " << c.failure;
}

const ServerCase serverCases[] = {
	{"ScriptedServer", "RtspCommandEndFixture.DISABLED_ScriptedServer"},
	{"GStreamerServer", "RtspCommandEndFixture.DISABLED_GStreamerServer"},
};

std::vector<CommandEndCase> CommandEndCases()
{
	std::vector<CommandEndCase> cases;
	for (const ServerCase &server : serverCases)
		for (const std::string &failure : KitTest::QuickFixtureFailures()) cases.push_back({server, failure});
	return cases;
}

class RtspCommandEnd : public ::testing::TestWithParam<CommandEndCase>
{
};

TEST_P(RtspCommandEnd, EndsNamesTheFailureAndLeavesNoServer)
{
	const CommandEndCase &c = GetParam();
	KitTest::ExpectFixtureEntryEnds(c.server.name, c.server.test, c.failure, std::string("test ") + c.server.test);
}

INSTANTIATE_TEST_SUITE_P(Servers, RtspCommandEnd, ::testing::ValuesIn(CommandEndCases()),
	[](const ::testing::TestParamInfo<CommandEndCase> &info) {
		return std::string(info.param.server.name) + "_" + info.param.failure;
	});

}

}
