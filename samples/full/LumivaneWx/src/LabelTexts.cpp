#include <LabelPlacement.h>

#include <wx/arrstr.h>

namespace Tessivar::Samples
{

namespace
{

// How a label's shorter forms are made from its text: the part kept
// (without the score, where the text ends in one), and for each form how
// many characters of it, an ellipsis after all but the part whole.
struct Shortening
{
	wxString kept;
	std::vector<size_t> lengths;

	wxString Form(const wxString &text, size_t form) const
	{
		if (form == 0) return text;
		const size_t length = lengths[form - 1];
		return length == kept.length() ? kept : kept.Left(length) + Ellipsis();
	}

	static wxString Ellipsis() { return wxString(wxS("\u2026")); }
};

// The text less its last " (...)", where it ends in one and something
// stands before it; else the whole text.
wxString WithoutScore(const wxString &text)
{
	if (!text.EndsWith(wxS(")"))) return text;
	const size_t open = text.rfind(wxS(" ("));
	return open == wxString::npos || open == 0 ? text : text.Left(open);
}

}

std::vector<PlacedText> PlaceLabelTexts(
	const wxDC &dc, const std::vector<wxString> &texts, const std::vector<wxRect> &wanted, const wxRect &bounds)
{
	std::vector<Shortening> shortenings(texts.size());
	int ellipsisWidth = -1;
	const auto shorterWidths = [&](size_t label) {
		const wxString &text = texts[label];
		Shortening &shortening = shortenings[label];
		shortening.kept = WithoutScore(text);
		std::vector<int> widths;
		wxArrayInt extents;
		if (shortening.kept.empty() || !dc.GetPartialTextExtents(shortening.kept, extents) ||
			extents.size() != shortening.kept.length())
			return widths;
		const int margin = wanted[label].width - dc.GetTextExtent(text).x;
		if (ellipsisWidth < 0) ellipsisWidth = dc.GetTextExtent(Shortening::Ellipsis()).x;
		// Each form narrower than the one before it, or left out.
		int narrowest = wanted[label].width;
		const auto add = [&](size_t length, int width) {
			if (width + margin >= narrowest) return;
			narrowest = width + margin;
			widths.push_back(narrowest);
			shortening.lengths.push_back(length);
		};
		if (shortening.kept.length() < text.length()) add(shortening.kept.length(), extents.back());
		for (size_t length = shortening.kept.length(); length-- > 1;)
			add(length, extents[length - 1] + ellipsisWidth);
		return widths;
	};
	const std::vector<PlacedLabel> placed = PlaceLabels(wanted, bounds, shorterWidths);
	std::vector<PlacedText> drawn(texts.size());
	for (size_t label = 0; label < texts.size(); ++label)
		if (!placed[label].rect.IsEmpty())
			drawn[label] = {shortenings[label].Form(texts[label], placed[label].form), placed[label].rect};
	return drawn;
}

}
