#ifndef N_IMAGE_FILE_TYPES_H_INCLUDED
#define N_IMAGE_FILE_TYPES_H_INCLUDED

// Records of the image format object and of the three abstract bases that a
// format derives its info, reader and writer types from, with the operations
// each base adds.  The formats' own types extend these records.

#include <NImageFormat.h>
#include <NStreams.h>

struct NImageFormatInstance
{
	NObject header;
	const NWChar *szName;
	const NWChar *szDefaultExtension;
	const NWChar *szFileFilter;
	const NImageFormatSignature *arSignatures;
	NInt32 signatureCount;
	HNType hInfoType;
	HNType hReaderType;
	HNType hWriterType; // NULL for a format that cannot be written
	NBool isMultiFrame;
};

struct NImageInfoType
{
	NType type;
	NResult (*pFillForWriting)(HNImageInfo hInfo, HNImage hImage, const NWChar *szExtension, NUInt32 flags);
};

struct NImageInfoInstance
{
	NObject header;
	HNImageFormat hFormat; // not owned
};

struct NImageReaderType
{
	NType type;
	NResult (*pGetHasMoreFrames)(HNImageReader hReader, NBool *pValue);
	NResult (*pOpen)(HNImageReader hReader, NUInt32 flags);
	NResult (*pRead)(HNImageReader hReader, NUInt32 flags, HNImageInfo hInfo, HNImage *phImage, NBool *pRead);
};

struct NImageReaderInstance
{
	NObject header;
	HNImageFormat hFormat;
	HNStream hStream;
	NBool ownsStream;
	NInt64 startPosition;
	NBool frameRead;
};

struct NImageWriterType
{
	NType type;
	NResult (*pGetCanWriteMoreFrames)(HNImageWriter hWriter, NBool *pValue);
	NResult (*pOpen)(HNImageWriter hWriter, NUInt32 flags);
	NResult (*pCheck)(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags);
	NResult (*pWrite)(HNImageWriter hWriter, HNImage hImage, HNImageInfo hInfo, NUInt32 flags);
};

struct NImageWriterInstance
{
	NObject header;
	HNImageFormat hFormat;
	NUInt32 flags;
	NBool isFile;
	NBool isMemory;
	NAChar *szFileNameA;
	NWChar *szFileNameW;
	NWChar *szExtension;
	HNStream hStream;
	NBool ownsStream;
	NInt64 startPosition;
	NBool frameWritten;
};

// What a format's creator fills in.
struct NImageFormatDescription
{
	const NWChar *szName;
	const NWChar *szDefaultExtension;
	const NWChar *szFileFilter;
	const NImageFormatSignature *arSignatures;
	NInt32 signatureCount;
	HNType (*pInfoTypeOf)(void);
	HNType (*pReaderTypeOf)(void);
	HNType (*pWriterTypeOf)(void); // NULL for a read-only format
	NBool isMultiFrame;
};

// The body of every NImageFormatCreate<Format>: creates the format and fills
// it from the description; on failure *phImageFormat is NULL.
NResult NImageFormatCreateFrom(const NImageFormatDescription &description, HNImageFormat *phImageFormat) noexcept;

#endif
