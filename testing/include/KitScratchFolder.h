#ifndef KIT_SCRATCH_FOLDER_H_INCLUDED
#define KIT_SCRATCH_FOLDER_H_INCLUDED

// A fresh folder under the system's temporary folder for the files a test
// writes, removed with its content when the object goes, even where a test
// made folders inside it read-only.

#include <string>

namespace KitTest
{

class ScratchFolder
{
public:
	ScratchFolder();
	~ScratchFolder();
	ScratchFolder(const ScratchFolder &) = delete;
	ScratchFolder &operator=(const ScratchFolder &) = delete;
	const std::string &Path() const { return path_; }
	std::string Path(const std::string &name) const { return path_ + "/" + name; }

private:
	std::string path_;
};

}

#endif
