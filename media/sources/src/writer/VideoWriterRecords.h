/*
 * Holds the record behind an options handle, shared by the code that fills it and the video writer
 * that reads it.
 */
#ifndef N_VIDEO_WRITER_RECORDS_H_INCLUDED
#define N_VIDEO_WRITER_RECORDS_H_INCLUDED

#include <NObject.h>
#include <NPlatformVfw.h>

struct NVideoWriterOptionsInstance
{
	NObject header;
	COMPVARS *pSettings; // owned; NULL: no compressor chosen
};

inline NVideoWriterOptionsInstance &NVideoWriterOptionsOf(HNObject hOptions) noexcept
{
	return *reinterpret_cast<NVideoWriterOptionsInstance *>(hOptions);
}

#endif
