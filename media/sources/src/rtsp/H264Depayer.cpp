/*
 * Turns the RTP packets of an H.264 stream into NAL units, each with a four-byte start code in
 * front. Init decodes the parameter sets from the stream's description into config_, and Process
 * puts them ahead of the first output that fits, then frees them. A packet may hold one unit,
 * several units or a fragment; fragments gather in fragment_ over several calls until the one
 * marked as the end. Process looks at no sequence numbers, so packets have to be passed in stream
 * order.
 */
#include "Depayers.h"

#include <NCheck.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace RtpDepayers
{

namespace
{

const NByte startCode[4] = {0, 0, 0, 1};

int Base64Value(char c) noexcept
{
	if (c >= 'A' && c <= 'Z') return c - 'A';
	if (c >= 'a' && c <= 'z') return c - 'a' + 26;
	if (c >= '0' && c <= '9') return c - '0' + 52;
	if (c == '+') return 62;
	if (c == '/') return 63;
	return -1;
}

// Characters outside the alphabet ('=' included) are skipped.
std::vector<NByte> Base64Decode(const std::string &text)
{
	std::vector<NByte> out;
	unsigned bits = 0;
	int count = 0;
	for (char c : text)
	{
		const int value = Base64Value(c);
		if (value < 0) continue;
		// Each character adds six bits at the low end, and a byte is taken once eight are waiting.
		// For "TW" the values 19 and 22 make 1238 with 12 bits; shifting by the 4 left over gives
		// 77. Bits already used stay above and are cut off by the cast; fewer than eight at the
		// end are dropped.
		bits = (bits << 6) | static_cast<unsigned>(value);
		count += 6;
		if (count >= 8)
		{
			count -= 8;
			out.push_back(static_cast<NByte>(bits >> count));
		}
	}
	return out;
}

} // namespace

NResult H264Depayer::Init(const char *params) noexcept
{
	const char *found = params ? strstr(params, "sprop-parameter-sets") : nullptr;
	if (!found) return NSetError(N_E_FAILED, "sprop-parameter-sets not present");
	try
	{
		// The value runs from the first '=' after the name to the next ';' or the end of the text.
		const char *value = strchr(found, '=');
		std::string sets = value ? std::string(value + 1, strcspn(value + 1, ";")) : std::string();
		sets.resize(std::min<size_t>(sets.size(), 1023));
		size_t start = 0;
		// With "AB,CD" the passes cover 0 to 2 and 3 to 5, then start becomes 6 and the loop ends.
		// The last set has no comma after it, so min turns find's npos into the end of the text.
		while (start <= sets.size())
		{
			size_t end = std::min(sets.find(',', start), sets.size());
			const std::vector<NByte> unit = Base64Decode(sets.substr(start, end - start));
			config_.insert(config_.end(), startCode, startCode + 4);
			config_.insert(config_.end(), unit.begin(), unit.end());
			start = end + 1;
		}
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	configPending_ = !config_.empty();
	if (config_.size() >= 5)
	{
		size_t end = config_.size();
		// Starts past the first start code to find where the first unit ends. Only that unit is
		// measured, so the size is known here only if the SPS comes first in the list.
		for (size_t i = 4; i + 4 <= config_.size(); ++i)
			if (memcmp(&config_[i], startCode, 4) == 0)
			{
				end = i;
				break;
			}
		SpsPictureSize(config_.data() + 4, end - 4, width, height);
	}
	return N_OK;
}

NResult H264Depayer::Process(const NByte *packet, NInt size, NByte *dst, NInt dstSize, NInt *used) noexcept
{
	if (!packet) return NSetError(N_E_ARGUMENT, "pPacket is invalid", "pPacket");
	if (!dst) return NSetError(N_E_ARGUMENT, "pDstBuffer is invalid", "pDstBuffer");
	if (!used) return NSetError(N_E_ARGUMENT, "pDstBufferUsed is invalid", "pDstBufferUsed");
	*used = 0;
	const Payload payload = PayloadOf(packet, static_cast<size_t>(std::max(size, 0)));
	// A malformed or empty payload is no failure: it gives no output and leaves a unit being
	// gathered as it was.
	if (!payload.ok || payload.size == 0) return N_OK;
	const NByte *p = payload.data;
	const size_t left = payload.size;
	std::vector<NByte> out;
	try
	{
		// The low five bits are the NAL type: 1 to 23 is a whole unit, 24 an aggregate of units
		// (STAP-A), 28 a fragment (FU-A).
		const int type = p[0] & 0x1F;
		if (type >= 1 && type <= 23)
		{
			out.insert(out.end(), startCode, startCode + 4);
			out.insert(out.end(), p, p + left);
		}
		else if (type == 24)
		{
			size_t at = 1;
			// Each unit follows a 16-bit big-endian size. With 10 bytes and units of 3 and 2, at
			// goes 1, 6, 10. It never passes left, so the unsigned subtraction cannot wrap. A size
			// that overruns the packet ends the loop, and the units before it are still output.
			while (left - at > 2)
			{
				const size_t unitSize = (static_cast<size_t>(p[at]) << 8) | p[at + 1];
				at += 2;
				if (unitSize > left - at) break;
				out.insert(out.end(), startCode, startCode + 4);
				out.insert(out.end(), p + at, p + at + unitSize);
				at += unitSize;
			}
		}
		else if (type == 28)
		{
			if (left < 2) return N_OK;
			const bool start = (p[1] & 0x80) != 0, end = (p[1] & 0x40) != 0;
			bool lost = false;
			if (start)
			{
				lost = !fragment_.empty();
				fragment_.clear();
				fragment_.reserve(2 * left);
				fragment_.insert(fragment_.end(), startCode, startCode + 4);
				// Rebuilds the unit's own header byte: the top three bits come from the first
				// byte, the type from the second. 0x7C and 0x85 give 0x65.
				fragment_.push_back(static_cast<NByte>((p[0] & 0xE0) | (p[1] & 0x1F)));
			}
			else if (fragment_.empty())
				return NSetError(N_E_FAILED, "Buffer is empty while receiving non start FU-A");
			if (fragment_.size() + left - 2 > maxFrameSize)
			{
				// Swapping with an empty vector gives the memory back, which clear would not.
				// Further fragments of this unit then fail as having no start.
				std::vector<NByte>().swap(fragment_);
				return NSetError(N_E_FAILED, "Frame is too large");
			}
			fragment_.insert(fragment_.end(), p + 2, p + left);
			if (lost)
			{
				if (end) fragment_.clear();
				// The failure is about the earlier unit. The new fragment is already stored, so
				// later fragments can continue it.
				return NSetError(N_E_FAILED, "Buffer is not empty while receiving start FU-A");
			}
			if (!end) return N_OK;
			out.swap(fragment_);
			fragment_.clear();
		}
		else
			return NSetError(N_E_FAILED, "Unsupported NAL unit type, skipping");
	}
	catch (const std::bad_alloc &)
	{
		std::vector<NByte>().swap(fragment_);
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	if (out.empty()) return N_OK;
	// The parameter sets count towards the space needed. They are released only after being
	// copied, so a buffer that is too small leaves them pending for a later output.
	const size_t configSize = configPending_ ? config_.size() : 0;
	if (configSize + out.size() > static_cast<size_t>(std::max(dstSize, 0)))
		return NSetError(N_E_ARGUMENT, "Insufficient dstBuffer length");
	if (configSize)
	{
		memcpy(dst, config_.data(), configSize);
		std::vector<NByte>().swap(config_);
		configPending_ = false;
	}
	memcpy(dst + configSize, out.data(), out.size());
	*used = static_cast<NInt>(configSize + out.size());
	return N_OK;
}

}
