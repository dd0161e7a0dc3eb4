/*
 * Registers the library's class factories and its moniker name parser at load time, and supplies
 * the system clock, a view of the steady clock.
 */
#include "GraphFilters.h"

#include <chrono>

HRESULT CreateFilterGraph(const IID &riid, void **ppv);
HRESULT CreateCaptureGraphBuilder(const IID &riid, void **ppv);
HRESULT CreateDeviceEnumerator(const IID &riid, void **ppv);
HRESULT ParseDeviceName(const std::u16string &displayName, IMoniker **ppmk);

namespace
{

class SystemClock final : public NComObject<IReferenceClock>
{
public:
	// The steady clock does not go backwards. Its nanoseconds are divided by 100 to reach
	// reference time units: 1.5 seconds give 15000000.
	HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTime) override
	{
		if (!pTime) return E_POINTER;
		*pTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
					 std::chrono::steady_clock::now().time_since_epoch())
					 .count() /
			100;
		return S_OK;
	}
};

// The classes and moniker names of this library become known when it is
// loaded, as an installed component would be.
__attribute__((constructor)) void RegisterDirectShow()
{
	NComRegisterClass(CLSID_FilterGraph, CreateFilterGraph);
	NComRegisterClass(CLSID_CaptureGraphBuilder2, CreateCaptureGraphBuilder);
	NComRegisterClass(CLSID_SystemDeviceEnum, CreateDeviceEnumerator);
	NComRegisterMonikerParser(u"@device:pnp:", ParseDeviceName);
}

}

// On lack of memory the result is E_OUTOFMEMORY and *ppClock is null.
HRESULT CreateSystemClock(IReferenceClock **ppClock)
{
	if (!ppClock) return E_POINTER;
	*ppClock = new (std::nothrow) SystemClock;
	return *ppClock ? S_OK : E_OUTOFMEMORY;
}
