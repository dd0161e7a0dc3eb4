/*
 * Throws newly built exceptions by pointer, so a handler catches a pointer to an object that it
 * has to delete. Functions that take just a parameter name build their message with NamedMessage,
 * while those that accept an inner exception hand it on through NewWithInner.
 */
#include <NExceptions.hpp>

namespace Tessivar
{

namespace
{

// A null name counts as empty and leaves the suffix alone, as in " is NULL".
NWString NamedMessage(const NChar *paramName, const NChar *suffix)
{
	return NWString(paramName).Append(suffix);
}

}

void ThrowArgumentException(const NChar *message, NException *inner)
{
	throw Internal::NewWithInner<NArgumentException>(inner, message, nullptr);
}

void ThrowArgumentException(const NChar *message, const NChar *paramName, NException *inner)
{
	throw Internal::NewWithInner<NArgumentException>(inner, message, paramName);
}

void ThrowArgumentNullException(const NChar *paramName)
{
	// The temporary text lasts until the end of the expression, so its buffer is valid while the
	// constructor runs. The name comes first here, but second for NArgumentException.
	throw new NArgumentNullException(paramName, NamedMessage(paramName, u" is NULL").GetBuffer());
}

void ThrowArgumentNotNullException(const NChar *paramName)
{
	throw new NArgumentException(NamedMessage(paramName, u" is not NULL").GetBuffer(), paramName);
}

void ThrowArgumentTypeException(const NChar *paramName)
{
	throw new NArgumentException(NamedMessage(paramName, u" type is not the one that is expected").GetBuffer(),
		paramName);
}

void ThrowArgumentLessThanZeroException(const NChar *paramName)
{
	throw new NArgumentOutOfRangeException(paramName, NamedMessage(paramName, u" is less than zero").GetBuffer());
}

void ThrowArgumentOutOfRangeException(const NChar *paramName, const NChar *message, NException *inner)
{
	throw Internal::NewWithInner<NArgumentOutOfRangeException>(inner, paramName, message);
}

void ThrowInvalidOperationException(const NChar *message, NException *inner)
{
	throw Internal::NewWithInner<NInvalidOperationException>(inner, message);
}

void ThrowNullReferenceException()
{
	throw new NNullReferenceException();
}

}
