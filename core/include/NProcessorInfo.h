/*
 * Answers questions about the CPU through two sets of calls. One returns an NResult and writes its
 * answer through a pointer, so a failed query can be told from a missing feature; the other covers
 * just the extension flags and returns the flag itself, ready for use in a condition, where false
 * may mean either.
 */
#ifndef N_PROCESSOR_INFO_H_INCLUDED
#define N_PROCESSOR_INFO_H_INCLUDED

/* The processor the process runs on: count, vendor, signature, brand and
   SIMD extensions.  Identified once while the core starts. */

#include <NTypes.h>

/* Compiled callers hold these as plain numbers, so existing values must not shift; a new vendor
   takes the next one, 12. */
typedef enum NProcessorVendor_
{
	/* Zero, so a zero-filled variable names no particular vendor. */
	npvOther = 0,
	npvAmd = 1,
	npvCentaur = 2,
	npvCyrix = 3,
	npvIntel = 4,
	npvNsc = 5,
	npvNexGen = 6,
	npvRise = 7,
	npvSis = 8,
	npvTransmeta = 9,
	npvUmc = 10,
	npvVia = 11
} NProcessorVendor;

N_BEGIN_C

N_API NResult NProcessorInfoGetCount(NInt *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoGetVendor(NProcessorVendor *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoGetVendorNameA(NAChar *buffer, NInt bufferLength) N_NOEXCEPT;
N_API NResult NProcessorInfoGetVendorNameW(NWChar *buffer, NInt bufferLength) N_NOEXCEPT;
N_API NResult NProcessorInfoGetModelNameA(NAChar *buffer, NInt bufferLength) N_NOEXCEPT;
N_API NResult NProcessorInfoGetModelNameW(NWChar *buffer, NInt bufferLength) N_NOEXCEPT;
/* Model and stepping numbers are only comparable within one vendor and family, so check those
   first. */
N_API NResult NProcessorInfoGetModelInfo(NInt *pFamily, NInt *pModel, NInt *pStepping) N_NOEXCEPT;

N_API NResult NProcessorInfoIsMmxSupported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIs3DNowSupported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSseSupported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSse2Supported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSse3Supported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSsse3Supported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsLzcntSupported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsPopcntSupported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSse41Supported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSse42Supported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSse4aSupported(NBool *pValue) N_NOEXCEPT;
N_API NResult NProcessorInfoIsSse5Supported(NBool *pValue) N_NOEXCEPT;

/* The same flags without a result code: a failing query gives false and
   leaves the caller's error record alone. */
N_API NBool NProcessorInfoHasMmx(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHas3DNow(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasSse(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasSse2(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasSse3(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasSsse3(void) N_NOEXCEPT;
/* Test this before using LZCNT: older x86 processors run its encoding as BSR without faulting, so
   a 32-bit 1 gives 0 instead of 31. */
N_API NBool NProcessorInfoHasLzcnt(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasPopcnt(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasSse41(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasSse42(void) N_NOEXCEPT;
/* Not implied by SSE4.1 or SSE4.2; it is a separate AMD extension. */
N_API NBool NProcessorInfoHasSse4a(void) N_NOEXCEPT;
N_API NBool NProcessorInfoHasSse5(void) N_NOEXCEPT;

N_END_C

#endif
