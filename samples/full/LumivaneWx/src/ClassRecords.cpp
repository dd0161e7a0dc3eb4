// The toolkit class records of the wrappers and their exceptions.  The
// toolkit enters each into its class list when the library loads.
#include <wxLVEngine.h>
#include <wxNImages.h>
#include <wxNMedia.h>
#include <wxNVideoWriter.h>
#include <wxNObject.h>
#include <wxNPlugins.h>

namespace Tessivar
{

// Each macro line defines the static ms_classInfo of its class: the class name, the address of the
// base's record and the object size. Abstract here means that the record has no creating function,
// so the toolkit cannot make such an object from its name. IsKindOf and wxDynamicCast climb the
// base links, so the base named here must match the one in the class declaration; the compiler
// does not compare the two.
wxIMPLEMENT_ABSTRACT_CLASS(wxNObject, wxObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNDummyObject, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNType, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNModule, wxNObject);

namespace Plugins
{
// The base is wxNModule, not wxNPlugin: a wxNPluginModule passes a test for wxNModule, and a
// wxNPlugin does not. Names are recorded without their namespace, so a class name must be unique
// across all the namespaces here.
wxIMPLEMENT_ABSTRACT_CLASS(wxNPluginModule, wxNModule);
wxIMPLEMENT_ABSTRACT_CLASS(wxNPlugin, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNPluginManager, wxNObject);
}

namespace Lumivane
{
// These four are siblings: none passes a test for another, and what they share is wxNObject.
wxIMPLEMENT_ABSTRACT_CLASS(wxLVEngine, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxLVModel, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxLVShape, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxLVRecognitionDetails, wxNObject);
}

namespace Media
{
wxIMPLEMENT_ABSTRACT_CLASS(wxNMediaFormat, wxNObject);
// Audio and video formats both hang from wxNMediaFormat, so a test for that class accepts either,
// while a media source or reader fails it.
wxIMPLEMENT_ABSTRACT_CLASS(wxNAudioFormat, wxNMediaFormat);
wxIMPLEMENT_ABSTRACT_CLASS(wxNVideoFormat, wxNMediaFormat);
wxIMPLEMENT_ABSTRACT_CLASS(wxNMediaSource, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNMediaReader, wxNObject);
}

namespace Video
{
wxIMPLEMENT_ABSTRACT_CLASS(wxNVideoWriterOptions, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNVideoWriter, wxNObject);
}

namespace Images
{
wxIMPLEMENT_ABSTRACT_CLASS(wxNImage, wxNObject);
// Code that holds a wxNImage can ask for one of these three with wxDynamicCast, which gives null
// when the object's record does not lead to the one asked for.
wxIMPLEMENT_ABSTRACT_CLASS(wxNMonochromeImage, wxNImage);
wxIMPLEMENT_ABSTRACT_CLASS(wxNGrayscaleImage, wxNImage);
wxIMPLEMENT_ABSTRACT_CLASS(wxNRgbImage, wxNImage);
wxIMPLEMENT_ABSTRACT_CLASS(wxNImageFormat, wxNObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNImageInfo, wxNObject);
// The infos for single formats hang directly from wxNImageInfo and not from each other: a
// wxJpeg2KInfo passes a test for wxNImageInfo but fails one for wxJpegInfo.
wxIMPLEMENT_ABSTRACT_CLASS(wxTiffInfo, wxNImageInfo);
wxIMPLEMENT_ABSTRACT_CLASS(wxJpegInfo, wxNImageInfo);
wxIMPLEMENT_ABSTRACT_CLASS(wxPngInfo, wxNImageInfo);
wxIMPLEMENT_ABSTRACT_CLASS(wxWsqInfo, wxNImageInfo);
wxIMPLEMENT_ABSTRACT_CLASS(wxJpeg2KInfo, wxNImageInfo);
wxIMPLEMENT_ABSTRACT_CLASS(wxIHeadInfo, wxNImageInfo);
}

// Exceptions start from wxObject, so a test for wxNObject fails on them. A C++ catch goes by the
// declared types and not by these records; the records serve tests made at run time on an
// exception already caught.
wxIMPLEMENT_ABSTRACT_CLASS(wxNException, wxObject);
wxIMPLEMENT_ABSTRACT_CLASS(wxNCoreException, wxNException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNNullReferenceException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNOutOfMemoryException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNNotImplementedException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNNotSupportedException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNInvalidOperationException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNArithmeticException, wxNCoreException);
// The climb from here is wxNArithmeticException, wxNCoreException, wxNException, so a test for any
// of the three accepts an overflow.
wxIMPLEMENT_ABSTRACT_CLASS(wxNOverflowException, wxNArithmeticException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNIndexOutOfRangeException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNArgumentException, wxNCoreException);
// This record and the next two share wxNArgumentException, so one test for it covers null,
// out-of-range and bad enum arguments.
wxIMPLEMENT_ABSTRACT_CLASS(wxNArgumentNullException, wxNArgumentException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNArgumentOutOfRangeException, wxNArgumentException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNInvalidEnumArgumentException, wxNArgumentException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNFormatException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNInvalidCastException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNBadImageFormatException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNDllNotFoundException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNEntryPointNotFoundException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNTimeoutException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNParameterException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNParameterReadOnlyException, wxNParameterException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNExternalException, wxNCoreException);
// The records from here to wxNJvmException share wxNExternalException; wxTessivarException after
// them goes straight back to wxNCoreException, so a test for external failures misses it.
wxIMPLEMENT_ABSTRACT_CLASS(wxNWin32Exception, wxNExternalException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNComException, wxNExternalException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNClrException, wxNExternalException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNSysException, wxNExternalException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNMacException, wxNExternalException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNCppException, wxNExternalException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNJvmException, wxNExternalException);
wxIMPLEMENT_ABSTRACT_CLASS(wxTessivarException, wxNCoreException);

namespace IO
{
wxIMPLEMENT_ABSTRACT_CLASS(wxNIOException, wxNCoreException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNEndOfStreamException, wxNIOException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNDirectoryNotFoundException, wxNIOException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNDriveNotFoundException, wxNIOException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNFileNotFoundException, wxNIOException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNFileLoadException, wxNIOException);
wxIMPLEMENT_ABSTRACT_CLASS(wxNPathTooLongException, wxNIOException);
// Placed in IO but based on wxNFormatException: a test for wxNIOException misses it, unlike the
// other records in this namespace.
wxIMPLEMENT_ABSTRACT_CLASS(wxNFileFormatException, wxNFormatException);
}
namespace Security
{
wxIMPLEMENT_ABSTRACT_CLASS(wxNSecurityException, wxNCoreException);
}
namespace Threading
{
wxIMPLEMENT_ABSTRACT_CLASS(wxNAbandonedMutexException, wxNCoreException);
}
namespace Net
{
// The base needs its IO prefix, since Net does not see the names inside IO. A socket failure
// therefore passes a test for wxNIOException.
wxIMPLEMENT_ABSTRACT_CLASS(wxNSocketException, IO::wxNIOException);
}

namespace
{

// Records of wrappers that the programs name but never make: a class name
// and its base, nothing else.
#define WX_N_RECORD_ONLY(Name, base) \
	wxClassInfo Name##Record(wxS(#Name), &base, nullptr, 0, nullptr);

// The first argument gives both the recorded name and, with Record added, the variable: this line
// records wxNWaitObject and defines wxNWaitObjectRecord. A line that passes such a variable as its
// base needs it defined further up, so the order matters: wxNPalmScanner needs wxNFScanner, which
// needs wxNBiometricDevice, which needs wxNDevice. With size 0 and no creating function, a record
// can be looked up and climbed but makes no object.
WX_N_RECORD_ONLY(wxNWaitObject, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNMutex, wxNWaitObjectRecord)
WX_N_RECORD_ONLY(wxNSemaphore, wxNWaitObjectRecord)
WX_N_RECORD_ONLY(wxNSyncEvent, wxNWaitObjectRecord)
WX_N_RECORD_ONLY(wxNThread, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNImageReader, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNImageWriter, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNImageFile, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNSoundBuffer, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNVideoReader, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNFRecord, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNLRecord, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNERecord, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNSRecord, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNFTemplate, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNLTemplate, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNETemplate, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNSTemplate, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNTemplate, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNEMatcher, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNesMatcher, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNFMatcher, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNfsMatcher, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNLMatcher, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNlsMatcher, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNMatcher, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNMatchingDetailsBase, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNXMatchingDetails, wxNMatchingDetailsBaseRecord)
WX_N_RECORD_ONLY(wxNEMatchingDetails, wxNXMatchingDetailsRecord)
WX_N_RECORD_ONLY(wxNFMatchingDetails, wxNXMatchingDetailsRecord)
WX_N_RECORD_ONLY(wxNLMatchingDetails, wxNXMatchingDetailsRecord)
WX_N_RECORD_ONLY(wxNSMatchingDetails, wxNXMatchingDetailsRecord)
WX_N_RECORD_ONLY(wxNMatchingDetails, wxNMatchingDetailsBaseRecord)
WX_N_RECORD_ONLY(wxNBiometricAttributes, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNEAttributes, wxNBiometricAttributesRecord)
WX_N_RECORD_ONLY(wxNFAttributes, wxNBiometricAttributesRecord)
WX_N_RECORD_ONLY(wxNLAttributes, wxNBiometricAttributesRecord)
WX_N_RECORD_ONLY(wxNSAttributes, wxNBiometricAttributesRecord)
WX_N_RECORD_ONLY(wxNEExtractor, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNFExtractor, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNLExtractor, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNSExtractor, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNFSegment, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNtfiAttributes, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNtfi, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNESegmenterAttributes, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNESegmenter, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNDeviceManager, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNDevice, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxNCaptureDevice, wxNDeviceRecord)
WX_N_RECORD_ONLY(wxNCamera, wxNCaptureDeviceRecord)
WX_N_RECORD_ONLY(wxNMicrophone, wxNCaptureDeviceRecord)
WX_N_RECORD_ONLY(wxNBiometricDevice, wxNDeviceRecord)
WX_N_RECORD_ONLY(wxNFScanner, wxNBiometricDeviceRecord)
WX_N_RECORD_ONLY(wxNPalmScanner, wxNFScannerRecord)
WX_N_RECORD_ONLY(wxNFingerScanner, wxNFScannerRecord)
WX_N_RECORD_ONLY(wxNIrisScanner, wxNBiometricDeviceRecord)
WX_N_RECORD_ONLY(wxFPScanner, wxNObject::ms_classInfo)
WX_N_RECORD_ONLY(wxIrisCamera, wxNObject::ms_classInfo)

}

}
