#ifndef OPENJPEG_IO_H_INCLUDED
#define OPENJPEG_IO_H_INCLUDED

// OpenJPEG over memory: a code stream read from a block, written to a
// growing block; the codec's own messages are dropped (failures become
// the kit's errors at the call sites).

#include <NTypes.h>

#include <openjpeg.h>

#include <vector>

namespace Jpeg2K
{

struct MemoryInput
{
	const NByte *pData;
	NSizeType size;
	NSizeType position;
};

struct MemoryOutput
{
	std::vector<NByte> bytes;
	NSizeType position;
	bool failed;
};

opj_stream_t *CreateInputStream(MemoryInput &input) noexcept;
opj_stream_t *CreateOutputStream(MemoryOutput &output) noexcept;
void SilenceCodec(opj_codec_t *pCodec) noexcept;

// Owners of the codec objects, freed on every path.
struct CodecHolder
{
	opj_codec_t *p = nullptr;
	~CodecHolder() { if (p) opj_destroy_codec(p); }
};

struct StreamHolder
{
	opj_stream_t *p = nullptr;
	~StreamHolder() { if (p) opj_stream_destroy(p); }
};

struct CodecImageHolder
{
	opj_image_t *p = nullptr;
	~CodecImageHolder() { if (p) opj_image_destroy(p); }
};

}

#endif
