#ifndef LABEL_PLACEMENT_H_INCLUDED
#define LABEL_PLACEMENT_H_INCLUDED

// Where both programs draw the name-and-score labels of what they found:
// two models that find the same object want to label the same spot, and
// neither label could be read; a label past the picture's edge is drawn
// over the background, or not seen at all; on a small picture many labels
// cannot all be drawn whole without covering one another.

#include <NTypes.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace Tessivar::Samples
{

// At most this many labels are placed on one picture: the first ones in the
// order given.  The others are not drawn (what they label still is), so a
// paint's work stays bounded however many objects a frame holds.
constexpr size_t MaxPlacedLabels = 64;

// The widths of a label's shorter forms, longest first, each narrower than
// the one before it; an empty list when it has none.  Asked only when the
// labels do not fit whole, at most once for each label.
using ShorterLabelWidths = std::function<std::vector<int>(size_t label)>;

struct PlacedLabel
{
	// Where the label is drawn; empty when it is not drawn.
	wxRect rect;
	// The form it is drawn in: 0 its whole form, i its i-th shorter form.
	size_t form = 0;
};

// The places of labels that want the rectangles given (in their whole
// form), in that order; one for each label.
//
// Where they fit, each goes whole, in turn, to the nearest place inside
// bounds that no label placed before it covers (its own when free): a step
// down is taken before an equal step up, either before a step sideways.
// One wider than bounds takes its longest form that is not (its shortest,
// at the left edge of bounds, when every form is); one taller starts at
// the top edge.  Where that leaves a label no free place, the labels go
// whole in columns (half a label's height apart), in their order, about
// where they want to be on average, when bounds have room for such a block.
//
// Otherwise no label covers another: they go in such columns as narrow as
// bounds need, each in its longest form that the column's width holds;
// when even their shortest forms do not fit, the labels past the number
// that does are not drawn (the first always is).
//
// The work grows with the cube of the number placed, which is at most
// MaxPlacedLabels.
N_CLASS_EXPORT std::vector<PlacedLabel> PlaceLabels(
	const std::vector<wxRect> &wanted, const wxRect &bounds, const ShorterLabelWidths &shorterWidths = {});

// A label's text as it is drawn: the whole text or a shorter form of it,
// and where; an empty rectangle when it is not drawn.
struct PlacedText
{
	wxString text;
	wxRect rect;
};

// PlaceLabels for texts measured with the current font of dc.  wanted[i]
// is the room texts[i] wants whole: its extent, plus a margin (a shadow)
// that every shorter form keeps.  The shorter forms of a text: without its
// last " (...)" (the score) where it ends in one, then what is left cut
// shorter and shorter, down to one character, with an ellipsis after it.
N_CLASS_EXPORT std::vector<PlacedText> PlaceLabelTexts(
	const wxDC &dc, const std::vector<wxString> &texts, const std::vector<wxRect> &wanted, const wxRect &bounds);

}

#endif
