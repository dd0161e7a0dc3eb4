// The options on a real engine: what the configuration file and the dialog
// do to the engine's settings, and the rescale fields' typing filter driven
// by real keys.
#include "GuiTestSupport.h"
#include "OptionSettings.h"
#include "OptionsDlg.h"
#include "RangeValidator.h"
#include "SampleGlobals.h"
#include <KitTest.h>
#include <wxLVEngine.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace OptionsCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using namespace GuiTest;

namespace
{


void Press(OptionsDlg &dialog, int id)
{
	wxCommandEvent event(wxEVT_BUTTON, id);
	event.SetEventObject(dialog.FindWindow(id));
	dialog.ProcessWindowEvent(event);
}

class OptionsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		theEngine = new Lumivane::wxLVEngine;
		ReadOptionDefaults();
		startThreads_ = Int(LV_ENGINE_PARAMETER_NUM_THREADS);
	}

	void TearDown() override
	{
		delete wxConfigBase::Set(nullptr);
		delete theEngine;
		theEngine = nullptr;
		ActiveShapeColor() = ActiveShapeColorDefault();
		InactiveShapeColor() = InactiveShapeColorDefault();
	}

	// Installs a configuration file holding text.
	void UseConfiguration(const std::string &text)
	{
		const std::string path = folder_.Path() + "/LumivaneSampleWX.cfg";
		std::ofstream(path) << text;
		delete wxConfigBase::Set(new wxFileConfig(wxS("LumivaneSampleWX"), wxS("Kelvarith"), wxString(path),
			wxString(), wxCONFIG_USE_LOCAL_FILE));
	}

	static NInt32 Int(NUInt32 id) { return theEngine->GetParameter<NInt32>(id); }
	static bool Bool(NUInt32 id) { return theEngine->GetParameter<bool>(id); }
	static NDouble Double(NUInt32 id) { return theEngine->GetParameter<NDouble>(id); }

	// Moves every setting away from its start-up value.
	static void Disturb()
	{
		theEngine->SetParameter<bool>(LV_ENGINE_PARAMETER_ENHANCE_MASK, true);
		theEngine->SetParameter<bool>(LV_ENGINE_PARAMETER_USE_TRACKING, true);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_MODE, 2);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_SPEED, 0);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, 3);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE, 3);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, 2);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL, 4);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL, 5);
		theEngine->SetParameter<NDouble>(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR, 0.5);
		theEngine->SetParameter<NDouble>(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR, 0.25);
		theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_NUM_THREADS, 1);
		Options().matchingThreshold = 77;
		ActiveShapeColor() = *wxRED;
	}

	void ExpectStartValues()
	{
		EXPECT_FALSE(Bool(LV_ENGINE_PARAMETER_ENHANCE_MASK));
		EXPECT_FALSE(Bool(LV_ENGINE_PARAMETER_USE_TRACKING));
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_LRN_MODE), 0);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_REC_SPEED), 256);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE), 0);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE), 1);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_REC_FEATURE_TYPE), 1);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL), 0);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL), 0);
		EXPECT_EQ(Double(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR), 1.0);
		EXPECT_EQ(Double(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR), 1.0);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_NUM_THREADS), startThreads_);
		EXPECT_EQ(Options().matchingThreshold, 100000);
		EXPECT_EQ(ActiveShapeColor(), wxColour(0, 255, 0));
	}

	TempDir folder_;
	NInt32 startThreads_ = 0;
};

TEST_F(OptionsTest, FileWithoutOptionKeysLeavesTheStartValues)
{
	// A colour text that names no colour counts as missing.
	UseConfiguration("ShowHowToHelp=1\nActiveShapeColor=no colour\n");
	Disturb();
	LoadOptionSettings();
	ExpectStartValues();
	EXPECT_GE(startThreads_, 1);
}

