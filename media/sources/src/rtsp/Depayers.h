#ifndef RTSP_DEPAYERS_H_INCLUDED
#define RTSP_DEPAYERS_H_INCLUDED

// The two payload formats behind the RtpDepay handles.  Each works on one
// packet at a time and records its failures in the thread's error record.

#include <NTypes.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace RtpDepayers
{

// A frame or reassembled unit never grows beyond this: a peer cannot make
// us hold more.
constexpr size_t maxFrameSize = 16u << 20;

// Payload of an RTP packet after the fixed header, CSRC list and header
// extension, without padding; empty on a malformed packet (ok false).
struct Payload
{
	const NByte *data = nullptr;
	size_t size = 0;
	bool marker = false;
	bool ok = false;
};
Payload PayloadOf(const NByte *packet, size_t size) noexcept;

class Depayer
{
public:
	virtual ~Depayer() = default;
	// *used 0: no complete output yet.
	virtual NResult Process(const NByte *packet, NInt size, NByte *dst, NInt dstSize, NInt *used) noexcept = 0;
	NInt width = 0, height = 0;
};

// A packet that fails drops the frame it belongs to; the rest of that
// frame's packets are passed over up to the next frame's first packet.
class JpegDepayer final : public Depayer
{
public:
	NResult Process(const NByte *packet, NInt size, NByte *dst, NInt dstSize, NInt *used) noexcept override;
	// The two 64-byte tables for q (clamped to 1..99) in the order the DQT
	// segments carry them.
	static std::array<NByte, 128> MakeTables(int q) noexcept;

private:
	NResult Add(const NByte *packet, NInt size, NByte *dst, NInt dstSize, NInt *used) noexcept;
	const NByte *CachedTables(int q);
	std::array<std::unique_ptr<std::array<NByte, 128>>, 256> tables_;
	std::vector<NByte> frame_;
	bool complete_ = false;
	bool inFrame_ = false; // a frame's first packet came and nothing failed since
};

// A unit whose fragments stop short is dropped, with a failure, when the
// next unit starts; that unit is kept.
class H264Depayer final : public Depayer
{
public:
	// Fails (-1) without "sprop-parameter-sets".
	NResult Init(const char *params) noexcept;
	NResult Process(const NByte *packet, NInt size, NByte *dst, NInt dstSize, NInt *used) noexcept override;

private:
	std::vector<NByte> config_;
	bool configPending_ = false;
	std::vector<NByte> fragment_;
};

// Picture size from an SPS NAL unit (header byte included); 0 x 0 for any
// other unit.
void SpsPictureSize(const NByte *unit, size_t size, NInt &width, NInt &height) noexcept;

}

#endif
