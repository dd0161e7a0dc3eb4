#ifndef WSQ_COMMENT_H_INCLUDED
#define WSQ_COMMENT_H_INCLUDED

// The NIST_COM comment of WSQ files: what a writer puts in it and what a
// reader takes from it.

#include <NistCom.h>

namespace Wsq
{

// Pixels per inch written for an image resolution (dots per inch): the
// rounded resolution, or 500 when it is not positive or above 65535.
NInt32 PixelsPerInch(NDouble resolution) noexcept;

// The comment of a written file: PIX_WIDTH, PIX_HEIGHT, PIX_DEPTH, PPI,
// LOSSY, COLORSPACE, COMPRESSION and WSQ_BITRATE, then the entries of
// hExtra (when not NULL) whose keys are none of these.
NResult BuildComment(NInt32 width, NInt32 height, NInt32 pixelsPerInch, NSingle bitRate, HNistCom hExtra,
	HNistCom *phComment) noexcept;

// The resolution a read image gets from the comment (0 without a PPI
// entry, 500 for one that is no positive number) and the bit rate (left
// as it is without a WSQ_BITRATE entry, 0.75 for one that is no rate in
// (0, 8]).  hComment may be NULL.
NResult ReadCommentSettings(HNistCom hComment, NSingle *pResolution, NSingle *pBitRate) noexcept;

}

#endif
