/*
 * Gives GUI tests control over their surroundings. Scoped objects change the camera configuration,
 * environment, working directory, capabilities, log target or dialog handling, and their
 * destructors put the earlier state back, so nested scopes of one kind must end in reverse order.
 * Other helpers pump the toolkit's events, make damaged databases and check drawn labels. Child
 * processes go through Start, which hands a Process with an open pipe to Finish, which drains the
 * pipe and reaps the child.
 */
#include "GuiTestSupport.h"
#include <KitWatchdog.h>
#include <NDevices.h>
#include <VgxMedia.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace GuiTest
{

PluggedCameras::PluggedCameras(HNModule (*moduleOf)(), const char *iniName, const std::string &folder,
	const std::string &ini)
	: hModule_(moduleOf())
{
	// The temporary stream closes at the end of this statement, so the file is complete before
	// Replug brings the module up again.
	std::ofstream(folder + "/" + iniName) << ini;
	EXPECT_GE(NDeviceManagerGetPluginManager(&hManager_), 0);
	// The call without a buffer gives the length, and a negative result counts as 0. A length of
	// 20 gives a buffer of 21 characters, one for the terminator, which the resize below cuts back
	// to the text before the first null.
	const NInt length = NPluginManagerGetPluginSearchDirectoryW(hManager_, nullptr, 0);
	previous_.assign(static_cast<size_t>(std::max<NInt>(length, 0)) + 1, u'\0');
	NPluginManagerGetPluginSearchDirectoryW(hManager_, previous_.data(), static_cast<NInt>(previous_.size()));
	previous_.resize(std::char_traits<char16_t>::length(previous_.c_str()));
	Replug(std::filesystem::path(folder).u16string());
}

PluggedCameras::~PluggedCameras()
{
	Replug(previous_);
}

void PluggedCameras::Replug(const std::u16string &directory)
{
	// The directory must be set before the module is plugged again, as the plug is what makes the
	// new one take effect.
	EXPECT_GE(NPluginManagerSetPluginSearchDirectoryW(hManager_, directory.c_str()), 0);
	NInt count = 0;
	NPluginManagerGetPluginCount(hManager_, &count);
	for (NInt i = 0; i < count; ++i)
	{
		HNPlugin hPlugin = nullptr;
		HNPluginModule hModule = nullptr;
		NPluginManagerGetPlugin(hManager_, i, &hPlugin);
		NPluginGetModule(hPlugin, &hModule);
		if (static_cast<void *>(hModule) != static_cast<void *>(hModule_)) continue;
		EXPECT_GE(NPluginUnplug(hPlugin), 0);
		EXPECT_GE(NPluginPlug(hPlugin), 0);
	}
}

MediaCameras::MediaCameras(const std::string &folder, const std::string &ini)
	: PluggedCameras(VgxMediaModuleOf, "VgxMedia.ini", folder, ini)
{
}

namespace
{

// The ScopedShownDialogs alive; GUI thread only.
int shownDialogScopes = 0;

void CollectLabels(wxWindow *pWindow, wxString &text)
{
	if (auto *pStatic = dynamic_cast<wxStaticText *>(pWindow); pStatic && !pStatic->GetLabel().empty())
		text << (text.empty() ? wxS("") : wxS("\n")) << pStatic->GetLabel();
	for (wxWindow *pChild : pWindow->GetChildren()) CollectLabels(pChild, text);
}

// What the dialog says: a message box's message, the exception dialog's
// report, else the labels it shows.
wxString TextOf(wxDialog *pDialog)
{
	if (auto *pException = dynamic_cast<Tessivar::Gui::wxExceptionDlg *>(pDialog)) return pException->GetText();
	wxString text;
	if (auto *pMessage = dynamic_cast<wxMessageDialog *>(pDialog))
	{
		text = pMessage->GetMessage();
		if (!pMessage->GetExtendedMessage().empty()) text << wxS("\n") << pMessage->GetExtendedMessage();
		return text;
	}
	CollectLabels(pDialog, text);
	return text;
}

}

int UnansweredDialogs::Enter(wxDialog *pDialog)
{
	// wxID_NONE lets ShowModal go on as usual; any other value becomes its result without the
	// dialog being shown.
	if (shownDialogScopes > 0) return wxID_NONE;
	ADD_FAILURE() << "a dialog no test expected was shown, and ended at once: \""
				  << pDialog->GetTitle().utf8_string() << "\": " << TextOf(pDialog).utf8_string();
	return wxID_CANCEL;
}

ScopedShownDialogs::ScopedShownDialogs()
{
	// A count and not a flag, so that when an inner scope ends, an outer one still lets dialogs
	// show.
	++shownDialogScopes;
}

ScopedShownDialogs::~ScopedShownDialogs()
{
	--shownDialogScopes;
}

ScopedEnv::ScopedEnv(const char *name, const std::string &value) : name_(name)
{
	// The old value is copied before setenv, which may invalidate the pointer from getenv. had_
	// tells a variable that was unset from one that was set but empty, so the destructor knows
	// whether to remove or restore it.
	const char *old = getenv(name);
	had_ = old != nullptr;
	if (old) old_ = old;
	setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
	if (had_)
		setenv(name_.c_str(), old_.c_str(), 1);
	else
		unsetenv(name_.c_str());
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string &path) : old_(std::filesystem::current_path())
{
	std::filesystem::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
	std::filesystem::current_path(old_);
}

namespace
{

// Reads or sets the effective capabilities of the calling thread (pid 0) as two 32-bit words. For
// SYS_capset, data must already hold the result of a SYS_capget: its permitted and inheritable
// sets are sent back as they are. On failure effective keeps its values.
bool Capabilities(int call, unsigned effective[2], __user_cap_data_struct data[2])
{
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	if (call == SYS_capset)
	{
		data[0].effective = effective[0];
		data[1].effective = effective[1];
	}
	if (syscall(call, &header, data) != 0) return false;
	effective[0] = data[0].effective;
	effective[1] = data[1].effective;
	return true;
}

}

ScopedPermissionChecks::ScopedPermissionChecks()
{
	__user_cap_data_struct data[2] = {};
	Capabilities(SYS_capget, saved_, data);
	// Both capabilities have numbers below 32, so only the first word changes: 0xF becomes 0x9, as
	// bits 1 and 2 are cleared. The permitted set stays whole, which is what allows the destructor
	// to raise them again.
	unsigned lowered[2] = {saved_[0] & ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH)), saved_[1]};
	EXPECT_TRUE(Capabilities(SYS_capset, lowered, data));
}

