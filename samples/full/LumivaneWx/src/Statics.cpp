// The kit's type and module statics, one ordered table instead of static
// initialisers, whose order across libraries no one fixes.  A step wraps
// what its getter returns (a type, or a module through the module factory)
// and keeps the wrapper; a getter that gives none leaves the step empty.
// Calling a type getter registers its type, and a module's first type
// registers the module, so the table brings every library's module up in
// its own order before the program starts the kit.  Getters of types the
// kit does not build yet have no step.  The device plug-in manager's wrapper
// is no static here: it subscribes to the manager, so the program frees it
// before the kit's clean-up, unlike these, which only borrow handles.

#include <wxNStatics.h>
#include <wxNObject.h>
#include <wxNPlugins.h>

#include <Lumivane.h>
#include <LVEngine.h>
#include <LVModel.h>
#include <LVShape.h>
#include <NBiometricAttributes.h>
#include <NBiometricDevices.h>
#include <NBiometrics.h>
#include <Ntfi.h>
#include <NSimpleMatchers.h>
#include <NLExtractor.h>
#include <NESegmenter.h>
#include <NEExtractor.h>
#include <NBmp.h>
#include <NCameraMan.h>
#include <NDevice.h>
#include <NDeviceManager.h>
#include <NDevices.h>
#include <NEAttributes.h>
#include <NERecord.h>
#include <NFAttributes.h>
#include <NFExtractor.h>
#include <NFMatchingDetails.h>
#include <NFPScannerMan.h>
#include <NFRecord.h>
#include <NFSegment.h>
#include <NFTemplate.h>
#include <NIrisCameraMan.h>
#include <NLRecord.h>
#include <NMatcher.h>
#include <NMatchingDetails.h>
#include <NMediaReader.h>
#include <NMediaSource.h>
#include <NSExtractor.h>
#include <NSRecord.h>
#include <NTemplate.h>
#include <NVideoReader.h>
#include <NIHead.h>
#include <NImage.h>
#include <NImageClasses.hpp>
#include <NImageFile.h>
#include <NImageFormat.h>
#include <NJpeg2KFormat.h>
#include <NJpegFormat.h>
#include <NMedia.h>
#include <NMediaFormat.h>
#include <NMediaProc.h>
#include <NMediaReader.h>
#include <NMediaSource.h>
#include <NModules.h>
#include <NNativeObject.hpp>
#include <NPluginManager.h>
#include <NPlugins.h>
#include <NPngFormat.h>
#include <NSoundBuffer.h>
#include <NThreads.h>
#include <NTiff.h>
#include <NTime.h>
#include <NVideoWriter.h>
#include <NWsq.h>

#include <iterator>

