/*
 * Texts for module state, module version and option checks, handle and pointer arguments, and
 * thread initialization, followed by the identity strings of the core module. The texts live
 * directly in KitMessages, so a new name must not clash with those of the other headers that share
 * this namespace.
 */
#ifndef KIT_MODULE_MESSAGES_H_INCLUDED
#define KIT_MODULE_MESSAGES_H_INCLUDED

// CoreIsNotInitialized ("NCore is not initialized") is shared with the errors.
namespace KitMessages
{

inline constexpr char ModuleIsLocked[] = "The NModule is locked";
inline constexpr char ModuleIsNotLocked[] = "The NModule is not locked";
inline constexpr char TheModuleIsNotInitialized[] = "The module is not initialized";
inline constexpr char ModuleOptionsIncompatible[] = "The specified hModule options are incompatible with NCore module options";
// The four version texts differ only in the part they name, so a version of 1.-2.0.0 fits the
// Minor text alone.
inline constexpr char ModuleVersionMajorLessThanZero[] = "The specified hModule VersionMajor is less than zero";
inline constexpr char ModuleVersionMinorLessThanZero[] = "The specified hModule VersionMinor is less than zero";
inline constexpr char ModuleVersionBuildLessThanZero[] = "The specified hModule VersionBuild is less than zero";
inline constexpr char ModuleVersionRevisionLessThanZero[] = "The specified hModule VersionRevision is less than zero";
inline constexpr char HModuleIsNull[] = "hModule is NULL";
// Separate from the NULL text above: a handle was given, but it refers to an object of another
// type.
inline constexpr char HModuleTypeIsNotExpected[] = "hModule type is not the one that is expected";
inline constexpr char PhModuleIsNull[] = "phModule is NULL";
inline constexpr char PCreateIsNull[] = "pCreate is NULL";
inline constexpr char ParhModulesIsNull[] = "parhModules is NULL";
inline constexpr char PCountIsNull[] = "pCount is NULL";
inline constexpr char PInfoIsNull[] = "pInfo is NULL";
// Creating the thread-local slot and storing a value in it are separate steps, so each has its own
// text.
inline constexpr char ThreadInitTlsCreateFailed[] = "Failed to create thread initialization TLS";
inline constexpr char ThreadInitTlsSetFailed[] = "Failed to set value to thread initialization TLS value";

// The core module.
inline constexpr char CoreModuleName[] = "NCore";
// Consists of the product text below followed by " 4.1"; the two are separate literals and must be
// changed together.
inline constexpr char CoreModuleTitle[] = "Kelvarith Core 4.1";
inline constexpr char CoreModuleProduct[] = "Kelvarith Core";
inline constexpr char CoreModuleCompany[] = "Kelvarith";

}

#endif
