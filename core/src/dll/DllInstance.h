#ifndef N_DLL_INSTANCE_H_INCLUDED
#define N_DLL_INSTANCE_H_INCLUDED

#include <NDll.h>
#include <NObject.h>

namespace Kit::Dll {

struct NDllInstance
{
	NObject header;
	void *library; // the dlopen handle, NULL when none was obtained
};

inline NDllInstance *InstanceOf(HNDll hDll) noexcept
{
	return reinterpret_cast<NDllInstance *>(hDll);
}

}

#endif
