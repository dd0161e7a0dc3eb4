#ifndef MODEL_NAMES_H_INCLUDED
#define MODEL_NAMES_H_INCLUDED

// The names of the learned models.  The engine knows a model by a 32-bit
// id; the id the program gives it is the key of its name here, handed out
// in sequence from 1, so the naming dialog and the recognition labels find
// the same name for a model.  Names live until the program ends.

#include <NTypes.h>
#include <wx/string.h>
#include <map>
#include <mutex>

namespace Tessivar::Samples
{

class ModelNames
{
public:
	// A new id for name.
	NInt32 Add(const wxString &name);
	// Forgets the name of an id the engine refused.
	void Remove(NInt32 id);
	// The name of id; empty when it has none.
	wxString NameOf(NInt32 id) const;

private:
	// The recognition page reads names on the capture thread.
	mutable std::mutex mutex_;
	std::map<NInt32, wxString> names_;
	NInt32 lastId_ = 0;
};

// The program's one registry.
ModelNames &LearnedModelNames();

}

#endif