ScopedPermissionChecks::~ScopedPermissionChecks()
{
	__user_cap_data_struct data[2] = {};
	unsigned current[2];
	// Read again only to fill the permitted and inheritable sets in data; sending the zeros from
	// its initialisation would give those sets up.
	Capabilities(SYS_capget, current, data);
	Capabilities(SYS_capset, saved_, data);
}

// records is declared before previous_, so it already exists when this object becomes the active
// target.
LogCapture::LogCapture() : previous_(wxLog::SetActiveTarget(this))
{
}

LogCapture::~LogCapture()
{
	wxLog::SetActiveTarget(previous_);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString &message, const wxLogRecordInfo &)
{
	records.emplace_back(level, message);
}

void Settle()
{
	// Ten rounds of at least 5 ms give input from the X server time to arrive. The true passed to
	// Yield makes a nested call return quietly instead of asserting.
	for (int i = 0; i < 10; ++i)
	{
		wxMilliSleep(5);
		wxTheApp->Yield(true);
	}
}

bool PumpUntil(const std::function<bool()> &done)
{
	// In fractional seconds: no limit the guard takes can overflow it.
	const std::chrono::duration<double> bound = KitTest::TestTimeLimit() / 4.0;
	const auto deadline = std::chrono::steady_clock::now() + bound;
	while (std::chrono::steady_clock::now() < deadline)
	{
		wxTheApp->ProcessPendingEvents();
		if (done()) return true;
		wxTheApp->ProcessIdle();
		wxMilliSleep(1);
	}
	return false;
}

int ModeOf(const std::string &path)
{
	struct stat status;
	if (stat(path.c_str(), &status) != 0) return -1;
	// Drops the file type but keeps the set-user, set-group and sticky bits: 0100644 becomes 0644.
	return status.st_mode & 07777;
}

std::string ReadFile(const std::string &path)
{
	std::ifstream file(path);
	std::stringstream text;
	// A missing file gives an empty string, just as an empty one does, so callers can't tell the
	// two apart here.
	text << file.rdbuf();
	return text.str();
}

