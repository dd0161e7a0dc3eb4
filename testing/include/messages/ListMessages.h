/*
 * Texts for the capacity, count and index limits of a list.
 */
#ifndef KIT_LIST_MESSAGES_H_INCLUDED
#define KIT_LIST_MESSAGES_H_INCLUDED

namespace KitMessages
{

inline constexpr char ListIsNotGrowable[] = "NList is not growable";
inline constexpr char ValueIsLessThanZero[] = "value is less than zero";
/* With a Count of 5, a value of 4 fits this text and 5 does not. */
inline constexpr char ValueIsLessThanListCount[] = "value is less than NList.Count";
inline constexpr char ValueIsGreaterThanListMaxCapacity[] = "value is greater than NList.MaxCapacity";
inline constexpr char CapacityIsLessThanZero[] = "capacity is less than zero";
inline constexpr char CountIsLessThanZero[] = "count is less than zero";
inline constexpr char IndexIsLessThanZero[] = "index is less than zero";
/* Leaves index equal to Count outside the condition; the next text includes it. With a Count of 3,
   index 3 fits only the next one. */
inline constexpr char IndexIsGreaterThanListCount[] = "index is greater than NList.Count";
inline constexpr char IndexIsGreaterThanOrEqualToListCount[] = "index is greater than or equal to NList.Count";
inline constexpr char IndexPlusCountIsGreaterThanListCount[] = "index plus count is greater than NList.Count";

}

#endif
