#ifndef N_PROCESSOR_DECODE_H_INCLUDED
#define N_PROCESSOR_DECODE_H_INCLUDED

// Turns the raw CPUID answers into the process-wide processor record.  The
// decoding sees only register values, so every vendor row can be tested with
// invented answers on any machine.

#include <NProcessorInfo.h>

struct NCpuidRegisters
{
	NUInt32 eax, ebx, ecx, edx;
};

// What the processor answered.  Leaves it does not have are left zero; the
// decoder reads a leaf only when the highest leaf reported covers it.
struct NCpuidAnswers
{
	NInt processorCount;
	NCpuidRegisters leaf0;          // highest standard leaf and vendor string
	NCpuidRegisters leaf1;          // signature and standard feature bits
	NCpuidRegisters extendedLeaf0;  // highest extended leaf (0x80000000)
	NCpuidRegisters extendedLeaf1;  // extended feature bits (0x80000001)
	NCpuidRegisters brandLeaves[3]; // 0x80000002 to 0x80000004
};

#define N_PROCESSOR_VENDOR_STRING_LENGTH 12
#define N_PROCESSOR_BRAND_STRING_LENGTH 48

struct NProcessorRecord
{
	NInt processorCount;
	NAChar vendorString[N_PROCESSOR_VENDOR_STRING_LENGTH + 1];
	NProcessorVendor vendor;
	NInt family, model, stepping;
	NAChar brandString[N_PROCESSOR_BRAND_STRING_LENGTH + 1];
	NBool hasMmx, has3DNow, hasSse, hasSse2, hasSse3, hasSsse3, hasLzcnt, hasPopcnt,
		hasSse41, hasSse42, hasSse4a, hasSse5;
};

void NProcessorDecode(const NCpuidAnswers &answers, NProcessorRecord *pRecord) noexcept;

#endif
