// The placeholder type names.

#include "format/FormatItem.h"

#include <iterator>

namespace NFormatting
{

namespace
{

struct TypeName
{
	const char *name;
	NInt kind;
};

constexpr NInt kOwnChar = -1;
constexpr NInt kOwnString = -2;

constexpr TypeName kTypeNames[] = {
	{"O", nftObject}, {"P", nftIntPtr}, {"ST", nftSizeType}, {"SST", nftSizeType},
	{"UI8", nftUInt8}, {"BT", nftUInt8}, {"I8", nftInt8}, {"SB", nftInt8},
	{"UI16", nftUInt16}, {"US", nftUInt16}, {"I16", nftInt16}, {"SH", nftInt16},
	{"UI32", nftUInt32}, {"UI", nftUInt32}, {"I32", nftInt32}, {"I", nftInt32},
	{"UI64", nftUInt64}, {"UL", nftUInt64}, {"I64", nftInt64}, {"L", nftInt64},
	{"SN", nftSingle}, {"F", nftSingle}, {"D", nftDouble}, {"BL", nftBoolean}, {"B", nftBoolean},
	{"NC", nftNChar}, {"AC", nftAChar}, {"WC", nftWChar},
	{"NS", nftNString}, {"AS", nftAString}, {"WS", nftWString},
	{"C", kOwnChar}, {"S", kOwnString},
};

// Compares a table name with length characters of text, which needs no terminating zero. Only text
// is folded to upper case, so the table must hold upper case names.
bool NameEquals(const char *name, const char *text, NInt length) noexcept
{
	for (NInt i = 0; i < length; ++i, ++name)
	{
		char c = text[i];
		if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
		if (*name != c) return false;
	}
	// The table name must end here too, or a prefix would match: text "U" agrees with the first
	// letter of "UI" but is refused.
	return *name == 0;
}

} // namespace

NInt FindFormatType(const char *name, NInt length, bool wideEngine) noexcept
{
	for (const TypeName &entry : kTypeNames)
	{
		if (!NameEquals(entry.name, name, length)) continue;
		if (entry.kind == kOwnChar) return wideEngine ? nftWChar : nftAChar;
		if (entry.kind == kOwnString) return wideEngine ? nftWString : nftAString;
		return entry.kind;
	}
	// 0 tells the caller that no table name matched.
	return 0;
}

} // namespace NFormatting
