// The python3 runner that every oracle check goes through: it hands back the
// script's output, and an oracle that cannot answer fails the test instead of
// letting it pass or skip.

#include <KitPython.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PythonOracle, HandsBackTheOutputLinesOfTheScript)
{
	const KitTest::PythonOutput output =
		KitTest::RunPython("import sys\nfor line in sys.stdin:\n    print(line.strip()[::-1])\n", {"abc", "xy"});
	EXPECT_TRUE(output.succeeded);
	EXPECT_EQ(output.lines, (std::vector<std::string>{"cba", "yx"}));
	EXPECT_EQ(KitTest::PythonRows("print(1, -2)\nprint()\nprint(30)\n"),
		(std::vector<std::vector<int64_t>>{{1, -2}, {30}}));
}

TEST(PythonOracle, AnOracleThatFailsFailsTheTest)
{
	EXPECT_NONFATAL_FAILURE(KitTest::RunPython("print('partial')\nraise SystemExit(3)\n"), "python3 oracle failed");
	EXPECT_NONFATAL_FAILURE(KitTest::PythonRows("raise SystemExit(1)\n"), "python3 oracle failed");
}
