#ifndef LABEL_PLACEMENT_H_INCLUDED
#define LABEL_PLACEMENT_H_INCLUDED

// Where the view draws the name-and-score labels of a frame's outlines:
// two models that find the same object label the same spot, and neither
// label could be read.

#include <wx/gdicmn.h>

#include <vector>

namespace Tessivar::Samples
{

// The places of labels that want the rectangles given, in that order, each
// moved into bounds where it fits there, then below (else above) every
// label placed before it that it would overlap.
std::vector<wxRect> PlaceLabels(const std::vector<wxRect> &wanted, const wxRect &bounds);

}

#endif
