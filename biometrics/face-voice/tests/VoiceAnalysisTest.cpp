/*
 * Checks the voice analysis numerics: small and packed matrix routines, the two-output smoother,
 * and the chain from a frame through autocorrelation and predictor to cepstrum. Larger results are
 * compared with numpy, which receives the same inputs as text and computes them by a different
 * route, such as explicit convolution or a log spectrum. Small cases use values that can be worked
 * by hand. Numerical refusal is mostly reported through a succeed flag beside N_OK, so the tests
 * check the return code and the flag separately. Analysers and smoothers are held by structs that
 * initialise them before use and free them at the end.
 */
#include <KitPython.h>
#include <KitTest.h>
#include <NMemory.h>

#include "voice/VoiceAnalysis.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace VoiceAnalysisCases
{

using namespace Biometrics;

namespace
{

// Seventeen significant digits let a double survive the trip through text unchanged, so Python
// works on exactly the same inputs.
std::string Line(const std::vector<double> &values)
{
	std::string line;
	char text[40];
	for (double value : values)
	{
		std::snprintf(text, sizeof text, "%.17g ", value);
		line += text;
	}
	return line;
}

std::vector<double> Numbers(const std::string &line)
{
	std::vector<double> numbers;
	std::istringstream in(line);
	for (double value; in >> value;) numbers.push_back(value);
	return numbers;
}

// The allowed error is tolerance x (1 + |expected|): close to absolute near zero and relative for
// large values. With tolerance 1e-10 an expected 999 may be off by 1e-7. A size mismatch returns
// from this helper only; the calling test carries on.
void ExpectClose(const std::vector<double> &actual, const std::vector<double> &expected, double tolerance,
	const char *what)
{
	ASSERT_EQ(actual.size(), expected.size()) << what;
	for (size_t i = 0; i < actual.size(); ++i)
		EXPECT_NEAR(actual[i], expected[i], tolerance * (1.0 + std::fabs(expected[i]))) << what << " [" << i << "]";
}

// An analyser and its smoother that free their blocks.
struct Analyzer
{
	Analyzer() { VoiceLpcInit(&lpc); }
	~Analyzer() { VoiceAnalyzerFree(&lpc); }
	VoiceLpcAnalyzer lpc;
};

struct Smoother
{
	// Cleared first, so that the destructor has a defined state to free even when no
	// VoiceSmootherInit succeeded.
	Smoother() { VoiceSmootherClear(&smoother); }
	~Smoother() { VoiceLpcFree(&smoother); }
	VoiceSmoother smoother;
};

// A decaying random walk: speech-like enough for a stable LPC model.
std::vector<double> Signal(size_t n, unsigned seed)
{
	std::mt19937 random(seed);
	std::normal_distribution<double> noise(0.0, 100.0);
	std::vector<double> x(n);
	double a = 0, b = 0;
	for (double &value : x)
	{
		// The poles of this recursion have magnitude sqrt(0.6) = 0.77, below 1, so the noise is
		// coloured but the signal does not grow with n.
		const double next = 1.3 * a - 0.6 * b + noise(random);
		b = a;
		a = next;
		value = next;
	}
	return x;
}

} // namespace

// Matrices are passed as the lower triangle, row by row: {4, 2, 3} stands for [[4, 2], [2, 3]],
// with determinant 12 - 4 = 8 and inverse {3/8, -2/8, 4/8}.
TEST(VoiceAnalysis, PackedInverseOfSmallMatricesAndRefusals)
{
	struct Case
	{
		NInt m;
		std::vector<double> packed;
		NInt succeed;
		double det;
		std::vector<double> inverse;
	};
	const Case cases[] = {
		{1, {4}, 1, 4, {0.25}},
		{2, {4, 2, 3}, 1, 8, {0.375, -0.25, 0.5}},
		// A zero pivot (rank 1) and a negative one.
		{2, {1, 1, 1}, 0, -5, {}},
		{2, {-1, 0, 1}, 0, -5, {}},
	};
	for (const Case &c : cases)
	{
		std::vector<double> inverse(c.packed.size(), 0), wrk(c.m * c.m), wrk1(c.m * c.m);
		double det = -5;
		NInt succeed = -1;
		// A matrix that is not positive definite still returns N_OK; the refusal shows only in
		// succeed.
		ASSERT_EQ(VoiceInvertPacked(c.m, c.packed.data(), inverse.data(), wrk.data(), wrk1.data(), &det, &succeed),
			N_OK);
		EXPECT_EQ(succeed, c.succeed);
		EXPECT_DOUBLE_EQ(det, c.det);
		if (c.succeed) ExpectClose(inverse, c.inverse, 1e-15, "inverse");
	}
	double a = 1, wrk = 0, det = 0;
	NInt succeed = 0;
	const struct
	{
		const double *a;
		double *a1, *wrk, *wrk1, *pDet;
		NInt *pSucceed;
		const char *name;
	} nulls[] = {{nullptr, &a, &wrk, &wrk, &det, &succeed, "a"}, {&a, nullptr, &wrk, &wrk, &det, &succeed, "a1"},
		{&a, &a, nullptr, &wrk, &det, &succeed, "wrk"}, {&a, &a, &wrk, nullptr, &det, &succeed, "wrk1"},
		{&a, &a, &wrk, &wrk, nullptr, &succeed, "pDet"}, {&a, &a, &wrk, &wrk, &det, nullptr, "pSucceed"}};
	for (const auto &c : nulls)
	{
		EXPECT_EQ(VoiceInvertPacked(1, c.a, c.a1, c.wrk, c.wrk1, c.pDet, c.pSucceed), N_E_ARGUMENT_NULL);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, (std::string(c.name) + " is NULL").c_str(), c.name);
	}
	double x[2];
	// The first matrix has determinant 0. The second is invertible, with determinant -1, yet is
	// refused as well.
	const double singular[4] = {1, 2, 2, 4}, negative[4] = {0, 1, 1, 0}, b[2] = {1, 1};
	EXPECT_EQ(VoiceSolve2x2(x, singular, b), N_E_ARITHMETIC);
	EXPECT_EQ(VoiceSolve2x2(x, negative, b), N_E_ARITHMETIC);
	const double regular[4] = {2, 1, 1, 3};
	ASSERT_EQ(VoiceSolve2x2(x, regular, b), N_OK);
	// The determinant is 2 x 3 - 1 x 1 = 5, so x = ((3 - 1) / 5, (2 - 1) / 5).
	EXPECT_DOUBLE_EQ(x[0], 0.4);
	EXPECT_DOUBLE_EQ(x[1], 0.2);
}

