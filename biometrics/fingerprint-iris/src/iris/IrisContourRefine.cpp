/*
 * Refines the inner and outer iris contours from a starting model and stores the result in the
 * record. IrisRefineContours works on a clone of the image. For each stage it smooths the clone
 * where asked, has IrisEdgeWeights derive edge directions and weights, and lets Optimize climb
 * from the model the previous stage left. Optimize alternates Gradient, which proposes a
 * direction, with Energy, which scores the trial. They share one Work, whose disabled flags Energy
 * sets and later iterations and stages inherit. The record's model is marked present only when all
 * stages end in a valid fit.
 */
#include "iris/IrisContour.h"

#include "iris/IrisEdges.h"
#include "iris/IrisHighlights.h"

#include "features/NERecordData.h"

#include <NScoped.hpp>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

// The contours are fitted by an adaptive-step gradient ascent of an energy
// that rewards strong edges crossing each contour outwards (dark inside,
// bright outside) and penalises high harmonics and stretch, coarse to fine
// over three stages.

namespace Biometrics
{

namespace
{

constexpr NInt32 angleCount = 256;
constexpr NInt32 maxIterations = 256;
// A weightPDiff of 0 takes the difference term out of the energy and the gradient, but Energy
// still computes it because it is reported as contourDifference.
constexpr double weightPOut = 6, weightPDiff = 0, weightPIn = 8;
constexpr double contourWeights[2] = {0.5, 0.25}; // inner, outer
// Each contour's block in values holds its mean radius first, then irisHarmonics sine
// coefficients, then irisHarmonics cosine coefficients.
constexpr NInt32 contourStart[2] = {irisInner, irisOuter};

// One entry per 1/256 of a turn. Harmonic k at sample i is read at (i * k) % 256, so sample 64 is
// a quarter turn with sine 1 and cosine about 0.
struct Tables
{
	float sine[angleCount];
	float cosine[angleCount];
	Tables() noexcept
	{
		for (NInt32 i = 0; i < angleCount; ++i)
		{
			const double t = 2 * M_PI * i / angleCount;
			sine[i] = static_cast<float>(std::sin(t));
			cosine[i] = static_cast<float>(std::cos(t));
		}
	}
};

struct Stage
{
	double smoothSigma; // 0: keep the previous stage's image
	double edgeK;
	// Samples nearer than this to the image border are disabled; the edge threshold ignores a
	// border one pixel wider.
	NInt32 margin;
	// When false, ux and uy keep the directions of an earlier stage and only the weights are
	// renewed.
	bool unit;
	double weightSigma;
	NInt32 exponent;
	NInt32 harmonics;
	double stretchWeight;
};

constexpr Stage stages[3] = {{4, 4, 17, true, 4, 2, 4, 0.8}, {1, 2, 11, false, 2, 4, 8, 1.6},
	{0, 1, 8, false, 1, 8, 16, 0.8}};

// The work images of a refinement, all width x height floats but the mask.
struct Work
{
	NInt32 width = 0, height = 0;
	IrisArray<float> smoothed, ux, uy, raw, weights;
	IrisArray<NByte> mask;
	// Energy sets flags but does not clear them, so a sample lost at margin 17 stays lost when a
	// later stage would allow margin 8.
	bool disabled[2][angleCount] = {};
	Tables tables;

