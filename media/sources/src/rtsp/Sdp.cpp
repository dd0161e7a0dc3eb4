/*
 * Turns the text of a DESCRIBE answer into MediaSession and RtpPayloadFormat records. Parse finds
 * the end of the header and walks the body line by line: an m= line opens an entry, MediaAttribute
 * fills the open one, and SessionAttribute takes the lines before the first m=. When the next m=
 * line or the end of the text comes, Complete fills in a missing codec name or clock rate and
 * moves the entry into the Store. The records hold bare pointers into the Store's strings, so the
 * Store must outlive their use.
 */
#include "Sdp.h"

#include <NCheck.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace RtspSdp
{

// The container must be a deque: push_back leaves its existing elements where they are, so
// pointers handed out earlier stay valid. A vector would move its strings when it grows, and short
// texts kept inside the string object would move with them.
char *Store::Keep(const std::string &text)
{
	strings.push_back(text);
	return strings.back().data();
}

namespace
{

struct StaticPayload
{
	int type;
	const char *name;
	NUInt32 clockRate;
	int channels;
};

// Used by Complete when no rtpmap line named the codec. Types 10 and 11 differ only in their
// channel count; a type with no row here, such as 13, makes the parse fail.
const StaticPayload staticPayloads[] = {{0, "PCMU", 8000, 1}, {2, "G726-32", 8000, 1}, {3, "GSM", 8000, 1},
	{4, "G723", 8000, 1}, {5, "DVI4", 8000, 1}, {6, "DVI4", 16000, 1}, {7, "LPC", 8000, 1}, {8, "PCMA", 8000, 1},
	{9, "G722", 8000, 1}, {10, "L16", 44100, 2}, {11, "L16", 44100, 1}, {12, "QCELP", 8000, 1}, {14, "MPA", 90000, 1},
	{15, "G728", 8000, 1}, {16, "DVI4", 11025, 1}, {17, "DVI4", 22050, 1}, {18, "G729", 8000, 1},
	{25, "CELB", 90000, 1}, {26, "JPEG", 90000, 1}, {28, "NV", 90000, 1}, {31, "H261", 90000, 1},
	{32, "MPV", 90000, 1}, {33, "MP2T", 90000, 1}, {34, "H263", 90000, 1}};

bool Starts(const std::string &line, const char *prefix)
{
	return line.compare(0, strlen(prefix), prefix) == 0;
}

std::string After(const std::string &line, const char *prefix)
{
	return line.substr(strlen(prefix));
}

std::string SkipBlanks(const std::string &text)
{
	const size_t first = text.find_first_not_of(" \t");
	return first == std::string::npos ? std::string() : text.substr(first);
}

std::string UpTo(const std::string &text, const char *stops)
{
	// When no stop character occurs, find_first_of gives npos and the whole text is kept.
	return text.substr(0, text.find_first_of(stops));
}

// A decimal number that fits 32 bits unsigned; false otherwise.
bool Unsigned(const std::string &text, NUInt32 &value, size_t *pUsed = nullptr)
{
	// Reads the leading digits only and leaves the rest to the caller: "5004/2" gives 5004 with
	// *pUsed 4. On failure neither output is written.
	size_t i = 0;
	unsigned long long v = 0;
	while (i < text.size() && text[i] >= '0' && text[i] <= '9')
	{
		v = v * 10 + static_cast<unsigned>(text[i] - '0');
		// Checked after each digit, so v is below 2^32 before the next multiplication and cannot
		// overflow 64 bits.
		if (v > 0xFFFFFFFFull) return false;
		++i;
	}
	if (i == 0) return false;
	value = static_cast<NUInt32>(v);
	if (pUsed) *pUsed = i;
	return true;
}

std::vector<std::string> Words(const std::string &text)
{
	std::vector<std::string> words;
	size_t at = 0;
	while ((at = text.find_first_not_of(' ', at)) != std::string::npos)
	{
		const size_t end = text.find(' ', at);
		words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
		// After the last word end is npos, from which the next search finds nothing, so the loop
		// ends. Runs of blanks make no empty words.
		at = end;
	}
	return words;
}

// The m= line; false drops the entry.
bool MediaLine(const std::string &line, RtpPayloadFormat &format)
{
	// "m=video 5004 RTP/AVP 96" splits into four words: kind, port, transport and payload type.
	// Further payload types on the line are ignored.
	const std::vector<std::string> words = Words(After(line, "m="));
	if (words.size() < 4) return false;
	NUInt32 port = 0, type = 0;
	size_t used = 0;
	if (!Unsigned(words[1], port, &used) || port > 0xFFFF) return false;
	// A port count as in "5004/2" is accepted and dropped; any other text after the digits refuses
	// the entry.
	if (used != words[1].size() && words[1][used] != '/') return false;
	if (words[2] == "RTP/AVP")
		format.transport = 1;
	else if (words[2] == "UDP" || words[2] == "udp" || words[2] == "RAW/RAW/UDP")
		format.transport = 2;
	else
		return false;
	if (!Unsigned(words[3], type) || type >= 128) return false;
	format.mediaPort = static_cast<NUInt16>(port);
	format.mediaPort32 = static_cast<NInt32>(port);
	format.payloadType = static_cast<NByte>(type);
	format.mediaKind = words[0] == "video" ? 1 : words[0] == "audio" ? 2 : words[0] == "text" ? 3 : 0;
	// One channel until an rtpmap line or the static table says otherwise.
	format.channelCount = 1;
	return true;
}

// "<payload type> <rest>" of rtpmap and fmtp lines, for this entry only.
bool OwnPayload(const std::string &value, const RtpPayloadFormat &format, std::string &rest)
{
	NUInt32 type = 0;
	size_t used = 0;
	const std::string text = SkipBlanks(value);
	// An rtpmap or fmtp line for another payload type is passed over without an error, since an
	// entry describes just the first type of its m= line.
	if (!Unsigned(text, type, &used) || type != format.payloadType) return false;
	rest = SkipBlanks(text.substr(used));
	return true;
}

// Lines with no matching prefix are ignored. A repeated attribute replaces the pointer, while the
// earlier string stays in the store.
void MediaAttribute(const std::string &line, RtpPayloadFormat &format, Store &store)
{
	std::string rest;
	if (Starts(line, "a=control:"))
		format.szControl = store.Keep(UpTo(SkipBlanks(After(line, "a=control:")), " \t"));
	else if (Starts(line, "b=AS:"))
	{
		NUInt32 value = 0;
		if (Unsigned(After(line, "b=AS:"), value)) format.bandwidth = value;
	}
	else if (Starts(line, "a=x-dimensions:"))
	{
		const std::string value = After(line, "a=x-dimensions:");
		const size_t comma = value.find(',');
		if (comma != std::string::npos)
		{
			// strtol stops at the comma, so "1280,720" gives 1280 here and 720 from the character
			// after the comma.
			format.width = static_cast<NInt32>(strtol(value.c_str(), nullptr, 10));
			format.height = static_cast<NInt32>(strtol(value.c_str() + comma + 1, nullptr, 10));
		}
	}
	else if (Starts(line, "a=framerate:"))
		format.frameRate = strtof(After(line, "a=framerate:").c_str(), nullptr);
	else if (Starts(line, "a=x-framerate:"))
		format.frameRate = static_cast<NFloat>(strtol(After(line, "a=x-framerate:").c_str(), nullptr, 10));
	else if (Starts(line, "a=rtpmap:"))
	{
		if (!OwnPayload(After(line, "a=rtpmap:"), format, rest)) return;
		const size_t slash = rest.find('/');
		// For "L16/44100/2" the name is "L16" and the tail "44100/2"; the clock uses 5 characters,
		// tail[5] is '/', and the channel count becomes 2. Without a slash the whole text is the
		// name and Complete chooses the clock rate.
		format.szCodecName = store.Keep(rest.substr(0, slash));
		if (slash == std::string::npos) return;
		NUInt32 clock = 0, channels = 0;
		size_t used = 0;
		const std::string tail = rest.substr(slash + 1);
		if (Unsigned(tail, clock, &used)) format.clockRate = clock;
		if (used < tail.size() && tail[used] == '/' && Unsigned(tail.substr(used + 1), channels) && channels > 0
			&& channels < 0x7FFFFFFF)
			format.channelCount = static_cast<NInt32>(channels);
	}
	else if (Starts(line, "a=fmtp:"))
	{
		// The whole parameter text: base64 parameter sets hold '/'.
		if (OwnPayload(After(line, "a=fmtp:"), format, rest)) format.szFormatParameters = store.Keep(rest);
	}
	else if (Starts(line, "a=range:npt="))
		format.szRange = store.Keep(UpTo(After(line, "a=range:npt="), "/"));
}

// Only IPv4 connection lines are taken, and the address is cut at '/', where a multicast TTL may
// follow.
void SessionAttribute(const std::string &line, Store &store)
{
	MediaSession &s = store.session;
	if (Starts(line, "s="))
		s.szSessionName = store.Keep(After(line, "s="));
	else if (Starts(line, "i="))
		s.szSessionInformation = store.Keep(After(line, "i="));
	else if (Starts(line, "c=IN IP4 "))
		s.szConnectionAddress = store.Keep(UpTo(After(line, "c=IN IP4 "), "/"));
	else if (Starts(line, "a=control:"))
		s.szControl = store.Keep(UpTo(SkipBlanks(After(line, "a=control:")), " \t"));
	else if (Starts(line, "a=type:"))
		s.szType = store.Keep(UpTo(SkipBlanks(After(line, "a=type:")), " "));
	else if (Starts(line, "a=range:npt="))
		s.szRange = store.Keep(UpTo(After(line, "a=range:npt="), "/"));
}

// Takes the entry over; an error here ends the whole parse, not just this entry.
NResult Complete(std::unique_ptr<RtpPayloadFormat> format, Store &store)
{
	RtpPayloadFormat &f = *format;
	if (!f.szCodecName)
	{
		// No rtpmap line gave a name, so the payload type must be one of the static ones, and its
		// row sets clock rate and channels as well.
		const StaticPayload *found = nullptr;
		for (const StaticPayload &entry : staticPayloads)
			if (entry.type == f.payloadType) found = &entry;
		if (!found)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "Actual Rtp payload type does not match any of the known types");
		f.szCodecName = store.Keep(found->name);
		f.clockRate = found->clockRate;
		f.channelCount = found->channels;
	}
	// Reached when rtpmap gave a name but no usable rate. L16 gets 44100, MPEG audio and video
	// 90000, text 1000 and the rest 8000.
	if (f.clockRate == 0)
	{
		const std::string name = f.szCodecName;
		if (name == "L16")
			f.clockRate = 44100;
		else if (name == "MPA" || name == "MPA-ROBUST" || name == "X-MP3-DRAFT-00" || f.mediaKind == 1)
			f.clockRate = 90000;
		else
			f.clockRate = f.mediaKind == 3 ? 1000 : 8000;
	}
	// The bare pointer is taken before the move. The record itself stays at its heap address, so
	// the pointer holds as long as formats owns the record.
	store.media.push_back(format.get());
	store.formats.push_back(std::move(format));
	return N_OK;
}

} // namespace