TEST(VoiceAnalysis, CholeskySolveAndInverseAgreeWithNumpy)
{
	constexpr NInt m = 24;
	std::mt19937 random(115);
	std::normal_distribution<double> normal;
	std::vector<double> full(m * m), a(m * m);
	for (double &value : a) value = normal(random);
	// A A^T + m I: symmetric positive definite.
	for (NInt i = 0; i < m; ++i)
		for (NInt j = 0; j < m; ++j)
		{
			// Adding m to the diagonal keeps every eigenvalue at 24 or more, so the matrix is well
			// away from singular and the tight tolerances below can hold.
			double sum = i == j ? m : 0.0;
			for (NInt k = 0; k < m; ++k) sum += a[i * m + k] * a[j * m + k];
			full[i * m + j] = sum;
		}
	std::vector<double> packed;
	// Packs the lower triangle by rows, 24 x 25 / 2 = 300 values; the script prints its inverse in
	// the same order.
	for (NInt i = 0; i < m; ++i)
		for (NInt j = 0; j <= i; ++j) packed.push_back(full[i * m + j]);
	std::vector<double> rhs(m * m);
	for (double &value : rhs) value = normal(random);

	const KitTest::PythonOutput output = KitTest::RunPython(R"(
import numpy as np
m = 24
a = np.array([float(v) for v in input().split()]).reshape(m, m)
b = np.array([float(v) for v in input().split()]).reshape(m, m)
print(' '.join(repr(float(v)) for v in np.linalg.cholesky(a).ravel()))
print(repr(float(np.linalg.det(a))))
print(' '.join(repr(float(v)) for v in np.linalg.solve(a, b).ravel()))
inv = np.linalg.inv(a)
print(' '.join(repr(float(inv[i, j])) for i in range(m) for j in range(i + 1)))
)",
		{Line(full), Line(rhs)});
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 4u);

	// Prefilled with 7 because numpy's factor has zeros above the diagonal: the comparison fails
	// if VoiceCholesky leaves that part unwritten.
	std::vector<double> L(m * m, 7.0);
	double det = 0;
	NInt succeed = 0;
	ASSERT_EQ(VoiceCholesky(m, packed.data(), L.data(), &det, &succeed), N_OK);
	ASSERT_EQ(succeed, 1);
	ExpectClose(L, Numbers(output.lines[0]), 1e-12, "L");
	// Compared as a ratio, since the determinant is at least 24^24, about 1e33, and an absolute
	// tolerance would mean nothing.
	EXPECT_NEAR(det / Numbers(output.lines[1])[0], 1.0, 1e-10);
	// The solve overwrites its right-hand sides, here 24 columns at once, so it works on a copy.
	std::vector<double> x = rhs;
	ASSERT_EQ(VoiceCholeskySolve(m, x.data(), L.data(), &succeed), N_OK);
	ASSERT_EQ(succeed, 1);
	ExpectClose(x, Numbers(output.lines[2]), 1e-10, "solve");
	std::vector<double> inverse(packed.size()), wrk(m * m), wrk1(m * m);
	ASSERT_EQ(VoiceInvertPacked(m, packed.data(), inverse.data(), wrk.data(), wrk1.data(), &det, &succeed), N_OK);
	ASSERT_EQ(succeed, 1);
	ExpectClose(inverse, Numbers(output.lines[3]), 1e-10, "inverse");

	// A vanishing diagonal of the factor stops the solve.
	L.assign(4, 0.0);
	// The 2 x 2 factor is now [[1, 0], [0, 0]], so the first row can be solved and the second
	// cannot.
	L[0] = 1;
	x.assign(4, 1.0);
	ASSERT_EQ(VoiceCholeskySolve(2, x.data(), L.data(), &succeed), N_OK);
	EXPECT_EQ(succeed, 0);
}

