// Writes the oriented smoothing kernels of the fingerprint extraction: 128
// rows each of the main (11 x 1 band) and light (5 x 1/2 band) kernel.
// Rows 0 to 32 are counted (KernelCount.h) and scaled to the kernel's total
// with largest-remainder rounding that keeps the two taps of a pair equal;
// rows 33 to 64 swap x and y of row 64 - m, rows 65 to 127 mirror row
// 128 - m in y; the rows the kernels are known by are kept as given.  Prints
// how far the counted rows are from the given ones.
//   g++ -std=c++20 -O2 GenerateOrientedKernels.cpp -o /tmp/GenerateOrientedKernels
//   /tmp/GenerateOrientedKernels > ../../src/fingerprint/OrientedKernels.cpp

#include "KernelCount.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{

struct Tap
{
	int dx, dy, weight;
};

struct Row
{
	int centre = 0;
	std::vector<Tap> pairs; // one tap of each pair: dy < 0, or dy = 0 and dx < 0
};

bool Canonical(int dx, int dy)
{
	return dy < 0 || (dy == 0 && dx < 0);
}

void Sort(Row &row)
{
	for (Tap &tap : row.pairs)
	{
		if (!Canonical(tap.dx, tap.dy))
		{
			tap.dx = -tap.dx;
			tap.dy = -tap.dy;
		}
	}
	std::sort(row.pairs.begin(), row.pairs.end(),
		[](const Tap &a, const Tap &b) { return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx; });
}

Row Scale(const std::vector<FingerKernels::Count> &counts, long total)
{
	long sum = 0;
	for (const auto &count : counts) sum += count.points;
	struct Share
	{
		int dx, dy;
		long whole;
		double rest;
	};
	std::vector<Share> shares;
	Row row;
	double centreRest = 0;
	long used = 0;
	for (const auto &count : counts)
	{
		const double exact = static_cast<double>(count.points) * total / sum;
		const long whole = static_cast<long>(exact);
		if (count.dx == 0 && count.dy == 0)
		{
			row.centre = static_cast<int>(whole);
			centreRest = exact - whole;
			used += whole;
		}
		else if (Canonical(count.dx, count.dy))
		{
			shares.push_back({count.dx, count.dy, whole, exact - whole});
			used += 2 * whole;
		}
	}
	long left = total - used;
	// A pair takes two units at once: an odd remainder goes to the centre.
	if (left % 2)
	{
		++row.centre;
		--left;
	}
	(void)centreRest;
	std::stable_sort(shares.begin(), shares.end(), [](const Share &a, const Share &b) { return a.rest > b.rest; });
	for (Share &share : shares)
	{
		if (left <= 0) break;
		++share.whole;
		left -= 2;
	}
	for (const Share &share : shares)
	{
		if (share.whole > 0) row.pairs.push_back({share.dx, share.dy, static_cast<int>(share.whole)});
	}
	Sort(row);
	return row;
}

Row Transform(const Row &source, bool swap)
{
	Row row;
	row.centre = source.centre;
	for (const Tap &tap : source.pairs)
		row.pairs.push_back(swap ? Tap{tap.dy, tap.dx, tap.weight} : Tap{tap.dx, -tap.dy, tap.weight});
	Sort(row);
	return row;
}

struct Kernel
{
	const char *name;
	FingerKernels::Band band;
	long total;
	std::map<int, Row> given;
};

std::vector<Row> Build(const Kernel &kernel)
{
	std::vector<Row> rows(128);
	for (int m = 0; m <= 32; ++m)
	{
		rows[m] = Scale(FingerKernels::CountBand(kernel.band, m), kernel.total);
		auto given = kernel.given.find(m);
		if (given == kernel.given.end()) continue;
		// How far counting is from the given row, in weight units.
		int worst = std::abs(rows[m].centre - given->second.centre);
		for (const Tap &tap : given->second.pairs)
		{
			int counted = 0;
			for (const Tap &mine : rows[m].pairs)
				if (mine.dx == tap.dx && mine.dy == tap.dy) counted = mine.weight;
			worst = std::max(worst, std::abs(counted - tap.weight));
		}
		std::fprintf(stderr, "%s row %d: counted within %d of the given weights\n", kernel.name, m, worst);
		rows[m] = given->second;
	}
	for (int m = 33; m <= 64; ++m) rows[m] = Transform(rows[64 - m], true);
	for (int m = 65; m < 128; ++m) rows[m] = Transform(rows[128 - m], false);
	for (const auto &[m, row] : kernel.given) rows[m] = row;
	for (int m = 0; m < 128; ++m)
	{
		long sum = rows[m].centre;
		for (const Tap &tap : rows[m].pairs) sum += 2L * tap.weight;
		if (sum != kernel.total)
		{
			std::fprintf(stderr, "%s row %d sums to %ld\n", kernel.name, m, sum);
			std::exit(1);
		}
	}
	return rows;
}

void Print(const char *name, const std::vector<Row> &rows)
{
	std::printf("const OrientedKernelRow %s[128] = {\n", name);
	for (int m = 0; m < 128; ++m)
	{
		std::printf("\t{%d, %zu, {", rows[m].centre, rows[m].pairs.size());
		for (size_t k = 0; k < rows[m].pairs.size(); ++k)
		{
			const Tap &tap = rows[m].pairs[k];
			std::printf("%s{%d, %d, %d}", k ? ", " : "", tap.dx, tap.dy, tap.weight);
		}
		std::printf("}}, // %d\n", m);
	}
	std::printf("};\n\n");
}

}

int main()
{
	auto line = [](int n, int dx, int dy, int weight)
	{
		Row row;
		row.centre = weight;
		for (int k = n; k >= 1; --k) row.pairs.push_back({dx * k, dy * k, weight});
		Sort(row);
		return row;
	};
	Kernel main{"main", FingerKernels::mainBand, 112211, {}};
	main.given[0] = line(5, -1, 0, 10201);
	main.given[64] = line(5, 0, -1, 10201);
	main.given[32] = Row{9343, {{-4, -4, 3106}, {-3, -4, 2550}, {-4, -3, 2550}, {-3, -3, 9242}, {-2, -3, 2550},
		{-3, -2, 2550}, {-2, -2, 9343}, {-1, -2, 2550}, {-2, -1, 2550}, {-1, -1, 9343}, {0, -1, 2550}, {-1, 0, 2550}}};
	main.given[8] = Row{9787, {{-5, -2, 105}, {-5, -1, 8857}, {-4, -1, 8218}, {-3, -1, 6184}, {-2, -1, 4161},
		{-1, -1, 2129}, {0, -1, 308}, {-5, 0, 339}, {-4, 0, 2181}, {-3, 0, 4215}, {-2, 0, 6241}, {-1, 0, 8274}}};
	Kernel light{"light", FingerKernels::lightBand, 25755, {}};
	light.given[0] = line(2, -1, 0, 5151);
	light.given[64] = line(2, 0, -1, 5151);
	light.given[32] = Row{5993, {{-2, -2, 1288}, {-1, -2, 650}, {-2, -1, 650}, {-1, -1, 5993}, {0, -1, 650}, {-1, 0, 650}}};
	const std::vector<Row> mainRows = Build(main), lightRows = Build(light);

	std::printf("// Generated by biometrics/fingerprint-iris/tools/kernels/GenerateOrientedKernels.cpp; do not edit.\n\n");
	std::printf("#include \"fingerprint/OrientedKernels.h\"\n\nnamespace Biometrics\n{\n\n");
	Print("fingerMainKernel", mainRows);
	Print("fingerLightKernel", lightRows);
	std::printf("}\n");
	return 0;
}
