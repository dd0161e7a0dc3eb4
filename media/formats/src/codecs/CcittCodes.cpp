/*
 * Keeps the code words of the T.4 and T.6 fax codings and expands them into direct lookup tables
 * for decoding. Each code is written as a string of binary digits and turned into a value with a
 * length; the tables then repeat its entry for every bit pattern that begins with it, so one
 * fixed-width look at the input gives both the meaning and the number of bits to consume.
 * CcittGetTables builds the tables on its first call and hands out the same ones afterwards.
 */
#include "CcittCodes.h"

namespace NMediaCodecs
{

namespace
{

// Reads the digits from the left: "0111" gives value 7 and length 4. The length has to be kept
// because leading zeros vanish from the value: white runs 0 ("00110101") and 15 ("110101") both
// have the value 53.
constexpr CcittCode C(const char *text)
{
	NUInt16 bits = 0;
	NUInt8 length = 0;
	for (; text[length]; length++) bits = static_cast<NUInt16>((bits << 1) | (text[length] == '1'));
	return {bits, length};
}

}

// The index is the run length, 0 to 63, so the order of the entries is part of the data.
const CcittCode kCcittWhiteTerminating[64] = {
	C("00110101"), C("000111"), C("0111"), C("1000"), C("1011"), C("1100"), C("1110"), C("1111"),
	C("10011"), C("10100"), C("00111"), C("01000"), C("001000"), C("000011"), C("110100"), C("110101"),
	C("101010"), C("101011"), C("0100111"), C("0001100"), C("0001000"), C("0010111"), C("0000011"), C("0000100"),
	C("0101000"), C("0101011"), C("0010011"), C("0100100"), C("0011000"), C("00000010"), C("00000011"), C("00011010"),
	C("00011011"), C("00010010"), C("00010011"), C("00010100"), C("00010101"), C("00010110"), C("00010111"), C("00101000"),
	C("00101001"), C("00101010"), C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"),
	C("00001011"), C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"), C("00100101"), C("01011000"),
	C("01011001"), C("01011010"), C("01011011"), C("01001010"), C("01001011"), C("00110010"), C("00110011"), C("00110100"),
};

// Indexed by run length like the white codes, but a separate set: a run of 2 is "11" here and
// "0111" in white.
const CcittCode kCcittBlackTerminating[64] = {
	C("0000110111"), C("010"), C("11"), C("10"), C("011"), C("0011"), C("0010"), C("00011"),
	C("000101"), C("000100"), C("0000100"), C("0000101"), C("0000111"), C("00000100"), C("00000111"), C("000011000"),
	C("0000010111"), C("0000011000"), C("0000001000"), C("00001100111"), C("00001101000"), C("00001101100"), C("00000110111"), C("00000101000"),
	C("00000010111"), C("00000011000"), C("000011001010"), C("000011001011"), C("000011001100"), C("000011001101"), C("000001101000"), C("000001101001"),
	C("000001101010"), C("000001101011"), C("000011010010"), C("000011010011"), C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"),
	C("000001101100"), C("000001101101"), C("000011011010"), C("000011011011"), C("000001010100"), C("000001010101"), C("000001010110"), C("000001010111"),
	C("000001100100"), C("000001100101"), C("000001010010"), C("000001010011"), C("000000100100"), C("000000110111"), C("000000111000"), C("000000100111"),
	C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"), C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111"),
};

// Entry i stands for a run of 64 * (i + 1) pixels, from 64 for "11011" to 1728 for the last.
const CcittCode kCcittWhiteMakeUp[27] = {
	C("11011"), C("10010"), C("010111"), C("0110111"), C("00110110"), C("00110111"), C("01100100"),
	C("01100101"), C("01101000"), C("01100111"), C("011001100"), C("011001101"), C("011010010"),
	C("011010011"), C("011010100"), C("011010101"), C("011010110"), C("011010111"), C("011011000"),
	C("011011001"), C("011011010"), C("011011011"), C("010011000"), C("010011001"), C("010011010"),
	C("011000"), C("010011011"),
};

// Same run lengths as the white make-up codes. The longest codes here have 13 bits, so the black
// table's lookup width cannot be smaller than that.
const CcittCode kCcittBlackMakeUp[27] = {
	C("0000001111"), C("000011001000"), C("000011001001"), C("000001011011"), C("000000110011"),
	C("000000110100"), C("000000110101"), C("0000001101100"), C("0000001101101"), C("0000001001010"),
	C("0000001001011"), C("0000001001100"), C("0000001001101"), C("0000001110010"), C("0000001110011"),
	C("0000001110100"), C("0000001110101"), C("0000001110110"), C("0000001110111"), C("0000001010010"),
	C("0000001010011"), C("0000001010100"), C("0000001010101"), C("0000001011010"), C("0000001011011"),
	C("0000001100100"), C("0000001100101"),
};

