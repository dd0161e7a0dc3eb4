// Media files through the filter graph: the file source, the splitter,
// the decoders and the samplers, every picture and sound buffer read.  Each
// stream is read by a reader of its own, so that neither waits on the
// other.  Run with -malloc_limit_mb=256 -timeout=30: opening a file must
// cost memory in proportion to the file, and every reader must end.
#include "DirectShowFramework.h"

#include <NCore.h>
#include <NErrors.h>
#include <NImage.h>
#include <NSoundBuffer.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

IMediaFramework &Framework()
{
	static IMediaFramework *framework = [] {
		IMediaFramework *made = nullptr;
		if (DirectShowFrameworkCreate(&made) < 0) std::abort();
		return made;
	}();
	return *framework;
}

// Stops after a bounded count, so that a file of endless tiny packets still
// ends the run.
void ReadStream(IMediaSource *source, NMediaType type)
{
	IMediaReader *pReader = nullptr;
	if (Framework().CreateReader(source, type, 0, &pReader) < 0 || !pReader) return;
	std::unique_ptr<IMediaReader> reader(pReader);
	if (reader->Start() < 0) return;
	for (int i = 0; i < 512; ++i)
	{
		NLong start = -1, duration = -1;
		HNObject read = nullptr;
		NResult result = type == nmtVideo ? reader->ReadImage(reinterpret_cast<HNImage *>(&read), &start, &duration)
										  : reader->ReadSound(reinterpret_cast<HNSoundBuffer *>(&read), &start, &duration);
		if (result < 0 || !read) break;
		NObjectFree(read);
	}
	reader->Stop();
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (NCoreInit() != N_OK) std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The input is a file in memory that the readers open by its /proc
	// name: nothing is left in the temporary folder, however the run ends.
	static const int descriptor = memfd_create("graph-file-fuzzer", MFD_CLOEXEC);
	static const std::string file = "/proc/self/fd/" + std::to_string(descriptor);
	if (descriptor < 0 || ftruncate(descriptor, 0) != 0) return 0;
	if (size > 0 && pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size)) return 0;
	IMediaSource *pSource = nullptr;
	if (Framework().CreateSourceFromFileA(file.c_str(), 0, &pSource) >= 0 && pSource)
	{
		std::unique_ptr<IMediaSource> source(pSource);
		ReadStream(source.get(), nmtVideo);
		ReadStream(source.get(), nmtAudio);
	}
	NErrorClear();
	return 0;
}