NResult Parse(const std::string &answer, Store &store) noexcept
{
	try
	{
		size_t blank = std::string::npos;
		// Looks for two line feeds with one character between them, as in "\r\n\r\n": i is the
		// first line feed, and the body starts at i + 3.
		for (size_t i = answer.find('\n'); i != std::string::npos; i = answer.find('\n', i + 1))
			if (i + 2 < answer.size() && answer[i + 2] == '\n')
			{
				blank = i;
				break;
			}
		if (blank == std::string::npos) return NSetError(N_E_FAILED, "Could not parse SDP packet");
		const std::string body = answer.substr(std::min(blank + 3, answer.size()));
		std::unique_ptr<RtpPayloadFormat> current;
		// Set while the lines of a refused m= entry go by, so that its attributes are not taken
		// for the session's.
		bool skipping = false;
		size_t at = 0;
		while (at < body.size())
		{
			const size_t end = std::min(body.find_first_of("\r\n", at), body.size());
			const std::string line = body.substr(at, end - at);
			// Skips any run of line ends at once, so CRLF, a bare line feed and blank lines are
			// handled alike.
			at = std::min(body.find_first_not_of("\r\n", end), body.size());
			if (line.empty()) continue;
			// One line that is not a lower-case letter followed by '=' fails the whole
			// description.
			if (line.size() < 2 || line[0] < 'a' || line[0] > 'z' || line[1] != '=')
				return NSetError(N_E_FAILED, "Failed to parse SDP packet");
			if (line[0] == 'm')
			{
				if (current) N_CHECK(Complete(std::move(current), store));
				current = std::make_unique<RtpPayloadFormat>();
				skipping = !MediaLine(line, *current);
				if (skipping) current.reset();
			}
			else if (current)
				MediaAttribute(line, *current, store);
			else if (!skipping)
				SessionAttribute(line, store);
		}
		if (current) N_CHECK(Complete(std::move(current), store));
		// Set only after the last entry, because the vector's array can move while it grows. A
		// description without usable media gives a count of 0 and still succeeds.
		store.session.arMedia = store.media.data();
		store.session.mediaCount = static_cast<NInt32>(store.media.size());
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

}
