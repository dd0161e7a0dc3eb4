#include <NSoundLevel.h>

#include <NCheck.h>
#include <NScoped.hpp>

#include <cmath>

namespace
{

constexpr NSoundFormat monoFloat = 0x521001;

} // namespace

NResult NSoundBufferGetLevel(HNSoundBuffer hSoundBuffer, NDouble *pSoundLevel) noexcept
{
	NErrorClear();
	N_CHECK_NULL(hSoundBuffer);
	N_CHECK_NULL(pSoundLevel);
	*pSoundLevel = 0;
	const NFloat minValue = -1.0f, maxValue = 1.0f;
	// The mono copy lives for this call only: it is freed on every way out.
	NHalfMadeObject mono;
	N_CHECK(NSoundBufferCreateFromSoundBuffer(monoFloat, &minValue, sizeof(minValue), &maxValue, sizeof(maxValue),
		hSoundBuffer, 0, mono.Out()));
	NInt length = 0;
	void *samples = nullptr;
	N_CHECK(NSoundBufferGetLength(mono.Get(), &length));
	N_CHECK(NSoundBufferGetSamples(mono.Get(), &samples));
	if (length <= 0) return N_OK;
	// Single precision throughout, each partial sum rounded to a float.
	const NFloat *s = static_cast<const NFloat *>(samples);
	NFloat magnitudes = 0.0f, sum = 0.0f;
	for (NInt i = 0; i < length; ++i)
	{
		if (s[i] > 0.0f) magnitudes += s[i];
		else magnitudes -= s[i];
		sum += s[i];
	}
	const NFloat level = (magnitudes - (sum - magnitudes)) / static_cast<NFloat>(length);
	*pSoundLevel = std::log10(9.0 * level + 1.0);
	return N_OK;
}
