#include <wxNStatics.h>
#include <wxNObject.h>
#include <iterator>

namespace Tessivar
{

wxNType *wxNObject::NativeType = nullptr;
wxNType *wxNType::NativeType = nullptr;

namespace
{

struct StaticStep
{
	void (*init)();
	void (*exit)() noexcept;
};

template <wxNType *&pType, HNType (*typeOf)()>
constexpr StaticStep TypeWrapper{[] { pType = new wxNType(typeOf()); },
	[]() noexcept
	{
		delete pType;
		pType = nullptr;
	}};

// Later steps may use what earlier ones built.
constexpr StaticStep steps[] = {
	TypeWrapper<wxNObject::NativeType, NObjectTypeOf>,
	TypeWrapper<wxNType::NativeType, NTypeTypeOf>,
};

size_t stepsDone = 0;

}

void wxNStaticsInit()
{
	for (; stepsDone < std::size(steps); ++stepsDone)
	{
		try
		{
			steps[stepsDone].init();
		}
		catch (...)
		{
			wxNStaticsExit();
			throw;
		}
	}
}

void wxNStaticsExit() noexcept
{
	for (; stepsDone > 0; --stepsDone) steps[stepsDone - 1].exit();
}

}
