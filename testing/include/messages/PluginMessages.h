/*
 * Texts for loading plug-in modules, describing plug-in interfaces and managing plug-ins. The
 * first group concerns what a module declares about itself, the next the interface type and
 * version arrays, and the rest the handles and pointers passed to plug-ins and managers. They are
 * narrow strings except for the one class layer text at the end, which is UTF-16.
 */
#ifndef KIT_PLUGIN_MESSAGES_H_INCLUDED
#define KIT_PLUGIN_MESSAGES_H_INCLUDED

// Plug-in modules, plug-ins and plug-in managers.
namespace KitMessages::Plugins
{

inline constexpr char ModuleIsDll[] = "The specified hModule is DLL and NCore module is not DLL";
inline constexpr char PluginNameIsInvalid[] = "The specified hModule PluginName is invalid";
inline constexpr char InterfaceInfoIsInvalid[] = "The specified hModule interface info is inalid";
inline constexpr char IncompatiblePluginsIsInvalid[] = "The specified hModule IncompatiblePlugins is invalid";
inline constexpr char PlugIsNull[] = "The specified hModule Plug is NULL";
inline constexpr char UnplugIsNull[] = "The specified hModule Unplug is NULL";

// Merges NULL and empty into one text, unlike the plain NULL texts, so it does not tell which of
// the two occurred.
inline constexpr char SzValueIsNullOrEmpty[] = "szValue is NULL or an empty string";
inline constexpr char SzValueIsNotAscii[] = "szValue contains non-ASCII characters";
inline constexpr char SzValueContainsSemicolon[] = "szValue contains semicolon character";
inline constexpr char SzInterfaceTypeIsNullOrEmpty[] = "szInterfaceType is NULL or an empty string";
inline constexpr char ArInterfaceVersionsIsNull[] = "arInterfaceVersions is NULL";
inline constexpr char InterfaceVersionCountIsLessThanOne[] = "interfaceVersionCount is less than one";
// About one element taken alone, for example a range whose start lies after its end.
inline constexpr char InvalidVersionRange[] = "One of arInterfaceVersions elements specifies invalid version range";
// About a pair of elements: each may be valid alone, yet both name, say, major version 2.
inline constexpr char SameMajorVersion[] = "Two arInterfaceVersions elements specify the same major version";
inline constexpr char NullInterface[] = "arInterfaceVersions element specifies NULL interface";

// Together with the next text this asks for exactly one source: a file name or a module handle,
// not both and not neither.
inline constexpr char BothAreNotNull[] = "Both szFileName and hModule are not NULL";
inline constexpr char BothAreNull[] = "Both szFileName and hModule are NULL";
inline constexpr char HPluginIsNull[] = "hPlugin is NULL";
inline constexpr char HPluginTypeIsNotExpected[] = "hPlugin type is not the one that is expected";
inline constexpr char HPluginManagerIsNull[] = "hPluginManager is NULL";
inline constexpr char HPluginManagerTypeIsNotExpected[] = "hPluginManager type is not the one that is expected";
inline constexpr char PhPluginIsNull[] = "phPlugin is NULL";
inline constexpr char PHValueIsNull[] = "pHValue is NULL";
inline constexpr char PCheckInterfaceIsNull[] = "pCheckInterface is NULL";
inline constexpr char PMonitorIsNull[] = "pMonitor is NULL";
inline constexpr char PhPluginManagerIsNull[] = "phPluginManager is NULL";
inline constexpr char PluginHasNoModule[] = "The NPlugin has no module";

// The class layer.
inline constexpr char16_t AlreadyChanging[] = u"Already changing";

}

#endif