	// Bilinear interpolation that also reads the next column and row, so x must lie in [0, width -
	// 1) and y in [0, height - 1). At x = 10.25 the columns 10 and 11 count 0.75 and 0.25.
	float Sample(const float *image, double x, double y) const noexcept
	{
		const NInt32 x0 = static_cast<NInt32>(std::floor(x)), y0 = static_cast<NInt32>(std::floor(y));
		const double fx = x - x0, fy = y - y0;
		const float *top = image + static_cast<NSizeType>(y0) * width + x0, *bottom = top + width;
		return static_cast<float>((1 - fy) * ((1 - fx) * top[0] + fx * top[1]) + fy * ((1 - fx) * bottom[0] + fx * bottom[1]));
	}
};

struct FitState
{
	NInt32 count[2];
	double edgeSum[2];
	double pOut, pDiff, pIn;
	double energy;
	bool invalid;
};

// Evaluates one contour's Fourier series at angle 2 pi i / 256, before the stretch. It includes
// harmonics above those the current stage fits.
double Radius(const Work &work, const float *coefficients, NInt32 i) noexcept
{
	double r = coefficients[0];
	for (NInt32 k = 1; k <= irisHarmonics; ++k)
	{
		const NInt32 j = (i * k) % angleCount;
		r += coefficients[k] * work.tables.sine[j] + coefficients[irisHarmonics + k] * work.tables.cosine[j];
	}
	return r;
}

// Scales by 1 + f along the direction (ca, sa) and leaves the direction across it unchanged. With
// angle 0 and f = 0.5, Apply takes (10, 4) to (15, 4) and Undo takes it back. Undo divides by the
// determinant 1 + f, so f must not be -1; Energy rejects f below -0.75.
struct Stretch
{
	double ca, sa, f;
	explicit Stretch(const IrisContourModel &model) noexcept
		: ca(std::cos(model.values[irisStretchAngle])), sa(std::sin(model.values[irisStretchAngle])),
		  f(model.values[irisStretchFactor])
	{
	}
	void Apply(double u, double v, double *pX, double *pY) const noexcept
	{
		*pX = (1 + f * ca * ca) * u + f * sa * ca * v;
		*pY = (1 + f * sa * sa) * v + f * sa * ca * u;
	}
	void Undo(double x, double y, double *pU, double *pV) const noexcept
	{
		*pU = ((1 + f * sa * sa) * x - f * sa * ca * y) / (1 + f);
		*pV = ((1 + f * ca * ca) * y - f * sa * ca * x) / (1 + f);
	}
};

// Scores a model and, as a side effect, disables samples that leave the usable area, which is why
// work is not const. An invalid result has no meaningful energy and must not be compared.
void Energy(Work &work, const IrisContourModel &model, const Stage &stage, FitState &state) noexcept
{
	const float *values = model.values;
	const double inner = values[irisInner], outer = values[irisOuter], f = values[irisStretchFactor];
	state = {};
	// The negated comparisons also reject NaN. An inner radius of 40 needs an outer one above 45.
	state.invalid = !(inner > 1) || !(1.125 * inner < outer) || !(f >= -0.75 && f <= 3);
	if (state.invalid) return;
	const Stretch stretch(model);
	const NInt32 M = stage.margin;
	for (NInt32 i = 0; i < angleCount; ++i)
	{
		const double ct = work.tables.cosine[i], st = work.tables.sine[i];
		for (NInt32 c = 0; c < 2; ++c)
		{
			if (work.disabled[c][i]) continue;
			const double r = Radius(work, values + contourStart[c], i);
			double dx, dy;
			// The vertical part is negated because image rows grow downwards, so sample 64 points
			// up.
			stretch.Apply(r * ct, -r * st, &dx, &dy);
			const double x = values[irisCentreX] + dx, y = values[irisCentreY] + dy;
			bool off = !(y >= M && y + M < work.height && x >= M && x + M < work.width);
			if (!off)
			{
				const NInt32 x0 = static_cast<NInt32>(x), y0 = static_cast<NInt32>(y);
				const NByte *row = work.mask.Get() + static_cast<NSizeType>(y0) * work.width + x0;
				// None of the four pixels that Sample would blend may be masked.
				off = row[0] || row[1] || row[work.width] || row[work.width + 1];
			}
			if (off)
			{
				work.disabled[c][i] = true;
				continue;
			}
			// One plus the dot product of the edge direction and the outward direction (ct, -st):
			// 2 for dark to bright going outwards, 1 for no direction, 0 for the opposite.
			// Exponent 2 turns the best case into 4, exponent 8 into 256, while 1 stays 1.
			const double across = 1 + work.Sample(work.ux.Get(), x, y) * ct - work.Sample(work.uy.Get(), x, y) * st;
			++state.count[c];
			state.edgeSum[c] += work.Sample(work.weights.Get(), x, y) * std::pow(across, stage.exponent);
		}
	}
	// The penalty is amplitude times k squared over radius, so it does not depend on phase. Sine
	// 0.3 and cosine 0.4 at k = 3 with an inner radius of 45 add 0.5 * 9 / 45 = 0.1 to pIn.
	for (NInt32 k = 1; k <= stage.harmonics; ++k)
	{
		const double kappa = static_cast<double>(k) * k;
		const double si = values[irisInner + k], ci = values[irisInner + irisHarmonics + k];
		const double so = values[irisOuter + k], co = values[irisOuter + irisHarmonics + k];
		state.pOut += std::sqrt(so * so + co * co) * kappa / outer;
		state.pDiff += std::sqrt((si - so) * (si - so) + (ci - co) * (ci - co)) * kappa / (outer - inner);
		state.pIn += std::sqrt(si * si + ci * ci) * kappa / inner;
	}
	if (state.count[0] == 0 || state.count[1] == 0)
	{
		state.invalid = true;
		return;
	}
	// Means rather than sums keep the score from depending directly on how many samples are still
	// enabled.
	state.energy = contourWeights[1] * state.edgeSum[1] / state.count[1] +
		contourWeights[0] * state.edgeSum[0] / state.count[0] - weightPOut * state.pOut - weightPDiff * state.pDiff -
		weightPIn * state.pIn - stage.stretchWeight * std::fabs(f);
}

// Moves v towards 0 by t without crossing it.
void Shrink(float &v, double t) noexcept
{
	if (v < 0) v = static_cast<float>(v + t > 0 ? 0 : v + t);
	else v = static_cast<float>(v - t < 0 ? 0 : v - t);
}

double Finite(double value) noexcept
{
	return std::isfinite(value) ? value : 0;
}

// Fills g with the direction Optimize steps along. state must come from Energy on the same model,
// since its counts scale the sums and the disabled flags select the samples. The edge terms must
// be summed before the penalties, because Shrink acts on the finished edge gradient.
void Gradient(const Work &work, const IrisContourModel &model, const Stage &stage, const FitState &state,
	IrisContourModel &g) noexcept
{
	const float *values = model.values;
	float *G = g.values;
	g = {};
	const Stretch stretch(model);
	const double ca = stretch.ca, sa = stretch.sa, f = stretch.f;
	const NInt32 K = stage.harmonics, e = stage.exponent;
	for (NInt32 i = 0; i < angleCount; ++i)
	{
		const double ct = work.tables.cosine[i], st = work.tables.sine[i];
		for (NInt32 c = 0; c < 2; ++c)
		{
			if (work.disabled[c][i]) continue;
			const double r = Radius(work, values + contourStart[c], i);
			const double u = r * ct, v = -r * st;
			double dx, dy;
			stretch.Apply(u, v, &dx, &dy);
			const double X = values[irisCentreX] + dx, Y = values[irisCentreY] + dy;
			// The central differences sample one pixel to each side and Sample reads one further,
			// hence the limit of 2 at the far edges.
			if (!(X >= 1 && Y >= 1 && X < work.width - 2 && Y < work.height - 2)) continue;
			const float *ux = work.ux.Get(), *uy = work.uy.Get(), *w = work.weights.Get();
			const double Ux = work.Sample(ux, X, Y), Uy = work.Sample(uy, X, Y), W = work.Sample(w, X, Y);
			const double dWdx = (work.Sample(w, X + 1, Y) - work.Sample(w, X - 1, Y)) / 2;
			const double dWdy = (work.Sample(w, X, Y + 1) - work.Sample(w, X, Y - 1)) / 2;
			const double dUxdx = (work.Sample(ux, X + 1, Y) - work.Sample(ux, X - 1, Y)) / 2;
			const double dUydx = (work.Sample(uy, X + 1, Y) - work.Sample(uy, X - 1, Y)) / 2;
			const double dUxdy = (work.Sample(ux, X, Y + 1) - work.Sample(ux, X, Y - 1)) / 2;
			const double dUydy = (work.Sample(uy, X, Y + 1) - work.Sample(uy, X, Y - 1)) / 2;
			double Uxm, Uym, dUxdxm, dUydxm, dUxdym, dUydym;
			// Undo brings the edge directions and their slopes into the unstretched frame, where
			// the outward direction is (ct, -st).
			stretch.Undo(Ux, Uy, &Uxm, &Uym);
			stretch.Undo(dUxdx, dUydx, &dUxdxm, &dUydxm);
			stretch.Undo(dUxdy, dUydy, &dUxdym, &dUydym);
			const double q = 1 + Uxm * ct - Uym * st;
			const double P = Finite(std::pow(q, e));
			const double lower = std::pow(q, e - 1);
			const double px = Finite(4 * lower * (dUxdxm * ct - dUydxm * st));
			const double py = Finite(4 * lower * (dUxdym * ct - dUydym * st));
			const double scale = contourWeights[c] / state.count[c];
			const double gX = (W * px + P * dWdx) * scale, gY = (W * py + P * dWdy) * scale;
			double hx, hy;
			stretch.Apply(gX, gY, &hx, &hy);
			G[irisCentreX] += static_cast<float>(hx);
			G[irisCentreY] += static_cast<float>(hy);
			// Slope of the energy along the unstretched radius. It goes in full to the mean radius
			// and, scaled by the sample's sine or cosine, to each fitted harmonic.
			const double dr = hx * ct - hy * st;
			float *contour = G + contourStart[c];
			contour[0] += static_cast<float>(dr);
			for (NInt32 k = 1; k <= K; ++k)
			{
				const NInt32 j = (i * k) % angleCount;
				contour[k] += static_cast<float>(work.tables.sine[j] * dr);
				contour[irisHarmonics + k] += static_cast<float>(work.tables.cosine[j] * dr);
			}
			// These two sums apply the derivatives of Stretch::Apply by f and by the angle. The
			// angle's share is multiplied by f, so it vanishes for an unstretched model.
			G[irisStretchFactor] += static_cast<float>(gX * (ca * ca * u + sa * ca * v) + gY * (sa * ca * u + sa * sa * v));
			G[irisStretchAngle] += static_cast<float>(
				f * (gX * (-2 * sa * ca * u + (ca * ca - sa * sa) * v) + gY * ((ca * ca - sa * sa) * u + 2 * sa * ca * v)));
		}
	}

	const double inner = values[irisInner], outer = values[irisOuter], D = outer - inner;
	float *Gi = G + irisInner, *Go = G + irisOuter;
	for (NInt32 k = 1; k <= K; ++k)
	{
		const double kappa = static_cast<double>(k) * k;
		const NInt32 s = k, cIndex = irisHarmonics + k;
		const double si = values[irisInner + s], ci = values[irisInner + cIndex];
		const double so = values[irisOuter + s], co = values[irisOuter + cIndex];
		// An amplitude has no derivative at 0, so near it the penalty only reduces the gradient.
		// With weightPOut 6, k = 1 and an outer radius of 100 the step is 0.06: a pull of 0.3
		// becomes 0.24, and one of 0.04 becomes 0.
		auto shrinkBoth = [&](double t) noexcept {
			Shrink(Gi[s], t);
			Shrink(Gi[cIndex], t);
			Shrink(Go[s], t);
			Shrink(Go[cIndex], t);
		};

		double A = std::sqrt(so * so + co * co);
		if (A >= 0.001)
		{
			const double ds = -weightPOut * kappa * so / (outer * A), dc = -weightPOut * kappa * co / (outer * A);
			Gi[s] += static_cast<float>(ds);
			Go[s] += static_cast<float>(ds);
			Gi[cIndex] += static_cast<float>(dc);
			Go[cIndex] += static_cast<float>(dc);
		}
		else
			shrinkBoth(weightPOut * kappa / outer);
		Gi[0] += static_cast<float>(weightPOut * kappa * A / (outer * outer));
		Go[0] += static_cast<float>(weightPOut * kappa * A / (outer * outer));

		const double ds = si - so, dc = ci - co;
		A = std::sqrt(ds * ds + dc * dc);
		if (A >= 0.001)
		{
			const double ts = weightPDiff * kappa * ds / (D * A), tc = weightPDiff * kappa * dc / (D * A);
			Gi[s] -= static_cast<float>(ts);
			Go[s] += static_cast<float>(ts);
			Gi[cIndex] -= static_cast<float>(tc);
			Go[cIndex] += static_cast<float>(tc);
		}
		else
			shrinkBoth(weightPDiff * kappa / D);
		Gi[0] -= static_cast<float>(weightPDiff * kappa * A / (D * D));
		Go[0] += static_cast<float>(weightPDiff * kappa * A / (D * D));

		A = std::sqrt(si * si + ci * ci);
		if (A >= 0.001)
		{
			Gi[s] += static_cast<float>(-weightPIn * kappa * si / (inner * A));
			Gi[cIndex] += static_cast<float>(-weightPIn * kappa * ci / (inner * A));
		}
		else
			shrinkBoth(weightPIn * kappa / inner);
	}
	// The absolute value of f has slope 1 or -1 away from 0; near 0 the penalty can at most cancel
	// the gradient.
	if (f > 0.001) G[irisStretchFactor] -= static_cast<float>(stage.stretchWeight);
	else if (f < -0.001) G[irisStretchFactor] += static_cast<float>(stage.stretchWeight);
	else Shrink(G[irisStretchFactor], stage.stretchWeight);
}

// The values the fit changes: centre, both c0 and the first K harmonics of
// both contours.
template <typename TVisit>
void ForFitted(NInt32 K, TVisit visit) noexcept
{
	// The stretch angle and factor are left out because Optimize steps them on a scale of their
	// own. With K = 4 the visitor runs 20 times.
	visit(irisCentreX);
	visit(irisCentreY);
	for (NInt32 c = 0; c < 2; ++c)
	{
		visit(contourStart[c]);
		for (NInt32 k = 1; k <= K; ++k)
		{
			visit(contourStart[c] + k);
			visit(contourStart[c] + irisHarmonics + k);
		}
	}
}

// Returns false when the fit became invalid; the fitted model ends in
// model, its state in *pState.
bool Optimize(Work &work, IrisContourModel &model, const Stage &stage, FitState *pState) noexcept
{
	// Two models trade places through pointers, so accepting a trial is a swap; the result is
	// copied back at the end if it sits in scratch.
	IrisContourModel scratch, direction;
	IrisContourModel *current = &model, *trial = &scratch;
	FitState currentState, trialState;
	Energy(work, *current, stage, currentState);
	if (currentState.invalid) return false;
	// h is the step length, measured as the sum of absolute changes over the values ForFitted
	// visits, since the direction is divided by its own sum n.
	double h = 1;
	for (NInt32 iteration = 0; iteration < maxIterations; ++iteration)
	{
		Gradient(work, *current, stage, currentState, direction);
		const double outer = current->values[irisOuter];
		direction.values[irisStretchAngle] = static_cast<float>(direction.values[irisStretchAngle] / outer);
		direction.values[irisStretchFactor] = static_cast<float>(direction.values[irisStretchFactor] / outer);
		double n = 0;
		ForFitted(stage.harmonics, [&](NInt32 i) noexcept { n += std::fabs(direction.values[i]); });
		// With no ascent direction the fit has arrived.
		if (current == &model && (n < 0.0001 || h < 0.01)) break;
		// Also stops on NaN, and guards the division by n.
		if (!(n > 0)) break;
		const double q = h / n;
		*trial = *current;
		ForFitted(stage.harmonics,
			[&](NInt32 i) noexcept { trial->values[i] = static_cast<float>(current->values[i] + q * direction.values[i]); });
		for (NInt32 i : {static_cast<NInt32>(irisStretchAngle), static_cast<NInt32>(irisStretchFactor)})
			trial->values[i] = static_cast<float>(current->values[i] + q * direction.values[i] / outer);
		Energy(work, *trial, stage, trialState);
		if (trialState.invalid) return false;
		// Scoring the trial disabled further samples, so the current model is scored again on the
		// reduced set to compare like with like.
		if (trialState.count[0] != currentState.count[0] || trialState.count[1] != currentState.count[1])
		{
			Energy(work, *current, stage, currentState);
			if (currentState.invalid) return false;
		}
		const bool worse = currentState.energy > trialState.energy;
		h *= worse ? 0.5 : 1.25;
		// Once h is below 1 a trial is taken even when it scores lower, so the energy need not
		// rise at every iteration.
		if (trialState.energy > currentState.energy || h < 1)
		{
			std::swap(current, trial);
			currentState = trialState;
		}
	}
	if (current != &model) model = *current;
	*pState = currentState;
	return true;
}

// Sigma 4 gives f = 12 and 25 taps, which four box means of radius 2 replace: each adds a variance
// of 2, and their total of 8 is also the variance of exp(-i * i / 16). Sigma 1 gives 7 taps and a
// real convolution.
NResult Smooth(Work &work, HNImage hImage, double sigma) noexcept
{
	const NInt32 f = static_cast<NInt32>(3 * sigma + 0.5);
	if (2 * f + 1 == 25)
	{
		IrisPixels image;
		N_CHECK(IrisPixelsOf(hImage, &image));
		for (NInt32 y = 0; y < image.height; ++y)
			for (NInt32 x = 0; x < image.width; ++x)
				work.smoothed[static_cast<NSizeType>(y) * image.width + x] = image.At(x, y);
		for (NInt32 pass = 0; pass < 4; ++pass)
			N_CHECK(IrisBoxMeanFloat(work.width, work.height, work.smoothed.Get(), nullptr, 2));
		return N_OK;
	}
	float kernel[64];
	if (2 * f + 1 > 64) return NSetError(N_E_ARGUMENT);
	double total = 0;
	for (NInt32 i = -f; i <= f; ++i) total += kernel[i + f] = static_cast<float>(std::exp(-i * i / (sigma * sigma)));
	for (NInt32 i = 0; i <= 2 * f; ++i) kernel[i] = static_cast<float>(kernel[i] / total);
	return IrisConvolveBytes(work.smoothed.Get(), hImage, kernel, 2 * f + 1);
}

// Reads raw and writes weights, leaving the unsmoothed values intact. Sigma 4 and 2 use repeated
// box means; other values use a kernel of at most 63 taps, as its width is odd.
NResult SmoothWeights(Work &work, double sigma) noexcept
{
	const NSizeType count = static_cast<NSizeType>(work.width) * work.height;
	if (sigma == 4 || sigma == 2)
	{
		memcpy(work.weights.Get(), work.raw.Get(), count * sizeof(float));
		const NInt32 passes = sigma == 4 ? 4 : 2, radius = sigma == 4 ? 2 : 1;
		for (NInt32 pass = 0; pass < passes; ++pass)
			N_CHECK(IrisBoxMeanFloat(work.width, work.height, work.weights.Get(), nullptr, radius));
		return N_OK;
	}
	const NInt32 f = static_cast<NInt32>(3 * sigma + 0.5);
	float kernel[64];
	if (2 * f + 1 > 64) return NSetError(N_E_ARGUMENT);
	double total = 0;
	for (NInt32 i = -f; i <= f; ++i) total += kernel[i + f] = static_cast<float>(std::exp(-i * i / (sigma * sigma)));
	for (NInt32 i = 0; i <= 2 * f; ++i) kernel[i] = static_cast<float>(kernel[i] / total);
	return IrisConvolveFloat(work.width, work.height, work.raw.Get(), work.weights.Get(), kernel, 2 * f + 1);
}

} // namespace

NResult IrisSplitThreshold(const NInt32 *histogram, NInt32 nb, double x, double y, NInt32 *pSplit, double *pSpread) noexcept
{
	double N = 0, all = 0;
	for (NInt32 i = 0; i < nb; ++i)
	{
		N += histogram[i];
		all += static_cast<double>(i) * histogram[i];
	}
	if (!(N > 0)) return NSetError(N_E_FAILED);
	double w0 = 0, moment0 = 0, best = -1;
	for (NInt32 j = 0; j + 1 < nb; ++j)
	{
		w0 += histogram[j] / N;
		moment0 += static_cast<double>(j) * histogram[j] / N;
		const double w1 = 1 - w0, moment1 = all / N - moment0;
		// A class holding less than half a count is taken as empty and gets a midpoint as its mean
		// instead of 0/0.
		const double m0 = w0 > 0.5 / N ? moment0 / w0 : j / 2.0;
		const double m1 = w1 > 0.5 / N ? moment1 / w1 : j + (nb - j) / 2.0;
		if (!(m0 < m1)) continue;
		const double criterion = std::pow(w0, x) * std::pow(w1, y) * (m1 - m0) * (m1 - m0);
		if (criterion > best)
		{
			best = criterion;
			*pSplit = j;
			*pSpread = std::sqrt(w0 * w1 * (m1 - m0) * (m1 - m0));
		}
	}
	// A spread of 0 would make every weight 0/0.
	if (best < 0 || !(*pSpread > 0)) return NSetError(N_E_FAILED);
	return N_OK;
}

// Looks only at the area inside border and uses about the square root of its pixel count as the
// number of bins, so 100 x 100 pixels give 100 bins. A constant area fails.
NResult IrisEdgeThreshold(const float *values, NInt32 width, NInt32 height, NInt32 border, double *pThreshold,
	double *pSpread) noexcept
{
	if (width - 2 * border < 1 || height - 2 * border < 1) return NSetError(N_E_FAILED);
	float lo = values[static_cast<NSizeType>(border) * width + border], hi = lo;
	for (NInt32 y = border; y < height - border; ++y)
		for (NInt32 x = border; x < width - border; ++x)
		{
			const float v = values[static_cast<NSizeType>(y) * width + x];
			lo = v < lo ? v : lo;
			hi = v > hi ? v : hi;
		}
	if (!(hi > lo)) return NSetError(N_E_FAILED);
	const double pixels = static_cast<double>(width - 2 * border) * (height - 2 * border);
	const NInt32 nb = static_cast<NInt32>(std::sqrt(pixels) + 0.5);
	if (nb < 2) return NSetError(N_E_FAILED);
	IrisArray<NInt32> histogram;
	N_CHECK(histogram.Alloc(static_cast<NSizeType>(nb)));
	for (NInt32 y = border; y < height - border; ++y)
		for (NInt32 x = border; x < width - border; ++x)
		{
			const float v = values[static_cast<NSizeType>(y) * width + x];
			++histogram[static_cast<NSizeType>(0.5 + (nb - 1) * (v - lo) / (hi - lo))];
		}
	NInt32 split = 0;
	// The exponent 3 favours splits that leave a larger share above the threshold. The threshold
	// then lies halfway between two bins: with lo 0, hi 99 and 100 bins, split 20 gives 20.5.
	N_CHECK(IrisSplitThreshold(histogram.Get(), nb, 1, 3, &split, pSpread));
	*pThreshold = lo + (split + 0.5) / (nb - 1) * (hi - lo);
	return N_OK;
}

NResult IrisRefineContours(HNImage hImage, HNImage, NEExtractionDetails *pDetails, HNERecord hRecord) noexcept
{
	N_CHECK_TYPE(hRecord, NERecordTypeOf);
	NERecordData &record = IrisRecordOf(hRecord);
	// Cleared before the remaining checks, so an early exit leaves no stale model marked present.
	record.boundaryModel.present = 0;
	N_CHECK_NULL(pDetails);
	IrisPixels source;
	N_CHECK(IrisPixelsOf(hImage, &source));
	if (source.width < 32 || source.height < 32) return NSetError(N_E_ARGUMENT, "hImage is invalid", "hImage");

	NHalfMadeObject clone;
	N_CHECK(NObjectClone(hImage, clone.Out()));
	IrisPixels image;
	N_CHECK(IrisPixelsOf(clone.Get(), &image));
	Work workImages;
	Work *work = &workImages;
	work->width = image.width;
	work->height = image.height;
	const NSizeType count = image.Count();
	N_CHECK(work->smoothed.Alloc(count));
	N_CHECK(work->ux.Alloc(count));
	N_CHECK(work->uy.Alloc(count));
	N_CHECK(work->raw.Alloc(count));
	N_CHECK(work->weights.Alloc(count));
	N_CHECK(work->mask.Alloc(count));

	IrisContourModel model;
	IrisContourInit(hRecord, model);
	model.values[irisCarried] = 0;
	model.values[irisCarried + 1] = 0;
	model.values[irisCarried + 2] = static_cast<float>(image.height);
	model.values[irisCarried + 3] = 0;
	N_CHECK(IrisFillHighlightsSegmenter(image, work->mask.Get()));
	// Samples 32 to 96 span 45 to 135 degrees, above the centre, and are dropped for both
	// contours; 160 to 224 span the sector below and are dropped for the outer one only.
	for (NInt32 i = 32; i <= 96; ++i) work->disabled[0][i] = work->disabled[1][i] = true;
	for (NInt32 i = 160; i <= 224; ++i) work->disabled[1][i] = true;

	FitState state{};
	for (const Stage &stage : stages)
	{
		if (stage.smoothSigma > 0) N_CHECK(Smooth(*work, clone.Get(), stage.smoothSigma));
		N_CHECK(IrisEdgeWeights(work->smoothed.Get(), work->width, work->height, stage.edgeK, stage.margin, stage.unit,
			work->ux.Get(), work->uy.Get(), work->raw.Get()));
		N_CHECK(SmoothWeights(*work, stage.weightSigma));
		// A fit that turns invalid is not an error: the call succeeds with present at 0 and the
		// details untouched.
		if (!Optimize(*work, model, stage, &state)) return N_OK;
	}
	record.boundaryModel.present = 1;
	memcpy(record.boundaryModel.values, model.values, sizeof model.values);
	// state comes from the last stage, so these sums cover 16 harmonics.
	pDetails->outerContourRoughness = static_cast<float>(state.pOut);
	pDetails->innerContourRoughness = static_cast<float>(state.pIn);
	pDetails->contourDifference = static_cast<float>(state.pDiff);
	pDetails->radiusRatio = model.values[irisInner] / model.values[irisOuter];
	pDetails->outerMeanRadius = model.values[irisOuter];
	return N_OK;
}

// Turns gradient magnitudes into weights through a logistic curve centred on the threshold T.
// Subtracting the curve's value at magnitude 0 gives flat areas weight 0: with k = 4 and T / s = 1
// the offset is 0.018, and a magnitude of T gets 0.482. The outermost pixels are not written, and
// ux and uy only when unit is set.
NResult IrisEdgeWeights(const float *smoothed, NInt32 width, NInt32 height, double k, NInt32 margin, bool unit,
	float *ux, float *uy, float *weights) noexcept
{
	for (NInt32 y = 1; y < height - 1; ++y)
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			const NSizeType at = static_cast<NSizeType>(y) * width + x;
			const double gx = 0.5 * (smoothed[at + 1] - smoothed[at - 1]);
			const double gy = 0.5 * (smoothed[at + width] - smoothed[at - width]);
			double m = std::sqrt(gx * gx + gy * gy);
			if (unit)
			{
				if (m >= 0.001)
				{
					ux[at] = static_cast<float>(gx / m);
					uy[at] = static_cast<float>(gy / m);
				}
				else
				{
					ux[at] = uy[at] = 0;
					m = 0;
				}
			}
			weights[at] = static_cast<float>(m);
		}
	double T = 0, s = 0;
	N_CHECK(IrisEdgeThreshold(weights, width, height, margin + 1, &T, &s));
	const double offset = 1 / (1 + std::exp(k * T / s));
	for (NInt32 y = 1; y < height - 1; ++y)
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			const NSizeType at = static_cast<NSizeType>(y) * width + x;
			weights[at] = static_cast<float>(1 / (1 + std::exp(-k * (weights[at] - T) / s)) - offset);
		}
	return N_OK;
}

}
