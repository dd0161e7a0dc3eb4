#include <DataDirectory.h>
#include <wxSampleException.h>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Tessivar::Samples
{

namespace
{

wxString dataDirectory;
wxString configurationFile;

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
	configurationFile = file.GetFullPath();
	delete wxConfigBase::Set(new wxFileConfig(appName, wxS("Kelvarith"), configurationFile, wxString(),
		wxCONFIG_USE_LOCAL_FILE, wxConvAuto()));
}

wxString GetDataDirectory()
{
	return dataDirectory;
}

namespace
{

// The system's reason when this user may not do what mode asks of path;
// empty when it may.  The thread's own rights decide, as they decide the
// write that follows.
wxString AccessFailure(const wxString &path, int mode)
{
	if (faccessat(AT_FDCWD, path.fn_str(), mode, AT_EACCESS) == 0) return wxString();
	return wxString(std::strerror(errno), wxConvLibc);
}

}

wxString GetWriteFailure(const wxString &path)
{
	const wxFileName file(path);
	if (file.FileExists())
		if (const wxString why = AccessFailure(path, W_OK); !why.empty())
			return wxString::Format(wxS("the file cannot be written: %s"), why);
	const wxString folder = file.GetPath();
	if (const wxString why = AccessFailure(folder.empty() ? wxString(wxS(".")) : folder, W_OK | X_OK); !why.empty())
		return wxString::Format(wxS("its folder %s cannot be written: %s"), folder, why);
	return wxString();
}

wxString GetWriteAdvice()
{
	return wxS("Give this user permission to write the file and its folder, or run the program as the user who "
		"owns them.");
}

void SaveConfiguration()
{
	wxConfigBase *config = wxConfigBase::Set(nullptr);
	if (!config) return;
	bool saved = false;
	{
		// The toolkit says only "can't open user configuration file.", and
		// says it again as the configuration is freed.
		const wxLogNull quiet;
		saved = config->Flush();
		delete config;
	}
	if (saved) return;
	wxString why = GetWriteFailure(configurationFile);
	if (why.empty()) why = wxS("the file could not be written");
	wxLogError(wxS("Failed to save settings to %s: %s. The settings of this session are not kept. %s"),
		configurationFile, why, GetWriteAdvice());
}

}
