#ifndef N_EXCEPTION_CLASSES_HPP_INCLUDED
#define N_EXCEPTION_CLASSES_HPP_INCLUDED

// The one table of which exception class stands for which result code.  The
// class layer's factory builds from it, and so does any other family of
// classes that mirrors these (the GUI wrappers keep one class per entry).

#include <NExceptions.hpp>

namespace Tessivar
{

template <typename... TClasses>
struct NExceptionClassList
{
	// Calls visit.template operator()<TClass>() for the class whose ClassCode
	// is code; false when no class has it (TessivarException stands for it).
	template <typename TVisit>
	static bool Visit(NResult code, TVisit &&visit)
	{
		return ((code == TClasses::ClassCode && (visit.template operator()<TClasses>(), true)) || ...);
	}
};

using NExceptionCodeClasses = NExceptionClassList<NException, NCoreException, NNullReferenceException,
	NOutOfMemoryException, NNotImplementedException, NNotSupportedException, NInvalidOperationException,
	NOverflowException, NIndexOutOfRangeException, NArgumentException, NArgumentNullException,
	NArgumentOutOfRangeException, NFormatException, IO::NIOException, IO::NEndOfStreamException,
	NInvalidEnumArgumentException, NArithmeticException, NInvalidCastException, IO::NDirectoryNotFoundException,
	IO::NDriveNotFoundException, IO::NFileNotFoundException, IO::NFileLoadException, IO::NPathTooLongException,
	Security::NSecurityException, Threading::NAbandonedMutexException, NBadImageFormatException,
	NDllNotFoundException, NEntryPointNotFoundException, IO::NFileFormatException, NTimeoutException,
	Net::NSocketException, NExternalException, NWin32Exception, NComException, NClrException, NSysException,
	NMacException, NCppException, NJvmException, NParameterException, NParameterReadOnlyException>;

}

#endif
