#ifndef N_PROCESSOR_READ_H_INCLUDED
#define N_PROCESSOR_READ_H_INCLUDED

#include "cpu/NProcessorDecode.h"

// Asks this machine's processor and system; never fails.
NCpuidAnswers NProcessorReadAnswers() noexcept;

// The core's start-up step: identifies the processor; never fails.
NResult NProcessorInfoInit() noexcept;

// The process-wide record, identified on first use (the core's start-up
// step asks for it first, so queries only read it).
const NProcessorRecord *NProcessorGetRecord() noexcept;

#endif
