#ifndef IMAGE_IO_INNER_H_INCLUDED
#define IMAGE_IO_INNER_H_INCLUDED

// Inner pieces shared by the image readers, writers, infos and the load and
// save drivers over them.

#include <NImageFormat.h>
#include <NScoped.hpp>
#include <NStreams.h>

#include "formats/ImageFileTypes.h"

inline NImageFormatInstance &FormatRecordOf(HNImageFormat hFormat) noexcept
{
	return *reinterpret_cast<NImageFormatInstance *>(hFormat);
}

template <typename TRecord>
const TRecord &TypeRecordOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<const TRecord *>(hObject->hType);
}

// An object of hType that really is an instance of hBaseType: a NULL result
// -3, another type -18.
NResult NObjectCreateOfBase(HNType hType, HNType hBaseType, HNObject *phObject) noexcept;

// The registry's formats, in order; read-only once the module is up.
NInt NImageFormatRegistryGetCount() noexcept;
HNImageFormat NImageFormatRegistryGetAt(NInt index) noexcept;
// The module check every registry lookup makes.
NResult NImageFormatRegistryCheck() noexcept;

// The first registered format whose signature the stream's content shows,
// or NULL; the stream is back at its starting position on every path.
NResult NImageFormatDetect(HNStream hStream, HNImageFormat *phFormat) noexcept;

// Reader creation; with ownsStream the reader takes the stream over once it
// is made, so that a failed creation leaves the stream to its caller.
NResult NImageReaderCreate(HNImageFormat hFormat, HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) noexcept;
// Detection, then the found format's reader; *phReader NULL when none.
NResult NImageReaderCreateDetected(HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageReader *phReader) noexcept;

// -6: no registered format recognises the content.
NResult NSetErrorNoImageFormat() noexcept;

NResult NImageWriterCreate(HNImageFormat hFormat, HNStream hStream, NBool ownsStream, NUInt32 flags,
	HNImageWriter *phWriter) noexcept;

// Selection by file name with a wide name; fileAccess as for the handle API.
NResult NImageFormatSelectByFileName(const NWChar *szFileName, NFileAccess fileAccess,
	HNImageFormat *phImageFormat) noexcept;

#endif
