#include <LabelPlacement.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace Tessivar::Samples
{

namespace
{

int KeptWithin(int at, int size, int start, int room)
{
	return size <= room ? std::clamp(at, start, start + room - size) : start;
}

wxRect KeptInside(wxRect rect, const wxRect &bounds)
{
	rect.x = KeptWithin(rect.x, rect.width, bounds.x, bounds.width);
	rect.y = KeptWithin(rect.y, rect.height, bounds.y, bounds.height);
	return rect;
}

// Every free place a label can take lies, slid left and then up as far as
// it goes, flush with the bounds or with a placed label: its own start,
// the edges of bounds and the places just past each placed label on one
// axis hold a free place whenever there is one.
std::vector<int> Starts(int own, int size, int start, int room, const std::vector<wxRect> &placed, bool across)
{
	std::vector<int> starts{own, start, start + room - size};
	for (const wxRect &other : placed)
	{
		starts.push_back(across ? other.GetRight() + 1 : other.GetBottom() + 1);
		starts.push_back((across ? other.x : other.y) - size);
	}
	for (int &at : starts) at = KeptWithin(at, size, start, room);
	std::sort(starts.begin(), starts.end());
	starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
	return starts;
}

long long SharedArea(const wxRect &rect, const std::vector<wxRect> &placed)
{
	long long area = 0;
	for (const wxRect &other : placed)
		if (rect.Intersects(other))
		{
			const wxRect common = rect.Intersect(other);
			area += static_cast<long long>(common.width) * common.height;
		}
	return area;
}

// What a place costs, the smallest winning: the room it shares, its
// distance from the start, then among equally far places a step sideways,
// a step up, a step left and the length of the step sideways.
auto Cost(const wxRect &rect, const wxRect &start, const std::vector<wxRect> &placed)
{
	const long long dx = rect.x - start.x, dy = rect.y - start.y;
	return std::make_tuple(SharedArea(rect, placed), dx * dx + dy * dy, dx != 0, dy < 0, dx < 0, std::llabs(dx));
}

// Each label in turn at its cheapest place.  Labels that want one spot
// stack about it, and a crowd of them can leave room between the stack and
// the picture's edges that none fits in.
std::vector<wxRect> PlacedInTurn(const std::vector<wxRect> &wanted, const wxRect &bounds)
{
	std::vector<wxRect> placed;
	placed.reserve(wanted.size());
	for (const wxRect &label : wanted)
	{
		const wxRect start = KeptInside(label, bounds);
		wxRect best = start;
		if (SharedArea(start, placed) > 0)
		{
			auto bestCost = Cost(best, start, placed);
			const std::vector<int> xs = Starts(start.x, start.width, bounds.x, bounds.width, placed, true);
			const std::vector<int> ys = Starts(start.y, start.height, bounds.y, bounds.height, placed, false);
			for (int y : ys)
				for (int x : xs)
				{
					const wxRect rect(x, y, start.width, start.height);
					const auto cost = Cost(rect, start, placed);
					if (cost < bestCost) best = rect, bestCost = cost;
				}
		}
		placed.push_back(best);
	}
	return placed;
}

// The labels in columns as tall as the picture allows, in their order down
// each column, the block centred where the labels want to be on average;
// empty when the picture has no room for such a block.
std::vector<wxRect> PlacedAsBlock(const std::vector<wxRect> &wanted, const wxRect &bounds)
{
	int cellWidth = 0, cellHeight = 0;
	long long sumX = 0, sumY = 0;
	for (const wxRect &label : wanted)
	{
		cellWidth = std::max(cellWidth, label.width);
		cellHeight = std::max(cellHeight, label.height);
		sumX += label.x + label.width / 2;
		sumY += label.y + label.height / 2;
	}
	const int count = static_cast<int>(wanted.size());
	if (count == 0 || cellWidth <= 0 || cellHeight <= 0) return {};
	const int rowsFit = std::min(count, bounds.height / cellHeight);
	if (rowsFit == 0) return {};
	const int columns = (count + rowsFit - 1) / rowsFit, rows = (count + columns - 1) / columns;
	if (static_cast<long long>(columns) * cellWidth > bounds.width) return {};
	const int width = columns * cellWidth, height = rows * cellHeight;
	const wxRect block = KeptInside(
		wxRect(static_cast<int>(sumX / count) - width / 2, static_cast<int>(sumY / count) - height / 2, width, height),
		bounds);
	std::vector<wxRect> placed;
	placed.reserve(wanted.size());
	for (int i = 0; i < count; ++i)
	{
		const wxRect &label = wanted[static_cast<size_t>(i)];
		placed.emplace_back(block.x + (i / rows) * cellWidth + (cellWidth - label.width) / 2,
			block.y + (i % rows) * cellHeight, label.width, label.height);
	}
	return placed;
}

bool AnyShared(const std::vector<wxRect> &placed)
{
	for (size_t i = 0; i < placed.size(); ++i)
		for (size_t j = 0; j < i; ++j)
			if (placed[i].Intersects(placed[j])) return true;
	return false;
}

}

std::vector<wxRect> PlaceLabels(const std::vector<wxRect> &wanted, const wxRect &bounds)
{
	std::vector<wxRect> placed = PlacedInTurn(wanted, bounds);
	if (!AnyShared(placed)) return placed;
	std::vector<wxRect> block = PlacedAsBlock(wanted, bounds);
	return block.empty() ? placed : block;
}

}
