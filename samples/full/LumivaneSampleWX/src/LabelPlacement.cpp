#include "LabelPlacement.h"

#include <algorithm>

namespace Tessivar::Samples
{

namespace
{

int KeptWithin(int at, int size, int start, int room)
{
	return size <= room ? std::clamp(at, start, start + room - size) : at;
}

wxRect KeptInside(wxRect rect, const wxRect &bounds)
{
	rect.x = KeptWithin(rect.x, rect.width, bounds.x, bounds.width);
	rect.y = KeptWithin(rect.y, rect.height, bounds.y, bounds.height);
	return rect;
}

// The rectangle moved down (or up) past every placed one it overlaps.  It
// only ever moves one way, so it passes each at most once.
wxRect MovedPast(wxRect rect, const std::vector<wxRect> &placed, bool down)
{
	for (bool moved = true; moved;)
	{
		moved = false;
		for (const wxRect &other : placed)
		{
			if (!rect.Intersects(other)) continue;
			rect.y = down ? other.GetBottom() + 1 : other.GetTop() - rect.height;
			moved = true;
		}
	}
	return rect;
}

}

std::vector<wxRect> PlaceLabels(const std::vector<wxRect> &wanted, const wxRect &bounds)
{
	std::vector<wxRect> placed;
	placed.reserve(wanted.size());
	for (const wxRect &label : wanted)
	{
		const wxRect start = KeptInside(label, bounds);
		wxRect rect = MovedPast(start, placed, true);
		if (!bounds.Contains(rect))
		{
			const wxRect above = MovedPast(start, placed, false);
			if (bounds.Contains(above)) rect = above;
		}
		placed.push_back(rect);
	}
	return placed;
}

}
