#ifndef N_READERS_READER_CHARACTERS_H_INCLUDED
#define N_READERS_READER_CHARACTERS_H_INCLUDED

// The character side that the string and stream readers share: the width a
// reader has started in, the decoded characters of that width, and the ten
// text reader operations, written once over a source of decoded pieces.
//
// A Source says where a reader's characters come from:
//   static ReaderCharacters &Characters(HNTextReader hReader);
//   // once the width is fixed, before every operation: make the characters
//   // of that width available
//   template <typename TChar> static NResult Prepare(HNTextReader hReader);
//   // when every decoded character has been handed out: decode the next
//   // piece into count and position 0 (a count of 0 is the end)
//   template <typename TChar> static NResult NextPiece(HNTextReader hReader);

#include <NMemory.h>
#include <NTextReaders.h>

#include <NCheck.h>
#include "text/TextOut.h"

#include <algorithm>
#include <string.h>

struct ReaderCharacters
{
	NBool narrowStarted;
	NBool wideStarted;
	NAChar *narrow;
	NWChar *wide;
	NInt count;    // characters decoded
	NInt position; // next character to hand out
};

template <typename TChar>
TChar *&CharsOf(ReaderCharacters &characters) noexcept
{
	if constexpr (sizeof(TChar) == 1)
		return characters.narrow;
	else
		return characters.wide;
}

inline void FreeCharacters(ReaderCharacters &characters) noexcept
{
	NFree(characters.narrow);
	NFree(characters.wide);
	characters.narrow = nullptr;
	characters.wide = nullptr;
}

// The first read fixes the width; a read in the other width then fails.
template <typename TChar>
NResult StartWidth(ReaderCharacters &characters) noexcept
{
	const bool narrow = sizeof(TChar) == 1;
	if (narrow ? characters.wideStarted : characters.narrowStarted)
		return NSetError(N_E_INVALID_OPERATION, "Reading has already started in other format");
	(narrow ? characters.narrowStarted : characters.wideStarted) = NTrue;
	return N_OK;
}

namespace NReaderOperations
{

// Narrow characters as signed bytes, wide ones as 0..65535.
constexpr NInt CharValue(NAChar c) noexcept { return static_cast<signed char>(c); }
constexpr NInt CharValue(NWChar c) noexcept { return c; }

template <typename TChar>
constexpr bool IsLineEnd(TChar c) noexcept
{
	return c == '\r' || c == '\n';
}

// A growing string handed out on the core heap: the capacity grows to the
// smallest multiple of itself that holds what is needed.
template <typename TChar>
class Collector
{
public:
	explicit Collector(NInt initialCapacity) noexcept : capacity_(std::max<NInt>(initialCapacity, 16)) {}
	Collector(const Collector &) = delete;
	Collector &operator=(const Collector &) = delete;
	~Collector() { NFree(chars_); }

	NResult Append(const TChar *chars, NInt count) noexcept
	{
		if (length_ + count > NText::MaxTextLength<TChar>)
			return NSetError(N_E_OVERFLOW);
		N_CHECK(Reserve(length_ + count + 1));
		if (count > 0) memcpy(chars_ + length_, chars, static_cast<size_t>(count) * sizeof(TChar));
		length_ += count;
		return N_OK;
	}

	// Terminates the string, gives it to *pszValue and returns its length.
	NResult HandOut(TChar **pszValue) noexcept
	{
		N_CHECK(Reserve(length_ + 1));
		chars_[length_] = 0;
		*pszValue = chars_;
		chars_ = nullptr;
		return static_cast<NResult>(length_);
	}

private:
	NResult Reserve(NSSizeType needed) noexcept
	{
		if (chars_ && needed <= capacity_) return N_OK;
		const NSSizeType capacity = (needed + capacity_ - 1) / capacity_ * capacity_;
		void *block = chars_;
		N_CHECK(NReAllocRowRaw(&block, static_cast<NSizeType>(capacity), sizeof(TChar)));
		chars_ = static_cast<TChar *>(block);
		capacity_ = capacity;
		return N_OK;
	}

