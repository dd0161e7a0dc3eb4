#ifndef N_CORE_MODULE_H_INCLUDED
#define N_CORE_MODULE_H_INCLUDED

#include <NModules.h>

// The core's own module: its description, shared with the library
// information queries, and its create procedure for NModuleRegister.
namespace NCoreModuleInfo
{
inline constexpr NUInt32 options = 0x24;
inline constexpr NWChar name[] = u"NCore";
inline constexpr NWChar title[] = u"Kelvarith Core 4.1";
inline constexpr NWChar product[] = u"Kelvarith Core";
inline constexpr NWChar company[] = u"Kelvarith";
inline constexpr NWChar copyright[] = u"Copyright (C) Kelvarith. All rights reserved.";
inline constexpr NInt32 versionMajor = 4;
inline constexpr NInt32 versionMinor = 1;
inline constexpr NInt32 versionBuild = 0;
inline constexpr NInt32 versionRevision = 0;
}

NResult NCoreModuleCreate(HNModule *phModule) noexcept;

#endif
