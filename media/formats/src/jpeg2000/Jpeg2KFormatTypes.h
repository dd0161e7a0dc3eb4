#ifndef JPEG2K_FORMAT_TYPES_H_INCLUDED
#define JPEG2K_FORMAT_TYPES_H_INCLUDED

// The JPEG 2000 reader and writer: the framework's reader and writer with
// the box layer over their stream.

#include "jpeg2000/Jp2Boxes.h"
#include "jpeg2000/Jpeg2KInfo.h"

struct Jpeg2KReaderInstance
{
	NImageReaderInstance base;
	Jp2::BoxReader boxes;
};

struct Jpeg2KWriterInstance
{
	NImageWriterInstance base;
	Jp2::BoxWriter boxes;
};

#endif
