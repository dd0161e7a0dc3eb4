// Tests on version ranges; versions compare as unsigned 16-bit numbers.

#include <NValueTypes.h>

// Both ends belong to the range.
NBool NVersionRangeContains(NVersionRange range, NVersion version) noexcept
{
	return range.Lowest <= version && version <= range.Highest;
}

NBool NVersionRangeContainsRange(NVersionRange range, NVersionRange other) noexcept
{
	return other.Lowest >= range.Lowest && other.Highest <= range.Highest;
}

// Ranges that share just one end intersect: 1.0-2.0 and 2.0-3.0 meet at 2.0.
NBool NVersionRangeIntersectsWith(NVersionRange range, NVersionRange other) noexcept
{
	return range.Highest >= other.Lowest && other.Highest >= range.Lowest;
}

NVersionRange NVersionRangeIntersect(NVersionRange range, NVersionRange other) noexcept
{
	const NVersion lowest = range.Lowest > other.Lowest ? range.Lowest : other.Lowest;
	const NVersion highest = range.Highest < other.Highest ? range.Highest : other.Highest;
	// Disjoint ranges give 0.0 to 0.0, which is also the true overlap of ranges meeting only at
	// version 0; NVersionRangeIntersectsWith tells the two apart.
	if (highest < lowest) return NVersionRange{0, 0};
	return NVersionRange{highest, lowest};
}