	TChar *chars_ = nullptr;
	NSSizeType capacity_;
	NSSizeType length_ = 0;
};

template <typename Source, typename TChar>
NResult Begin(HNTextReader hReader) noexcept
{
	N_CHECK(StartWidth<TChar>(Source::Characters(hReader)));
	N_CHECK(Source::template Prepare<TChar>(hReader));
	return N_OK;
}

// Whether a decoded character is left, decoding the next piece when none is.
template <typename Source, typename TChar>
NResult HasChars(HNTextReader hReader, bool &available) noexcept
{
	ReaderCharacters &characters = Source::Characters(hReader);
	if (characters.position >= characters.count) N_CHECK(Source::template NextPiece<TChar>(hReader));
	available = characters.position < characters.count;
	return N_OK;
}

template <typename Source, typename TChar, bool consume>
NResult NextChar(HNTextReader hReader, NInt *pValue) noexcept
{
	N_CHECK((Begin<Source, TChar>(hReader)));
	bool available = false;
	N_CHECK((HasChars<Source, TChar>(hReader, available)));
	ReaderCharacters &characters = Source::Characters(hReader);
	*pValue = available ? CharValue(CharsOf<TChar>(characters)[characters.position]) : -1;
	if (consume && available) characters.position++;
	return N_OK;
}

template <typename Source, typename TChar>
NResult Read(HNTextReader hReader, TChar *szBuffer, NInt count, NInt *pCharsRead) noexcept
{
	N_CHECK((Begin<Source, TChar>(hReader)));
	ReaderCharacters &characters = Source::Characters(hReader);
	NInt copied = 0;
	while (copied < count)
	{
		bool available = false;
		N_CHECK((HasChars<Source, TChar>(hReader, available)));
		if (!available) break;
		const NInt n = std::min(count - copied, characters.count - characters.position);
		memcpy(szBuffer + copied, CharsOf<TChar>(characters) + characters.position, static_cast<size_t>(n) * sizeof(TChar));
		characters.position += n;
		copied += n;
	}
	*pCharsRead = copied;
	return N_OK;
}

template <typename Source, typename TChar>
NResult ReadLine(HNTextReader hReader, TChar **pszValue) noexcept
{
	*pszValue = nullptr;
	N_CHECK((Begin<Source, TChar>(hReader)));
	ReaderCharacters &characters = Source::Characters(hReader);
	Collector<TChar> line(16);
	bool collected = false;
	for (;;)
	{
		bool available = false;
		N_CHECK((HasChars<Source, TChar>(hReader, available)));
		if (!available) break;
		collected = true;
		const TChar *chars = CharsOf<TChar>(characters);
		NInt end = characters.position;
		while (end < characters.count && !IsLineEnd(chars[end])) end++;
		N_CHECK(line.Append(chars + characters.position, end - characters.position));
		characters.position = end;
		if (end == characters.count) continue;
		characters.position++;
		// The LF of a CR LF pair may begin the next piece.
		if (chars[end] == '\r')
		{
			N_CHECK((HasChars<Source, TChar>(hReader, available)));
			if (available && CharsOf<TChar>(characters)[characters.position] == '\n') characters.position++;
		}
		return line.HandOut(pszValue);
	}
	return collected ? line.HandOut(pszValue) : N_OK;
}

template <typename Source, typename TChar>
NResult ReadToEnd(HNTextReader hReader, TChar **pszValue) noexcept
{
	*pszValue = nullptr;
	N_CHECK((Begin<Source, TChar>(hReader)));
	ReaderCharacters &characters = Source::Characters(hReader);
	Collector<TChar> text(characters.count - characters.position + 1);
	for (;;)
	{
		bool available = false;
		N_CHECK((HasChars<Source, TChar>(hReader, available)));
		if (!available) break;
		N_CHECK(text.Append(CharsOf<TChar>(characters) + characters.position, characters.count - characters.position));
		characters.position = characters.count;
	}
	return text.HandOut(pszValue);
}

}

// The ten operations of a reader whose characters come from Source.
template <typename Source>
void SetCharacterSlots(NTextReaderType &record) noexcept
{
	using namespace NReaderOperations;
	record.pPeekCharA = NextChar<Source, NAChar, false>;
	record.pPeekCharW = NextChar<Source, NWChar, false>;
	record.pReadCharA = NextChar<Source, NAChar, true>;
	record.pReadCharW = NextChar<Source, NWChar, true>;
	record.pReadA = Read<Source, NAChar>;
	record.pReadW = Read<Source, NWChar>;
	record.pReadLineA = ReadLine<Source, NAChar>;
	record.pReadLineW = ReadLine<Source, NWChar>;
	record.pReadToEndA = ReadToEnd<Source, NAChar>;
	record.pReadToEndW = ReadToEnd<Source, NWChar>;
}

#endif
