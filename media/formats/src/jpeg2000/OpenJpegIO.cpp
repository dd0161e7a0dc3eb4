/*
 * Lets OpenJPEG read from and write to memory through stream callbacks. Each callback gets the
 * MemoryInput or MemoryOutput as user data and moves its position. The stream only borrows that
 * object, so it must outlive the stream.
 */
#include "jpeg2000/OpenJpegIO.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Jpeg2K
{

namespace
{

// OpenJPEG's mark for the end of input, used on output for a failed write.
constexpr OPJ_SIZE_T endOfStream = static_cast<OPJ_SIZE_T>(-1);

// A request near the end is cut short: with 10 bytes left, asking for 64 returns 10, and the next
// call reports the end.
OPJ_SIZE_T ReadInput(void *pBuffer, OPJ_SIZE_T count, void *pUser)
{
	MemoryInput &input = *static_cast<MemoryInput *>(pUser);
	const NSizeType available = input.size - input.position;
	if (available == 0) return endOfStream;
	const NSizeType n = std::min<NSizeType>(count, available);
	std::memcpy(pBuffer, input.pData + input.position, n);
	input.position += n;
	return n;
}

// Moves are clamped to the block and the distance really moved is returned: -25 from position 10
// gives -10. Keeping position within size is what stops the subtractions here and in ReadInput
// from wrapping.
OPJ_OFF_T SkipInput(OPJ_OFF_T offset, void *pUser)
{
	MemoryInput &input = *static_cast<MemoryInput *>(pUser);
	if (offset < 0)
	{
		const NSizeType back = std::min<NSizeType>(static_cast<NSizeType>(-offset), input.position);
		input.position -= back;
		return -static_cast<OPJ_OFF_T>(back);
	}
	const NSizeType n = std::min<NSizeType>(static_cast<NSizeType>(offset), input.size - input.position);
	input.position += n;
	return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekInput(OPJ_OFF_T offset, void *pUser)
{
	MemoryInput &input = *static_cast<MemoryInput *>(pUser);
	// Unlike a skip, a seek outside the block fails and leaves the position alone; the very end is
	// allowed.
	if (offset < 0 || static_cast<NUInt64>(offset) > input.size) return OPJ_FALSE;
	input.position = static_cast<NSizeType>(offset);
	return OPJ_TRUE;
}

OPJ_SIZE_T WriteOutput(void *pBuffer, OPJ_SIZE_T count, void *pUser)
{
	MemoryOutput &output = *static_cast<MemoryOutput *>(pUser);
	try
	{
		// Grows only by what is lacking, so rewriting earlier bytes keeps those after them.
		// Writing 30 bytes at 90 of 100 grows the block to 120; at 20 it stays 100.
		if (output.bytes.size() < output.position + count) output.bytes.resize(output.position + count);
		std::memcpy(output.bytes.data() + output.position, pBuffer, count);
		output.position += count;
		// Exceptions stop here, as they must not travel through the C library.
		return count;
	}
	catch (const std::bad_alloc &)
	{
		output.failed = true;
		return endOfStream;
	}
}

// Moving forward does not grow the block; the next write does, and resize fills the gap with
// zeros.
OPJ_OFF_T SkipOutput(OPJ_OFF_T offset, void *pUser)
{
	MemoryOutput &output = *static_cast<MemoryOutput *>(pUser);
	if (offset < 0 && static_cast<NSizeType>(-offset) > output.position) return -1;
	output.position = static_cast<NSizeType>(static_cast<OPJ_OFF_T>(output.position) + offset);
	return offset;
}

OPJ_BOOL SeekOutput(OPJ_OFF_T offset, void *pUser)
{
	MemoryOutput &output = *static_cast<MemoryOutput *>(pUser);
	if (offset < 0) return OPJ_FALSE;
	output.position = static_cast<NSizeType>(offset);
	return OPJ_TRUE;
}

void Quiet(const char *, void *)
{
}

} // namespace

opj_stream_t *CreateInputStream(MemoryInput &input) noexcept
{
	opj_stream_t *pStream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
	if (!pStream) return nullptr;
	// No free function is given, since the caller owns the input.
	opj_stream_set_user_data(pStream, &input, nullptr);
	opj_stream_set_user_data_length(pStream, input.size);
	opj_stream_set_read_function(pStream, ReadInput);
	opj_stream_set_skip_function(pStream, SkipInput);
	opj_stream_set_seek_function(pStream, SeekInput);
	return pStream;
}

opj_stream_t *CreateOutputStream(MemoryOutput &output) noexcept
{
	opj_stream_t *pStream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
	if (!pStream) return nullptr;
	opj_stream_set_user_data(pStream, &output, nullptr);
	opj_stream_set_write_function(pStream, WriteOutput);
	opj_stream_set_skip_function(pStream, SkipOutput);
	opj_stream_set_seek_function(pStream, SeekOutput);
	return pStream;
}

void SilenceCodec(opj_codec_t *pCodec) noexcept
{
	opj_set_info_handler(pCodec, Quiet, nullptr);
	opj_set_warning_handler(pCodec, Quiet, nullptr);
	opj_set_error_handler(pCodec, Quiet, nullptr);
}

}
