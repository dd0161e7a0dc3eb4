/*
 * Reduces a ridge map to thin lines in place, then reads ridge endings and bifurcations off those
 * lines. The scan depends on thinning having finished, because it classifies a pixel by how often
 * background turns to ridge around it: once at a line's end, three times at a fork. Each candidate
 * must then prove itself by having its lines followed for a minimum length, which drops short
 * spurs. The list of visited pixels is what keeps a trace from turning back or entering another
 * branch.
 */
#include "Skeleton.h"

#include <cmath>
#include <utility>

namespace FingerSynth
{

namespace
{

// The eight neighbours clockwise from the one above.
const int ringX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int ringY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

struct Map
{
	std::vector<uint8_t> &pixels;
	int width;
	int height;
	int At(int x, int y) const
	{
		// Outside the map reads as background, so callers may probe around edge pixels without
		// their own checks.
		return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 0;
	}
	// Changes from background to ridge going round the pixel.
	int Crossings(int x, int y) const
	{
		int count = 0;
		for (int i = 0; i < 8; ++i)
		{
			if (!At(x + ringX[i], y + ringY[i]) && At(x + ringX[(i + 1) % 8], y + ringY[(i + 1) % 8])) ++count;
		}
		return count;
	}
};

void Thin(Map &map)
{
	// Removals are collected and applied after the sweep, so each decision in a pass sees the same
	// picture whatever the scan order.
	std::vector<size_t> removed;
	for (bool changed = true; changed;)
	{
		changed = false;
		for (int pass = 0; pass < 2; ++pass)
		{
			removed.clear();
			for (int y = 0; y < map.height; ++y)
			{
				for (int x = 0; x < map.width; ++x)
				{
					if (!map.At(x, y)) continue;
					int n[8], count = 0;
					// The sum counts neighbours only because ridge pixels are 1; with 255 a single
					// neighbour would exceed the limit of 6 and nothing would be thinned.
					for (int i = 0; i < 8; ++i) count += n[i] = map.At(x + ringX[i], y + ringY[i]);
					// Fewer than two neighbours is a line's tip, more than six is the inside of a
					// ridge, and a crossing count other than 1 means removal could break a
					// connection.
					if (count < 2 || count > 6 || map.Crossings(x, y) != 1) continue;
					// n[0] up, n[2] right, n[4] down, n[6] left.
					const bool keep = pass == 0 ? (n[0] && n[2] && n[4]) || (n[2] && n[4] && n[6])
												: (n[0] && n[2] && n[6]) || (n[0] && n[4] && n[6]);
					// The passes peel opposite sides. In a horizontal line two pixels thick, pass
					// 0 keeps the upper row (right, down and left are set) and removes the lower
					// one, so the line survives.
					if (!keep) removed.push_back(static_cast<size_t>(y) * map.width + x);
				}
			}
			for (size_t index : removed) map.pixels[index] = 0;
			changed = changed || !removed.empty();
		}
	}
}

struct Point
{
	int x;
	int y;
};

bool Contains(const std::vector<Point> &points, int x, int y)
{
	for (const Point &p : points)
	{
		if (p.x == x && p.y == y) return true;
	}
	return false;
}

// Follows the line from start for up to length steps; visited grows with
// the path.  Returns the number of steps taken and the last pixel.
int Trace(const Map &map, Point start, int length, std::vector<Point> &visited, Point *pEnd)
{
	Point at = start;
	int steps = 0;
	for (; steps < length; ++steps)
	{
		Point next[8];
		int count = 0;
		for (int i = 0; i < 8; ++i)
		{
			const int x = at.x + ringX[i], y = at.y + ringY[i];
			if (map.At(x, y) && !Contains(visited, x, y)) next[count++] = {x, y};
		}
		if (count == 0) break;
		// Two candidates side by side are one line turning a corner: go on
		// from the one the line leaves (the straight one when both lead on)
		// and pass over the other.
		int chosen = 0;
		if (count == 2 && std::abs(next[0].x - next[1].x) + std::abs(next[0].y - next[1].y) == 1)
		{
			// True if p has an unvisited ridge neighbour that is neither the current pixel, nor
			// the other candidate, nor directly beside that candidate.
			auto leadsOn = [&](const Point &p, const Point &other)
			{
				for (int i = 0; i < 8; ++i)
				{
					const int x = p.x + ringX[i], y = p.y + ringY[i];
					if ((x == other.x && y == other.y) || (x == at.x && y == at.y)) continue;
					if (map.At(x, y) && !Contains(visited, x, y) && std::abs(x - other.x) + std::abs(y - other.y) > 1) return true;
				}
				return false;
			};
			const bool straightFirst = next[0].x == at.x || next[0].y == at.y;
			chosen = straightFirst ? 0 : 1;
			if (!leadsOn(next[chosen], next[1 - chosen]) && leadsOn(next[1 - chosen], next[chosen])) chosen = 1 - chosen;
			// Marked as visited so that the next step does not take the skipped corner pixel for a
			// second way on.
			visited.push_back(next[1 - chosen]);
		}
		else if (count > 1) break;
		at = next[chosen];
		visited.push_back(at);
	}
	*pEnd = at;
	return steps;
}

int DirectionOf(Point from, Point to)
{
	// A full turn is 256 units and y grows downwards: right is 0, down 64, left 128, up 192.
	const double angle = std::atan2(to.y - from.y, to.x - from.x) * 128.0 / M_PI;
	return static_cast<int>(std::lround(angle) + 256) % 256;
}

int CircularDifference(int a, int b)
{
	// The shorter way round: 250 and 10 differ by 240, which gives 16.
	const int d = std::abs(a - b) % 256;
	return d > 128 ? 256 - d : d;
}

}

std::vector<SkeletonMinutia> SkeletonMinutiae(std::vector<uint8_t> &ridge, int width, int height, int endingLength,
	int branchLength, int crowdRadius)
{
	Map map{ridge, width, height};
	Thin(map);
	std::vector<SkeletonMinutia> minutiae;
	for (int y = 1; y < height - 1; ++y)
	{
		for (int x = 1; x < width - 1; ++x)
		{
			if (!map.At(x, y)) continue;
			const int crossings = map.Crossings(x, y);
			const Point here{x, y};
			std::vector<Point> visited{here};
			if (crossings == 1)
			{
				Point end;
				if (Trace(map, here, endingLength, visited, &end) < endingLength) continue;
				bool crowded = false;
				// Pixels on the followed path don't count, but the same ridge beyond that path
				// would, so crowdRadius has to fit within the traced stretch.
				for (int v = y - crowdRadius; v <= y + crowdRadius && !crowded; ++v)
				{
					for (int u = x - crowdRadius; u <= x + crowdRadius && !crowded; ++u)
						crowded = map.At(u, v) && !Contains(visited, u, v);
				}
				minutiae.push_back({{static_cast<double>(x), static_cast<double>(y), DirectionOf(here, end), 1}, crowded});
			}
			else if (crossings == 3)
			{
				std::vector<Point> starts;
				for (int i = 0; i < 8; ++i)
				{
					const int px = x + ringX[(i + 7) % 8], py = y + ringY[(i + 7) % 8];
					const int qx = x + ringX[i], qy = y + ringY[i];
					// The whole ring is marked before tracing, so no branch can step onto
					// another's first pixel. A branch starts where ridge follows background, which
					// gives exactly three starts here.
					if (map.At(qx, qy)) visited.push_back({qx, qy});
					if (!map.At(px, py) && map.At(qx, qy)) starts.push_back({qx, qy});
				}
				int directions[3], traced = 0;
				for (const Point &start : starts)
				{
					Point end;
					// The start pixel is already one step from the junction, hence the + 1.
					if (Trace(map, start, branchLength, visited, &end) + 1 < branchLength) break;
					directions[traced++] = DirectionOf(here, end);
				}
				if (traced != 3) continue;
				// The two branches that leave closest together.
				int best = 0;
				for (int i = 1; i < 3; ++i)
				{
					if (CircularDifference(directions[i], directions[(i + 1) % 3])
						< CircularDifference(directions[best], directions[(best + 1) % 3]))
						best = i;
				}
				const int a = directions[best], b = directions[(best + 1) % 3];
				const int half = CircularDifference(a, b) / 2;
				// Halfway along the shorter arc, across zero if need be: 250 and 10 give half 8
				// and a mean of 258 % 256 = 2.
				const int mean = ((b - a + 256) % 256 <= 128 ? a + half : a - half + 256) % 256;
				bool seen = false;
				for (const SkeletonMinutia &other : minutiae)
				{
					// In a junction several pixels wide the first one in scan order is kept;
					// endings nearby don't suppress it.
					seen = seen
						|| (other.minutia.type == 2 && std::abs(other.minutia.x - x) <= 2 && std::abs(other.minutia.y - y) <= 2);
				}
				if (!seen) minutiae.push_back({{static_cast<double>(x), static_cast<double>(y), mean, 2}, false});
			}
		}
	}
	return minutiae;
}

}