TEST_F(OptionsTest, StoredKeysReachTheEngineAndAreSavedBack)
{
	UseConfiguration("ActiveShapeColor=rgb(1, 2, 3)\nInactiveShapeColor=red\nEnhanceMask=1\nRecSpeed=0\n"
		"TransformType=1\nLrnImageRescaleFactor=0.75\nRecNumberOfThreads=-1\nRecShapeScalingLevel=99999999999\n");
	LoadOptionSettings();
	EXPECT_EQ(ActiveShapeColor(), wxColour(1, 2, 3));
	EXPECT_EQ(InactiveShapeColor(), *wxRED);
	EXPECT_TRUE(Bool(LV_ENGINE_PARAMETER_ENHANCE_MASK));
	EXPECT_EQ(Int(LV_ENGINE_PARAMETER_REC_SPEED), 0);
	EXPECT_EQ(Int(LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE), 1);
	EXPECT_EQ(Double(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR), 0.75);
	// The engine keeps "all cores" as their number.
	EXPECT_EQ(Int(LV_ENGINE_PARAMETER_NUM_THREADS), startThreads_);
	// A number beyond 32 bits is taken as the largest one.
	EXPECT_EQ(Int(LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL), 2147483647);

	theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_MODE, 2);
	SaveOptionSettings();
	wxConfigBase::Get()->Flush();
	const std::string saved = ReadFile(folder_.Path() + "/LumivaneSampleWX.cfg");
	for (const std::string &line : std::vector<std::string>{"ActiveShapeColor=rgb(1, 2, 3)\n", "InactiveShapeColor=red\n",
			 "MatchingThreshold=100000\n", "EnhanceMask=1\n", "LrnMode=2\n", "RecSpeed=0\n",
			 "LrnImageRescaleFactor=0.75\n", "RecNumberOfThreads=" + std::to_string(startThreads_) + "\n"})
		EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
}

// A factor of 0 makes an empty working image, which the engine refuses at
// every frame: a stored one must not reach it.
TEST_F(OptionsTest, StoredRescaleFactorsTheEngineCannotUseFallBackToItsDefault)
{
	UseConfiguration("LrnImageRescaleFactor=0\nRecImageRescaleFactor=0\n");
	KitTest::StderrCapture errors;
	LoadOptionSettings();
	const std::string said = errors.Text();
	EXPECT_EQ(Double(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR), 1.0);
	EXPECT_EQ(Double(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR), 1.0);
	for (const char *key : {"LrnImageRescaleFactor=0 ", "RecImageRescaleFactor=0 "})
		EXPECT_NE(said.find(key), std::string::npos) << said;

	// Any other value out of what the engine can use, each on its own line;
	// usable ones reach the engine and say nothing.
	for (const char *stored : {"-1", "0.001", "5.5", "nan", "inf", "abc"})
	{
		UseConfiguration(std::string("RecImageRescaleFactor=") + stored + "\nLrnImageRescaleFactor=0.01\n");
		KitTest::StderrCapture again;
		LoadOptionSettings();
		const std::string line = again.Text();
		EXPECT_EQ(Double(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR), 1.0) << stored;
		EXPECT_EQ(Double(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR), 0.01) << stored;
		EXPECT_NE(line.find(std::string("RecImageRescaleFactor=") + stored + " cannot be used"), std::string::npos)
			<< line;
		EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
	}
}

