/*
 * Makes repeatable shape templates: Groups supplies the group numbers and MakeShapes turns them
 * into features.
 */
#ifndef SHAPE_TEST_SUPPORT_H_INCLUDED
#define SHAPE_TEST_SUPPORT_H_INCLUDED

// Synthetic shape templates for the shape tests.

#include <ShapeFeatureTemplate.hpp>
#include <random>
#include <vector>

namespace ShapeTest
{

using namespace Tessivar::Lumivane::Internal;

// count features in groups (ascending), at integer positions, with random
// descriptors from seed.
inline void MakeShapes(ShapeFeatureTemplate &shapes, const std::vector<NInt32> &groups, unsigned seed,
	NInt32 descriptorSize = 32)
{
	// The standard fixes this generator's sequence, so a seed gives the same numbers everywhere.
	// The order of the draws below is part of the result.
	std::mt19937 random(seed);
	const NInt32 count = static_cast<NInt32>(groups.size());
	shapes.Reserve(count, descriptorSize);
	for (NInt32 i = 0; i < count; i++)
	{
		EdgePairFeature feature{};
		feature.x = static_cast<float>(10 + random() % 300);
		feature.y = static_cast<float>(10 + random() % 200);
		feature.direction = static_cast<float>(random() % 600) / 100;
		feature.direction2 = static_cast<float>(random() % 600) / 100;
		feature.direction3 = static_cast<float>(random() % 600) / 100;
		feature.scale = 2.0f + static_cast<float>(random() % 8);
		for (auto &b : feature.descriptor) b = static_cast<NByte>(random());
		shapes.SetFeature(feature, i, groups[static_cast<size_t>(i)]);
	}
	// Must follow the last SetFeature, also when there are no features.
	shapes.BuildGroupMatrices();
}

// Spreads the features evenly in ascending order: Groups(40, 4) gives ten 0s, then ten 1s, 2s and
// 3s. A count of 0 never reaches the division.
inline std::vector<NInt32> Groups(NInt32 count, NInt32 groupCount)
{
	std::vector<NInt32> groups;
	for (NInt32 i = 0; i < count; i++) groups.push_back(i * groupCount / count);
	return groups;
}

}

#endif
