#ifndef IRIS_RECORD_MAKER_H_INCLUDED
#define IRIS_RECORD_MAKER_H_INCLUDED

// Stored iris records of generated eyes, made from the generator's own
// circles through the unwrapping and the iris code, for the matching tests
// and benchmark; and the plain reference they are held against: the
// fraction of differing bits of two full codes under the best of a range
// of column shifts.

#include <EyeSynth.h>
#include <NERecord.h>
#include <NImage.h>
#include <NPixelFormat.h>
#include <NScoped.hpp>

#include "features/NERecordData.h"
#include "iris/IrisCode.h"
#include "iris/IrisUnwrap.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace IrisTest
{

inline Biometrics::NEBoundarySquare SquareOf(double x, double y, double radius)
{
	const NInt32 r = static_cast<NInt32>(std::lround(radius));
	return {1, static_cast<NInt32>(std::lround(x)) - r, static_cast<NInt32>(std::lround(y)) - r, 2 * r, 2 * r};
}

// Empty on failure.
inline std::vector<NByte> StoredRecordOf(const std::vector<uint8_t> &pixels, const EyeSynth::Scene &scene,
	NUInt16 productType = 0x0100)
{
	std::vector<NByte> stored;
	NHalfMadeObject imageObject, recordObject;
	if (NImageCreateFromDataEx(npfGrayscale, static_cast<NUInt32>(scene.width), static_cast<NUInt32>(scene.height),
			static_cast<NSizeType>(scene.width), static_cast<NSizeType>(scene.width), pixels.data(), pixels.size(), 0,
			imageObject.Out()) < 0 ||
		NERecordCreate(static_cast<NUInt16>(scene.width), static_cast<NUInt16>(scene.height), 0, recordObject.Out()) < 0)
		return stored;
	HNImage image = imageObject.Get();
	HNERecord record = recordObject.Get();
	Biometrics::NERecordData &data = Biometrics::IrisRecordOf(record);
	data.pupilBoundary = SquareOf(scene.pupilX, scene.pupilY, scene.pupilRadius);
	data.irisBoundary = SquareOf(scene.irisX, scene.irisY, scene.irisRadius);
	std::vector<NByte> unwrapped(256 * 32), mask(256 * 32);
	NSizeType size = 0;
	if (Biometrics::IrisUnwrapCircles(image, nullptr, data.pupilBoundary, data.irisBoundary, 256, 32, unwrapped.data(),
			mask.data()) < 0 ||
		Biometrics::IrisEncode(unwrapped.data(), mask.data(), 256, 32, record) < 0 ||
		NERecordSetCbeffProductType(record, productType) < 0 || NERecordSaveToMemory(record, nullptr, 0, 0, &size) < 0)
		return stored;
	stored.resize(size);
	if (NERecordSaveToMemory(record, stored.data(), size, 0, &size) < 0) stored.clear();
	return stored;
}

inline std::vector<NByte> StoredRecordOfScene(uint64_t eyeSeed, const EyeSynth::Scene &scene)
{
	return StoredRecordOf(EyeSynth::Render(EyeSynth::MakeEye(eyeSeed), scene), scene);
}

// The full code (64 x 32 bytes) of a stored complete record.
inline const NByte *FullCodeOf(const std::vector<NByte> &stored)
{
	return stored.data() + 16 + 4;
}

// Every row of rowBytes bytes turned by bits (towards the last byte when
// positive).
inline void TurnRows(const NByte *code, NInt32 rows, NInt32 rowBytes, NInt32 bits, NByte *out)
{
	const NInt32 length = 8 * rowBytes, turn = (bits % length + length) % length;
	for (NInt32 row = 0; row < rows; ++row)
	{
		const NByte *in = code + row * rowBytes;
		NByte *to = out + row * rowBytes;
		memset(to, 0, static_cast<size_t>(rowBytes));
		for (NInt32 b = 0; b < length; ++b)
		{
			const NInt32 from = (b - turn + length) % length;
			if (in[from / 8] & (0x80 >> (from % 8))) to[b / 8] |= static_cast<NByte>(0x80 >> (b % 8));
		}
	}
}

// Each row of 512 bits turned by 2 * shift bits (shift cells).
inline void TurnFullCode(const NByte *code, NInt32 shift, NByte *out)
{
	TurnRows(code, 32, 64, 2 * shift, out);
}

// The smallest fraction of differing bits over shifts -range..range, by
// plain popcounts over the shifted copies made once per probe.
class HammingReference
{
public:
	HammingReference(const NByte *probe, NInt32 range) : range_(range), copies_((2 * range + 1) * 2048)
	{
		for (NInt32 s = -range; s <= range; ++s) TurnFullCode(probe, s, copies_.data() + (s + range) * 2048);
	}
	double Distance(const NByte *gallery) const
	{
		NInt32 best = 2048 * 8;
		for (NInt32 s = 0; s <= 2 * range_; ++s)
		{
			const NByte *copy = copies_.data() + s * 2048;
			NInt32 differing = 0;
			for (NInt32 i = 0; i < 2048; i += 8)
			{
				uint64_t a, b;
				memcpy(&a, copy + i, 8);
				memcpy(&b, gallery + i, 8);
				differing += std::popcount(a ^ b);
			}
			best = differing < best ? differing : best;
		}
		return best / (2048.0 * 8);
	}

private:
	NInt32 range_;
	std::vector<NByte> copies_;
};

}

#endif
