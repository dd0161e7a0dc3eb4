#include "ModelDatabase.h"
#include "DataDirectory.h"
#include <wxNExceptions.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace Tessivar::Samples
{

namespace
{

// The schema and the statements: fixed texts, never built from values.
const wxString CreateTemplates = wxS(
	"CREATE TABLE Templates (Id INTEGER PRIMARY KEY, TemplateId TEXT NOT NULL, Template BLOB NOT NULL, "
	"Thumbnail BLOB);");
const wxString CreateImages = wxS(
	"CREATE TABLE Images (Id INTEGER PRIMARY KEY, TemplateId INTEGER NOT NULL, BiometricType INTEGER NOT NULL, "
	"RecordIndex INTEGER NOT NULL, GenIndex INTEGER NOT NULL, FrameIndex INTEGER NOT NULL, Image BLOB NOT NULL);");
const wxString SelectAll = wxS("SELECT Id, TemplateId, Template FROM Templates");
const wxString InsertTemplate =
	wxS("INSERT INTO Templates(Id, TemplateId, Template, Thumbnail) VALUES(NULL, ?1, ?2, NULL)");
const wxString DeleteTemplate = wxS("DELETE FROM Templates WHERE Id = ?1");
const wxString DeleteTemplates = wxS("DELETE FROM Templates");
const wxString DeleteImages = wxS("DELETE FROM Images");

const int BusyTimeout = 60000;

// SQLite's reason for a failure.  wxSQLite3 puts the text of the failure's
// code and the code itself before SQLite's message, which for most
// failures is that text again.
wxString ReasonOf(const wxSQLite3Exception &e)
{
	const wxString message = e.GetMessage();
	const int at = message.Find(wxS("]: "));
	return at == wxNOT_FOUND ? message : message.Mid(static_cast<size_t>(at) + 3);
}

// Records keep the low 32 bits of a row id.
wxInt32 LowBits(const wxLongLong &rowId)
{
	return static_cast<wxInt32>(static_cast<wxUint32>(rowId.GetLo()));
}

}

ModelDatabase::ModelDatabase() = default;

ModelDatabase::~ModelDatabase()
{
	CloseQuietly();
}

void ModelDatabase::CloseQuietly() noexcept
{
	try
	{
		if (database_.IsOpen()) database_.Close();
	}
	catch (const wxSQLite3Exception &)
	{
		// Nothing is pending on the connection; a failed close loses nothing.
	}
}

void ModelDatabase::Open(const wxString &fileName)
{
	path_ = wxFileName(GetDataDirectory(), fileName).GetFullPath();
	failure_.clear();
	records_.clear();
	if (database_.IsOpen()) database_.Close();
	try
	{
		database_.Open(path_, wxString(), WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
		database_.SetBusyTimeout(BusyTimeout);
		if (!database_.TableExists(wxS("Templates"))) database_.ExecuteUpdate(CreateTemplates);
		if (!database_.TableExists(wxS("Images"))) database_.ExecuteUpdate(CreateImages);
	}
	catch (const wxSQLite3Exception &e)
	{
		// A file that is no database, or a damaged one, is left as it is:
		// every later call fails without touching it.
		failure_ = ReasonOf(e);
		CloseQuietly();
		throw;
	}
	changedListener_ = nullptr;
	checkedChangedListener_ = nullptr;
}

void ModelDatabase::LoadAll()
{
	const wxMutexLocker locker(lock_);
	records_.clear();
	try
	{
		wxSQLite3ResultSet rows = database_.ExecuteQuery(SelectAll);
		while (rows.NextRow())
		{
			// Rows are outside input: any column may be NULL or of another
			// type.
			int length = 0;
			const unsigned char *blob = rows.GetBlob(2, length);
			Append(LowBits(rows.GetInt64(0, 0)), rows.GetString(1), blob, blob ? static_cast<size_t>(length) : 0);
		}
	}
	catch (const wxSQLite3Exception &e)
	{
		// A file whose rows cannot all be read is damaged: writing into it
		// could lose what is still there.
		failure_ = ReasonOf(e);
		CloseQuietly();
		throw;
	}
}

wxString ModelDatabase::GetUnavailableText(const wxString &reason) const
{
	wxString text = wxString::Format(wxS("The model database could not be opened, so models cannot be saved, "
		"removed or cleared.\n\nFile: %s\n"), path_);
	const wxString &why = reason.empty() ? failure_ : reason;
	if (!why.empty()) text << wxS("Reason: ") << why << (why.EndsWith(wxS("\n")) ? wxS("") : wxS("\n"));
	// No file to move: the folder could not take a new one.
	if (const wxString cannotWrite = GetWriteFailure(path_); !wxFileName::FileExists(path_) && !cannotWrite.empty())
	{
		text << wxS("Reason: ") << cannotWrite << wxS("\n\n") << GetWriteAdvice()
			 << wxS(" Then start the program again: it will create a new, empty database.");
		return text;
	}
	text << wxS("\nClose the program, move this file to another folder (or delete it if its models are not "
		"needed), then start the program again: it will create a new, empty database.");
	return text;
}

wxString ModelDatabase::GetRefusalText()
{
	if (!IsOpen()) return GetUnavailableText();
	wxString why = GetWriteFailure(path_);
	if (why.empty() && database_.IsReadOnly())
	{
		// SQLite opened a file this user could not write for reading only:
		// the rights given since, the connection opens again to write.
		try
		{
			database_.Close();
			database_.Open(path_, wxString(), WXSQLITE_OPEN_READWRITE);
			database_.SetBusyTimeout(BusyTimeout);
		}
		catch (const wxSQLite3Exception &e)
		{
			failure_ = ReasonOf(e);
			CloseQuietly();
			return GetUnavailableText();
		}
		if (database_.IsReadOnly()) why = wxS("SQLite opens it for reading only");
	}
	if (why.empty()) return wxString();
	return wxString::Format(wxS("The model database cannot be written, so models cannot be saved, removed or "
		"cleared.\n\nFile: %s\nReason: %s\n\n%s Then try again."),
		path_, why, GetWriteAdvice());
}

bool ModelDatabase::IsUsable(wxWindow *pParent)
{
	const wxString refusal = GetRefusalText();
	if (refusal.empty()) return true;
	wxMessageBox(refusal, wxS("Message"), wxOK | wxCENTRE, pParent);
	return false;
}

void ModelDatabase::Insert(const wxString &identifier, const void *blob, int length)
{
	if (length < 0) RaiseArgumentOutOfRange(wxS("length"));
	if (!blob && length > 0) RaiseArgumentNull(wxS("blob"));
	const wxMutexLocker locker(lock_);
	wxSQLite3Statement statement = database_.PrepareStatement(InsertTemplate);
	statement.Bind(1, identifier);
	// A zero-length blob still binds as a blob, never as NULL.
	static const unsigned char none = 0;
	statement.Bind(2, blob ? static_cast<const unsigned char *>(blob) : &none, length);
	statement.ExecuteUpdate();
	Append(LowBits(database_.GetLastRowId()), identifier, blob, static_cast<size_t>(length));
	NotifyChanged();
}

void ModelDatabase::Delete(int index)
{
	if (index < 0) RaiseArgumentOutOfRange(wxS("index"));
	if (index >= GetCount()) RaiseArgumentOutOfRange(wxS("index"), wxS("is greater than or equal to GetCount()"));
	const wxMutexLocker locker(lock_);
	wxSQLite3Statement statement = database_.PrepareStatement(DeleteTemplate);
	statement.Bind(1, records_[static_cast<size_t>(index)]->Id);
	statement.ExecuteUpdate();
	records_.erase(records_.begin() + index);
	NotifyChanged();
}

void ModelDatabase::Clear()
{
	const wxMutexLocker locker(lock_);
	database_.ExecuteUpdate(DeleteTemplates);
	database_.ExecuteUpdate(DeleteImages);
	records_.clear();
	NotifyChanged();
}

void ModelDatabase::Append(wxInt32 id, const wxString &identifier, const void *blob, size_t length)
{
	auto record = std::make_unique<ModelRecord>();
	record->Id = id;
	record->TemplateId = identifier;
	if (length > 0) record->Template.AppendData(blob, length);
	// Checked from the start: a model just saved or found in the file is
	// recognised without a further click.
	record->checked = true;
	records_.push_back(std::move(record));
}

void ModelDatabase::NotifyChanged()
{
	if (changedListener_) changedListener_->DatabaseChanged();
}

}
