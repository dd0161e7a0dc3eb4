#ifndef N_SYSTEM_PATH_H_INCLUDED
#define N_SYSTEM_PATH_H_INCLUDED

// A caller's path on its way to the system: the kit's path rules let "\"
// separate components, the system knows only "/", so the separators are
// turned here and nowhere else.  The caller's own spelling is kept beside
// it for error records.

#include <NTypes.h>

#include "text/OwnedText.h"

namespace Kit::Files {

class SystemPath
{
public:
	// A NULL path is taken as empty.
	template <typename C>
	NResult Assign(const C *path) noexcept
	{
		NResult result = caller_.Assign(path);
		if (N_SUCCEEDED(result)) result = system_.Assign(caller_.Get());
		if (N_SUCCEEDED(result))
			for (char *p = system_.Get(); *p; p++)
				if (*p == '\\') *p = '/';
		return result;
	}

	const char *Text() const noexcept { return system_.Get(); }
	const char *CallerText() const noexcept { return caller_.Get(); }
	bool IsEmpty() const noexcept { return system_.IsEmpty(); }

	// The system answers ENOENT both for a missing entry in an existing
	// directory and for a missing directory on the way; the latter is
	// returned as ENOTDIR, so that only the former reads as absence.
	int ClassifyMissing(int err) const noexcept;

private:
	NText::Utf8Copy caller_;
	NText::Utf8Copy system_;
};

}

#endif
