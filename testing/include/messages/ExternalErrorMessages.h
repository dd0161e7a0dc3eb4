/*
 * Fixed texts that report an invalid errnum or err argument.
 */
#ifndef KIT_EXTERNAL_ERROR_MESSAGES_H_INCLUDED
#define KIT_EXTERNAL_ERROR_MESSAGES_H_INCLUDED

namespace KitMessages
{

inline constexpr char ErrnumIsInvalid[] = "errnum is invalid";
inline constexpr char ErrIsInvalid[] = "err is invalid";

}

#endif
