#ifndef FINGER_KERNEL_COUNT_H_INCLUDED
#define FINGER_KERNEL_COUNT_H_INCLUDED

// How much of each pixel a band along a ridge orientation covers: the
// points of a 101 x 101 grid of cell centres inside the pixel that lie
// within the band.  Shared by the table generator and the test that checks
// the committed table against it.

#include <cmath>
#include <vector>

namespace FingerKernels
{

struct Band
{
	double halfLength;
	double halfWidth;
	int reach;
};

inline constexpr Band mainBand{5.5, 0.5, 6};
inline constexpr Band lightBand{2.5, 0.25, 3};

struct Count
{
	int dx;
	int dy;
	long points;
};

// The covered pixels of orientation m (128 steps to a half turn), row by
// row from the top, each row from the left.
inline std::vector<Count> CountBand(const Band &band, int m)
{
	const double theta = m * M_PI / 128, c = std::cos(theta), s = std::sin(theta);
	std::vector<Count> counts;
	for (int dy = -band.reach; dy <= band.reach; ++dy)
	{
		for (int dx = -band.reach; dx <= band.reach; ++dx)
		{
			long points = 0;
			for (int j = 0; j < 101; ++j)
			{
				const double y = dy + (j - 50) / 101.0;
				for (int i = 0; i < 101; ++i)
				{
					const double x = dx + (i - 50) / 101.0;
					const double t = x * c + y * s, u = y * c - x * s;
					if (std::fabs(t) <= band.halfLength && std::fabs(u) <= band.halfWidth) ++points;
				}
			}
			if (points) counts.push_back({dx, dy, points});
		}
	}
	return counts;
}

}

#endif