// Every stored setting the program cannot use starts from its start value
// and is named on one line, as the rescale factors above; none stops the
// start with the engine's refusal.
class StoredSettingTest : public OptionsTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StoredSettingTest, AnUnusableStoredValueFallsBackToItsStartValueNamingTheSetting)
{
	UseConfiguration(std::string(GetParam()) + "\n");
	Disturb();
	KitTest::StderrCapture errors;
	EXPECT_NO_THROW(LoadOptionSettings());
	const std::string said = errors.Text();
	ExpectStartValues();
	EXPECT_NE(said.find(std::string("the stored setting ") + GetParam() + " cannot be used"), std::string::npos)
		<< said;
	EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

INSTANTIATE_TEST_SUITE_P(Settings, StoredSettingTest,
	::testing::Values("RecNumberOfThreads=100000", "RecNumberOfThreads=0", "RecNumberOfThreads=many",
		"MatchingThreshold=-5", "MatchingThreshold=2000001", "MatchingThreshold=high", "EnhanceMask=2",
		"UseTracking=yes", "RecSpeed=fast", "LrnMode=1.5", "LrnImageRescaleFactor=0"));

TEST_F(OptionsTest, OkRefusesARescaleFactorTheEngineCannotUseNamingTheField)
{
	OptionsDlg dialog(nullptr, wxS("Options"));
	dialog.Show();
	struct Field
	{
		wxTextCtrl *pText;
		const wchar_t *name;
		NUInt32 id;
	};
	const Field fields[] = {{dialog.GetLrnRescaleCtrl(), L"\"Image rescale factor\" (Learning)",
								LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR},
		{dialog.GetRecRescaleCtrl(), L"\"Image rescale factor\" (Recognition)",
			LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR}};
	for (const Field &field : fields)
		for (const wchar_t *text : {L"0", L"0.00", L"0.004", L"5.01", L"-1"})
		{
			field.pText->SetValue(text);
			wxTEST_DIALOG(Press(dialog, wxID_OK),
				ExpectMessage(wxString(field.name) + wxS(" must be a number from 0.01 to 5."), wxS("Message"), wxOK,
					wxID_OK));
			EXPECT_TRUE(dialog.IsShown()) << text;
			EXPECT_EQ(Double(field.id), 1.0) << text;
			field.pText->SetValue(wxS("1.00"));
		}
	// The ends of the range are taken.
	dialog.GetLrnRescaleCtrl()->SetValue(wxS("0.01"));
	dialog.GetRecRescaleCtrl()->SetValue(wxS("5"));
	Press(dialog, wxID_OK);
	EXPECT_FALSE(dialog.IsShown());
	EXPECT_EQ(Double(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR), 0.01);
	EXPECT_EQ(Double(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR), 5.0);
}

TEST_F(OptionsTest, ColoursReadBackExactlyAcrossRestarts)
{
	// Names the toolkit gives (some of which the GUI library reads as
	// other colours), CSS texts and a translucent colour.
	const wxColour colours[] = {wxColour(0, 255, 0), wxColour(192, 192, 192), wxColour(255, 255, 0),
		wxColour(1, 2, 3), wxColour(10, 20, 30, 128)};
	const std::string path = folder_.Path() + "/LumivaneSampleWX.cfg";
	for (const wxColour &colour : colours)
	{
		SCOPED_TRACE(std::string(colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_str()));
		UseConfiguration("");
		ActiveShapeColor() = colour;
		InactiveShapeColor() = colour;
		// Two runs after the one that chose the colour: each loads what the
		// one before saved and saves it again.
		for (int run = 0; run < 2; ++run)
		{
			SaveOptionSettings();
			// The file is written when its configuration goes.
			delete wxConfigBase::Set(nullptr);
			wxConfigBase::Set(new wxFileConfig(wxS("LumivaneSampleWX"), wxS("Kelvarith"), wxString(path), wxString(),
				wxCONFIG_USE_LOCAL_FILE));
			ActiveShapeColor() = *wxBLACK;
			InactiveShapeColor() = *wxBLACK;
			LoadOptionSettings();
			EXPECT_EQ(ActiveShapeColor(), colour) << run;
			EXPECT_EQ(ActiveShapeColor().Alpha(), colour.Alpha()) << run;
			EXPECT_EQ(InactiveShapeColor(), colour) << run;
		}
	}

	// Files written before keep their meaning: the names were the
	// toolkit's own.
	UseConfiguration("ActiveShapeColor=green\nInactiveShapeColor=light grey\n");
	LoadOptionSettings();
	EXPECT_EQ(ActiveShapeColor(), wxColour(0, 255, 0));
	EXPECT_EQ(InactiveShapeColor(), wxColour(192, 192, 192));
}

TEST_F(OptionsTest, DialogShowsTheEngineValues)
{
	OptionsDlg dialog(nullptr, wxS("Options"));
	EXPECT_EQ(dialog.GetRecSpeedCtrl()->GetStringSelection(), wxS("High"));
	EXPECT_FALSE(dialog.GetAllCoresCtrl()->GetValue());
	EXPECT_EQ(dialog.GetCoresCtrl()->GetValue(), startThreads_);
	EXPECT_EQ(dialog.GetLrnRescaleCtrl()->GetValue(), wxS("1.00"));
	EXPECT_EQ(dialog.GetMatchingThresholdCtrl()->GetValue(), 100000);
}

TEST_F(OptionsTest, ResetThenCancelLeavesTheStartValues)
{
	Disturb();
	OptionsDlg dialog(nullptr, wxS("Options"));
	dialog.Show();
	Press(dialog, OptionsDlg::ID_RESET);
	EXPECT_EQ(dialog.GetRecSpeedCtrl()->GetStringSelection(), wxS("High"));
	Press(dialog, wxID_CANCEL);
	EXPECT_FALSE(dialog.IsShown());
	ExpectStartValues();
}

// Presses OK in the dialog the options road shows.
class PressOk : public wxExpectModalBase<OptionsDlg, PressOk>
{
public:
	explicit PressOk(NInt32 *pShown) : pShown_(pShown) {}

protected:
	int OnInvoked(OptionsDlg *pDialog) const override
	{
		*pShown_ = pDialog->GetMatchingThresholdCtrl()->GetValue();
		Press(*pDialog, wxID_OK);
		return pDialog->GetReturnCode();
	}

private:
	NInt32 *pShown_;
};

TEST_F(OptionsTest, StoredThresholdIsShownAndReachesTheEngineOnlyOnOk)
{
	UseConfiguration("MatchingThreshold=5000\n");
	LoadOptionSettings();
	EXPECT_EQ(Double(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD), 100000.0);
	NInt32 shown = 0;
	bool ok = false;
	wxTEST_DIALOG(ok = ShowOptionsDialog(nullptr), PressOk(&shown));
	EXPECT_TRUE(ok);
	EXPECT_EQ(shown, 5000);
	EXPECT_EQ(Double(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD), 5000.0);
}

// The box offers no value the engine refuses (the next test); one that
// came through all the same, 0 cores put in past the box's range, is shown
// by the dialog's guard and keeps it open.
TEST_F(OptionsTest, OkWithARefusedValueShowsTheEnginesErrorAndStaysOpen)
{
	OptionsDlg dialog(nullptr, wxS("Options"));
	dialog.Show();
	dialog.GetAllCoresCtrl()->SetValue(false);
	dialog.GetCoresCtrl()->SetRange(0, dialog.GetCoresCtrl()->GetMax());
	dialog.GetCoresCtrl()->SetValue(0);
	wxString shown;
	wxTEST_DIALOG(Press(dialog, wxID_OK), ExpectExceptionDlg(&shown));
	EXPECT_EQ(shown.find(wxS("wxNArgumentException")), 0u) << shown;
	EXPECT_NE(shown.find(wxS("\"Number of CPU cores to use\" (Recognition)")), wxString::npos) << shown;
	EXPECT_TRUE(dialog.IsShown());
	EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
	EXPECT_EQ(Int(LV_ENGINE_PARAMETER_NUM_THREADS), startThreads_);

	dialog.GetCoresCtrl()->SetValue(1);
	Press(dialog, wxID_OK);
	EXPECT_FALSE(dialog.IsShown());
	EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
	EXPECT_EQ(Int(LV_ENGINE_PARAMETER_NUM_THREADS), 1);
}

// No core at all is nothing the box offers: typed in, or stepped down to
// with the arrow key from one core, it stays at one, which OK applies
// without a word.
TEST_F(OptionsTest, TheCoresBoxOffersNoZero)
{
	OptionsDlg dialog(nullptr, wxS("Options"));
	dialog.Move(0, 0);
	dialog.Show();
	wxSpinCtrl &cores = *dialog.GetCoresCtrl();
	EXPECT_EQ(cores.GetMin(), 1);
	dialog.GetAllCoresCtrl()->SetValue(false);
	Settle();
	wxUIActionSimulator simulator;
	// Without a window manager the keyboard follows the pointer.
	simulator.MouseMove(cores.ClientToScreen(wxPoint(5, cores.GetClientSize().y / 2)));
	simulator.MouseClick();
	cores.SetFocus();
	Settle();
	for (const bool typed : {true, false})
	{
		SCOPED_TRACE(typed);
		dialog.Show();
		if (typed)
		{
			simulator.Char('a', wxMOD_CONTROL);
			simulator.Char('0');
		}
		else
		{
			cores.SetValue(1);
			simulator.Char(WXK_DOWN);
		}
		Settle();
		wxTEST_DIALOG(Press(dialog, wxID_OK), ExpectNoDialog().Optional());
		EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_NUM_THREADS), 1);
		EXPECT_EQ(cores.GetValue(), 1);
	}
}

