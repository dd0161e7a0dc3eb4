/*
 * Maps foreign error numbers to kit codes through one constant table for each source. A public
 * function hands its table and fallback code to Lookup, which scans the rows in order. The result
 * also says whether the caller's parameter name is kept in the kit record.
 */
#include "errors/ExternalErrorTables.h"

#include <errno.h>

namespace {

// One row covers the numbers first..last.
struct Row
{
	// Both ends are inclusive. The signed 64-bit type holds unsigned Win32 numbers as well as
	// negative COM and MacOS numbers without wrapping.
	NInt64 first;
	NInt64 last;
	NResult code;
	bool keepsParam;
};

constexpr Row One(NInt64 value, NResult code, bool keepsParam = false)
{
	return {value, value, code, keepsParam};
}

// The rows are written as unsigned hex while hResult arrives signed, so the cast has to turn
// 0x80004005 into -2147467259 for the two to match.
constexpr Row Hr(NUInt32 value, NResult code, bool keepsParam = false)
{
	return One(static_cast<NInt32>(value), code, keepsParam);
}

// The first matching row wins, so where rows overlap the earlier one decides. Win32 10060 lies in
// 10000..11999 and gives -31.
template <size_t N>
NExternalErrorMapping Lookup(const Row (&rows)[N], NInt64 value, NResult external)
{
	for (const Row &row : rows)
		if (value >= row.first && value <= row.last)
			return {row.code, row.keepsParam};
	return {external, false};
}

// SetCom also brings the low 16 bits of 0x8007xxxx values here: 0x80070005 becomes 5 and gives
// -24.
constexpr Row win32Rows[] = {
	One(1, -6), One(50, -6),
	One(2, -21, true),
	One(3, -19, true),
	One(4, -14), One(16, -14), One(17, -14), One(19, -14), One(21, -14), One(25, -14), One(29, -14),
	One(30, -14), One(33, -14), One(39, -14), One(51, -14), One(53, -14), One(54, -14), One(55, -14),
	One(67, -14), One(82, -14), One(88, -14), One(108, -14), One(109, -14), One(110, -14), One(112, -14),
	One(132, -14), One(183, -14), One(223, -14), One(995, -14), One(996, -14), One(997, -14),
	One(5, -24), One(32, -24), One(65, -24),
	One(6, -10), One(87, -10), One(122, -10), One(160, -10), One(161, -10),
	One(8, -4), One(14, -4),
	One(15, -20, true),
	One(38, -15),
	One(111, -23, true), One(206, -23, true),
	One(120, -5),
	One(121, -30), One(258, -30), One(594, -30), One(1053, -30), One(1121, -30), One(1460, -30),
	One(5910, -30), One(7012, -30), One(7040, -30), One(8014, -30), One(9705, -30), One(13805, -30),
	One(126, -27, true),
	One(127, -28, true),
	One(193, -26, true),
	One(534, -8),
	{10000, 11999, -31, false},
};

constexpr Row comRows[] = {
	Hr(0x80004005, -1),
	Hr(0x80004001, -5), Hr(0x800300FE, -5),
	Hr(0x80004021, -6),
	Hr(0x8000401E, -30), Hr(0x8000402A, -30), Hr(0x8001011F, -30), Hr(0x8004E006, -30),
	Hr(0x8004E024, -30), Hr(0x8010000A, -30),
	Hr(0x80030002, -21, true),
	Hr(0x80030003, -19, true),
	Hr(0x80030004, -14), Hr(0x80030013, -14), Hr(0x80030019, -14), Hr(0x8003001D, -14),
	Hr(0x8003001E, -14), Hr(0x80030021, -14), Hr(0x80030050, -14), Hr(0x80030070, -14),
	Hr(0x80030100, -14), Hr(0x80030103, -14),
	Hr(0x80030005, -24), Hr(0x80030020, -24),
	Hr(0x80030008, -4),
	Hr(0x80030057, -10), Hr(0x800300FC, -10),
};

// Keyed by name: the numbers differ between C libraries.  ENOENT is handled
// apart (it depends on whether a directory was meant).
constexpr Row sysRows[] = {
	One(EPERM, -24), One(EACCES, -24),
	One(EIO, -14), One(ENXIO, -14), One(EBUSY, -14), One(EEXIST, -14), One(EXDEV, -14),
	One(ENODEV, -14), One(ENOTDIR, -14), One(EISDIR, -14), One(ENFILE, -14), One(EMFILE, -14),
	One(ENOTTY, -14), One(EFBIG, -14), One(ENOSPC, -14), One(ESPIPE, -14), One(EROFS, -14),
	One(EMLINK, -14), One(EPIPE, -14), One(EDEADLK, -14), One(ENOLCK, -14), One(ENOTEMPTY, -14),
	One(E2BIG, -10), One(EINVAL, -10),
	One(ENOMEM, -4),
	One(EDOM, -12),
	One(ERANGE, -17),
	One(ENAMETOOLONG, -23, true),
	One(ENOSYS, -6),
	One(EILSEQ, -13),
};

// A range needs its more negative end first: {-60, -55} covers -57, but {-55, -60} would match
// nothing.
constexpr Row macRows[] = {
	One(-50, -10), One(-37, -10), One(-2111, -10),
	One(-190, -12), One(-92, -12),
	One(-189, -14), One(-124, -14), One(-123, -14), One(-65, -14), {-60, -55, -14, false},
	One(-53, -14), One(-52, -14), {-48, -44, -14, false}, One(-42, -14), One(-40, -14),
	One(-38, -14), One(-36, -14), One(-34, -14), One(-33, -14), One(-28, -14), One(-27, -14),
	{-24, -17, -14, false}, One(14, -14), One(-1429, -14), One(-1425, -14), One(-1407, -14),
	One(-1310, -14), One(-1309, -14), One(-1306, -14), One(-1303, -14), One(-1302, -14),
	One(-39, -15),
	One(-120, -19, true),
	One(-64, -20, true), One(-35, -20, true),
	One(-43, -21, true), One(-2021, -21, true),
	One(-2110, -23, true), One(-1410, -23, true),
	One(-61, -24), One(-54, -24), One(-49, -24), One(7, -24), One(-29276, -24),
	One(-3259, -30), One(-2415, -30), One(-6971, -30), One(-13001, -30), One(-29296, -30),
	One(-30393, -30),
	One(-108, -4), One(25, -4), One(-620, -4),
	One(-4, -5), One(12, -5),
	One(-2053, -6), One(-1858, -6), One(-1426, -6), One(-930, -6),
	One(6, -8), One(-2702, -8),
};

} // namespace

NExternalErrorMapping NMapWin32Error(NUInt32 win32Error)
{
	// The fallback must equal the external code that the setter passes to Record, which compares
	// the two and adds no kit record when they agree. The same holds for the other three
	// functions.
	return Lookup(win32Rows, win32Error, -91);
}

NExternalErrorMapping NMapComError(NInt32 hResult)
{
	return Lookup(comRows, hResult, -92);
}

NExternalErrorMapping NMapSysError(int errnum, bool directory)
{
	// This test must precede Lookup: sysRows has no ENOENT row, so the number would otherwise come
	// back as -94.
	if (errnum == ENOENT)
		return {directory ? -19 : -21, true};
	return Lookup(sysRows, errnum, -94);
}

NExternalErrorMapping NMapMacError(NInt32 err)
{
	return Lookup(macRows, err, -95);
}
