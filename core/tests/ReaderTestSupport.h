#ifndef KIT_READER_TEST_SUPPORT_H_INCLUDED
#define KIT_READER_TEST_SUPPORT_H_INCLUDED

// Helpers of the reader tests: readers over texts held in the test, a stream
// that hands out a few bytes per read, and the lines and rest of a reader's
// text as standard strings.

#include <NCustomStream.h>
#include <NMemory.h>
#include <NStreamReader.h>
#include <NTextReaders.h>

#include "StreamTestSupport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KitTest
{

// A string reader that owns a heap copy of the text (so that the array
// outlives the test's own string).
template <typename TChar>
Object StringReaderOver(const std::basic_string<TChar> &text)
{
	void *block = nullptr;
	EXPECT_EQ(NAlloc(text.size() * sizeof(TChar) + sizeof(TChar), &block), N_OK);
	memcpy(block, text.c_str(), text.size() * sizeof(TChar) + sizeof(TChar));
	HNStringReader hReader = nullptr;
	const NInt size = static_cast<NInt>(text.size() * sizeof(TChar));
	if constexpr (sizeof(TChar) == 1)
		EXPECT_EQ(NStringReaderCreateA(static_cast<NAChar *>(block), size, NTrue, &hReader), N_OK);
	else
		EXPECT_EQ(NStringReaderCreateW(static_cast<NWChar *>(block), size, NTrue, &hReader), N_OK);
	return Object(hReader);
}

// A stream reader over the bytes of a memory stream that it owns.
inline Object StreamReaderOver(const std::string &bytes, NEncoding encoding = neUtf8, NBool detect = NTrue)
{
	Object stream = MemoryStreamWith(Bytes(bytes.begin(), bytes.end()));
	HNStreamReader hReader = nullptr;
	EXPECT_EQ(NStreamReaderCreateEx(stream.get(), NTrue, encoding, detect, &hReader), N_OK);
	stream.release();
	return Object(hReader);
}

// A readable stream over bytes that hands out at most `chunk` bytes per read,
// so that pieces end wherever a test wants.
class DribblingStream
{
public:
	DribblingStream(std::string bytes, size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk)
	{
		HNCustomStream hStream = nullptr;
		EXPECT_EQ(NCustomStreamCreate(NTrue, NFalse, NFalse, [](void *) noexcept { return N_OK; },
			[](void *, NLong *) noexcept { return N_OK; }, [](void *, NLong) noexcept { return N_OK; },
			[](void *, NLong *) noexcept { return N_OK; }, [](void *, NLong) noexcept { return N_OK; },
			[](void *, NLong, NSeekOrigin) noexcept { return N_OK; }, [](void *, NInt *) noexcept { return N_OK; },
			[](void *pParam, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept {
				DribblingStream &d = *static_cast<DribblingStream *>(pParam);
				const size_t n = std::min({static_cast<size_t>(count), d.chunk_, d.bytes_.size() - d.position_});
				memcpy(pBuffer, d.bytes_.data() + d.position_, n);
				d.position_ += n;
				*pCountRead = n;
				return N_OK;
			},
			[](void *, NByte) noexcept { return N_OK; }, [](void *, const void *, NSizeType) noexcept { return N_OK; },
			this, &hStream), N_OK);
		stream_.reset(hStream);
	}
	DribblingStream(const DribblingStream &) = delete;
	DribblingStream &operator=(const DribblingStream &) = delete;

	HNStream get() const { return stream_.get(); }

private:
	std::string bytes_;
	size_t chunk_;
	size_t position_ = 0;
	Object stream_;
};

// The read sizes that cut a text at every kind of place: single bytes, and
// pieces that end inside and between two- and four-byte units.
inline constexpr size_t DribbleChunks[] = {1, 2, 3, 5};

// A line or the rest of the text: no value for NULL, with the result code.
template <typename TChar>
struct TextResult
{
	NResult result;
	std::optional<std::basic_string<TChar>> text;
	bool operator==(const TextResult &) const = default;
};

template <typename TChar>
TextResult<TChar> Taken(NResult result, TChar *sz)
{
	TextResult<TChar> taken{result, std::nullopt};
	if (sz && result >= 0)
	{
		// The result is the string's length; the string is terminated after it.
		taken.text = std::basic_string<TChar>(sz, static_cast<size_t>(result));
		EXPECT_EQ(sz[result], 0);
	}
	NFree(sz);
	return taken;
}

template <typename TChar>
TextResult<TChar> ReadString(HNTextReader hReader, NResult (*read)(HNTextReader, TChar **))
{
	TChar *sz = nullptr;
	const NResult result = read(hReader, &sz);
	return Taken(result, sz);
}

inline TextResult<char> ReadLineA(HNTextReader hReader) { return ReadString(hReader, NTextReaderReadLineA); }
inline TextResult<char16_t> ReadLineW(HNTextReader hReader) { return ReadString(hReader, NTextReaderReadLineW); }
inline TextResult<char> ReadToEndA(HNTextReader hReader) { return ReadString(hReader, NTextReaderReadToEndA); }
inline TextResult<char16_t> ReadToEndW(HNTextReader hReader) { return ReadString(hReader, NTextReaderReadToEndW); }

// Every line up to the end, which must come as NULL with the result 0.
template <typename TChar>
std::vector<std::basic_string<TChar>> AllLines(HNTextReader hReader)
{
	std::vector<std::basic_string<TChar>> lines;
	for (;;)
	{
		TextResult<TChar> line;
		if constexpr (sizeof(TChar) == 1)
			line = ReadLineA(hReader);
		else
			line = ReadLineW(hReader);
		if (!line.text)
		{
			EXPECT_EQ(line.result, N_OK);
			return lines;
		}
		lines.push_back(*line.text);
	}
}

}

#endif
