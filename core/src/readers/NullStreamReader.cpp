// The stream reader that is always at the end and has no stream.

#include <NTypeDefinition.h>

#include "readers/StreamReaderInstance.h"
#include "readers/TextReaderKind.h"

namespace {

NStreamReaderType nullStreamReaderTypeRecord;

// The reading slots come from the plain null text reader; only the two slots that a stream reader
// adds are set here.
void SetNullStreamReaderSlots(NStreamReaderType &record) noexcept
{
	NTextReaderSetAtEndSlots(record.textReaderType);
	// Having no stream is a normal answer here, so NULL comes with success.
	record.pGetStream = [](HNStreamReader, HNStream *phValue) noexcept {
		*phValue = nullptr;
		return N_OK;
	};
	record.pGetEncoding = [](HNStreamReader, NEncoding *pValue) noexcept {
		*pValue = neSystemCodePage;
		return N_OK;
	};
}

}

// With NStreamReaderTypeOf as its base, the object passes the stream reader type check, and
// functions behind that check cast it to StreamReaderInstance. It therefore needs those fields,
// although its own slots use none.
HNType NNullStreamReaderTypeOf(void) noexcept
{
	return NTypeDefine<StreamReaderInstance, StreamReaderInstance, NStreamReaderType>(nullStreamReaderTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NStreamReaderTypeOf, .szName = u"NNullStreamReader",
			.pSetSlots = SetNullStreamReaderSlots});
}
