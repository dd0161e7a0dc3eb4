/*
 * Rebuilds whole JPEG images from RTP/JPEG packets. A packet at offset 0 starts a frame: Add
 * writes the JPEG headers, with quantizer tables computed from q or taken from the packet, and
 * appends the data. Later packets append theirs until one with the marker completes the image. Add
 * tells offsets apart only as zero or not, so packets have to come in order. Process wraps Add and
 * drops the partial frame when it fails.
 */
#include "Depayers.h"
#include "JpegHeaders.h"

#include <NCheck.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace RtpDepayers
{

std::array<NByte, 128> JpegDepayer::MakeTables(int q) noexcept
{
	q = std::clamp(q, 1, 99);
	// The scale is a percentage: q 50 gives 100, q 25 gives 200 and q 75 gives 50. At 50 a base
	// entry of 16 becomes (16 * 50 + 50) / 100 = 8. The clamp below keeps entries within a byte
	// and above zero.
	const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
	std::array<NByte, 128> tables{};
	for (int i = 0; i < 64; ++i)
	{
		tables[i] = static_cast<NByte>(std::clamp((jpegLumaQuantizer[i] * scale + 50) / 100, 1, 255));
		tables[64 + i] = static_cast<NByte>(std::clamp((jpegChromaQuantizer[i] * scale + 50) / 100, 1, 255));
	}
	return tables;
}

// Computes the tables for a q on first use. A filled slot is not replaced, so the pointer stays
// valid as long as the depayer lives.
const NByte *JpegDepayer::CachedTables(int q)
{
	auto &slot = tables_[static_cast<size_t>(q)];
	if (!slot) slot = std::make_unique<std::array<NByte, 128>>(MakeTables(q));
	return slot->data();
}

NResult JpegDepayer::Process(const NByte *packet, NInt size, NByte *dst, NInt dstSize, NInt *used) noexcept
{
	N_CHECK_NULL(packet);
	N_CHECK_NULL(used);
	*used = 0;
	const NResult result = Add(packet, size, dst, dstSize, used);
	if (N_FAILED(result))
	{
		// With inFrame_ false, the failed frame's remaining packets are ignored by Add instead of
		// being joined to nothing.
		frame_.clear();
		inFrame_ = false;
	}
	return result;
}

NResult JpegDepayer::Add(const NByte *packet, NInt size, NByte *dst, NInt dstSize, NInt *used) noexcept
{
	// A finished image is cleared only when the next packet comes; clear keeps the vector's memory
	// for the next frame.
	if (complete_)
	{
		frame_.clear();
		complete_ = false;
	}
	const Payload payload = PayloadOf(packet, static_cast<size_t>(std::max(size, 0)));
	if (!payload.ok) return NSetError(N_E_FAILED, "Empty packet");
	if (payload.size == 0) return N_OK;
	const NByte *p = payload.data;
	size_t left = payload.size;
	if (left < 8) return NSetError(N_E_FAILED, "Empty packet");
	const size_t offset = (static_cast<size_t>(p[1]) << 16) | (p[2] << 8) | p[3];
	JpegFrameHeader header;
	header.type = p[4];
	const int q = p[5];
	// Sizes come in units of 8 pixels, so 240 means 1920. A zero byte falls back on the last size
	// known, and fails if there is none.
	int w = p[6] * 8, h = p[7] * 8;
	if (w == 0) w = width;
	if (h == 0) h = height;
	if (w == 0 || h == 0) return NSetError(N_E_FAILED, "Invalid width and/or height");
	width = w;
	height = h;
	header.width = w;
	header.height = h;
	p += 8;
	left -= 8;
	// Types from 64 up carry four more bytes for restart markers, in later packets too, so they
	// are skipped before the offset is looked at.
	if (header.type >= 64)
	{
		if (left < 4) return NSetError(N_E_FAILED, "Empty packet");
		header.restartInterval = (p[0] << 8) | p[1];
		p += 4;
		left -= 4;
	}
	try
	{
		if (offset == 0)
		{
			if (q < 128)
				header.tables = CachedTables(q);
			else
			{
				if (left < 4) return NSetError(N_E_FAILED, "Empty packet");
				header.precision = p[1];
				const size_t length = (static_cast<size_t>(p[2]) << 8) | p[3];
				if (length > left - 4 || (q == 255 && length == 0)) return NSetError(N_E_FAILED, "Empty packet");
				p += 4;
				left -= 4;
				if (length != 0)
				{
					// Both tables must lie inside the block the packet declares.
					const size_t needed = ((header.precision & 1) ? 128u : 64u) + ((header.precision & 2) ? 128u : 64u);
					// Precision 0 needs 128 bytes, 1 or 2 needs 192, and 3 needs 256.
					if (length < needed) return NSetError(N_E_FAILED, "Empty packet");
					// Points into the caller's packet, so the headers must be written before this
					// call returns.
					header.tables = p;
					p += length;
					left -= length;
				}
				else
					return NSetError(N_E_FAILED, "No qtable");
			}
			frame_.clear();
			frame_.reserve(1024);
			WriteJpegHeaders(frame_, header);
			inFrame_ = true;
		}
		// The rest of a frame whose beginning was lost or broken.
		else if (!inFrame_)
			return N_OK;
		if (frame_.size() + left > maxFrameSize) return NSetError(N_E_FAILED, "Frame is too large");
		frame_.insert(frame_.end(), p, p + left);
		if (!payload.marker) return N_OK;
		// Adds the end-of-image marker, FF D9, where the sender left it out.
		if (frame_.size() < 2 || frame_[frame_.size() - 2] != 0xFF || frame_.back() != 0xD9)
		{
			frame_.push_back(0xFF);
			frame_.push_back(0xD9);
		}
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	complete_ = true;
	inFrame_ = false;
	const NInt length = static_cast<NInt>(frame_.size());
	// With a null dst the call only reports the image's length. Too small a buffer is a failure,
	// so Process drops the image.
	if (dst && length > dstSize) return NSetError(N_E_ARGUMENT, "pDstBuffer size is insufficient.");
	if (dst) memcpy(dst, frame_.data(), frame_.size());
	*used = length;
	return N_OK;
}

}
