#ifndef KIT_COMMON_MESSAGES_H_INCLUDED
#define KIT_COMMON_MESSAGES_H_INCLUDED

// Argument texts that many areas share.
namespace KitMessages
{
inline constexpr char ArValueIsNull[] = "arValue is NULL";
inline constexpr char ParValueIsNull[] = "parValue is NULL";
}

#endif
