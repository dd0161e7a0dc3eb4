// The learning and recognition tasks on the program's road: box.png is
// outlined and learned, saved into the database, and found again in
// box_in_scene.png.  Dialogs are answered through the toolkit's modal hook;
// the database file is read back with the sqlite3 shell.
#include "DataDirectory.h"
#include "GuiTestSupport.h"
#include "ImageLoader.h"
#include "LearnTask.h"
#include "RecognizeTask.h"
#include "SampleGlobals.h"
#include <NImage.h>
#include <NParameters.h>
#include <NPixelFormat.h>
#include <wxSampleException.h>
#include <wx/config.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace TasksCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using namespace GuiTest;
using Images::wxNImage;
using Lumivane::wxLVModel;

namespace
{

using ImagePtr = std::unique_ptr<wxNImage>;

// Needs the sample pictures of the opencv-doc package on the machine. The caller owns the image
// and must keep it alive while a task has it as its frame.
ImagePtr Sample(const std::string &name)
{
	return ImagePtr(LoadImageFile(wxString("/usr/share/doc/opencv-doc/examples/data/" + name)));
}

// The outline of the whole box in box.png (324 x 223).
const std::vector<wxPoint> WholeBox = {{2, 2}, {321, 2}, {321, 220}, {2, 220}};

// Stands in for the user drawing an outline: score 0 and still to be learned. The list takes
// ownership and the returned pointer only borrows. The item is made current because the delete
// keys act on the current outline.
ShapeItem *AddOutline(FrameShapes &shapes, const std::vector<wxPoint> &points)
{
	Lumivane::wxLVShape *pShape = ShapeItem::FromPoints(points);
	EXPECT_TRUE(pShape);
	ShapeItem *pItem = shapes.Append(std::make_unique<ShapeItem>(0.0, true, pShape));
	shapes.SetCurrent(pItem);
	return pItem;
}

// Returns whether the task made use of the key; false means it was left for others.
bool PressKey(Task &task, int keyCode)
{
	wxKeyEvent event(wxEVT_KEY_DOWN);
	event.m_keyCode = keyCode;
	return task.OnKey(event);
}

// Asks twice: a null buffer gives only the number of ids, which sizes the vector for the second
// call.
std::vector<NInt32> ModelIds()
{
	Lumivane::LVRecognition &recognition = *theEngine->GetRecognition();
	std::vector<NInt32> ids(static_cast<size_t>(recognition.GetModelIds(nullptr)));
	recognition.GetModelIds(ids.data());
	return ids;
}

// Shows whether a search took place: if the count is the same before and after a call, recognition
// did not touch its details in between.
NInt DetailChanges()
{
	return theEngine->GetRecognition()->GetRecognitionDetails()->GetChangeCount();
}

// Gives each test a fresh home directory, engine and database. Tasks are locals of the test
// bodies, so they are gone before TearDown deletes the engine they work with.
class TasksTest : public ::testing::Test
{
protected:
	// The data directory comes first, since the database is then opened by its bare file name. The
	// image library is started before the engine and, in TearDown, stopped after it.
	void SetUp() override
	{
		InitDataDirectory();
		Images::wxNImagesInit();
		theEngine = new Lumivane::wxLVEngine();
		WxTest::TuneEngineForSamples(theEngine->GetHandle());
		database_.Open(wxS("Lumivane.db"));
		database_.LoadAll();
	}
	void TearDown() override
	{
		delete theEngine;
		theEngine = nullptr;
		Images::wxNImagesExit();
		// Set(nullptr) hands back the current configuration object, and deleting it writes unsaved
		// settings. That has to happen here, while home_ still exists.
		delete wxConfigBase::Set(nullptr);
	}

	// Reads the file through a separate sqlite3 process, so it proves what reached the disk and
	// not what the ModelDatabase object holds in memory. Rows come in order of Id, one per line.
	std::string Rows() const
	{
		return Sqlite(std::string(database_.GetPath().utf8_str()), "SELECT TemplateId FROM Templates ORDER BY Id");
	}