TEST(VoiceAnalysis, SmootherKeepsConstantsAndMatchesItsKernels)
{
	Smoother s;
	EXPECT_EQ(VoiceSmootherInit(nullptr, 3), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "One of pSE elements is NULL", "pSE");
	// Time constant 0: both outputs vanish.
	const std::vector<double> steps = {1, 5, -2, 8, 3};
	ASSERT_EQ(VoiceSmootherInit(&s.smoother, 0.0), N_OK);
	ASSERT_EQ(VoiceSmootherRun(&s.smoother, steps.data(), 5), N_OK);
	for (int k = 0; k < 5; ++k)
	{
		EXPECT_EQ(SmootherOutput1(s.smoother)[k], 0.0);
		EXPECT_EQ(SmootherOutput2(s.smoother)[k], 0.0);
	}
	// The ends extend a constant exactly.
	const std::vector<double> constant(40, 3.25);
	// The time constant is far longer than the 40 samples, so most of the kernel's weight falls
	// beyond the ends and the result depends on how they are extended.
	ASSERT_EQ(VoiceSmootherInit(&s.smoother, 138), N_OK);
	ASSERT_EQ(VoiceSmootherRun(&s.smoother, constant.data(), 40), N_OK);
	for (int k = 0; k < 40; ++k)
	{
		EXPECT_NEAR(SmootherOutput1(s.smoother)[k], 3.25, 1e-9) << k;
		EXPECT_NEAR(SmootherOutput2(s.smoother)[k], 0.0, 1e-9) << k;
	}

	// Against explicit convolutions over the signal extended by its end
	// values, with kernel weights fitted by numpy from their moments.
	constexpr double alpha = 4.0;
	const std::vector<double> x = Signal(300, 7);
	ASSERT_EQ(VoiceSmootherInit(&s.smoother, alpha), N_OK);
	ASSERT_EQ(VoiceSmootherRun(&s.smoother, x.data(), 300), N_OK);
	const KitTest::PythonOutput output = KitTest::RunPython(R"(
import numpy as np
alpha = float(input())
x = np.array([float(v) for v in input().split()])
d = np.exp(-1 / alpha)
j = np.arange(-400, 401)
k = d ** np.abs(j)
A = 1 / np.sum((1 + np.abs(j) / alpha) * k)
# B + E|j|: weights summing to 0 with second moment 2.
M = np.array([[np.sum(k), np.sum(np.abs(j) * k)], [np.sum(j**2 * k), np.sum(np.abs(j)**3 * k)]])
B, E = np.linalg.solve(M, [0.0, 2.0])
pad = np.concatenate([np.full(400, x[0]), x, np.full(400, x[-1])])
w1 = A * (1 + np.abs(j) / alpha) * k
w2 = (B + E * np.abs(j)) * k
out1 = [np.dot(w1, pad[i:i + 801]) for i in range(len(x))]
out2 = [np.dot(w2, pad[i:i + 801]) for i in range(len(x))]
print(' '.join(repr(float(v)) for v in out1))
print(' '.join(repr(float(v)) for v in out2))
)",
		{"4.0", Line(x)});
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 2u);
	ExpectClose({SmootherOutput1(s.smoother), SmootherOutput1(s.smoother) + 300}, Numbers(output.lines[0]), 1e-9,
		"output 1");
	const std::vector<double> second = Numbers(output.lines[1]);
	ASSERT_EQ(second.size(), 300u);
	// A flat tolerance of 1e-5. The second kernel's weights cancel, so rounding error follows the
	// size of the samples rather than that of the result.
	for (int i = 0; i < 300; ++i) EXPECT_NEAR(SmootherOutput2(s.smoother)[i], second[i], 1e-8 * 1000) << i;
}

