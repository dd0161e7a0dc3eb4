#include "matching/MatcherEngines.h"

// The iris comparison behind the matcher's iris engine: none yet.

const Biometrics::IrisMatchServices *Biometrics::BuiltInIrisMatchServices() noexcept
{
	return nullptr;
}
