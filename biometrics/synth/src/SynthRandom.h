#ifndef FINGER_SYNTH_RANDOM_H_INCLUDED
#define FINGER_SYNTH_RANDOM_H_INCLUDED

// The generator's own random numbers (SplitMix64), so that a seed gives the
// same prints whatever standard library the tests are built with.

#include <cmath>
#include <cstdint>

namespace FingerSynth
{

class Random
{
public:
	explicit Random(uint64_t seed) : state_(seed) {}

	uint64_t Next()
	{
		uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
		return z ^ (z >> 31);
	}

	// Uniform in [0, 1).
	double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
	double Uniform(double low, double high) { return low + (high - low) * Uniform(); }

	double Gauss()
	{
		const double u = 1.0 - Uniform(), v = Uniform();
		return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
	}

private:
	uint64_t state_;
};

}

#endif
