#ifndef N_READERS_CONFIG_READER_INSTANCE_H_INCLUDED
#define N_READERS_CONFIG_READER_INSTANCE_H_INCLUDED

#include <NConfigReader.h>

#include <NCheck.h>

struct ConfigReaderInstance
{
	NObject object;
	HNStreamReader hTextReader;
	NWChar *line;           // the current line; key and value lie inside it
	NWChar *section;        // NULL before the first section and after the end
	NWChar *key;            // into the line, or NULL
	NWChar *value;          // into the line, or NULL
	NWChar *pendingSection; // reported as starting by the next read
	NBool endReached;
};

inline ConfigReaderInstance *ConfigReaderOf(HNObject hObject) noexcept
{
	return reinterpret_cast<ConfigReaderInstance *>(hObject);
}

inline NResult CheckConfigReader(HNConfigReader hReader) noexcept
{
	N_CHECK_TYPE(hReader, NConfigReaderTypeOf);
	return N_OK;
}

#endif