namespace Tessivar
{

wxNType *wxNObject::NativeType = nullptr;
wxNType *wxNType::NativeType = nullptr;

namespace
{

// Type and module handles are one handle type.
using GetProc = HNObject (*)();

struct Step
{
	int step;
	const char *getter;
	GetProc get;
	bool isModule;
	// The class static the step also sets, if any.
	wxNType **ppClassType;
};

constexpr Step TypeStep(int step, const char *getter, GetProc get, wxNType **ppClassType = nullptr)
{
	return {step, getter, get, false, ppClassType};
}

constexpr Step ModuleStep(int step, const char *getter, GetProc get)
{
	return {step, getter, get, true, nullptr};
}

#define WX_N_TYPE(step, getter, ...) TypeStep(step, #getter, getter, ##__VA_ARGS__)
#define WX_N_MODULE(step, getter) ModuleStep(step, #getter, getter)

// Later steps may use what earlier ones built: the plug-in module type comes
// before the first module, which the module factory tells apart by it.
constexpr Step steps[] = {
	// The engine's own statics, taken before any module can be registered:
	// they stay empty, and step 8 takes the same types again.
	WX_N_TYPE(1, LVModelTypeOf),
	WX_N_TYPE(1, LVShapeTypeOf),
	WX_N_TYPE(1, LVRecognitionDetailsTypeOf),
	WX_N_TYPE(1, LVEngineTypeOf),

	WX_N_TYPE(2, NObjectTypeOf, &wxNObject::NativeType),
	WX_N_TYPE(2, NTypeTypeOf, &wxNType::NativeType),
	WX_N_TYPE(2, NModuleTypeOf),
	WX_N_TYPE(2, NWaitObjectTypeOf),
	WX_N_TYPE(2, NMutexTypeOf),
	WX_N_TYPE(2, NSemaphoreTypeOf),
	WX_N_TYPE(2, NSyncEventTypeOf),
	WX_N_TYPE(2, NThreadTypeOf),
	WX_N_TYPE(2, NPluginModuleTypeOf),
	WX_N_TYPE(2, NPluginTypeOf),
	WX_N_TYPE(2, NPluginManagerTypeOf),
	WX_N_MODULE(2, NCoreModuleOf),
	WX_N_TYPE(2, NStopwatchTypeOf),

	WX_N_TYPE(4, NImageFormatTypeOf),
	WX_N_TYPE(4, NImageTypeOf),
	WX_N_TYPE(4, NImageInfoTypeOf),
	WX_N_TYPE(4, TiffInfoTypeOf),
	WX_N_TYPE(4, JpegInfoTypeOf),
	WX_N_TYPE(4, PngInfoTypeOf),
	WX_N_TYPE(4, WsqInfoTypeOf),
	WX_N_TYPE(4, Jpeg2KInfoTypeOf),
	WX_N_TYPE(4, BmpInfoTypeOf),
	WX_N_TYPE(4, IHeadInfoTypeOf),
	WX_N_TYPE(4, NImageReaderTypeOf),
	WX_N_TYPE(4, NImageWriterTypeOf),
	WX_N_TYPE(4, NImageFileTypeOf),
	WX_N_TYPE(4, NMonochromeImageTypeOf),
	WX_N_TYPE(4, NGrayscaleImageTypeOf),
	WX_N_TYPE(4, NRgbImageTypeOf),
	WX_N_TYPE(4, NSoundBufferTypeOf),
	WX_N_MODULE(4, NMediaModuleOf),
	WX_N_TYPE(4, NMediaFormatTypeOf),
	WX_N_TYPE(4, NAudioFormatTypeOf),
	WX_N_TYPE(4, NVideoFormatTypeOf),
	WX_N_TYPE(4, NMediaSourceTypeOf),
	WX_N_TYPE(4, NMediaReaderTypeOf),
	WX_N_TYPE(4, NVideoReaderTypeOf),
	WX_N_TYPE(4, NVideoWriterTypeOf),
	WX_N_TYPE(4, NVideoWriterOptionsTypeOf),

	WX_N_MODULE(5, NMediaProcModuleOf),
	WX_N_MODULE(5, NBiometricsModuleOf),

	WX_N_TYPE(6, NFRecordTypeOf),
	WX_N_TYPE(6, NLRecordTypeOf),
	WX_N_TYPE(6, NERecordTypeOf),
	WX_N_TYPE(6, NSRecordTypeOf),
	WX_N_TYPE(6, NFTemplateTypeOf),
	WX_N_TYPE(6, NLTemplateTypeOf),
	WX_N_TYPE(6, NETemplateTypeOf),
	WX_N_TYPE(6, NSTemplateTypeOf),
	WX_N_TYPE(6, NTemplateTypeOf),
	WX_N_TYPE(6, NEMatcherTypeOf),
	WX_N_TYPE(6, NesMatcherTypeOf),
	WX_N_TYPE(6, NFMatcherTypeOf),
	WX_N_TYPE(6, NfsMatcherTypeOf),
	WX_N_TYPE(6, NLMatcherTypeOf),
	WX_N_TYPE(6, NlsMatcherTypeOf),
	WX_N_TYPE(6, NMatchingDetailsBaseTypeOf),
	WX_N_TYPE(6, NXMatchingDetailsTypeOf),
	WX_N_TYPE(6, NEMatchingDetailsTypeOf),
	WX_N_TYPE(6, NFMatchingDetailsTypeOf),
	WX_N_TYPE(6, NLMatchingDetailsTypeOf),
	WX_N_TYPE(6, NSMatchingDetailsTypeOf),
	WX_N_TYPE(6, NMatchingDetailsTypeOf),
	WX_N_TYPE(6, NMatcherTypeOf),
	WX_N_TYPE(6, NBiometricAttributesTypeOf),
	WX_N_TYPE(6, NEAttributesTypeOf),
	WX_N_TYPE(6, NFAttributesTypeOf),
	WX_N_TYPE(6, NLAttributesTypeOf),
	WX_N_TYPE(6, NSAttributesTypeOf),
	WX_N_TYPE(6, NEExtractorTypeOf),
	WX_N_TYPE(6, NFExtractorTypeOf),
	WX_N_TYPE(6, NLExtractorTypeOf),
	WX_N_TYPE(6, NSExtractorTypeOf),
	WX_N_TYPE(6, NFSegmentTypeOf),
	WX_N_TYPE(6, NtfiAttributesTypeOf),
	WX_N_TYPE(6, NtfiTypeOf),
	WX_N_TYPE(6, NESegmenterAttributesTypeOf),
	WX_N_TYPE(6, NESegmenterTypeOf),

	WX_N_MODULE(7, NDevicesModuleOf),
	WX_N_TYPE(7, NDeviceManagerTypeOf),
	WX_N_TYPE(7, NDeviceTypeOf),
	WX_N_TYPE(7, NCaptureDeviceTypeOf),
	WX_N_TYPE(7, NCameraTypeOf),
	WX_N_TYPE(7, NMicrophoneTypeOf),
	WX_N_TYPE(7, NBiometricDeviceTypeOf),
	WX_N_TYPE(7, NFScannerTypeOf),
	WX_N_TYPE(7, NPalmScannerTypeOf),
	WX_N_TYPE(7, NFingerScannerTypeOf),
	WX_N_TYPE(7, NIrisScannerTypeOf),
	WX_N_TYPE(7, FPScannerTypeOf),
	WX_N_TYPE(7, CameraTypeOf),
	WX_N_TYPE(7, IrisCameraTypeOf),

	WX_N_MODULE(8, LumivaneModuleOf),
	WX_N_TYPE(8, LVShapeTypeOf),
	WX_N_TYPE(8, LVModelTypeOf),
	WX_N_TYPE(8, LVRecognitionDetailsTypeOf),
	WX_N_TYPE(8, LVEngineTypeOf),

	WX_N_TYPE(9, NNativeObjectTypeOf),
};

#undef WX_N_TYPE
#undef WX_N_MODULE

wxNStatic values[std::size(steps)];
size_t stepsDone = 0;

wxNStatic Run(const Step &step)
{
	const HNObject handle = step.get();
	wxNObject *pWrapper = nullptr;
	if (step.isModule)
		pWrapper = wxNModule::FromHandle(handle);
	else if (handle)
		pWrapper = new wxNType(handle);
	if (step.ppClassType) *step.ppClassType = static_cast<wxNType *>(pWrapper);
	return {step.step, step.getter, step.get, pWrapper};
}

}

void wxNStaticsInit()
{
	for (; stepsDone < std::size(steps); ++stepsDone)
	{
		try
		{
			values[stepsDone] = Run(steps[stepsDone]);
		}
		catch (...)
		{
			wxNStaticsExit();
			throw;
		}
	}
}

void wxNStaticsExit(wxNStaticsExitObserver pObserver) noexcept
{
	for (; stepsDone > 0; --stepsDone)
	{
		const Step &step = steps[stepsDone - 1];
		if (pObserver) pObserver(values[stepsDone - 1]);
		if (step.ppClassType) *step.ppClassType = nullptr;
		delete values[stepsDone - 1].pWrapper;
		values[stepsDone - 1].pWrapper = nullptr;
	}
}

const wxNStatic *wxNStaticsGet(NInt *pCount) noexcept
{
	*pCount = static_cast<NInt>(stepsDone);
	return values;
}

}
