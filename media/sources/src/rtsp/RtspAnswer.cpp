/*
 * Works on the text of an answer as it arrives: Length looks for the blank line that ends the
 * header, then uses HeaderValue to read the body's size and adds the two. Both keep no state, so a
 * reader can call again after each chunk.
 */
#include "RtspAnswer.h"

#include <NCheck.h>

#include <cstring>
#include <new>

namespace RtspAnswer
{

namespace
{
// A peer cannot make an answer larger than this.
constexpr size_t maxHeaderSize = 64 * 1024;
constexpr size_t maxBodySize = 1024 * 1024;
}

// The name must include its colon and is matched with its exact case at the start of a line, which
// is why Length tries two spellings.
bool HeaderValue(const std::string &answer, const char *name, std::string &value)
{
	const size_t headerEnd = std::min(answer.find("\r\n\r\n"), answer.size());
	const size_t nameLength = strlen(name);
	size_t at = 0;
	while (at < headerEnd)
	{
		const size_t end = std::min(answer.find('\n', at), headerEnd);
		if (at + nameLength <= end && answer.compare(at, nameLength, name) == 0)
		{
			const size_t first = answer.find_first_not_of(" \t", at + nameLength);
			if (first < end)
			{
				const size_t last = std::min(answer.find_first_of(" \t\r\n", first), end);
				value = answer.substr(first, last - first);
				return true;
			}
		}
		at = end + 1;
	}
	return false;
}

NResult Length(const std::string &received, size_t &length) noexcept
{
	length = 0;
	const size_t headerEnd = received.find("\r\n\r\n");
	if (headerEnd == std::string::npos)
		return received.size() > maxHeaderSize ? NSetError(N_E_FAILED, "Could not perform RTSP query") : N_OK;
	if (headerEnd > maxHeaderSize) return NSetError(N_E_FAILED, "Could not perform RTSP query");
	try
	{
		std::string text;
		unsigned long long body = 0;
		if (HeaderValue(received, "Content-Length:", text) || HeaderValue(received, "Content-length:", text))
			for (char c : text)
			{
				if (c < '0' || c > '9') break;
				body = body * 10 + static_cast<unsigned>(c - '0');
				// Checked after each digit, so body cannot wrap around however many digits are
				// sent.
				if (body > 0xFFFFFFFFull) return NSetError(N_E_FAILED, "Could not perform RTSP query");
			}
		if (body > maxBodySize) return NSetError(N_E_FAILED, "Could not perform RTSP query");
		// A blank line found at 100 with Content-Length 250 gives 354. The result is at least 4,
		// which leaves 0 free to mean incomplete.
		length = headerEnd + 4 + static_cast<size_t>(body);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

}
