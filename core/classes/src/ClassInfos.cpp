// The one definition of every class record of the class layer: they live in
// NCore only, so that every library and plug-in of a process compares
// against the same records.
#include <NNativeObject.hpp>
#include <NPluginClasses.hpp>

// Out of line, unlike N_CLASS_INFO_DEFINE: one definition, in this library.
#define N_CLASS_RECORD(Name, Base) const NClassInfo Name::ClassInfo = {u"" #Name, &Base::ClassInfo, sizeof(Name)};

namespace Tessivar
{

// This root record is written out by hand because the macro needs a base whose record it can point
// to. Its null pBase is what ends the walk in NClassInfoIsKindOf.
const NClassInfo NObjectBase::ClassInfo = {u"NObjectBase", nullptr, sizeof(NObjectBase)};

// This line expands to NException::ClassInfo = {u"NException", &NObjectBase::ClassInfo,
// sizeof(NException)}. The second argument alone decides what a kind-of check sees, so it has to
// follow the C++ base class. Only the address of the base record is taken, so the order of these
// lines does not matter to the values.
N_CLASS_RECORD(NException, NObjectBase)
N_CLASS_RECORD(NCoreException, NException)
N_CLASS_RECORD(NNullReferenceException, NCoreException)
N_CLASS_RECORD(NOutOfMemoryException, NCoreException)
N_CLASS_RECORD(NNotImplementedException, NCoreException)
N_CLASS_RECORD(NNotSupportedException, NCoreException)
N_CLASS_RECORD(NInvalidOperationException, NCoreException)
N_CLASS_RECORD(NArithmeticException, NCoreException)
N_CLASS_RECORD(NOverflowException, NArithmeticException)
N_CLASS_RECORD(NIndexOutOfRangeException, NCoreException)
N_CLASS_RECORD(NArgumentException, NCoreException)
N_CLASS_RECORD(NArgumentNullException, NArgumentException)
N_CLASS_RECORD(NArgumentOutOfRangeException, NArgumentException)
N_CLASS_RECORD(NInvalidEnumArgumentException, NArgumentException)
N_CLASS_RECORD(NFormatException, NCoreException)
N_CLASS_RECORD(NInvalidCastException, NCoreException)
N_CLASS_RECORD(NBadImageFormatException, NCoreException)
N_CLASS_RECORD(NDllNotFoundException, NCoreException)
N_CLASS_RECORD(NEntryPointNotFoundException, NCoreException)
N_CLASS_RECORD(NTimeoutException, NCoreException)
N_CLASS_RECORD(NParameterException, NCoreException)
N_CLASS_RECORD(NParameterReadOnlyException, NParameterException)
namespace IO
{
// The definitions sit inside the namespace of their class because the macro uses the name
// unqualified. The stored text is that bare name, here u"NIOException" without "IO".
N_CLASS_RECORD(NIOException, NCoreException)
N_CLASS_RECORD(NEndOfStreamException, NIOException)
N_CLASS_RECORD(NDirectoryNotFoundException, NIOException)
N_CLASS_RECORD(NDriveNotFoundException, NIOException)
N_CLASS_RECORD(NFileNotFoundException, NIOException)
N_CLASS_RECORD(NFileLoadException, NIOException)
N_CLASS_RECORD(NPathTooLongException, NIOException)
N_CLASS_RECORD(NFileFormatException, NFormatException)
}
namespace Security
{
N_CLASS_RECORD(NSecurityException, NCoreException)
}
namespace Threading
{
N_CLASS_RECORD(NAbandonedMutexException, NCoreException)
}
namespace Net
{
// The base is qualified because it lives in a sibling namespace. Only the first argument is turned
// into text, so the qualifier does not show in the record.
N_CLASS_RECORD(NSocketException, IO::NIOException)
}
// The records below chain through this one. NWin32Exception, for example, is walked as
// NWin32Exception, NExternalException, NCoreException, NException, NObjectBase.
N_CLASS_RECORD(NExternalException, NCoreException)
N_CLASS_RECORD(NWin32Exception, NExternalException)
N_CLASS_RECORD(NComException, NExternalException)
N_CLASS_RECORD(NClrException, NExternalException)
N_CLASS_RECORD(NSysException, NExternalException)
N_CLASS_RECORD(NMacException, NExternalException)
N_CLASS_RECORD(NCppException, NExternalException)
N_CLASS_RECORD(NJvmException, NExternalException)
N_CLASS_RECORD(TessivarException, NCoreException)

N_CLASS_RECORD(NObject, NObjectBase)
N_CLASS_RECORD(NDummyObject, NObject)
N_CLASS_RECORD(NType, NObject)
N_CLASS_RECORD(NModule, NObject)
namespace Plugins
{
// NPlugin's constructor relies on this link before its downcast: a plain NModule is walked as
// NModule, NObject, NObjectBase and so never meets this record.
N_CLASS_RECORD(NPluginModule, NModule)
}
namespace Internal
{
N_CLASS_RECORD(NNativeObject, NObject)
}
namespace Plugins
{
N_CLASS_RECORD(NPlugin, NObject)
N_CLASS_RECORD(NPluginManager, NObject)
}

}
