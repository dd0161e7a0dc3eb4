// The GUI test programs' guard against modal dialogs that no test answers:
// such a dialog fails the test that showed it, naming it, and ends at once
// instead of waiting for a user; expected dialogs are answered as before.
#include "GuiTestSupport.h"
#include <gtest/gtest-spi.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <functional>
#include <optional>
#include <string>

namespace DialogHookCases
{

using namespace GuiTest;

namespace
{

// The failures that show records, without failing this test.
std::vector<std::string> FailuresOf(const std::function<void()> &show)
{
	::testing::TestPartResultArray results;
	{
		const ::testing::ScopedFakeTestPartResultReporter reporter(
			::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
		show();
	}
	std::vector<std::string> messages;
	for (int i = 0; i < results.size(); ++i)
		if (results.GetTestPartResult(i).failed()) messages.emplace_back(results.GetTestPartResult(i).message());
	return messages;
}

}

TEST(DialogHookTest, AnUnansweredDialogFailsTheTestNamingItAndEndsAtOnce)
{
	const struct
	{
		const char *name;
		// What the dialog's caller gets back when the dialog ends, where the
		// dialog gives its caller anything.
		std::function<std::optional<int>()> show;
		std::optional<int> result;
		std::string named;
	} cases[] = {
		{"message box",
			[]() -> std::optional<int> {
				return wxMessageBox(wxS("Is anybody there ?"), wxS("Knock"), wxYES_NO | wxICON_QUESTION);
			},
			wxCANCEL, "\"Knock\": Is anybody there ?"},
		{"exception dialog",
			[]() -> std::optional<int> {
				Tessivar::Gui::ShowMessage(wxS("The camera stopped capturing."));
				return std::nullopt;
			},
			std::nullopt, "The camera stopped capturing."},
		{"text entry",
			[]() -> std::optional<int> {
				wxTextEntryDialog dialog(nullptr, wxS("Please enter id for the learned model"), wxS("Model id"));
				return dialog.ShowModal();
			},
			wxID_CANCEL, "\"Model id\": Please enter id for the learned model"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::optional<int> result;
		const std::vector<std::string> failures = FailuresOf([&] { result = c.show(); });
		ASSERT_EQ(failures.size(), 1u);
		EXPECT_NE(failures[0].find(c.named), std::string::npos) << failures[0];
		EXPECT_EQ(result, c.result);
	}
}

// An expectation that meets another dialog says so, and the dialog still
// ends at once; one that meets its own answers it.
TEST(DialogHookTest, ExpectationsStillAnswerTheirDialogsAndAMismatchEndsAtOnce)
{
	wxString text;
	const std::vector<std::string> failures = FailuresOf([&] {
		wxTEST_DIALOG(wxMessageBox(wxS("Capture has ended."), wxS("Message"), wxOK | wxICON_INFORMATION),
			ExpectExceptionDlg(&text));
	});
	EXPECT_GE(failures.size(), 1u);
	bool named = false;
	for (const std::string &failure : failures) named = named || failure.find("Capture has ended.") != std::string::npos;
	EXPECT_TRUE(named);
	EXPECT_TRUE(text.empty());

	int answer = 0;
	wxTEST_DIALOG(answer = wxMessageBox(wxS("Capture has ended."), wxS("Message"), wxYES_NO),
		ExpectMessage(wxS("Capture has ended."), wxS("Message"), wxYES_NO, wxID_YES));
	EXPECT_EQ(answer, wxYES);
}

}
