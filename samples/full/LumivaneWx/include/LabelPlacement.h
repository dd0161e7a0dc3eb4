#ifndef LABEL_PLACEMENT_H_INCLUDED
#define LABEL_PLACEMENT_H_INCLUDED

// Where both programs draw the name-and-score labels of what they found:
// two models that find the same object want to label the same spot, and
// neither label could be read; a label past the picture's edge is drawn
// over the background, or not seen at all.

#include <NTypes.h>
#include <wx/gdicmn.h>

#include <vector>

namespace Tessivar::Samples
{

// The places of labels that want the rectangles given, in that order.  Each
// is kept inside bounds (one wider or taller than bounds starts at its left
// or top edge) and goes to the nearest place there that no label placed
// before it covers: a step down is taken before an equal step up, either
// before a step sideways.  Where that leaves a label no free place, the
// labels go in columns, in their order, about where they want to be on
// average, when the picture has room for such a block; else the label
// shares room, with as little of the others as it can.  The work grows
// with the fourth power of the count: meant for the few a frame labels.
N_CLASS_EXPORT std::vector<wxRect> PlaceLabels(const std::vector<wxRect> &wanted, const wxRect &bounds);

}

#endif