// The cores spin box offers what the engine takes: as many cores as the
// processor has.  Its largest value, and any larger one put in, is applied
// without a word.
TEST_F(OptionsTest, TheCoresSpinBoxOffersWhatTheEngineTakes)
{
	OptionsDlg dialog(nullptr, wxS("Options"));
	dialog.Show();
	wxSpinCtrl &cores = *dialog.GetCoresCtrl();
	const int largest = cores.GetMax();
	ASSERT_GE(largest, 1);
	// The engine's own limit, as it answers a write.
	EXPECT_FALSE(WxTest::Catch([&] { theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_NUM_THREADS, largest); }));
	EXPECT_TRUE(WxTest::Catch([&] { theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_NUM_THREADS, largest + 1); }));
	theEngine->SetParameter<NInt32>(LV_ENGINE_PARAMETER_NUM_THREADS, startThreads_);

	dialog.GetAllCoresCtrl()->SetValue(false);
	for (const int typed : {largest, largest + 1, 128})
	{
		SCOPED_TRACE(typed);
		dialog.Show();
		cores.SetValue(typed);
		wxTEST_DIALOG(Press(dialog, wxID_OK), ExpectNoDialog().Optional());
		EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
		EXPECT_EQ(Int(LV_ENGINE_PARAMETER_NUM_THREADS), largest);
	}
}

