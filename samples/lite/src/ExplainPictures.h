#ifndef EXPLAIN_PICTURES_H_INCLUDED
#define EXPLAIN_PICTURES_H_INCLUDED

// The explain pages' pictures, PNG files built into the program (written
// by tools/make_explain_pictures.sh): a camera frame of the hand and one of
// a held object, each with what learning keeps of it.

#include <cstddef>
#include <wx/bitmap.h>

namespace Tessivar::Samples::ExplainPictures
{

extern const unsigned char handFrame[];
extern const size_t handFrameSize;
extern const unsigned char handKept[];
extern const size_t handKeptSize;
extern const unsigned char objectFrame[];
extern const size_t objectFrameSize;
extern const unsigned char objectKept[];
extern const size_t objectKeptSize;

// The picture of the bytes; an invalid bitmap when they are no PNG.
wxBitmap Load(const unsigned char *data, size_t size);

}

#endif
