// The model database against the sqlite3 shell, which reads and writes the
// same file independently.
#include "DataDirectory.h"
#include "GuiTestSupport.h"
#include "ModelDatabase.h"
#include <wxNExceptions.h>
#include <wx/config.h>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace ModelDatabaseCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using namespace GuiTest;

namespace
{

// Compared as text with what sqlite_master holds, which keeps the column list as it was typed, so
// spacing and column order must match the statement the program runs, not only its meaning.
const std::string TemplatesSql = "CREATE TABLE Templates (Id INTEGER PRIMARY KEY, TemplateId TEXT NOT NULL, "
	"Template BLOB NOT NULL, Thumbnail BLOB)";
const std::string ImagesSql = "CREATE TABLE Images (Id INTEGER PRIMARY KEY, TemplateId INTEGER NOT NULL, "
	"BiometricType INTEGER NOT NULL, RecordIndex INTEGER NOT NULL, GenIndex INTEGER NOT NULL, "
	"FrameIndex INTEGER NOT NULL, Image BLOB NOT NULL)";

// Counts the notifications and what the records looked like at each.
class RecordingListener : public IDatabaseChangedListener
{
public:
	explicit RecordingListener(const ModelDatabase &database) : database_(database) {}
	void DatabaseChanged() override { counts.push_back(database_.GetCount()); }
	// One entry per call, holding the record count seen inside the callback. A first insert must
	// give 1; a 0 there would mean the listener was told before the record was added.
	std::vector<int> counts;

private:
	const ModelDatabase &database_;
};

// Does nothing when called; the test that uses it compares only its address.
class NoCheckedListener : public IDatabaseCheckedChangedListener
{
public:
	void CheckedChanged(int, bool) override {}
};

// Upper case, to match the output of SQLite's hex(). The loop takes unsigned chars because a
// negative char would index outside the digits: 0xC3 gives 12 and 3, so "C3".
std::string Hex(const std::string &bytes)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string hex;
	for (const unsigned char c : bytes)
	{
		hex += digits[c >> 4];
		hex += digits[c & 15];
	}
	return hex;
}

std::string Bytes(const wxMemoryBuffer &buffer)
{
	// The explicit length keeps zero bytes, at which a plain C string would end.
	return std::string(static_cast<const char *>(buffer.GetData()), buffer.GetDataLen());
}

std::string Utf8(const wxString &text)
{
	return std::string(text.utf8_str());
}

// Gives each test a home folder of its own, so the database always starts out absent and no test
// sees another's rows.
class ModelDatabaseTest : public ::testing::Test
{
protected:
	// The data folder has to exist after this, since some tests write the database file before the
	// first Open.
	void SetUp() override { InitDataDirectory(); }
	// Set hands back the previous configuration object, which the caller must delete. It goes
	// here, while home_ and the HOME setting still exist.
	void TearDown() override { delete wxConfigBase::Set(nullptr); }

	std::string DatabasePath() const { return home_.Path() + "/.Kelvarith/LumivaneSample/Lumivane.db"; }

	// Runs SQL in the sqlite3 shell on the database file; its output.
	std::string Shell(const std::string &sql) const { return Sqlite(DatabasePath(), sql); }

	// Row order in sqlite_master is the order of creation, so Templates comes before Images. The
	// shell puts "|" between columns and a newline between rows.
	std::string Schema() const { return Shell("SELECT type, name, sql FROM sqlite_master ORDER BY rowid"); }

	static void Insert(ModelDatabase &database, const wxString &identifier, const std::string &blob)
	{
		database.Insert(identifier, blob.data(), static_cast<int>(blob.size()));
	}

	// Must stay ahead of homeVariable_, whose initialiser reads the path. Destruction runs the
	// other way round, so the variable goes before the folder.
	TempDir home_;
	ScopedEnv homeVariable_{"HOME", home_.Path()};
};

