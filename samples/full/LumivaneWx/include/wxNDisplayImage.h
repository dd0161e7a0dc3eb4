#ifndef WX_N_DISPLAY_IMAGE_H_INCLUDED
#define WX_N_DISPLAY_IMAGE_H_INCLUDED

// A kit image as the toolkit shows it.  It touches only the kit image and
// the toolkit image it fills, so a capture thread may call it.

#include <wxNImages.h>
#include <wx/bitmap.h>
#include <wx/image.h>

namespace Tessivar::Gui
{

// A new toolkit image of the image's size holding its pixels as 24-bit RGB,
// converted by the kit from the image's own pixel format in one copy.
N_CLASS_EXPORT wxImage ToDisplayImage(Images::wxNImage &image);
// A new toolkit bitmap of the image's size holding the same pixels, which
// the kit converts straight into the bitmap's own store: no toolkit image in
// between, so a large picture is held once less and copied once less.
N_CLASS_EXPORT wxBitmap ToDisplayBitmap(Images::wxNImage &image);
// The same into display, whose buffer is kept when it has the size already:
// a view that shows frame after frame then allocates no picture-sized
// block per frame (fresh blocks cost a page fault per page).
N_CLASS_EXPORT void ToDisplayImage(Images::wxNImage &image, wxImage &display);

}

#endif
