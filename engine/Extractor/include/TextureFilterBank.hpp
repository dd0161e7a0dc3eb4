#ifndef TEXTURE_FILTER_BANK_HPP_INCLUDED
#define TEXTURE_FILTER_BANK_HPP_INCLUDED

// Measures how much oriented, band-limited structure a small grey image
// holds: even Gabor filters at several orientations and scales (four
// sub-bands per octave, octaves by halving), and for each (orientation,
// scale) pair the share of fixed-size windows whose local standard deviation
// stands out against the response's range.
//
// Four orientations are filtered at once: the rotated copies of the input are
// packed into images of 4-float pixels, so every filter step works on 16-byte
// vectors.  The vector code gives the plain code's results to the bit.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

class TextureFilterBank
{
public:
	static constexpr NInt32 SubBandCount = 4;

	TextureFilterBank() noexcept = default;
	TextureFilterBank(const TextureFilterBank &) = delete;
	TextureFilterBank &operator=(const TextureFilterBank &) = delete;
	~TextureFilterBank();

	// Builds the bank for orientationCount orientations, scaleCount scales and
	// images of width x height; a bank of the same counts is kept when the
	// new size fits its buffers.
	void Initialize(NInt32 orientationCount, NInt32 scaleCount, NInt32 width, NInt32 height);
	// pImage: width x height int32 values (rows without padding), of the
	// initialised size.
	void Apply(const NInt32 *pImage, NInt32 width, NInt32 height);
	// The texture measure in [0, 10000] (hundredths of a percent of textured
	// windows) of one orientation and scale, for windows of the given size
	// (at most half the image each way).
	void GetResult(NInt32 orientation, NInt32 scale, NInt32 windowWidth, NInt32 windowHeight, float *pResult) const;

	// The vector instruction level the filters use (SimdLevel.hpp); the
	// processor's own by default.  Results do not depend on it.
	void SetSimdLevel(NInt32 level) noexcept;
	NInt32 GetSimdLevel() const noexcept { return simdLevel_; }

	bool IsInitialised() const noexcept { return initialised_ != 0; }
	bool IsApplied() const noexcept { return applied_ != 0; }
	NInt32 GetOrientationCount() const noexcept { return orientationCount_; }
	NInt32 GetScaleCount() const noexcept { return scaleCount_; }
	NInt32 GetWidth() const noexcept { return width_; }
	NInt32 GetHeight() const noexcept { return height_; }
	NInt32 GetSide() const noexcept { return side_; }
	NInt32 GetOctaveCount() const noexcept { return octaveCount_; }
	NInt32 GetGroupCount() const noexcept { return groupCount_; }
	NInt32 GetHalfWidth(NInt32 subBand) const noexcept { return halfWidths_[subBand]; }
	float GetWavelengthStep(NInt32 subBand) const noexcept { return wavelengthSteps_[subBand]; }
	// The 7 recursive coefficients (a3, a2, a1, B, a1, a2, a3) and the 3 x 3
	// boundary matrix of a sub-band.
	const float *GetRecursiveCoefficients(NInt32 subBand) const noexcept { return recursive_[subBand]; }
	const float *GetBoundaryMatrix(NInt32 subBand) const noexcept { return boundary_[subBand]; }
	// The response of orientation at octave: (width >> octave) x (height >>
	// octave) pixels of 4 floats, channel k holding sub-band k.
	const float *GetResponse(NInt32 orientation, NInt32 octave) const noexcept
	{
		return responses_[orientation + octave * orientationCount_];
	}

private:
	void Release() noexcept;
	void Build(NInt32 orientationCount, NInt32 scaleCount, NInt32 width, NInt32 height);
	void BuildKernels();
	void Pad(const NInt32 *pImage);
	void Rotate();
	void Pack();
	void Filter(NInt32 octave, NInt32 group);
	void RotateBack(NInt32 octave, NInt32 orientation);
	NInt32 OctaveSide(NInt32 octave) const noexcept { return side_ >> octave; }
	float *&Smoothed(NInt32 octave, NInt32 group, NInt32 subBand) noexcept
	{
		return smoothed_[(octave * groupCount_ + group) * SubBandCount + subBand];
	}
	float *&Filtered(NInt32 octave, NInt32 group, NInt32 subBand) noexcept
	{
		return filtered_[(octave * groupCount_ + group) * SubBandCount + subBand];
	}
	float *&Packed(NInt32 octave, NInt32 group) noexcept { return packed_[octave * groupCount_ + group]; }

	NInt32 initialised_ = 0;
	NInt32 applied_ = 0;
	float **responses_ = nullptr;
	NInt32 orientationCount_ = 0;
	NInt32 scaleCount_ = 0;
	NInt32 width_ = 0, height_ = 0;
	NInt32 allocatedWidth_ = 0, allocatedHeight_ = 0;
	NInt32 side_ = 0;
	NInt32 allocatedSide_ = 0;
	NInt32 octaveCount_ = 0;
	NInt32 groupCount_ = 0;
	NInt32 *padded_ = nullptr;
	// Per sub-band: 8 floats per tap (the even coefficient 4 times, then the
	// odd one 4 times), taps -h..h.
	float *kernels_[SubBandCount] = {};
	float recursive_[SubBandCount][7] = {};
	float boundary_[SubBandCount][9] = {};
	NInt32 halfWidths_[SubBandCount] = {};
	float wavelengthSteps_[SubBandCount] = {};
	NInt32 **rotated_ = nullptr;
	float **packed_ = nullptr;
	float **smoothed_ = nullptr;
	float **filtered_ = nullptr;
	float *scratchRows_ = nullptr;
	// The averaged row pairs of the first sub-band's smoothing.
	float *halfRows_ = nullptr;
	NInt32 simdLevel_ = -1;
};

}

#endif
