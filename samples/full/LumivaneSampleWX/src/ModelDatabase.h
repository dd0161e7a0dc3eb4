#ifndef MODEL_DATABASE_H_INCLUDED
#define MODEL_DATABASE_H_INCLUDED

// The learned models of the program: table Templates of an SQLite file in
// the data directory and the list of its rows in memory.

#include <wx/buffer.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/wxsqlite3.h>
#include <memory>
#include <vector>

class wxWindow;

namespace Tessivar::Samples
{

// Hears every change of the database's record list (the main frame).
class IDatabaseChangedListener
{
public:
	virtual void DatabaseChanged() = 0;

protected:
	~IDatabaseChangedListener() = default;
};

// Follows the models' check boxes (the recognition task); called by the
// frame once it has stored the new flag in the record.
class IDatabaseCheckedChangedListener
{
public:
	virtual void CheckedChanged(int recordIndex, bool checked) = 0;

protected:
	~IDatabaseCheckedChangedListener() = default;
};

// One model.  Copies share the Template buffer.
struct ModelRecord
{
	// The low 32 bits of the row id.
	wxInt32 Id = 0;
	wxString TemplateId;
	// The serialised engine model, as the engine wrote it.
	wxMemoryBuffer Template;
	// Only checked models enter recognition.
	bool checked = true;
};

// Every statement is one of a fixed set of texts; values only ever reach
// SQLite as bound parameters.  A failing SQLite call throws
// wxSQLite3Exception.  All calls come from the GUI thread.
class ModelDatabase
{
public:
	ModelDatabase();
	~ModelDatabase();
	ModelDatabase(const ModelDatabase &) = delete;
	ModelDatabase &operator=(const ModelDatabase &) = delete;

	// Opens (creating when needed) fileName in the data directory and
	// creates the tables it lacks.  On failure the connection is closed and
	// the file left as it was.
	void Open(const wxString &fileName);
	// Replaces the records by the rows of the file; notifies nobody.  On
	// failure the connection is closed, so that a damaged file is never
	// written to, and the records read so far are kept.
	void LoadAll();
	// Stores a new model and appends its record.
	void Insert(const wxString &identifier, const void *blob, int length);
	// Removes the record at index from the file and the list.
	void Delete(int index);
	// Empties both tables and the list.
	void Clear();

	const wxString &GetPath() const { return path_; }
	// False after Open or LoadAll failed: nothing can be stored.
	bool IsOpen() const { return database_.IsOpen(); }
	// For the user, when the database is not open: which file failed, why
	// (reason, or else SQLite's message), and what to do about it.
	wxString GetUnavailableText(const wxString &reason = wxString()) const;
	// For the user, when nothing can be stored now: the database is not
	// open, or this user cannot write its file or folder (which file, why
	// and what to do).  Empty when models can be stored.  Asks the file
	// system each time: rights change while the program runs.
	wxString GetRefusalText();
	// False, after telling the user in a box over pParent why and what to
	// do, when nothing can be stored now.
	bool IsUsable(wxWindow *pParent);
	// SQLite's message of the failure of Open or LoadAll; empty while the
	// database is usable.
	const wxString &GetFailure() const { return failure_; }
	int GetCount() const { return static_cast<int>(records_.size()); }
	ModelRecord &GetRecord(int index) { return *records_.at(static_cast<size_t>(index)); }
	const ModelRecord &GetRecord(int index) const { return *records_.at(static_cast<size_t>(index)); }

	// Called after every change of the records, with the records already
	// changed; it must not call LoadAll, Insert, Delete or Clear.
	IDatabaseChangedListener *GetChangedListener() const { return changedListener_; }
	void SetChangedListener(IDatabaseChangedListener *pListener) { changedListener_ = pListener; }
	// Only held here; the frame calls it.
	IDatabaseCheckedChangedListener *GetCheckedChangedListener() const { return checkedChangedListener_; }
	void SetCheckedChangedListener(IDatabaseCheckedChangedListener *pListener) { checkedChangedListener_ = pListener; }

private:
	void Append(wxInt32 id, const wxString &identifier, const void *blob, size_t length);
	void NotifyChanged();
	void CloseQuietly() noexcept;

	wxString path_;
	// Why Open or LoadAll failed; empty while the database is usable.
	wxString failure_;
	std::vector<std::unique_ptr<ModelRecord>> records_;
	wxMutex lock_;
	wxSQLite3Database database_;
	IDatabaseChangedListener *changedListener_ = nullptr;
	IDatabaseCheckedChangedListener *checkedChangedListener_ = nullptr;
};

}

#endif
