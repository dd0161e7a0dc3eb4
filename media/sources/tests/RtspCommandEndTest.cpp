// The test command ends whatever a media test does while an RTSP server it
// started serves (it hangs, fails, crashes, aborts, is killed or passes): the
// entry ends with the program's own status (a pass that left the server
// running fails), names the test, and the server is gone; the scripted server (read through
// popen) and GStreamer's (forked).  The fixtures are run only by this table,
// each in a program of its own, as CTest runs an entry.

#include "GstRtspServer.h"
#include "ScriptedRtspServer.h"

#include <KitCommandEnd.h>
#include <gtest/gtest.h>

#include <iterator>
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

const KitTest::CommandEndFixture serverFixtures[] = {
	{"ScriptedServer", "RtspCommandEndFixture.DISABLED_ScriptedServer", "test RtspCommandEndFixture.DISABLED_ScriptedServer"},
	{"GStreamerServer", "RtspCommandEndFixture.DISABLED_GStreamerServer",
		"test RtspCommandEndFixture.DISABLED_GStreamerServer"},
};

class RtspCommandEnd : public KitTest::CommandEndTable
{
};

TEST_P(RtspCommandEnd, EndsNamesTheFailureAndLeavesNoServer)
{
	KitTest::ExpectFixtureEntryEnds(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Servers, RtspCommandEnd,
	::testing::ValuesIn(KitTest::CommandEndCases(
		std::vector<KitTest::CommandEndFixture>(std::begin(serverFixtures), std::end(serverFixtures)))),
	KitTest::CommandEndCaseName);

}

}
