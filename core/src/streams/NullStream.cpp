// The stream that holds nothing: reads meet the end, writes go nowhere.

#include <NTypeDefinition.h>

#include "streams/StreamKind.h"

namespace {

// The record handed to NTypeDefine in NNullStreamTypeOf; SetNullStreamSlots supplies its
// operations.
NStreamType nullStreamTypeRecord;

// Replaces all ten operations that the abstract stream answers with N_E_NOT_IMPLEMENTED. Each one
// here reports success, so length and position stay 0 whatever is written or set.
void SetNullStreamSlots(NStreamType &record) noexcept
{
	record.pFlush = [](HNStream) noexcept { return N_OK; };
	record.pGetLength = [](HNStream, NLong *pValue) noexcept { *pValue = 0; return N_OK; };
	record.pSetLength = [](HNStream, NLong) noexcept { return N_OK; };
	record.pGetPosition = [](HNStream, NLong *pValue) noexcept { *pValue = 0; return N_OK; };
	record.pSetPosition = [](HNStream, NLong) noexcept { return N_OK; };
	record.pSeek = [](HNStream, NLong, NSeekOrigin) noexcept { return N_OK; };
	// The end is -1 in an NInt, a value no byte from 0 to 255 can take.
	record.pReadByte = [](HNStream, NInt *pValue) noexcept { *pValue = -1; return N_OK; };
	// The end of the stream is a success with a count of 0, and the buffer stays untouched.
	record.pRead = [](HNStream, void *, NSizeType, NSizeType *pCountRead) noexcept { *pCountRead = 0; return N_OK; };
	record.pWriteByte = [](HNStream, NByte) noexcept { return N_OK; };
	record.pWrite = [](HNStream, const void *, NSizeType) noexcept { return N_OK; };
}

}

HNType NNullStreamTypeOf(void) noexcept
{
	return NTypeDefine<NStream, NStream, NStreamType>(nullStreamTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NStreamTypeOf, .szName = u"NNullStream", .pSetSlots = SetNullStreamSlots});
}

NResult NNullStreamCreate(HNStream *phStream) noexcept
{
	// Comes before the null check because NClearOutHandle itself tolerates a null pointer.
	NClearOutHandle(phStream);
	N_CHECK_NULL(phStream);
	NHalfMadeObject stream;
	// All three capabilities are on, so the checks in the public stream functions let every call
	// through to the slots above.
	N_CHECK(NStreamKindCreate(NNullStreamTypeOf(), NTrue, NTrue, NTrue, stream));
	stream.Release(phStream);
	return N_OK;
}
