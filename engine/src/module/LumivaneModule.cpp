// The engine's description: its module record and the library information
// record, both filled from the one description below.

#include <Lumivane.h>
#include <NLibraryInfo.hpp>

namespace
{

constexpr NModuleDescription lumivaneModule = {
	0x24, nullptr, nullptr, nullptr,
	u"Lumivane", u"Lumivane 3.0", u"Lumivane", u"Kelvarith",
	u"Copyright (C) Kelvarith. All rights reserved.",
	3, 0, 0, 0,
};

}

NResult LumivaneDefineModule(HNModule hModule) noexcept
{
	return NModuleDefine(hModule, &lumivaneModule);
}

NResult LumivaneCreateModule(HNModule *phModule) noexcept
{
	return NModuleCreateDescribed(&lumivaneModule, phModule);
}

NResult LumivaneGetInfoA(LVLibraryInfoA *pInfo) noexcept
{
	return NLibraryInfoFromDescription(lumivaneModule, pInfo);
}

NResult LumivaneGetInfoW(LVLibraryInfoW *pInfo) noexcept
{
	return NLibraryInfoFromDescription(lumivaneModule, pInfo);
}