TEST(VoiceAnalysis, AutocorrelationRecursionAndCepstrumAgreeWithNumpy)
{
	// The frame is samples 40 to 315 of 400, so its start is not the start of the signal and an
	// offset mistake would show.
	constexpr NInt p = 24, start = 40, n = 276, total = 400;
	const std::vector<double> x = Signal(total, 11);
	struct Case
	{
		NInt windowed;
		double lambda;
	};
	// Covers each combination of window and warping. With lambda 0 the all-pass step is a plain
	// one-sample delay, which is why the script can use ordinary lagged products there.
	for (const Case c : {Case{0, 0.0}, Case{1, 0.0}, Case{0, 1.0 / 3}, Case{1, 1.0 / 3}})
	{
		SCOPED_TRACE(testing::Message() << c.windowed << " " << c.lambda);
		Analyzer a;
		ASSERT_EQ(VoiceLpcAllocate(&a.lpc, p), N_OK);
		a.lpc.windowed = c.windowed;
		a.lpc.lambda = c.lambda;
		NInt succeed = 0;
		ASSERT_EQ(VoiceLpcCepstrum(x.data(), &a.lpc, total, start, start + n, 24, &succeed), N_OK);
		ASSERT_EQ(succeed, 1);
		if (c.windowed)
		{
			// The window is 0.56 - 0.44 cos(pi i / (n - 1)), a rising half: 0.12 at the first
			// sample and 1 at the last.
			EXPECT_NEAR(a.lpc.pFrame[0], 0.12 * x[start], 1e-12 * std::fabs(x[start]));
			EXPECT_NEAR(a.lpc.pFrame[n - 1], x[start + n - 1], 1e-9 * std::fabs(x[start + n - 1]));
		}
		// The rows are indexed differently: correlations start at lag 0 and hold p + 1 values,
		// predictor coefficients are read from index 1, and the cepstrum has its first coefficient
		// at index 0, matching c[1] in the script.
		const double *r = LpcRow(a.lpc, lpcAutocorrelation);
		const double *coefficients = LpcRow(a.lpc, lpcPredictor);
		const double *cepstrum = LpcRow(a.lpc, lpcCepstrum);
		// The warped correlations come from an all-pass run forwards over
		// the reversed frame; the predictor from the Toeplitz normal
		// equations; the cepstrum from the log spectrum of 1 / A.
		const KitTest::PythonOutput output = KitTest::RunPython(R"(
import numpy as np
windowed, lam = int(input()), float(input())
x = np.array([float(v) for v in input().split()])
p, n = 24, len(x)
if windowed:
    x = x * (0.56 - 0.44 * np.cos(np.pi * np.arange(n) / (n - 1)))
if lam == 0:
    r = np.array([np.dot(x[:n - k], x[k:]) / n for k in range(p + 1)])
else:
    r = [np.dot(x, x) / n]
    y = x[::-1].copy()
    for j in range(p):
        out = np.zeros(n)
        prev_in = prev_out = 0.0
        for i in range(n):
            out[i] = prev_in - lam * y[i] + lam * prev_out
            prev_in, prev_out = y[i], out[i]
        y = out
        r.append(np.dot(x, y[::-1]) / n)
    r = np.array(r)
R = np.array([[r[abs(i - j)] for j in range(p)] for i in range(p)])
a = np.linalg.solve(R, r[1:p + 1])
A = np.fft.fft(np.concatenate([[1.0], -a, np.zeros(8192 - p - 1)]))
c = np.fft.ifft(-np.log(A)).real
print(' '.join(repr(float(v)) for v in r))
print(' '.join(repr(float(v)) for v in a))
print(' '.join(repr(float(v)) for v in c[1:25]))
)",
			{std::to_string(c.windowed), Line({c.lambda}), Line({x.begin() + start, x.begin() + start + n})});
		ASSERT_TRUE(output.succeeded);
		ASSERT_EQ(output.lines.size(), 3u);
		ExpectClose({r, r + p + 1}, Numbers(output.lines[0]), 1e-10, "r");
		// The tolerance widens from 1e-10 to 1e-6 because the predictor is solved from the
		// correlations, which magnifies their rounding error, and the cepstrum inherits it.
		ExpectClose({coefficients + 1, coefficients + p + 1}, Numbers(output.lines[1]), 1e-6, "a");
		ExpectClose({cepstrum, cepstrum + 24}, Numbers(output.lines[2]), 1e-6, "c");
	}
}

