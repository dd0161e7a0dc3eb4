#ifndef N_SHARED_NULL_OBJECTS_H_INCLUDED
#define N_SHARED_NULL_OBJECTS_H_INCLUDED

// The shared null objects of the stream family, each owning itself: the null
// stream first, then the null binary reader and writer over it, the null text
// reader and the null stream reader.  Core start-up creates them in that
// order and clean-up frees them the other way round.

#include <NTypes.h>

enum class NStreamsSharedNull
{
	stream,
	binaryReader,
	binaryWriter,
	textReader,
	streamReader
};

NResult NStreamsNullStreamInit() noexcept;
void NStreamsNullStreamExit() noexcept;
NResult NStreamsNullBinaryReaderInit() noexcept;
void NStreamsNullBinaryReaderExit() noexcept;
NResult NStreamsNullBinaryWriterInit() noexcept;
void NStreamsNullBinaryWriterExit() noexcept;
NResult NStreamsNullTextReaderInit() noexcept;
void NStreamsNullTextReaderExit() noexcept;
NResult NStreamsNullStreamReaderInit() noexcept;
void NStreamsNullStreamReaderExit() noexcept;

// The shared object of that kind, once the core module is registered and
// checked (which starts the core).
NResult NStreamsGetSharedNull(NStreamsSharedNull which, HNObject *phValue) noexcept;

#endif
