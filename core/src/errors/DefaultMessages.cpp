/*
 * Supplies a fixed English text for a result code by searching a constant table from the top.
 * Codes of zero and above count as success and get an empty text, and a negative code without a
 * row gets a general one. The lookup therefore returns a usable string for every input and changes
 * no state.
 */
#include "errors/DefaultMessages.h"
#include <NErrors.h>

namespace
{

struct DefaultMessage
{
	NResult code;
	const NChar *szText;
};

// The first row with a matching code wins, so a second row for the same code would never be
// reached. A new error code needs a row here, or it is described as unknown.
constexpr DefaultMessage defaultMessages[] = {
	{N_E_FAILED, u"Operation failed"},
	{N_E_CORE, u"Core error occurred"},
	{N_E_NULL_REFERENCE, u"Attemted to reference a NULL object"},
	{N_E_OUT_OF_MEMORY, u"Out of memory"},
	{N_E_NOT_IMPLEMENTED, u"Operation is not implemented"},
	{N_E_NOT_SUPPORTED, u"Operation is not supported"},
	{N_E_INVALID_OPERATION, u"Attempted to execute operation that is not valid for the object"},
	{N_E_OVERFLOW, u"Overflow occurred"},
	{N_E_INDEX_OUT_OF_RANGE, u"Access with index was out of range"},
	{N_E_ARGUMENT, u"Invalid argument"},
	{N_E_ARGUMENT_NULL, u"Argument is NULL"},
	{N_E_ARGUMENT_OUT_OF_RANGE, u"Argument is out of range"},
	{N_E_FORMAT, u"Argument format is invalid"},
	{N_E_IO, u"IO error occurred"},
	{N_E_END_OF_STREAM, u"Unexpected end of stream"},
	{N_E_INVALID_ENUM_ARGUMENT, u"Argument is an invalid enum value"},
	{N_E_ARITHMETIC, u"Arithmetic error occurred"},
	{N_E_INVALID_CAST, u"The cast is invalid"},
	{N_E_DIRECTORY_NOT_FOUND, u"Directory not found"},
	{N_E_DRIVE_NOT_FOUND, u"Drive not found"},
	{N_E_FILE_NOT_FOUND, u"File not found"},
	{N_E_FILE_LOAD, u"Error loading module from file"},
	{N_E_PATH_TOO_LONG, u"Path is too long"},
	{N_E_SECURITY, u"Security error occurred"},
	{N_E_ABANDONED_MUTEX, u"The wait completed due to an abandoned mutex"},
	{N_E_BAD_MODULE_FORMAT, u"Module has invalid format"},
	{N_E_MODULE_NOT_FOUND, u"Module not found"},
	{N_E_ENTRY_POINT_NOT_FOUND, u"Entry point not found in a module"},
	{N_E_FILE_FORMAT, u"File or stream format is invalid"},
	{N_E_TIMEOUT, u"Operation timed out"},
	{N_E_SOCKET, u"Socket error occurred"},
	{N_E_EXTERNAL, u"External error occurred"},
	{N_E_WIN32, u"Win32 error occurred"},
	{N_E_COM, u"COM error occurred"},
	{N_E_CLR, u"CLR error occurred"},
	{N_E_SYS, u"Sys error occurred"},
	{N_E_MAC, u"MacOS error occurred"},
	{N_E_CLASS, u"Class layer error occurred"},
	{N_E_JVM, u"JVM error occurred"},
	{N_E_PARAMETER, u"Invalid parameter Id"},
	{N_E_PARAMETER_READ_ONLY, u"Attempted to set read-only parameter"},
};

}

// The result points to a string literal, which lives as long as the program. Callers must neither
// free nor change it.
const NChar *NErrorDefaultMessageOf(NResult code) noexcept
{
	// Positive results are not errors either; some functions return a length this way, as the path
	// helpers of the dynamic bindings do.
	if (code >= 0) return u"";
	for (const DefaultMessage &message : defaultMessages)
		if (message.code == code) return message.szText;
	return u"Unknown error occurred";
}