TEST_F(ModelDatabaseTest, FirstOpenCreatesExactlyTheTwoTablesAndLoadsNothing)
{
	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	EXPECT_EQ(database.GetPath(), wxString(DatabasePath()));
	database.LoadAll();
	EXPECT_EQ(database.GetCount(), 0);
	EXPECT_EQ(Schema(), "table|Templates|" + TemplatesSql + "\ntable|Images|" + ImagesSql);
	EXPECT_EQ(database.GetChangedListener(), nullptr);
	EXPECT_EQ(database.GetCheckedChangedListener(), nullptr);
}

TEST_F(ModelDatabaseTest, ExistingTablesAreKeptWithTheirRows)
{
	{
		// The inner block closes this database before the shell writes to the file.
		ModelDatabase database;
		database.Open(wxS("Lumivane.db"));
	}
	// Ids that start at 41 cannot be confused with positions in the record list, which start at 0.
	Shell("INSERT INTO Templates VALUES(41, 'cup', x'00FF0102', NULL);"
		  "INSERT INTO Templates VALUES(42, 'box', x'', x'AB');");
	const std::string schema = Schema();

	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	database.LoadAll();
	EXPECT_EQ(Schema(), schema);
	ASSERT_EQ(database.GetCount(), 2);
	EXPECT_EQ(database.GetRecord(0).Id, 41);
	EXPECT_EQ(database.GetRecord(0).TemplateId, wxS("cup"));
	// The length is given because the model begins with a zero byte; without it the expected
	// string would be empty.
	EXPECT_EQ(Bytes(database.GetRecord(0).Template), std::string("\0\xff\x01\x02", 4));
	EXPECT_EQ(database.GetRecord(1).Id, 42);
	EXPECT_EQ(database.GetRecord(1).Template.GetDataLen(), 0u);
	// Loaded models take part in recognition at once.
	EXPECT_TRUE(database.GetRecord(0).checked);
	EXPECT_TRUE(database.GetRecord(1).checked);

	// Loading again replaces the records rather than adding to them.
	database.LoadAll();
	EXPECT_EQ(database.GetCount(), 2);
}

// Rows are outside input: a file made by another program may hold a table
// without the constraints, and anything in its columns.
TEST_F(ModelDatabaseTest, LooseRowsLoadWithDefaults)
{
	// Made before Open, so that Open meets a foreign table. Without types or a primary key, the Id
	// column takes NULL and numbers wider than 32 bits.
	Shell("CREATE TABLE Templates (Id, TemplateId, Template, Thumbnail);"
		  "INSERT INTO Templates VALUES(NULL, NULL, NULL, NULL);"
		  "INSERT INTO Templates VALUES(4294967301, 12, 'text', NULL);"
		  "INSERT INTO Templates VALUES(4294967295, 'x', x'07', NULL);"
		  "INSERT INTO Templates VALUES(9, CAST(x'61FF62' AS TEXT), x'', NULL);");
	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	// Only the missing table is created.
	EXPECT_EQ(Schema(), "table|Templates|CREATE TABLE Templates (Id, TemplateId, Template, Thumbnail)\n"
		"table|Images|" + ImagesSql);
	database.LoadAll();
	ASSERT_EQ(database.GetCount(), 4);
	EXPECT_EQ(database.GetRecord(0).Id, 0);
	EXPECT_EQ(database.GetRecord(0).TemplateId, wxString());
	EXPECT_EQ(database.GetRecord(0).Template.GetDataLen(), 0u);
	// 4294967301 is 2^32 + 5.
	EXPECT_EQ(database.GetRecord(1).Id, 5); // the low 32 bits
	EXPECT_EQ(database.GetRecord(1).TemplateId, wxS("12"));
	EXPECT_EQ(Bytes(database.GetRecord(1).Template), "text");
	// 4294967295 is 2^32 - 1: its low 32 bits are all ones, which read as a signed number give -1.
	EXPECT_EQ(database.GetRecord(2).Id, -1);
	// Text that is not UTF-8 loads as an empty identifier.
	EXPECT_EQ(database.GetRecord(3).Id, 9);
	// The byte FF occurs nowhere in valid UTF-8. The whole identifier is dropped, not just the bad
	// byte between "a" and "b".
	EXPECT_EQ(database.GetRecord(3).TemplateId, wxString());
}

