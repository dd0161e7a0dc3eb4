#ifndef CAMERA_CONFIG_H_INCLUDED
#define CAMERA_CONFIG_H_INCLUDED

// A configured module's .ini file, read item by item.  Key and section
// names compare without regard to case; the first occurrence of a text key
// counts, each occurrence of a boolean key that parses replaces the earlier
// value; a section start drops what was gathered.  At each section end the
// module decides whether the section makes an entry.
//
// The file lies beside the plug path; a module plugged without one reads it
// from the device library's plug-in search directory.

#include <NTypes.h>

#include <functional>
#include <string>
#include <vector>

class CameraConfigSection
{
public:
	CameraConfigSection(const char *const *textKeys, const char *const *booleanKeys);

	bool IsNamed(const char *name) const noexcept;
	// NULL when the key was not given.
	const std::u16string *Text(const char *key) const noexcept;
	// Of two text keys, the one given first in the section (NULL: neither).
	const char *FirstGiven(const char *key, const char *otherKey) const noexcept;
	// The boolean's value, or fallback when it was not given.
	bool Boolean(const char *key, bool fallback) const noexcept;
	// The narrow (system encoding) form of a text.
	static NResult Narrow(const std::u16string &text, std::string *pValue) noexcept;

private:
	friend class CameraConfigReading;
	std::u16string name_;
	std::vector<const char *> textKeys_, booleanKeys_;
	std::vector<std::pair<bool, std::u16string>> texts_;
	std::vector<int> textOrder_; // the position among the texts given
	int textsGiven_ = 0;
	std::vector<std::pair<bool, bool>> booleans_;
};

// Whether anything stands at the file's name (a folder there is a mistake
// to report, not an absent file); an error on the way counts as there.
bool CameraConfigPresent(const NWChar *szPlugPath, const NWChar *szFileName) noexcept;

// A missing file fails, or reads as an empty one when optional is set.
NResult CameraConfigRead(const NWChar *szPlugPath, const NWChar *szFileName, CameraConfigSection &section,
	const std::function<NResult(const CameraConfigSection &)> &onSectionEnd, bool optional = false) noexcept;

#endif