Process Start(const std::vector<std::string> &argv, const std::vector<std::string> &set,
	const std::vector<std::string> &unset)
{
	std::vector<std::string> environment;
	for (char **p = environ; *p; ++p)
	{
		const std::string entry = *p;
		// Names are compared whole, up to the equals sign: with LANG=C in set, an inherited
		// LANG=de is dropped but LANGUAGE=de stays. A name in both set and unset ends up set, as
		// set is appended afterwards.
		const std::string name = entry.substr(0, entry.find('='));
		bool drop = false;
		for (const std::string &changed : set) drop |= changed.substr(0, changed.find('=')) == name;
		for (const std::string &removed : unset) drop |= removed == name;
		if (!drop) environment.push_back(entry);
	}
	environment.insert(environment.end(), set.begin(), set.end());

	std::vector<char *> args, env;
	// These pointers lead into the strings of argv and environment, so neither may change before
	// the spawn.
	for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
	args.push_back(nullptr);
	for (const std::string &entry : environment) env.push_back(const_cast<char *>(entry.c_str()));
	env.push_back(nullptr);

	int pipeFds[2];
	Process process;
	// Close-on-exec keeps the pipe's own descriptors out of every child; the copies made by dup2
	// stay open. A write end inherited by some other child would hold back the end of the output.
	if (pipe2(pipeFds, O_CLOEXEC) != 0) return process;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
	pid_t pid = -1;
	// posix_spawn does not search PATH, so argv must begin with a path to the program. When it
	// fails, pid stays -1.
	if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) process.pid = pid;
	posix_spawn_file_actions_destroy(&actions);
	// The parent's write end has to go, or the read in Finish would never see the end of the
	// output.
	close(pipeFds[1]);
	process.output = pipeFds[0];
	return process;
}