TEST_F(ModelDatabaseTest, InsertAppendsConsecutiveIdsAndDeleteClosesTheGap)
{
	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	database.LoadAll();
	RecordingListener listener(database);
	// Attached after LoadAll, so the counts checked at the end cover only the two inserts and the
	// delete.
	database.SetChangedListener(&listener);

	Insert(database, wxS("cup"), std::string("\x01\x00\x02", 3));
	Insert(database, wxS("box"), "model");
	ASSERT_EQ(database.GetCount(), 2);
	// The first Id is read back rather than assumed; only the step of one to the next is required.
	const wxInt32 first = database.GetRecord(0).Id;
	EXPECT_EQ(database.GetRecord(1).Id, first + 1);
	EXPECT_EQ(database.GetRecord(0).TemplateId, wxS("cup"));
	EXPECT_EQ(Bytes(database.GetRecord(0).Template), std::string("\x01\x00\x02", 3));
	EXPECT_TRUE(database.GetRecord(0).checked);
	EXPECT_TRUE(database.GetRecord(1).checked);
	// The shell is a separate reader, so it sees only what has been committed. typeof tells a blob
	// from text with the same bytes, and "model" in hex is 6D6F64656C.
	EXPECT_EQ(Shell("SELECT Id, TemplateId, hex(Template), typeof(Template), Thumbnail IS NULL FROM Templates ORDER BY Id"),
		std::to_string(first) + "|cup|010002|blob|1\n" + std::to_string(first + 1) + "|box|6D6F64656C|blob|1");

	// The argument is a position in the record list, not an Id. The other record moves to position
	// 0 but keeps its Id, in memory and in the file.
	database.Delete(0);
	ASSERT_EQ(database.GetCount(), 1);
	EXPECT_EQ(database.GetRecord(0).Id, first + 1);
	EXPECT_EQ(database.GetRecord(0).TemplateId, wxS("box"));
	EXPECT_EQ(Shell("SELECT Id, TemplateId FROM Templates"), std::to_string(first + 1) + "|box");
	// Each change is heard once, after the records changed.
	EXPECT_EQ(listener.counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(ModelDatabaseTest, EmptyModelIsStoredAsAnEmptyBlob)
{
	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	// SQLite binds a null pointer as NULL, which the NOT NULL column would refuse, so an empty
	// model has to be bound as a blob of length zero.
	database.Insert(wxS("empty"), nullptr, 0);
	EXPECT_EQ(Shell("SELECT typeof(Template), length(Template) FROM Templates"), "blob|0");
	EXPECT_EQ(database.GetRecord(0).Template.GetDataLen(), 0u);
}

// An open database with one model, "cup", and a listener that has heard
// nothing yet.
class OneModelTest : public ModelDatabaseTest
{
protected:
	void SetUp() override
	{
		ModelDatabaseTest::SetUp();
		database.Open(wxS("Lumivane.db"));
		Insert(database, wxS("cup"), "m");
		// Attached last; otherwise the insert above would already have left a 1 in the counts.
		database.SetChangedListener(&listener);
	}

	ModelDatabase database;
	RecordingListener listener{database};
};

TEST_F(OneModelTest, BadArgumentsChangeNothing)
{
	// The unary plus turns each lambda into a plain function pointer, giving the list one common
	// type. With one record, positions 1 and -1 lie just outside the range; the inserts pass a
	// negative length, and a null pointer with a length of 1.
	for (auto call : {+[](ModelDatabase &d) { d.Delete(1); }, +[](ModelDatabase &d) { d.Delete(-1); },
		     +[](ModelDatabase &d) { d.Insert(wxS("x"), "m", -1); }, +[](ModelDatabase &d) { d.Insert(wxS("x"), nullptr, 1); }})
	{
		try
		{
			call(database);
			ADD_FAILURE() << "no exception";
		}
		catch (wxNException *pException)
		{
			// The exception arrives as a pointer that the catcher owns, so it is adopted before
			// anything else can leave the block. The exact kind is then asked of wx's class
			// information, as the catch names only the base class.
			std::unique_ptr<wxNException> adopted(pException);
			EXPECT_TRUE(adopted->IsKindOf(wxCLASSINFO(wxNArgumentException))) << adopted->ToString();
		}
	}
	EXPECT_EQ(database.GetCount(), 1);
	EXPECT_EQ(Shell("SELECT count(*) FROM Templates"), "1");
	EXPECT_TRUE(listener.counts.empty());
}

TEST_F(OneModelTest, ClearEmptiesBothTables)
{
	// Rows the program itself never writes.
	Shell("INSERT INTO Images VALUES(NULL, 1, 2, 3, 4, 5, x'00');"
		  "INSERT INTO Templates VALUES(NULL, 'other', x'01', NULL);");

	database.Clear();
	EXPECT_EQ(database.GetCount(), 0);
	EXPECT_EQ(Shell("SELECT (SELECT count(*) FROM Templates), (SELECT count(*) FROM Images)"), "0|0");
	// Clearing gives a single notification, sent when the records are already gone.
	EXPECT_EQ(listener.counts, std::vector<int>{0});
}

TEST_F(OneModelTest, FailingStatementThrowsAndLeavesTheDatabaseUsable)
{
	// With the table dropped behind the program's back, the part of Clear that empties Images must
	// fail.
	Shell("DROP TABLE Images;");
	EXPECT_THROW(database.Clear(), wxSQLite3Exception);
	EXPECT_TRUE(listener.counts.empty());
	// The next call gets the lock again.
	Insert(database, wxS("box"), "m");
	// Two records mean that "cup" outlived the failed Clear; had the list been emptied first,
	// there would be one.
	EXPECT_EQ(database.GetCount(), 2);
	EXPECT_EQ(listener.counts, std::vector<int>{2});
}

// Which of the database file and its folder this user may not write, and
// whether the database was opened before or after the rights were taken.
struct UnwritableCase
{
	const char *name;
	mode_t file, folder;
	// True makes the test open and load again once the rights are gone; false keeps using the
	// connection opened while writing was still allowed.
	bool openedAfter;
	// The reason the box gives, with "%s" for the folder.
	const char *reason;
};

void PrintTo(const UnwritableCase &unwritable, std::ostream *pOut)
{
	*pOut << unwritable.name;
}

// When both are read-only, the reason given is the file, not the folder. Each folder mode keeps
// the owner's search bit, without which the file could not be reached at all, even for reading.
const UnwritableCase unwritableCases[] = {
	{"FileAndFolderOpenedAfter", 0444, 0555, true, "the file cannot be written: Permission denied"},
	{"FileOpenedAfter", 0444, 0700, true, "the file cannot be written: Permission denied"},
	{"FileOpenedBefore", 0444, 0700, false, "the file cannot be written: Permission denied"},
	// SQLite writes its journal beside the file.
	{"FolderOpenedAfter", 0600, 0500, true, "its folder %s cannot be written: Permission denied"},
	{"FolderOpenedBefore", 0600, 0500, false, "its folder %s cannot be written: Permission denied"},
};

class UnwritableTest : public ModelDatabaseTest, public ::testing::WithParamInterface<UnwritableCase>
{
};

// Nothing is stored, and the text names the file, says why and what to do;
// once the rights are given, the next model goes in.
TEST_P(UnwritableTest, TheRefusalNamesTheFileWhyAndWhatToDo)
{
	const UnwritableCase &unwritable = GetParam();
	const std::string folder = home_.Path() + "/.Kelvarith/LumivaneSample";
	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	Insert(database, wxS("cup"), "m");
	EXPECT_EQ(database.GetRefusalText(), wxString());
	ScopedPermissionChecks permissions;
	// The model is stored before this, so the file already exists and has a row that must stay
	// readable.
	ASSERT_EQ(chmod(DatabasePath().c_str(), unwritable.file), 0);
	ASSERT_EQ(chmod(folder.c_str(), unwritable.folder), 0);
	if (unwritable.openedAfter)
	{
		database.Open(wxS("Lumivane.db"));
		database.LoadAll();
	}
	// Asked three times in this test: empty, then this text, then empty again. The answer has to
	// follow the present rights, not those found at Open.
	EXPECT_EQ(database.GetRefusalText(),
		wxS("The model database cannot be written, so models cannot be saved, removed or cleared.\n\nFile: ") +
			wxString(DatabasePath()) + wxS("\nReason: ") + wxString::Format(unwritable.reason, folder) +
			wxS("\n\nGive this user permission to write the file and its folder, or run the program as the user who "
				"owns them. Then try again."));
	EXPECT_EQ(database.GetCount(), 1);

	// The same object must recover without another Open, as the insert that follows goes straight
	// to it.
	ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
	ASSERT_EQ(chmod(DatabasePath().c_str(), 0600), 0);
	EXPECT_EQ(database.GetRefusalText(), wxString());
	Insert(database, wxS("box"), "m");
	EXPECT_EQ(Shell("SELECT TemplateId FROM Templates ORDER BY Id"), "cup\nbox");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableTest, ::testing::ValuesIn(unwritableCases),
	[](const ::testing::TestParamInfo<UnwritableCase> &info) { return std::string(info.param.name); });

TEST_F(ModelDatabaseTest, FileThatIsNoDatabaseFailsToOpen)
{
	// The temporary stream closes at the end of the statement, so the text is on disk before Open
	// reads it.
	std::ofstream(DatabasePath()) << "not a database, only text that is longer than its header would be";
	ModelDatabase database;
	EXPECT_THROW(database.Open(wxS("Lumivane.db")), wxSQLite3Exception);
}

TEST_F(ModelDatabaseTest, CheckedChangedListenerIsOnlyHeld)
{
	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	NoCheckedListener listener;
	database.SetCheckedChangedListener(&listener);
	EXPECT_EQ(database.GetCheckedChangedListener(), &listener);
	Insert(database, wxS("cup"), "m");
	// Taken off while the listener still exists: declared after the database, it is destroyed
	// first.
	database.SetCheckedChangedListener(nullptr);
	EXPECT_EQ(database.GetCheckedChangedListener(), nullptr);
}

// Identifiers are values, never SQL or format text.
TEST_F(ModelDatabaseTest, IdentifiersAreStoredAndReadBackVerbatim)
{
	const std::vector<wxString> identifiers = {wxS("%s%n"), wxS("'; drop table Templates; --"), wxS("?1 ?2 ; \" '"),
		wxString::FromUTF8("Tasse \xC3\xBC \xE6\x9D\xAF"), wxString(), wxS("Robert'); DELETE FROM Images; --")};
	{
		ModelDatabase database;
		database.Open(wxS("Lumivane.db"));
		// Each model is its identifier plus a zero byte and a quote, so a model cut at the zero,
		// or attached to the wrong row, shows up in the comparison.
		for (const wxString &identifier : identifiers) Insert(database, identifier, Utf8(identifier) + std::string("\0'", 2));
	}
	// Built in the shell's form, with newlines only between rows. The empty identifier gives
	// "|0027": nothing before the bar, then the two added bytes.
	std::string expected;
	for (const wxString &identifier : identifiers)
		expected += (expected.empty() ? "" : "\n") + Hex(Utf8(identifier)) + "|" + Hex(Utf8(identifier) + std::string("\0'", 2));
	EXPECT_EQ(Shell("SELECT hex(TemplateId), hex(Template) FROM Templates ORDER BY Id"), expected);
	// Had the text of an identifier run as SQL, the Templates table would be missing here.
	EXPECT_EQ(Schema(), "table|Templates|" + TemplatesSql + "\ntable|Images|" + ImagesSql);

	ModelDatabase database;
	database.Open(wxS("Lumivane.db"));
	database.LoadAll();
	ASSERT_EQ(database.GetCount(), static_cast<int>(identifiers.size()));
	for (int i = 0; i < database.GetCount(); ++i)
	{
		EXPECT_EQ(database.GetRecord(i).TemplateId, identifiers[i]);
		EXPECT_EQ(Bytes(database.GetRecord(i).Template), Utf8(identifiers[i]) + std::string("\0'", 2));
	}
}

}

} // namespace ModelDatabaseCases
