// Formatting and parsing a million doubles and 64-bit integers with the kit's
// number text, next to std::to_chars/std::from_chars and snprintf/strtod.

#include <NNumbers.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{

// Both the size of each data set and the items counted per iteration, so reported rates are per
// number.
constexpr size_t kCount = 1000000;

const std::vector<double> &Doubles()
{
	static const std::vector<double> values = [] {
		// The fixed seed gives the formatters and parsers in one run, and later runs of the same
		// build, the same values.
		std::mt19937_64 random(7);
		std::uniform_real_distribution<double> mantissa(1.0, 10.0);
		std::vector<double> v(kCount);
		// Random sign, a mantissa from 1 up to 10 and an exponent from -20 to 20, so magnitudes
		// run from 1e-20 to about 1e21.
		for (double &x : v) x = (random() % 2 ? -1 : 1) * mantissa(random) * std::pow(10.0, int(random() % 41) - 20);
		return v;
	}();
	return values;
}

const std::vector<int64_t> &Integers()
{
	static const std::vector<int64_t> values = [] {
		std::mt19937_64 random(11);
		std::vector<int64_t> v(kCount);
		// Shifting by 0 to 63 bits spreads the magnitudes over short and long numbers; a plain
		// 64-bit draw would nearly always have 18 to 20 digits. A shift of 60, for example, leaves
		// 0 to 15.
		for (int64_t &x : v) x = int64_t(random() >> (random() % 64)) * (random() % 2 ? -1 : 1);
		return v;
	}();
	return values;
}

// The texts every parser reads: 16 significant digits, as the kit writes.
const std::vector<std::string> &Texts(bool doubles)
{
	static const auto make = [](bool d) {
		std::vector<std::string> texts(kCount);
		char buffer[64];
		for (size_t i = 0; i < kCount; i++)
		{
			if (d) std::snprintf(buffer, sizeof buffer, "%.16g", Doubles()[i]);
			else std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(Integers()[i]));
			texts[i] = buffer;
		}
		return texts;
	};
	// The first call builds both lists, whichever kind is asked for, and with them both number
	// sets.
	static const std::vector<std::string> doubleTexts = make(true), integerTexts = make(false);
	return doubles ? doubleTexts : integerTexts;
}

// The formatter is a template parameter, so the compiler can inline the lambda and little but the
// conversion is measured. Its result goes to DoNotOptimize, which keeps the work from being
// dropped.
template <typename TFormat>
void FormatDoubles(benchmark::State &state, TFormat format)
{
	// The lambdas passed in state this size as a literal 800, so change them together.
	char buffer[800];
	for (auto _ : state)
		for (double value : Doubles()) benchmark::DoNotOptimize(format(value, buffer));
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

template <typename TFormat>
void FormatIntegers(benchmark::State &state, TFormat format)
{
	// Matched by the literal 128 in the integer lambdas.
	char buffer[128];
	for (auto _ : state)
		for (int64_t value : Integers()) benchmark::DoNotOptimize(format(value, buffer));
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

template <typename TParse>
void ParseTexts(benchmark::State &state, bool doubles, TParse parse)
{
	// Fetched before the loop, so making the texts is not part of the time measured.
	const std::vector<std::string> &texts = Texts(doubles);
	for (auto _ : state)
		for (const std::string &text : texts) benchmark::DoNotOptimize(parse(text));
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void DoubleFormatKit(benchmark::State &state)
{
	FormatDoubles(state, [](double v, char *b) { return NDoubleToStringDstA(v, "G", b, 800, NTrue); });
}
void DoubleFormatToChars(benchmark::State &state)
{
	FormatDoubles(state, [](double v, char *b) {
		// General format with precision 16 is defined to match %.16g. The result is the length, as
		// to_chars writes no terminating null.
		return std::to_chars(b, b + 800, v, std::chars_format::general, 16).ptr - b;
	});
}
void DoubleFormatSnprintf(benchmark::State &state)
{
	FormatDoubles(state, [](double v, char *b) { return std::snprintf(b, 800, "%.16g", v); });
}

void DoubleParseKit(benchmark::State &state)
{
	ParseTexts(state, true, [](const std::string &t) {
		// Starts at zero so that the returned value is defined even if nothing is parsed.
		double v = 0;
		NDoubleParseA(t.data(), NInt(t.size()), nnsDefault, &v);
		return v;
	});
}
void DoubleParseFromChars(benchmark::State &state)
{
	ParseTexts(state, true, [](const std::string &t) {
		double v = 0;
		// Works from a pointer range, whereas strtod below needs the terminating null that c_str
		// provides.
		std::from_chars(t.data(), t.data() + t.size(), v);
		return v;
	});
}
void DoubleParseStrtod(benchmark::State &state)
{
	ParseTexts(state, true, [](const std::string &t) { return std::strtod(t.c_str(), nullptr); });
}

void Int64FormatKit(benchmark::State &state)
{
	FormatIntegers(state, [](int64_t v, char *b) { return NInt64ToStringDstA(v, nullptr, b, 128, NTrue); });
}
void Int64FormatToChars(benchmark::State &state)
{
	FormatIntegers(state, [](int64_t v, char *b) { return std::to_chars(b, b + 128, v).ptr - b; });
}
void Int64FormatSnprintf(benchmark::State &state)
{
	// The cast matches %lld, since int64_t is plain long on some platforms.
	FormatIntegers(state, [](int64_t v, char *b) { return std::snprintf(b, 128, "%lld", static_cast<long long>(v)); });
}

void Int64ParseKit(benchmark::State &state)
{
	ParseTexts(state, false, [](const std::string &t) {
		// Uses the kit's own integer type, because the parser is given its address.
		NInt64 v = 0;
		NInt64ParseA(t.data(), NInt(t.size()), nnsDefault, &v);
		return v;
	});
}
void Int64ParseFromChars(benchmark::State &state)
{
	ParseTexts(state, false, [](const std::string &t) {
		int64_t v = 0;
		std::from_chars(t.data(), t.data() + t.size(), v);
		return v;
	});
}
void Int64ParseStrtoll(benchmark::State &state)
{
	ParseTexts(state, false, [](const std::string &t) { return std::strtoll(t.c_str(), nullptr, 10); });
}

} // namespace

// One iteration converts a million numbers, so milliseconds give readable times. Each group sets
// the kit beside the two alternatives for the same task.
BENCHMARK(DoubleFormatKit)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleFormatToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleFormatSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleParseKit)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleParseFromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(DoubleParseStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(Int64FormatKit)->Unit(benchmark::kMillisecond);
BENCHMARK(Int64FormatToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(Int64FormatSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(Int64ParseKit)->Unit(benchmark::kMillisecond);
BENCHMARK(Int64ParseFromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(Int64ParseStrtoll)->Unit(benchmark::kMillisecond);