	// Learns the whole box of box.png and saves the model as identifier.
	void LearnBox(const wxString &identifier)
	{
		// With a single frame there is no move to another one that would learn the outline, so
		// Finish has to learn it before saving. Passing false as the second argument skips the
		// question whether to save and goes straight to the identifier dialog.
		LearnTask task(1, &database_);
		ImagePtr box = Sample("box.png");
		task.SetFrame(0, box.get());
		AddOutline(*task.GetShapes(), WholeBox);
		bool finished = false;
		wxTEST_DIALOG(finished = task.Finish(nullptr, false), ExpectIdentifier(identifier));
		EXPECT_TRUE(finished);
	}

	// The blob of a model as the engine writes it.
	static std::string BlobOf(wxLVModel &model)
	{
		// The buffer is made as large as GetSize says, then cut to the number of bytes Save
		// reports as written.
		std::string blob(static_cast<size_t>(model.GetSize()), '\0');
		blob.resize(static_cast<size_t>(model.Save(blob.data(), static_cast<NInt32>(blob.size()))));
		return blob;
	}

	// Adds a row without any learning, so a test can store bytes that are not a usable model.
	void Insert(const wxString &identifier, const std::string &blob)
	{
		database_.Insert(identifier, blob.data(), static_cast<int>(blob.size()));
	}