std::pair<int, std::string> Finish(Process &process)
{
	std::string output;
	char buffer[4096];
	// The output is read to its end before the wait: a child that writes more than the pipe holds
	// would otherwise block and never exit.
	for (ssize_t n; (n = read(process.output, buffer, sizeof buffer)) > 0;) output.append(buffer, n);
	close(process.output);
	int status = 0;
	waitpid(process.pid, &status, 0);
	return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Capture(const std::string &command)
{
	std::string output;
	if (FILE *pipe = popen(command.c_str(), "r"))
	{
		// Lines longer than 255 characters come in pieces that join up again. Only standard output
		// is caught; standard error goes where the test program's own does.
		char buffer[256];
		while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
		pclose(pipe);
	}
	while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
	return output;
}

std::string WindowSearch(int pid, const std::string &pattern, bool wait)
{
	return std::string("xdotool search ") + (wait ? "--sync " : "") + "--all --onlyvisible --pid " +
		std::to_string(pid) + " --name '" + pattern + "'";
}

std::string Sqlite(const std::string &databasePath, const std::string &sql)
{
	Process shell = Start({"/usr/bin/sqlite3", "-batch", databasePath, sql}, {});
	if (shell.pid <= 0)
	{
		ADD_FAILURE() << "sqlite3 did not start";
		return std::string();
	}
	auto [code, output] = Finish(shell);
	// The output includes standard error, so a failure shows sqlite3's own message beside the
	// statement.
	EXPECT_EQ(code, 0) << sql << ": " << output;
	while (!output.empty() && output.back() == '\n') output.pop_back();
	return output;
}

namespace
{

void WriteRandomBytes(const std::string &path)
{
	std::ofstream file(path, std::ios::binary);
	unsigned state = 20251215u;
	for (int i = 0; i < 5000; ++i)
	{
		// The fixed start value gives the same bytes in every run. Unsigned overflow wraps, and
		// the bytes come from bits 16 to 23 because the low bits of such a generator repeat
		// quickly.
		state = state * 1103515245u + 12345u;
		file.put(static_cast<char>(state >> 16));
	}
}

// The program's schema with 40 models of 2000 bytes, made by sqlite3 and
// then cut short.
void WriteTruncatedDatabase(const std::string &path)
{
	Sqlite(path,
		"CREATE TABLE Templates (Id INTEGER PRIMARY KEY, TemplateId TEXT NOT NULL, Template BLOB NOT NULL, "
		"Thumbnail BLOB);"
		"CREATE TABLE Images (Id INTEGER PRIMARY KEY, TemplateId INTEGER NOT NULL, BiometricType INTEGER NOT NULL, "
		"RecordIndex INTEGER NOT NULL, GenIndex INTEGER NOT NULL, FrameIndex INTEGER NOT NULL, Image BLOB NOT NULL);"
		"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
		"INSERT INTO Templates(TemplateId, Template) SELECT 'model ' || i, randomblob(2000) FROM n;");
	// The 40 blobs alone take 80,000 bytes. Were the file shorter than 20,000, resize_file would
	// extend it with zeros instead of cutting it.
	EXPECT_GT(std::filesystem::file_size(path), 20000u);
	std::filesystem::resize_file(path, 20000);
}

}

const DamagedDatabase DamagedDatabases[2] = {{"random bytes", WriteRandomBytes}, {"truncated", WriteTruncatedDatabase}};

void PrintTo(const DamagedDatabase &damage, std::ostream *pOut)
{
	*pOut << damage.name;
}

void PrintTo(const LabelScene &scene, std::ostream *pOut)
{
	*pOut << scene.models << " labels from (" << scene.centre.x << ", " << scene.centre.y << ") on "
		  << scene.picture.x << " x " << scene.picture.y;
}

std::vector<LabelScene> LabelScenes(const std::vector<wxSize> &pictures, const std::vector<int> &counts)
{
	std::vector<LabelScene> scenes;
	for (const wxSize &picture : pictures)
		for (int models : counts)
		{
			// For 640 x 480 the scenes start at (320, 240), at the last pixel (639, 479), and at
			// (213, 160) with a step of (4, 2). Two pictures with three counts make 18 scenes.
			for (const wxPoint centre : {wxPoint(picture.x / 2, picture.y / 2), wxPoint(picture.x - 1, picture.y - 1)})
				scenes.push_back({models, centre, wxPoint(0, 0), picture});
			scenes.push_back({models, wxPoint(picture.x / 3, picture.y / 3), wxPoint(4, 2), picture});
		}
	return scenes;
}

wxString SceneModelName(int i)
{
	return wxString::Format(wxS("box%d"), i + 1);
}

int SceneModelScore(int i)
{
	// Scores fall as i grows: 637982, 630063, and 582549 for i = 7. They keep six figures up to i
	// = 67.
	return 637982 - 7919 * i;
}

bool IsFormOfLabel(const wxString &drawn, const wxString &label)
{
	if (drawn == label) return true;
	// The last bracket counts, so "a (b) (12)" has the name "a (b)". A label that doesn't end in a
	// bracket is all name.
	const size_t open = label.rfind(wxS(" ("));
	const wxString name = label.EndsWith(wxS(")")) && open != wxString::npos ? label.Left(open) : label;
	if (drawn == name) return true;
	const wxString ellipsis(wxS("\u2026"));
	// "bo…" passes for "box1 (637982)", but an ellipsis alone does not, as at least one character
	// of the name must remain.
	return drawn.length() > ellipsis.length() && drawn.EndsWith(ellipsis) &&
		name.StartsWith(drawn.Left(drawn.length() - ellipsis.length()));
}

void TextRecordingDCImpl::DoDrawText(const wxString &text, wxCoord x, wxCoord y)
{
	// Measured by the context itself, also where a test's context answers
	// measures of its own.
	wxCoord width = 0, height = 0;
	wxGCDCImpl::DoGetTextExtent(text, &width, &height, nullptr, nullptr, nullptr);
	drawn.push_back({text, wxPoint(x, y), wxSize(width, height), GetTextForeground(), GetTextBackground()});
}

void ExpectInsideAndApart(const std::vector<wxRect> &labels, const wxRect &picture)
{
	for (size_t i = 0; i < labels.size(); ++i)
	{
		// Checked on its own because an empty rectangle intersects nothing and would pass the
		// overlap check. Labels that only touch pass too: one 10 wide at x = 0 and another at x =
		// 10 share no pixel.
		EXPECT_FALSE(labels[i].IsEmpty()) << i;
		EXPECT_TRUE(picture.Contains(labels[i])) << i << " at " << labels[i].x << ", " << labels[i].y;
		for (size_t j = 0; j < i; ++j) EXPECT_FALSE(labels[i].Intersects(labels[j])) << i << " over " << j;
	}
}

}