TEST_F(OptionsTest, OkWithARefusedValueAppliesNothing)
{
	OptionsDlg dialog(nullptr, wxS("Options"));
	dialog.Show();
	// Every kind of option changed, then one the engine refuses.
	dialog.GetMatchingThresholdCtrl()->SetValue(5000);
	dialog.GetRecSpeedCtrl()->SetSelection(0);
	dialog.GetLrnRescaleCtrl()->SetValue(wxS("5.00"));
	dialog.GetRecRescaleCtrl()->SetValue(wxS("0.50"));
	dialog.GetAllCoresCtrl()->SetValue(false);
	dialog.GetCoresCtrl()->SetRange(0, dialog.GetCoresCtrl()->GetMax());
	dialog.GetCoresCtrl()->SetValue(0);
	wxString shown;
	wxTEST_DIALOG(Press(dialog, wxID_OK), ExpectExceptionDlg(&shown));
	EXPECT_NE(shown.find(wxS("Number of CPU cores to use")), wxString::npos) << shown;
	Press(dialog, wxID_CANCEL);
	EXPECT_FALSE(dialog.IsShown());
	ExpectStartValues();
	EXPECT_EQ(Options().lrnRescaleText, wxS("1.00"));
}

TEST_F(OptionsTest, RescaleFieldSwallowsKeysThatCannotReachTheRange)
{
	OptionsDlg dialog(nullptr, wxS("Options"));
	dialog.Move(0, 0);
	dialog.Show();
	wxTextCtrl *pField = dialog.GetLrnRescaleCtrl();
	pField->Clear();
	Settle();
	wxUIActionSimulator simulator;
	// Without a window manager the keyboard follows the pointer.
	simulator.MouseMove(pField->ClientToScreen(wxPoint(5, pField->GetClientSize().y / 2)));
	simulator.MouseClick();
	pField->SetFocus();
	Settle();
	ASSERT_EQ(wxWindow::FindFocus(), pField);
	for (const char key : {'7', '-', '0', '.', '5'})
	{
		simulator.Char(key);
		Settle();
	}
	EXPECT_EQ(pField->GetValue(), wxS("0.5"));
}

TEST(RangeValidatorTest, CheckRangeAcceptsWhatTypingMayStillBringIntoRange)
{
	wxString target;
	const RangeValidator positive(0.0, 5.0, &target), negative(-10.0, 5.0, &target), high(20.0, 50.0, &target);
	struct Case
	{
		const RangeValidator &validator;
		const wchar_t *text;
		bool complete;
		NInt32 expected;
	};
	const Case cases[] = {
		{positive, L"-", false, -1},
		{negative, L"-", false, 0},
		{positive, L"7", false, 1},
		{positive, L"0.", false, 0},
		{positive, L"", true, -1},
		{positive, L"abc", true, -1},
		{positive, L"5", true, 0},
		{positive, L"5.01", true, 1},
		{negative, L"-11", true, -1},
		{high, L"2", false, 0},
		{high, L"2", true, -1},
		{high, L"1", false, -1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.validator.CheckRange(c.text, c.complete), c.expected) << c.text << " " << c.complete;
}

}

} // namespace OptionsCases
