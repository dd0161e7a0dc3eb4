#ifndef WX_N_STATICS_H_INCLUDED
#define WX_N_STATICS_H_INCLUDED

// The wrapper layer's program-wide objects, built in one fixed order.  A
// program builds them first thing, before it starts the kit (they only
// borrow type handles, whose first use brings the kit's module list up), and
// frees them last, after the kit's clean-up.  Wrappers that hold handles of
// their own are the program's to free before that clean-up.

#include <NTypes.h>

namespace Tessivar
{

class wxNObject;

// One static of the table: its start-up step (1 to 9), the getter it called
// (by name and itself) and the type or module wrapper it keeps (NULL when
// the getter gave none).
struct wxNStatic
{
	int step;
	const char *getter;
	HNObject (*get)();
	wxNObject *pWrapper;
};

// Told of each static just before its wrapper is deleted.
using wxNStaticsExitObserver = void (*)(const wxNStatic &entry);

// Builds every static of the table; on failure frees those already built
// and throws the wxNException.
N_CLASS_EXPORT void wxNStaticsInit();
// Frees them in reverse order.
N_CLASS_EXPORT void wxNStaticsExit(wxNStaticsExitObserver pObserver = nullptr) noexcept;
// The statics built so far, in start-up order.
N_CLASS_EXPORT const wxNStatic *wxNStaticsGet(NInt *pCount) noexcept;

}

#endif
