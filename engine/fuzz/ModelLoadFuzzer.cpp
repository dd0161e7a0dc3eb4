// libFuzzer entry for the stored model and node readers: the bytes as a
// model blob and as a node blob.  Whatever reads must store again, and the
// stored form must read back to the same stored form.

#include <NCore.h>
#include <NExceptions.hpp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "models/LVModel.h"

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

using Bytes = std::vector<NByte>;

// Runs f; false when it threw (a refused blob).
template <typename TFunction>
bool Try(TFunction &&f)
{
	try
	{
		f();
		return true;
	}
	catch (NException *pException)
	{
		delete pException;
	}
	catch (...)
	{
	}
	return false;
}

template <typename TObject>
Bytes Stored(const TObject &object)
{
	Bytes bytes;
	// A blob that was read must store: anything else is a fault.
	if (!Try([&] {
			NUInt32 size = 0;
			object.GetSize(&size);
			bytes.resize(size);
			NUInt32 written = 0;
			object.Save(bytes.data(), bytes.size(), &written);
			if (written != size) std::abort();
		}))
		std::abort();
	return bytes;
}

template <typename TObject>
void RoundTrip(TObject &first, TObject &second, const uint8_t *data, size_t size)
{
	NUInt32 read = 0;
	if (!Try([&] { first.Load(data, size, &read); })) return;
	if (read > size) std::abort();
	const Bytes stored = Stored(first);
	NUInt32 reread = 0;
	if (!Try([&] { second.Load(stored.data(), stored.size(), &reread); })) std::abort();
	if (reread != stored.size() || Stored(second) != stored) std::abort();
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (NCoreInit() != N_OK) std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	{
		std::unique_ptr<LVModel> first(new LVModel()), second(new LVModel());
		RoundTrip(*first, *second, data, size);
	}
	{
		LVNode first, second;
		RoundTrip(first, second, data, size);
	}
	return 0;
}
