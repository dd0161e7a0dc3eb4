#ifndef N_CALLBACK_LIST_H_INCLUDED
#define N_CALLBACK_LIST_H_INCLUDED

// The callback lists are public (other libraries keep their listeners in
// them too); this name stays for the core's own sources.
#include <NCallbackList.hpp>

#endif
