#include "modules/CoreStartup.h"

#include "cpu/NProcessorRead.h"
#include "net/NSocketLayer.h"
#include "time/TimeInit.h"
#include "streams/SharedNullObjects.h"

// Subsystems add their start-up work here, in the place the order below gives.
// No step may rely on static initialisation of another file.

namespace {

struct Step
{
	NResult (*init)();
	void (*exit)();
};

// Order: run-time library bindings, processor information, timer,
// synchronisation; then the shared null objects, each owning itself: null
// stream, null binary reader, null binary writer, null text reader, null
// stream reader.  Clean-up runs the other way round.
constexpr Step startupSteps[] = {
	{nullptr, nullptr}, // run-time library bindings
	{NProcessorInfoInit, nullptr}, // processor information
	{NTimerInit, nullptr}, // timer
	{nullptr, nullptr}, // synchronisation (nothing to do)
	{NStreamsNullStreamInit, NStreamsNullStreamExit}, // shared null stream
	{NStreamsNullBinaryReaderInit, NStreamsNullBinaryReaderExit}, // shared null binary reader
	{NStreamsNullBinaryWriterInit, NStreamsNullBinaryWriterExit}, // shared null binary writer
	{NStreamsNullTextReaderInit, NStreamsNullTextReaderExit}, // shared null text reader
	{NStreamsNullStreamReaderInit, NStreamsNullStreamReaderExit}, // shared null stream reader
};

constexpr Step deferredSteps[] = {
	{NSocketLayerStartUp, NSocketLayerCleanUp}, // socket layer
};

// How many steps of each table ran successfully.
int startupStepsDone = 0;
int deferredStepsDone = 0;

template <size_t N>
NResult RunSteps(const Step (&steps)[N], int &done)
{
	for (; done < static_cast<int>(N); done++)
	{
		if (!steps[done].init)
			continue;
		NResult result = steps[done].init();
		if (result < 0)
			return result;
	}
	return 0;
}

template <size_t N>
void UndoSteps(const Step (&steps)[N], int &done)
{
	while (done > 0)
	{
		done--;
		if (steps[done].exit)
			steps[done].exit();
	}
}

} // namespace

NResult NCoreStartupRun()
{
	return RunSteps(startupSteps, startupStepsDone);
}

void NCoreStartupUndo()
{
	UndoSteps(startupSteps, startupStepsDone);
}

NResult NCoreStartupRunDeferred()
{
	return RunSteps(deferredSteps, deferredStepsDone);
}

void NCoreStartupUndoDeferred()
{
	UndoSteps(deferredSteps, deferredStepsDone);
}