TEST(VoiceAnalysis, RefusesOrdersAndSilentFrames)
{
	Analyzer a;
	EXPECT_EQ(VoiceLpcAllocate(nullptr, 24), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "pLpc is invalid", "pLpc");
	const std::vector<double> x(100, 0.0);
	// The frame holds 10 samples. Order 1 is refused, and so are orders equal to or above the
	// frame length. Allocation accepts them all; the refusal comes from VoiceAutocorrelation.
	for (NInt order : {1, 10, 11})
	{
		ASSERT_EQ(VoiceLpcAllocate(&a.lpc, order), N_OK);
		// Set by hand because VoiceAutocorrelation takes the frame bounds from the analyser,
		// whereas VoiceLpcCepstrum receives them as arguments.
		a.lpc.frameStart = 0;
		a.lpc.frameEnd = 10;
		EXPECT_EQ(VoiceAutocorrelation(&a.lpc, x.data(), 100), order == 1 || order >= 10 ? N_E_INVALID_OPERATION : N_OK)
			<< order;
	}
	// Zero energy ends the recursion without a model.
	ASSERT_EQ(VoiceLpcAllocate(&a.lpc, 24), N_OK);
	// Starts at 1, so the 0 expected below must have been written by the call.
	NInt succeed = 1;
	ASSERT_EQ(VoiceLpcCepstrum(x.data(), &a.lpc, 100, 0, 60, 24, &succeed), N_OK);
	EXPECT_EQ(succeed, 0);
	// At order 24, asking for 24 cepstral coefficients is accepted but 26 is an error, returned as
	// a code rather than through succeed.
	EXPECT_EQ(VoiceLpcCepstrum(x.data(), &a.lpc, 100, 0, 60, 26, &succeed), N_E_INVALID_OPERATION);
	// Allocating the same order again keeps the rows.
	double *rows = a.lpc.pCoefficients[0];
	ASSERT_EQ(VoiceLpcAllocate(&a.lpc, 24), N_OK);
	EXPECT_EQ(a.lpc.pCoefficients[0], rows);
}

} // namespace VoiceAnalysisCases
