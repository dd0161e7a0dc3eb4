// Cluster models of face feature encoding, written by
// biometrics/face-voice/tools/face_cascades.py; do not edit.  Neutral:
// every reference value is 1, led by its norm, for want of a face corpus
// to train them on.

#include "face/FaceEncode.h"

#include <array>

using namespace Biometrics;

namespace
{

template <int Entries, int Values>
constexpr std::array<double, Entries * (Values + 1)> Neutral(double norm)
{
	std::array<double, Entries * (Values + 1)> model{};
	for (int i = 0; i < Entries * (Values + 1); ++i) model[i] = i % (Values + 1) ? 1.0 : norm;
	return model;
}

constexpr auto firstModel = Neutral<81, 128>(11.313708498984761);
constexpr auto secondModel = Neutral<126, 144>(12.0);

} // namespace

const FaceClusterModels Biometrics::faceClusterModels = {
	{firstModel.data(), firstModel.data(), firstModel.data(), firstModel.data(), firstModel.data(), firstModel.data()},
	{secondModel.data(), secondModel.data(), secondModel.data()},
};
