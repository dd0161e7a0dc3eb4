#include <LabelPlacement.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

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

// The widths of each label's forms, whole first, the shorter ones asked
// for when first needed.
class LabelForms
{
public:
	LabelForms(const std::vector<wxRect> &wanted, const ShorterLabelWidths &shorterWidths)
		: wanted_(wanted), shorterWidths_(shorterWidths), widths_(wanted.size())
	{
	}

	const std::vector<int> &Widths(size_t label)
	{
		std::optional<std::vector<int>> &widths = widths_[label];
		if (!widths)
		{
			widths.emplace(1, wanted_[label].width);
			if (shorterWidths_)
				for (int width : shorterWidths_(label)) widths->push_back(width);
		}
		return *widths;
	}

	// The longest form no wider than room; the shortest when none is.
	size_t LongestWithin(size_t label, int room)
	{
		const std::vector<int> &widths = Widths(label);
		for (size_t form = 0; form < widths.size(); ++form)
			if (widths[form] <= room) return form;
		return static_cast<size_t>(std::min_element(widths.begin(), widths.end()) - widths.begin());
	}

	int Shortest(size_t label)
	{
		const std::vector<int> &widths = Widths(label);
		return *std::min_element(widths.begin(), widths.end());
	}

private:
	const std::vector<wxRect> &wanted_;
	const ShorterLabelWidths &shorterWidths_;
	std::vector<std::optional<std::vector<int>>> widths_;
};

// What a free place costs, the smallest winning: its distance from the
// start, then among equally far places a step sideways, a step up, a step
// left and the length of the step sideways.
auto Cost(int dx, int dy)
{
	const long long x = dx, y = dy;
	return std::make_tuple(x * x + y * y, dx != 0, dy < 0, dx < 0, x < 0 ? -x : x);
}

// Where on a row the start's x is nearest outside the placed labels that
// cross the row: every free stretch between lo and hi ends at one of them,
// or at lo or hi.
std::optional<int> NearestFreeX(int x, int lo, int hi, std::vector<std::pair<int, int>> &blocked)
{
	std::sort(blocked.begin(), blocked.end());
	std::optional<int> best;
	const auto consider = [&](int candidate) {
		if (candidate < lo || candidate > hi) return;
		if (!best || Cost(candidate - x, 0) < Cost(*best - x, 0)) best = candidate;
	};
	int freeFrom = lo;
	for (const auto &[first, last] : blocked)
	{
		if (first > freeFrom)
		{
			const int freeTo = std::min(first - 1, hi);
			if (freeFrom <= freeTo) consider(std::clamp(x, freeFrom, freeTo));
		}
		freeFrom = std::max(freeFrom, last + 1);
		if (freeFrom > hi) break;
	}
	if (freeFrom <= hi) consider(std::clamp(x, freeFrom, hi));
	return best;
}

// The nearest place of start, kept inside bounds, that none of placed
// covers.  Moving up or down changes which labels are in the way only at
// a placed label's edges: the start's own row, the edges of bounds and the
// rows just past each placed label hold the nearest free place when there
// is one; on each, the nearest free stretch.
std::optional<wxRect> NearestFreePlace(const wxRect &start, const wxRect &bounds, const std::vector<wxRect> &placed)
{
	const auto covered = [&](const wxRect &rect) {
		return std::any_of(placed.begin(), placed.end(), [&](const wxRect &other) { return rect.Intersects(other); });
	};
	if (!covered(start)) return start;
	const int height = start.height, width = start.width;
	std::vector<int> rows{start.y, bounds.y, bounds.y + bounds.height - height};
	for (const wxRect &other : placed)
	{
		rows.push_back(other.GetBottom() + 1);
		rows.push_back(other.y - height);
	}
	for (int &row : rows) row = KeptWithin(row, height, bounds.y, bounds.height);
	std::sort(rows.begin(), rows.end(), [&](int a, int b) { return Cost(0, a - start.y) < Cost(0, b - start.y); });
	rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
	const int lo = bounds.x, hi = width <= bounds.width ? bounds.x + bounds.width - width : bounds.x;
	std::optional<wxRect> best;
	std::vector<std::pair<int, int>> blocked;
	for (int row : rows)
	{
		const int dy = row - start.y;
		// Farther up or down than the best place found is farther in all.
		if (best && std::get<0>(Cost(0, dy)) > std::get<0>(Cost(best->x - start.x, best->y - start.y))) break;
		blocked.clear();
		for (const wxRect &other : placed)
			if (other.y < row + height && other.GetBottom() >= row)
				blocked.emplace_back(other.x - width + 1, other.GetRight());
		const std::optional<int> x = NearestFreeX(start.x, lo, hi, blocked);
		if (x && (!best || Cost(*x - start.x, dy) < Cost(best->x - start.x, best->y - start.y)))
			best = wxRect(*x, row, width, height);
	}
	return best;
}

// Each label in turn, whole (or as wide as bounds where it is wider), at
// its nearest free place; false when one finds none.
bool PlacedInTurn(const std::vector<wxRect> &wanted, const wxRect &bounds, LabelForms &forms, std::vector<PlacedLabel> &result)
{
	std::vector<wxRect> placed;
	placed.reserve(result.size());
	for (size_t label = 0; label < result.size(); ++label)
	{
		wxRect start = wanted[label];
		const size_t form = start.width > bounds.width ? forms.LongestWithin(label, bounds.width) : 0;
		if (form > 0) start.width = forms.Widths(label)[form];
		const std::optional<wxRect> place = NearestFreePlace(KeptInside(start, bounds), bounds, placed);
		if (!place) return false;
		placed.push_back(*place);
		result[label] = {*place, form};
	}
	return true;
}

