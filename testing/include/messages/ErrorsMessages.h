/*
 * Supplies result codes paired with default texts, plus named texts for single failures. The table
 * serves lookup by code, while the named arrays serve code that already knows which failure it
 * means. Both are compile-time data with static lifetime, so a pointer to a text stays valid and
 * must not be freed.
 */
#ifndef KIT_ERRORS_MESSAGES_H_INCLUDED
#define KIT_ERRORS_MESSAGES_H_INCLUDED

#include <NTypes.h>

namespace KitMessages
{

// Default messages of the result codes.
struct DefaultMessage
{
	NResult code;
	const char *text;
};

// Codes run from -1 to -31, then jump to -90 and to -100, so position cannot stand in for code:
// -31 is at index 30 but -90 is at index 31. There is no end marker, so a loop must take its bound
// from the array itself.
inline constexpr DefaultMessage DefaultMessages[] = {
	{-1, "Operation failed"},
	{-2, "Core error occurred"},
	{-3, "Attemted to reference a NULL object"},
	{-4, "Out of memory"},
	{-5, "Operation is not implemented"},
	{-6, "Operation is not supported"},
	{-7, "Attempted to execute operation that is not valid for the object"},
	{-8, "Overflow occurred"},
	{-9, "Access with index was out of range"},
	{-10, "Invalid argument"},
	{-11, "Argument is NULL"},
	{-12, "Argument is out of range"},
	{-13, "Argument format is invalid"},
	{-14, "IO error occurred"},
	{-15, "Unexpected end of stream"},
	{-16, "Argument is an invalid enum value"},
	{-17, "Arithmetic error occurred"},
	{-18, "The cast is invalid"},
	{-19, "Directory not found"},
	{-20, "Drive not found"},
	{-21, "File not found"},
	{-22, "Error loading module from file"},
	{-23, "Path is too long"},
	{-24, "Security error occurred"},
	{-25, "The wait completed due to an abandoned mutex"},
	{-26, "Module has invalid format"},
	{-27, "Module not found"},
	{-28, "Entry point not found in a module"},
	{-29, "File or stream format is invalid"},
	{-30, "Operation timed out"},
	{-31, "Socket error occurred"},
	{-90, "External error occurred"},
	{-91, "Win32 error occurred"},
	{-92, "COM error occurred"},
	{-93, "CLR error occurred"},
	{-94, "Sys error occurred"},
	{-95, "MacOS error occurred"},
	{-96, "Class layer error occurred"},
	{-97, "JVM error occurred"},
	{-100, "Invalid parameter Id"},
	{-101, "Attempted to set read-only parameter"},
};

// Repeats the text of code -1 in an array of its own, so a change of wording must be made in the
// table too.
inline constexpr char Failed[] = "Operation failed";
inline constexpr char NullReference[] = "Attemted to reference a NULL object";
inline constexpr char OutOfMemory[] = "Out of memory";
inline constexpr char InvalidOperation[] = "Attempted to execute operation that is not valid for the object";
inline constexpr char Overflow[] = "Overflow occurred";
inline constexpr char InvalidParameterId[] = "Invalid parameter Id";
// Has no row in the table, which makes it distinct from the text of -1.
inline constexpr char UnknownError[] = "Unknown error occurred";

// The error record and its functions.
inline constexpr char HErrorIsNull[] = "hError is NULL";
inline constexpr char HErrorTypeIsNotExpected[] = "hError type is not the one that is expected";
inline constexpr char CodeIsInvalid[] = "code is invalid";
inline constexpr char CoreIsNotInitialized[] = "NCore is not initialized";
inline constexpr char PCallbackIsNull[] = "pCallback is NULL";

}

#endif
