/*
 * Supplies still pictures from a list of file names, reading a picture only when its index is
 * asked for. A source is used in two steps: Open runs a dialog and stores the choice, then Load
 * tells whether there is anything to show. For a directory, Load is also where the search runs,
 * with the traverser filling the list. Counts, names and pictures are then all taken from that
 * list.
 */
#include "ImageLoader.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace Tessivar::Samples
{

using Images::wxNImage;

// Collects the full names of the files a traversal finds whose names match
// a pattern, going into every subdirectory it can open.  Names match
// without case, as the image formats match them.
class DirTraverser : public wxDirTraverser
{
public:
	DirTraverser(wxArrayString *pFiles, const wxString &patterns) : pFiles_(pFiles)
	{
		// The null character turns off the backslash escapes of wxSplit. Empty parts are dropped:
		// "*.JPG;;*.png" gives "*.jpg" and "*.png".
		for (const wxString &pattern : wxSplit(patterns, wxS(';'), wxS('\0')))
			if (!pattern.empty()) patterns_.push_back(pattern.Lower());
	}

	wxDirTraverseResult OnFile(const wxString &fileName) override
	{
		const wxString name = wxFileName(fileName).GetFullName().Lower();
		for (const wxString &pattern : patterns_)
			if (wxMatchWild(pattern, name, false))
			{
				// The loop ends at the first match, so a file that fits two patterns is listed
				// once.
				pFiles_->Add(fileName);
				break;
			}
		return wxDIR_CONTINUE;
	}
	wxDirTraverseResult OnDir(const wxString &) override { return wxDIR_CONTINUE; }
	wxDirTraverseResult OnOpenError(const wxString &) override { return wxDIR_IGNORE; }

private:
	wxArrayString *pFiles_;
	wxArrayString patterns_;
};

// Clears the list first and returns true only if it ends up with a file in it; an unreadable
// directory and one without matches both give false and an empty list.
bool FindImageFiles(const wxString &directory, const wxString &patterns, wxArrayString *pFiles)
{
	if (!pFiles) RaiseArgumentNull(wxS("pFiles"));
	pFiles->clear();
	if (directory.empty()) return false;
	wxDir reader;
	{
		// The frame reports a directory it cannot read in its own words.
		const wxLogNull quiet;
		if (!reader.Open(directory)) return false;
	}
	DirTraverser traverser(pFiles, patterns);
	// Links to directories are not followed: one that points back up the
	// tree would make the traversal endless.
	if (reader.Traverse(traverser, wxString(), wxDIR_DEFAULT | wxDIR_NO_FOLLOW) == static_cast<size_t>(-1))
	{
		pFiles->clear();
		return false;
	}
	// Fixes the order of the frames, by plain comparison of the full names: "10.png" comes before
	// "2.png".
	pFiles->Sort();
	return !pFiles->empty();
}

wxString ImageLoader::GetName(int)
{
	return wxString();
}

wxString ImageLoader::UnreadableText(int)
{
	return wxS("Failed to load frame. The file is there, but this frame of it cannot be read.");
}

wxString ImageListLoader::UnreadableText(int index)
{
	if (!IsFourColourJpeg(FileAt(index))) return ImageLoader::UnreadableText(index);
	return wxS("Failed to load picture. It is a JPEG picture in CMYK colours, which this program cannot read: "
			   "convert it to RGB colours (an image editor can) and load it again.");
}

bool ImageListLoader::Load()
{
	return !files_.empty();
}

int ImageListLoader::GetCount()
{
	return static_cast<int>(files_.size());
}

// Raises for an index outside the list; GetImage, GetName and UnreadableText rely on this check.
const wxString &ImageListLoader::FileAt(int index) const
{
	if (index < 0 || static_cast<size_t>(index) >= files_.size()) RaiseArgumentOutOfRange(wxS("index"));
	return files_[static_cast<size_t>(index)];
}

// The caller owns the picture returned.
wxNImage *ImageListLoader::GetImage(int index)
{
	return LoadImageFile(FileAt(index));
}

wxString ImageListLoader::GetName(int index)
{
	return FileAt(index);
}

bool ImageFileLoader::Open(wxWindow *pParent)
{
	wxFileDialog dialog(pParent, wxS("Choose image(s) for learning/recognition"), wxString(), wxString(),
		ImageFileWildcard(), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_CHANGE_DIR, wxDefaultPosition,
		wxDefaultSize, wxS("filedlg"));
	if (dialog.ShowModal() != wxID_OK) return false;
	wxArrayString paths;
	dialog.GetPaths(paths);
	SetPaths(paths);
	return true;
}

bool ImageDirectoryLoader::Open(wxWindow *pParent)
{
	wxDirDialog dialog(pParent, wxS("Choose a directory with image(s) for learning/recognition"), wxString(),
		wxDD_DEFAULT_STYLE | wxDD_CHANGE_DIR, wxDefaultPosition, wxDefaultSize, wxS("wxDirCtrl"));
	if (dialog.ShowModal() != wxID_OK) return false;
	SetDirectory(dialog.GetPath());
	return true;
}

bool ImageDirectoryLoader::Load()
{
	return FindImageFiles(directory_, ImageFilePatterns(), &files_);
}

// The numbers are those OpenSource uses to pick its failure texts, so both must keep the same
// order; other numbers give null.
std::unique_ptr<ImageLoader> NewImageLoader(int kind)
{
	switch (kind)
	{
	case 0: return std::make_unique<ImageFileLoader>();
	case 1: return std::make_unique<ImageDirectoryLoader>();
	case 2: return std::make_unique<VideoLoader>();
	default: return nullptr;
	}
}

}