	// The order matters: homeVariable_ is initialised from home_.Path(), so home_ must be declared
	// before it, and it is destroyed after it.
	TempDir home_;
	ScopedEnv homeVariable_{"HOME", home_.Path()};
	ModelDatabase database_;
};

TEST_F(TasksTest, LearnedBoxIsSavedAndRecognisedInTheScene)
{
	ImagePtr box = Sample("box.png"), scene = Sample("box_in_scene.png");
	NInt32 modelSize = 0;
	{
		// The block ends the learning task before recognition starts. Its destructor takes the
		// learning model out, which the empty id list after the block confirms.
		LearnTask task(2, &database_);
		EXPECT_EQ(task.GetCount(), 2);
		EXPECT_EQ(task.GetShapes(), nullptr);
		task.SetFrame(0, box.get());
		FrameShapes *pFirst = task.GetShapes();
		ASSERT_TRUE(pFirst);
		// Nothing learned yet, so nothing is proposed.
		EXPECT_EQ(pFirst->GetCount(), 0);
		ShapeItem *pOutline = AddOutline(*pFirst, WholeBox);
		EXPECT_TRUE(ModelIds().empty());

		// Leaving the frame learns it and puts the model into recognition.
		task.SetFrame(1, scene.get());
		// The outline can still be read through the old pointer: a frame's shapes stay in the task
		// when another frame is shown.
		EXPECT_FALSE(pOutline->NeedsLearning());
		EXPECT_EQ(pFirst->GetCount(), 1);
		EXPECT_EQ(ModelIds(), std::vector<NInt32>{LearnTask::LearningModelId});
		EXPECT_TRUE(task.GetModel()->IsGeneralized());

		// The unseen frame gets what recognition finds, to be learned.
		FrameShapes *pSecond = task.GetShapes();
		ASSERT_EQ(pSecond->GetCount(), 1);
		ShapeItem *pProposal = pSecond->GetFirst();
		EXPECT_EQ(pSecond->GetCurrent(), pProposal);
		EXPECT_TRUE(pProposal->NeedsLearning());
		EXPECT_EQ(pProposal->GetScore(), 0.0);
		EXPECT_TRUE(pProposal->GetLabel().empty());
		// Asking again for the same frame returns the same list and does not add a second
		// proposal.
		EXPECT_EQ(task.GetShapes(), pSecond);
		EXPECT_EQ(pSecond->GetCount(), 1);

		// Delete drops the proposal; then there is nothing to delete.
		EXPECT_FALSE(PressKey(task, 'A'));
		EXPECT_TRUE(PressKey(task, WXK_DELETE));
		EXPECT_EQ(pSecond->GetCount(), 0);
		EXPECT_FALSE(PressKey(task, WXK_BACK));

		bool finished = false;
		wxTEST_DIALOG(finished = task.Finish(nullptr, false), ExpectIdentifier(wxS("cup")));
		EXPECT_TRUE(finished);
		// Taken while the task is alive, to be compared below with the length of the stored blob.
		modelSize = task.GetModel()->GetSize();
	}
	// The learning model never outlives its task in recognition.
	EXPECT_TRUE(ModelIds().empty());
	EXPECT_EQ(Sqlite(std::string(database_.GetPath().utf8_str()), "SELECT TemplateId, length(Template) FROM Templates"),
		"cup|" + std::to_string(modelSize));
	ASSERT_EQ(database_.GetCount(), 1);
	// A newly saved record starts checked, which is why the RecognizeTask below picks it up
	// without further steps.
	EXPECT_TRUE(database_.GetRecord(0).checked);

	RecognizeTask task(1, &database_);
	EXPECT_EQ(task.GetCount(), 1);
	// The constructor has already put the checked models into recognition, each under an id
	// derived from its record's index.
	EXPECT_EQ(ModelIds(), std::vector<NInt32>{RecognizeTask::ModelIdOf(0)});
	task.SetFrame(0, scene.get());
	FrameShapes *pFound = task.GetShapes();
	ASSERT_EQ(pFound->GetCount(), 1);
	const ShapeItem &result = *pFound->GetFirst();
	EXPECT_GE(result.GetScore(), 50000.0);
	EXPECT_FALSE(result.NeedsLearning());
	// The reference id is the index of the record in the database, here the only one.
	EXPECT_EQ(result.GetReferenceId(), 0);
	// The label shows the score cut to a whole number: 61234.7 would give "cup (61234)".
	EXPECT_EQ(result.GetLabel(), wxString::Format(wxS("cup (%d)"), static_cast<int>(result.GetScore())));
	// Unlike a proposal in the learning task, a recognition result is not selected.
	EXPECT_EQ(pFound->GetCurrent(), nullptr);

	// Unchecking takes the model out: the next frame is not even searched.
	database_.GetRecord(0).checked = false;
	task.CheckedChanged(0, false);
	// Taken after the model is out, so any search made by the next GetShapes call would show up as
	// a difference.
	const NInt changes = DetailChanges();
	EXPECT_EQ(task.GetShapes()->GetCount(), 0);
	EXPECT_EQ(DetailChanges(), changes);
	database_.GetRecord(0).checked = true;
	task.CheckedChanged(0, true);
	EXPECT_EQ(task.GetShapes()->GetCount(), 1);
	// The database has one record, so index 1 is just past the end.
	const WxTest::ExceptionPtr outside = WxTest::Catch([&] { task.CheckedChanged(1, true); });
	ASSERT_TRUE(outside);
	EXPECT_TRUE(outside->IsKindOf(wxCLASSINFO(wxNArgumentException))) << outside->ToString();
}

// box.png written by ImageMagick in each PNG layout the program shows: the
// depth the file is read in, and learning from it gives a model all the
// same (the engine itself reads 8-bit grey and 24-bit colour only).
struct PngLayout
{
	// Becomes the last part of the test's name, so it must be unique and made of letters and
	// digits.
	const char *name;
	// Arguments for convert. They end in the output format prefix, which is joined directly to the
	// quoted path, as in PNG48:'/tmp/x/box.png'.
	const char *options;
	// A function and not a value, so that the format is worked out when the test runs;
	// GreyWithAlpha has to call the image library for it.
	NPixelFormat (*readAs)();
};

// GoogleTest finds this by argument type and prints the name; otherwise a failing case would be
// shown as raw bytes.
void PrintTo(const PngLayout &c, std::ostream *os)
{
	*os << c.name;
}

class PngLayoutTest : public TasksTest, public ::testing::WithParamInterface<PngLayout>
{
};

TEST_P(PngLayoutTest, OutlinedObjectIsLearnedAndFoundInTheScene)
{
	const PngLayout &layout = GetParam();
	const std::string path = home_.Path() + "/box.png";
	// Both convert and the sample picture must be installed; a non-zero exit status stops the test
	// here.
	ASSERT_EQ(std::system(("convert /usr/share/doc/opencv-doc/examples/data/box.png " + std::string(layout.options) +
		"'" + path + "'").c_str()), 0);
	ImagePtr box(LoadImageFile(wxString(path)));
	ASSERT_TRUE(box);
	NPixelFormat readAs = 0;
	ASSERT_EQ(NImageGetPixelFormat(box->GetHandle(), &readAs), N_OK);
	// Makes sure the file really was read in the layout under test. If the loader reduced it to a
	// simpler format, the rest would pass without proving anything.
	ASSERT_EQ(readAs, layout.readAs()) << std::hex << readAs;

	{
		LearnTask task(1, &database_);
		task.SetFrame(0, box.get());
		AddOutline(*task.GetShapes(), WholeBox);
		bool finished = false;
		wxTEST_DIALOG(finished = task.Finish(nullptr, false), ExpectIdentifier(wxS("box")));
		EXPECT_TRUE(finished);
		EXPECT_FALSE(task.GetModel()->IsEmpty());
	}
	EXPECT_EQ(Rows(), "box");

	// Recognition takes the same layout.
	RecognizeTask recognize(1, &database_);
	recognize.SetFrame(0, box.get());
	EXPECT_EQ(recognize.GetShapes()->GetCount(), 1);
}

// The format is composed at run time from 8-bit grey and an extra alpha channel.
NPixelFormat GreyWithAlpha()
{
	NPixelFormat format = 0;
	NPixelFormatWithExtraChannel(npfGrayscale, necAlpha, &format);
	return format;
}

// The last argument names the cases after their layout, so one can be run alone with a filter
// ending in, say, /Rgb16.
INSTANTIATE_TEST_SUITE_P(Layouts, PngLayoutTest,
	::testing::Values(PngLayout{"Rgb16", "-depth 16 PNG48:", [] { return npfRgb16U; }},
		PngLayout{"Grey16", "-depth 16 -define png:bit-depth=16 -define png:color-type=0 PNG:", [] { return npfGrayscale16U; }},
		PngLayout{"GreyAlpha", "-colorspace Gray -alpha set -define png:color-type=4 -depth 8 PNG:", GreyWithAlpha},
		PngLayout{"RgbA", "-alpha set PNG32:", [] { return npfRgbA; }},
		PngLayout{"RgbA16", "-alpha set PNG64:", [] { return npfRgbA16U; }},
		PngLayout{"Palette", "-colors 200 PNG8:", [] { return npfRgbIndexed8; }}),
	[](const ::testing::TestParamInfo<PngLayout> &info) { return std::string(info.param.name); });

TEST_F(TasksTest, IdentifierMustBeGivenAndNew)
{
	// Only the identifier of this row matters here; the learning task works beside it although its
	// blob is no model.
	Insert(wxS("cup"), "not a model");
	LearnTask task(1, &database_);
	ImagePtr box = Sample("box.png");
	task.SetFrame(0, box.get());
	AddOutline(*task.GetShapes(), WholeBox);
	const wxString question = wxS("Do you want to save the model?"), caption = wxS("Model close");
	const long yesNoCancel = wxYES_NO | wxCANCEL;

	// Starts as true so that the first check fails unless Finish really returns false.
	bool finished = true;
	wxTEST_DIALOG(finished = task.Finish(nullptr, true), ExpectMessage(question, caption, yesNoCancel, wxID_CANCEL));
	EXPECT_FALSE(finished);
	// Cancel in the identifier dialog, after Yes to the question, also keeps the task open and
	// stores nothing.
	wxTEST_DIALOG(finished = task.Finish(nullptr, true), ExpectMessage(question, caption, yesNoCancel, wxID_YES),
		ExpectIdentifier(wxS("box"), wxID_CANCEL));
	EXPECT_FALSE(finished);
	EXPECT_EQ(Rows(), "cup");

	// After each refusal the identifier dialog comes back, so the expectations must stand in
	// exactly this order. "Cup" is accepted beside "cup" because identifiers are compared with
	// regard to case.
	wxTEST_DIALOG(finished = task.Finish(nullptr, true), ExpectMessage(question, caption, yesNoCancel, wxID_YES),
		ExpectIdentifier(wxString()),
		ExpectMessage(wxS("Empty identifier is not allowed."), wxS("Message"), wxOK, wxID_OK),
		ExpectIdentifier(wxS("cup")),
		ExpectMessage(wxS("Model with such identifier already exist. Please enter a different one."), wxS("Message"),
			wxOK, wxID_OK),
		ExpectIdentifier(wxS("Cup")));
	EXPECT_TRUE(finished);
	EXPECT_EQ(Rows(), "cup\nCup");

	// No leaves without saving again.
	wxTEST_DIALOG(finished = task.Finish(nullptr, true), ExpectMessage(question, caption, yesNoCancel, wxID_NO));
	EXPECT_TRUE(finished);
	EXPECT_EQ(Rows(), "cup\nCup");
}

TEST_F(TasksTest, EmptyModelIsNotSaved)
{
	LearnTask task(1, &database_);
	EXPECT_TRUE(task.GetModel()->IsEmpty());
	// Before any frame there is nothing to learn either.
	bool finished = false;
	// Optional tells the toolkit's hook that the expected dialog may never come. Without a frame,
	// Finish succeeds at once, even though it was told to ask about saving.
	wxTEST_DIALOG(finished = task.Finish(nullptr, true), ExpectNoDialog().Optional());
	EXPECT_TRUE(finished);
	ImagePtr box = Sample("box.png");
	task.SetFrame(0, box.get());
	EXPECT_EQ(task.GetShapes()->GetCount(), 0);
	// With a frame but no outline the model is still empty, and now Finish refuses and keeps the
	// task open.
	wxTEST_DIALOG(finished = task.Finish(nullptr, false),
		ExpectMessage(wxS("Model is empty. Please add at least one shape to model."), wxS("Message"), wxOK, wxID_OK));
	EXPECT_FALSE(finished);
	EXPECT_EQ(Rows(), "");
}

TEST_F(TasksTest, OutlinesAreProposedDroppedClearedAndReset)
{
	// A frame of one grey level has nothing to learn.
	const std::string flatPath = home_.Path() + "/flat.png";
	// Handlers are global to the process, so one is added only if no earlier test or start-up code
	// has done so. wxImage then owns it.
	if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
	wxImage flatPixels(200, 150);
	flatPixels.SetRGB(wxRect(0, 0, 200, 150), 128, 128, 128);
	ASSERT_TRUE(flatPixels.SaveFile(wxString(flatPath), wxBITMAP_TYPE_PNG));
	ImagePtr flat(LoadImageFile(wxString(flatPath))), box = Sample("box.png"), scene = Sample("box_in_scene.png");

	LearnTask task(3, &database_);
	task.SetFrame(0, flat.get());
	FrameShapes &flatShapes = *task.GetShapes();
	// Leaving the frame tries to learn this outline. With no detail in the picture that fails, and
	// the outline is dropped without entering the model.
	AddOutline(flatShapes, {{20, 20}, {120, 20}, {120, 120}, {20, 120}});
	task.SetFrame(1, box.get());
	EXPECT_EQ(flatShapes.GetCount(), 0);
	EXPECT_EQ(flatShapes.GetCurrent(), nullptr);
	EXPECT_TRUE(task.GetModel()->IsEmpty());
	EXPECT_TRUE(ModelIds().empty());

	FrameShapes &boxShapes = *task.GetShapes();
	EXPECT_EQ(boxShapes.GetCount(), 0);
	ShapeItem *pLearned = AddOutline(boxShapes, WholeBox);
	task.SetFrame(2, scene.get());
	ASSERT_FALSE(task.GetModel()->IsEmpty());
	FrameShapes &sceneShapes = *task.GetShapes();
	EXPECT_EQ(sceneShapes.GetCount(), 1);

	// A cleared frame stays empty when the user comes back to it.
	task.ClearShapes();
	EXPECT_EQ(sceneShapes.GetCount(), 0);
	EXPECT_TRUE(sceneShapes.IsCleared());
	// Going away and back would normally be the moment for a new proposal; the cleared mark on the
	// frame holds it off.
	task.SetFrame(1, box.get());
	task.SetFrame(2, scene.get());
	EXPECT_EQ(task.GetShapes(), &sceneShapes);
	EXPECT_EQ(sceneShapes.GetCount(), 0);
	// Reset proposes again.
	task.ResetShapes();
	EXPECT_FALSE(sceneShapes.IsCleared());
	ASSERT_EQ(sceneShapes.GetCount(), 1);
	EXPECT_EQ(sceneShapes.GetCurrent(), sceneShapes.GetFirst());
	// The proposal is deleted before leaving the frame, as it would otherwise be learned and the
	// model would not become empty below.
	EXPECT_TRUE(PressKey(task, WXK_DELETE));

	// Deleting the last learned outline empties the model quietly.
	task.SetFrame(1, box.get());
	EXPECT_EQ(task.GetShapes(), &boxShapes);
	// The same item as before, so the learned outline survived the visits to other frames.
	EXPECT_EQ(boxShapes.GetFirst(), pLearned);
	wxTEST_DIALOG(task.ClearShapes(), ExpectNoDialog().Optional());
	EXPECT_TRUE(task.GetModel()->IsEmpty());
	EXPECT_TRUE(ModelIds().empty());
	EXPECT_EQ(boxShapes.GetCount(), 0);
}

// An outline learned and then edited still has its earlier node in the
// model; deleting it takes that node out as well.
TEST_F(TasksTest, DeletingAnEditedLearnedOutlineRemovesItsNode)
{
	ImagePtr box = Sample("box.png"), scene = Sample("box_in_scene.png");
	LearnTask task(2, &database_);
	task.SetFrame(0, box.get());
	ShapeItem *pOutline = AddOutline(*task.GetShapes(), WholeBox);
	task.SetFrame(1, scene.get());
	// Leaving frame 0 learned the outline; coming back makes it the one the delete key will act
	// on.
	task.SetFrame(0, box.get());
	ASSERT_FALSE(task.GetModel()->IsEmpty());
	// The move sets both flags: the new position is to be learned and the node of the old one is
	// to be removed. The key press below must honour the second although the first is set too.
	pOutline->Translate(1, 1);
	ASSERT_TRUE(pOutline->NeedsLearning());
	ASSERT_TRUE(pOutline->NeedsRemoval());
	EXPECT_TRUE(PressKey(task, WXK_BACK));
	EXPECT_TRUE(task.GetModel()->IsEmpty());
	EXPECT_TRUE(ModelIds().empty());
}

TEST_F(TasksTest, EmptyDatabaseRecognisesNothingWithoutSearching)
{
	ImagePtr scene = Sample("box_in_scene.png");
	RecognizeTask task(3, &database_);
	EXPECT_EQ(task.GetShapes(), nullptr);
	// Index 2 is the last valid one for a task of three frames; 3 and -1 below must both throw.
	task.SetFrame(2, scene.get());
	const NInt changes = DetailChanges();
	FrameShapes *pShapes = task.GetShapes();
	ASSERT_TRUE(pShapes);
	EXPECT_EQ(pShapes->GetCount(), 0);
	EXPECT_EQ(DetailChanges(), changes);
	EXPECT_TRUE(WxTest::Catch([&] { task.SetFrame(3, scene.get()); }));
	EXPECT_TRUE(WxTest::Catch([&] { task.SetFrame(-1, scene.get()); }));
}

// Identifiers are outside text: never a format.
TEST_F(TasksTest, IdentifierIsLabelledVerbatim)
{
	LearnBox(wxS("%s%n"));
	ImagePtr scene = Sample("box_in_scene.png");
	RecognizeTask task(1, &database_);
	task.SetFrame(0, scene.get());
	FrameShapes *pFound = task.GetShapes();
	ASSERT_EQ(pFound->GetCount(), 1);
	const ShapeItem &result = *pFound->GetFirst();
	// The doubled percent signs are for Format alone: the expected text starts with "%s%n", just
	// as the identifier was typed.
	EXPECT_EQ(result.GetLabel(), wxString::Format(wxS("%%s%%n (%d)"), static_cast<int>(result.GetScore())));
}

TEST_F(TasksTest, TrackedResultsAreLabelledAsTracked)
{
	LearnBox(wxS("cup"));
	// Tracking is switched on only after learning and before the RecognizeTask is built. The
	// engine reads the value through a pointer, so the size passed must be that of NBool.
	const NBool useTracking = NTrue;
	ASSERT_EQ(NObjectSetParameterW(theEngine->GetHandle(), LV_ENGINE_PARAMETER_USE_TRACKING, nptBoolean, &useTracking,
				  sizeof useTracking),
		N_OK);
	ImagePtr scene = Sample("box_in_scene.png");
	RecognizeTask task(1, &database_);
	// The tracker is told the size of the frames before the first one is recognised.
	theEngine->GetRecognition()->SetTrackingImageSize(
		LVSize{static_cast<NInt32>(scene->GetWidth()), static_cast<NInt32>(scene->GetHeight())});
	task.SetFrame(0, scene.get());
	// Each call recognises the frame again: the second one follows the
	// object found by the first.
	FrameShapes *pFound = task.GetShapes();
	ASSERT_EQ(pFound->GetCount(), 1);
	EXPECT_EQ(pFound->GetFirst()->GetLabel(), wxString::Format(wxS("cup (%d)"), static_cast<int>(pFound->GetFirst()->GetScore())));
	// The object is now followed and not found afresh, so the label has the word Tracked in place
	// of a score.
	pFound = task.GetShapes();
	ASSERT_EQ(pFound->GetCount(), 1);
	EXPECT_EQ(pFound->GetFirst()->GetLabel(), wxS("cup (Tracked)"));
}

// A row whose blob the engine refuses is left out, named with its row and
// the engine's reason, and its check box does nothing; the good row's
// model is recognised with.
TEST_F(TasksTest, RowsTheEngineRefusesAreLeftOutAndNamed)
{
	LearnBox(wxS("cup"));
	// The fixed seed gives the same bytes on every run, so the engine's reason for refusing them
	// does not vary.
	std::mt19937 random(55);
	std::string noise(512, '\0');
	for (char &c : noise) c = static_cast<char>(random());
	Insert(wxS("noise"), noise);

	// Loading the noise directly yields the engine's own words, which keeps the expected line free
	// of a hard-coded message.
	std::unique_ptr<wxLVModel> probe(theEngine->CreateModel());
	const WxTest::ExceptionPtr refused =
		WxTest::Catch([&] { probe->Load(noise.data(), static_cast<NInt32>(noise.size())); });
	ASSERT_TRUE(refused);
	RecognizeTask task(1, &database_);
	// The row number is the record's Id in the database, not its index 1 in the list.
	const wxString line =
		wxString::Format(wxS("\"noise\" (row %d): %s"), database_.GetRecord(1).Id, refused->GetMessage());
	EXPECT_EQ(task.UnreadableModels(), std::vector<wxString>{line});
	EXPECT_EQ(ModelIds(), std::vector<NInt32>{RecognizeTask::ModelIdOf(0)});
	for (const bool checked : {false, true})
	{
		// Neither checking nor unchecking the refused row throws, and the good model stays in
		// recognition throughout.
		EXPECT_FALSE(WxTest::Catch([&] { task.CheckedChanged(1, checked); }));
		EXPECT_EQ(ModelIds(), std::vector<NInt32>{RecognizeTask::ModelIdOf(0)});
	}
	// Reloading builds the list of refused rows anew; if it only appended, the line would appear
	// twice.
	task.Reload();
	EXPECT_EQ(task.UnreadableModels(), std::vector<wxString>{line});
	EXPECT_EQ(ModelIds(), std::vector<NInt32>{RecognizeTask::ModelIdOf(0)});
}

TEST_F(TasksTest, ModelsTheEngineDoesNotTakeFailOnlyAtConstruction)
{
	// A model with nothing learned can be stored and read back, but recognition will not take it.
	// This differs from the noise above, which already fails to load.
	std::unique_ptr<wxLVModel> empty(theEngine->CreateModel());
	// Built while the database is still empty, so its constructor succeeds; the rows added next
	// reach it only through Reload.
	RecognizeTask task(1, &database_);
	LearnBox(wxS("cup"));
	Insert(wxS("empty"), BlobOf(*empty));
	EXPECT_THROW_WX(RecognizeTask(1, &database_), wxNException, wxS("Failed to add model to recognition."));
	// A constructor that throws leaves nothing behind: not even the model of the good row is in
	// recognition.
	EXPECT_TRUE(ModelIds().empty());

	// Reloading leaves it out without a word.
	task.Reload();
	EXPECT_EQ(ModelIds(), std::vector<NInt32>{RecognizeTask::ModelIdOf(0)});
	EXPECT_THROW_WX(task.CheckedChanged(1, true), wxNException, wxS("Failed to add model to recognition."));
	// Taking out a model that never got in is an error here, whereas for a row that could not be
	// loaded it does nothing.
	const WxTest::ExceptionPtr thrown = WxTest::Catch([&] { task.CheckedChanged(1, false); });
	ASSERT_TRUE(thrown);
	EXPECT_EQ(thrown->GetCode(), N_E_ARGUMENT) << thrown->ToString();
	// An unchecked record is built but not added.
	database_.GetRecord(0).checked = false;
	task.Reload();
	EXPECT_TRUE(ModelIds().empty());
	// The task goes by the argument it is given: the record's own checked flag is still false at
	// this point.
	task.CheckedChanged(0, true);
	EXPECT_EQ(ModelIds(), std::vector<NInt32>{RecognizeTask::ModelIdOf(0)});
}

}

} // namespace TasksCases