// Columns stand apart by half a label's height, so that names side by side
// do not read as one.
int ColumnGap(int cellHeight)
{
	return cellHeight / 2;
}

// How wide each of columns can be, with their gaps, in room.
int ColumnWidth(int room, int columns, int gap)
{
	return (room - (columns - 1) * gap) / columns;
}

// The labels in columns of rows cells of height cellHeight, in their order
// down each column, each centred in a cell of cellWidth, the block centred
// where the labels want to be on average and kept inside bounds.
void PlaceInColumns(const std::vector<wxRect> &wanted, const wxRect &bounds, int rows, int cellWidth, int cellHeight,
	std::vector<PlacedLabel> &result)
{
	const int count = static_cast<int>(result.size());
	const int columns = (count + rows - 1) / rows;
	rows = (count + columns - 1) / columns;
	long long sumX = 0, sumY = 0;
	for (int i = 0; i < count; ++i)
	{
		const wxRect &label = wanted[static_cast<size_t>(i)];
		sumX += label.x + label.width / 2;
		sumY += label.y + label.height / 2;
	}
	const int gap = ColumnGap(cellHeight);
	const int width = columns * cellWidth + (columns - 1) * gap, height = rows * cellHeight;
	const wxRect block = KeptInside(
		wxRect(static_cast<int>(sumX / count) - width / 2, static_cast<int>(sumY / count) - height / 2, width, height),
		bounds);
	for (int i = 0; i < count; ++i)
	{
		PlacedLabel &placed = result[static_cast<size_t>(i)];
		const int labelWidth = placed.rect.width;
		placed.rect = wxRect(block.x + (i / rows) * (cellWidth + gap) + (cellWidth - labelWidth) / 2,
			block.y + (i % rows) * cellHeight, labelWidth, wanted[static_cast<size_t>(i)].height);
	}
}

int TallestOf(const std::vector<wxRect> &wanted, size_t count)
{
	int tallest = 0;
	for (size_t i = 0; i < count; ++i) tallest = std::max(tallest, wanted[i].height);
	return tallest;
}

// The labels whole in columns as tall as bounds allow; false when bounds
// have no room for such a block.
bool PlacedAsBlock(const std::vector<wxRect> &wanted, const wxRect &bounds, std::vector<PlacedLabel> &result)
{
	const int count = static_cast<int>(result.size());
	int cellWidth = 0;
	for (int i = 0; i < count; ++i) cellWidth = std::max(cellWidth, wanted[static_cast<size_t>(i)].width);
	const int cellHeight = TallestOf(wanted, result.size());
	if (count == 0 || cellWidth <= 0 || cellHeight <= 0) return false;
	const int rows = std::min(count, bounds.height / cellHeight);
	if (rows == 0) return false;
	const int columns = (count + rows - 1) / rows;
	if (cellWidth > ColumnWidth(bounds.width, columns, ColumnGap(cellHeight))) return false;
	for (int i = 0; i < count; ++i) result[static_cast<size_t>(i)] = {wanted[static_cast<size_t>(i)], 0};
	PlaceInColumns(wanted, bounds, rows, cellWidth, cellHeight, result);
	return true;
}

// As many labels as fit, first first, in columns as narrow as their number
// needs, each in its longest form that a column holds; the rest not drawn.
void PlacedShortened(const std::vector<wxRect> &wanted, const wxRect &bounds, LabelForms &forms, std::vector<PlacedLabel> &result)
{
	const int cellHeight = std::max(1, TallestOf(wanted, result.size()));
	// A picture lower than a label holds one row, from its top edge.
	const int rowsFit = std::max(1, bounds.height / cellHeight);
	// The more labels, the narrower the columns: the first count whose
	// shortest forms all fit, one at least.
	int widestShortest = 0, count = 0;
	for (size_t label = 0; label < result.size(); ++label)
	{
		const int shortest = std::max(widestShortest, forms.Shortest(label));
		const int columns = (static_cast<int>(label) + rowsFit) / rowsFit;
		if (label > 0 && shortest > ColumnWidth(bounds.width, columns, ColumnGap(cellHeight))) break;
		widestShortest = shortest;
		++count;
	}
	const int columns = (count + rowsFit - 1) / rowsFit;
	const int columnWidth = ColumnWidth(bounds.width, columns, ColumnGap(cellHeight));
	int cellWidth = 0;
	std::vector<PlacedLabel> shown(static_cast<size_t>(count));
	for (size_t label = 0; label < shown.size(); ++label)
	{
		const size_t form = forms.LongestWithin(label, columnWidth);
		const int width = forms.Widths(label)[form];
		shown[label] = {wxRect(0, 0, width, wanted[label].height), form};
		cellWidth = std::max(cellWidth, width);
	}
	PlaceInColumns(wanted, bounds, std::min(count, rowsFit), cellWidth, cellHeight, shown);
	std::fill(result.begin(), result.end(), PlacedLabel{});
	std::copy(shown.begin(), shown.end(), result.begin());
}

}

std::vector<PlacedLabel> PlaceLabels(
	const std::vector<wxRect> &wanted, const wxRect &bounds, const ShorterLabelWidths &shorterWidths)
{
	std::vector<PlacedLabel> placed(std::min(wanted.size(), MaxPlacedLabels));
	LabelForms forms(wanted, shorterWidths);
	if (!placed.empty() && !PlacedInTurn(wanted, bounds, forms, placed) && !PlacedAsBlock(wanted, bounds, placed))
		PlacedShortened(wanted, bounds, forms, placed);
	placed.resize(wanted.size());
	return placed;
}

}
