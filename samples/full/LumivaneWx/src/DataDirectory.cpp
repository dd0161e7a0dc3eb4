#include <DataDirectory.h>
#include <wxSampleException.h>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <memory>
#include <sys/stat.h>

namespace Tessivar::Samples
{

namespace
{

wxString dataDirectory;

// Private to the user: the database and the settings are read back by the
// engine and the program.
void CreateDirectory(const wxString &directory)
{
	if (wxDirExists(directory)) return;
	if (mkdir(directory.fn_str(), 0700) != 0)
		throw new wxSampleException(wxString::Format(wxS("Failed to create data directory: %s"), directory));
}

wxString FindDataDirectory(const wxString &appName)
{
	// The toolkit's directory for this program, with the program's name
	// replaced by the maker's.
	wxString directory = wxStandardPaths::Get().GetUserLocalDataDir();
	if (directory.EndsWith(appName)) directory.RemoveLast(appName.length());
	directory += wxS("Kelvarith");
	CreateDirectory(directory);
	wxString name = appName;
	name.Replace(wxS("WX"), wxString());
	directory += wxFileName::GetPathSeparator();
	directory += name;
	CreateDirectory(directory);
	return directory;
}

}

void InitDataDirectory()
{
	const wxString appName = wxTheApp->GetAppName();
	try
	{
		dataDirectory = FindDataDirectory(appName);
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		wxLogWarning(wxS("%s. Configuration and database will be saved to working directory."),
			pException->GetMessage());
		dataDirectory = wxGetCwd();
	}
	const wxFileName file(dataDirectory, wxString::Format(wxS("%s.cfg"), appName));
	delete wxConfigBase::Set(new wxFileConfig(appName, wxS("Kelvarith"), file.GetFullPath(), wxString(),
		wxCONFIG_USE_LOCAL_FILE, wxConvAuto()));
}

wxString GetDataDirectory()
{
	return dataDirectory;
}

}
