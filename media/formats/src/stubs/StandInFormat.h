#ifndef N_STAND_IN_FORMAT_H_INCLUDED
#define N_STAND_IN_FORMAT_H_INCLUDED

// Stand-in info, reader and writer types for a format whose codec is not
// here yet: they derive from the image file bases and override nothing, so
// every operation fails with -5 while the format registers with its real
// name, filter and signatures.  Each format's codec replaces its file in
// this folder.

#include <NMedia.h>
#include <NTypeDefinition.h>

#include "formats/ImageFileTypes.h"

namespace NStandInFormats
{

template <typename TRecord, typename TInstance, typename TBaseRecord, typename TBaseInstance>
struct StandInType
{
	TRecord record;
	HNType hType;

	HNType TypeOf(const NChar *szName, HNType (*pBaseTypeOf)(void)) noexcept
	{
		return NTypeDefine<TInstance, TBaseInstance, TBaseRecord>(record, {.pModuleOf = NMediaModuleOf,
			.pBaseTypeOf = pBaseTypeOf, .szName = szName, .phGlobal = &hType});
	}
};

using InfoType = StandInType<NImageInfoType, NImageInfoInstance, NImageInfoType, NImageInfoInstance>;
using ReaderType = StandInType<NImageReaderType, NImageReaderInstance, NImageReaderType, NImageReaderInstance>;
using WriterType = StandInType<NImageWriterType, NImageWriterInstance, NImageWriterType, NImageWriterInstance>;

}

#endif
