/*
 * Collects the CPUID leaves and the processor count of this machine, and keeps the decoded record
 * for the whole process. The first request for the record reads and decodes everything; later ones
 * return the same object.
 */
#include "cpu/NProcessorRead.h"

#include <pthread.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Leaves the processor does not have stay zero.
void ReadLeaf(NUInt32 leaf, NCpuidRegisters *pRegisters)
{
#if defined(__x86_64__) || defined(__i386__)
	unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
	if (__get_cpuid(leaf, &eax, &ebx, &ecx, &edx))
		*pRegisters = {eax, ebx, ecx, edx};
#else
	(void)leaf;
	(void)pRegisters;
#endif
}

NProcessorRecord processorRecord;
pthread_once_t processorRecordOnce = PTHREAD_ONCE_INIT;

void IdentifyProcessor()
{
	NCpuidAnswers answers = NProcessorReadAnswers();
	NProcessorDecode(answers, &processorRecord);
}

} // namespace

NCpuidAnswers NProcessorReadAnswers() noexcept
{
	NCpuidAnswers answers{};
	long count = sysconf(_SC_NPROCESSORS_ONLN);
	// sysconf returns -1 on failure, so the count falls back to one and is never zero or negative.
	answers.processorCount = count > 0 ? static_cast<NInt>(count) : 1;
	ReadLeaf(0, &answers.leaf0);
	ReadLeaf(1, &answers.leaf1);
	ReadLeaf(0x80000000u, &answers.extendedLeaf0);
	ReadLeaf(0x80000001u, &answers.extendedLeaf1);
	for (NUInt32 i = 0; i < 3; i++)
		ReadLeaf(0x80000002u + i, &answers.brandLeaves[i]);
	return answers;
}

const NProcessorRecord *NProcessorGetRecord() noexcept
{
	// Threads that arrive during the first call wait until it has finished, so none sees a
	// half-filled record.
	pthread_once(&processorRecordOnce, IdentifyProcessor);
	return &processorRecord;
}

NResult NProcessorInfoInit() noexcept
{
	NProcessorGetRecord();
	return 0;
}