// Runs from 1792 to 2560 in steps of 64. FillRunTable places these in both the white and the black
// table.
const CcittCode kCcittExtendedMakeUp[13] = {
	C("00000001000"), C("00000001100"), C("00000001101"), C("000000010010"), C("000000010011"),
	C("000000010100"), C("000000010101"), C("000000010110"), C("000000010111"), C("000000011100"),
	C("000000011101"), C("000000011110"), C("000000011111"),
};

// Ordered by offset from -3 to 3, so offset + 3 is the index and the middle entry, the single bit
// "1", is offset 0.
const CcittCode kCcittVertical[7] = {
	C("0000010"), C("000010"), C("010"), C("1"), C("011"), C("000011"), C("0000011"),
};

namespace
{

// Fills all slots whose leading bits are the code. With 7 lookup bits, "010" (value 2, length 3)
// has shift 4 and takes slots 32 to 47. The code must not be longer than lookupBits, and no code
// may be the beginning of another, or a later call would overwrite earlier entries.
template <typename TEntry, size_t N>
void Place(TEntry (&table)[N], NUInt lookupBits, CcittCode code, TEntry entry)
{
	const NUInt shift = lookupBits - code.length;
	const NUInt first = static_cast<NUInt>(code.bits) << shift;
	for (NUInt i = 0; i < (1u << shift); i++) table[first + i] = entry;
}

template <size_t N>
void FillRunTable(CcittRunEntry (&table)[N], NUInt lookupBits, const CcittCode (&terminating)[64],
	const CcittCode (&makeUp)[27])
{
	// Slots that no code reaches keep Invalid with length 0, which is how an unknown bit pattern
	// shows up in a lookup.
	for (auto &entry : table) entry = {CcittRunKind::Invalid, 0, 0};
	for (NUInt run = 0; run < 64; run++)
		Place(table, lookupBits, terminating[run],
			{CcittRunKind::Terminating, terminating[run].length, static_cast<NUInt16>(run)});
	for (NUInt i = 0; i < 27; i++)
		Place(table, lookupBits, makeUp[i], {CcittRunKind::MakeUp, makeUp[i].length, static_cast<NUInt16>(64 * (i + 1))});
	for (NUInt i = 0; i < 13; i++)
		Place(table, lookupBits, kCcittExtendedMakeUp[i],
			{CcittRunKind::MakeUp, kCcittExtendedMakeUp[i].length, static_cast<NUInt16>(1792 + 64 * i)});
	Place(table, lookupBits, kCcittEol, {CcittRunKind::Eol, kCcittEol.length, 0});
}

// Fills a static object and returns its address, so the tables outlive the call. CcittGetTables is
// the one caller and runs it once.
CcittTables *BuildTables()
{
	static CcittTables tables;
	FillRunTable(tables.white, kCcittWhiteLookupBits, kCcittWhiteTerminating, kCcittWhiteMakeUp);
	FillRunTable(tables.black, kCcittBlackLookupBits, kCcittBlackTerminating, kCcittBlackMakeUp);
	for (auto &entry : tables.mode) entry = {CcittMode::Invalid, 0, 0};
	// In mode entries the offset comes before the code length, whereas run entries have the length
	// before the run.
	Place(tables.mode, kCcittModeLookupBits, kCcittPass, {CcittMode::Pass, 0, kCcittPass.length});
	Place(tables.mode, kCcittModeLookupBits, kCcittHorizontal, {CcittMode::Horizontal, 0, kCcittHorizontal.length});
	for (NInt offset = -3; offset <= 3; offset++)
	{
		const CcittCode code = kCcittVertical[offset + 3];
		Place(tables.mode, kCcittModeLookupBits, code,
			{CcittMode::Vertical, static_cast<NInt8>(offset), code.length});
	}
	// 0000001xxx announces an extension; seven zeros may begin an end-of-line
	// code, which the decoder checks with more bits.
	Place(tables.mode, kCcittModeLookupBits, {0x1, 7}, {CcittMode::Extension, 0, 7});
	Place(tables.mode, kCcittModeLookupBits, {0x0, 7}, {CcittMode::Eol, 0, 7});
	return &tables;
}

}

const CcittTables &CcittGetTables()
{
	// A function-local static is initialised once, even when several threads arrive together, so
	// callers see only finished tables.
	static const CcittTables *pTables = BuildTables();
	return *pTables;
}

}
