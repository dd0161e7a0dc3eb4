/*
 * Prints error records, or a code's default message, to the standard error stream. PrintRecord
 * walks a record and its inner errors and writes through ErrorStream, whose destructor sends out
 * what is still buffered. NErrorReport prints the thread's last error when its code fits.
 */
#include "errors/DefaultMessages.h"
#include "errors/ErrorRecord.h"
#include "errors/ErrorSlots.h"
#include <NCheck.h>
#include "text/Utf.h"

#include <stdio.h>

namespace
{

// Writes wide text to the standard error stream as UTF-8, through a small
// buffer so that printing needs no allocation.
class ErrorStream
{
public:
	~ErrorStream()
	{
		Flush();
		fflush(stderr);
	}

	ErrorStream &operator<<(const char *szText) noexcept
	{
		while (*szText) Put(szText++, 1);
		return *this;
	}

	ErrorStream &operator<<(const NChar *szText) noexcept
	{
		const NSizeType length = NText::TextLength(szText);
		for (NSizeType i = 0; i < length;)
		{
			// Input that does not decode, such as a lone surrogate, is printed as the replacement
			// character, and decoded.length moves past it.
			const NText::UtfDecoded decoded = NText::DecodeUtf16(szText + i, length - i);
			char units[4];
			Put(units, NText::EncodeUtf8(
				decoded.status == NText::UtfStatus::Ok ? decoded.value : NText::ReplacementCharacter, units));
			i += decoded.length;
		}
		return *this;
	}

	ErrorStream &operator<<(NInt value) noexcept
	{
		char digits[16];
		snprintf(digits, sizeof(digits), "%d", value);
		return *this << digits;
	}

private:
	void Put(const char *units, NSizeType count) noexcept
	{
		// Flushing first keeps a character's units together: with 254 bytes held, a 3-byte
		// character goes whole into the emptied buffer.
		if (length_ + count > sizeof(buffer_)) Flush();
		for (NSizeType i = 0; i < count; ++i) buffer_[length_++] = units[i];
	}

	void Flush() noexcept
	{
		fwrite(buffer_, 1, length_, stderr);
		length_ = 0;
	}

	char buffer_[256];
	NSizeType length_ = 0;
};

bool IsEmpty(const NChar *szText) noexcept
{
	return !szText || !*szText;
}

void PrintRecord(ErrorStream &out, const NErrorRecord &record) noexcept
{
	out << "ERROR: " << record.szMessage;
	if (!IsEmpty(record.szParam)) out << "\nParam: " << record.szParam;
	if (record.hInnerError)
	{
		out << " ---> ";
		PrintRecord(out, *NErrorRecordOf(record.hInnerError));
		out << "\n   --- End of inner error stack trace ---";
	}
	if (!IsEmpty(record.szCallStack) || record.frames.count != 0)
	{
		out << "\n";
		if (!IsEmpty(record.szCallStack)) out << record.szCallStack << "\n";
		for (NInt i = 0; i < record.frames.count; ++i)
		{
			const NErrorFrame &frame = *NErrorFrameAt(&record, i);
			out << "   at " << frame.szFunction;
			if (!IsEmpty(frame.szFile)) out << " in " << frame.szFile << ":line " << frame.line;
			out << "\n";
		}
	}
	out << "\n";
}

}

NResult NErrorPrint(HNError hError) noexcept
{
	N_CHECK_TYPE(hError, NErrorTypeOf);
	ErrorStream out;
	PrintRecord(out, *NErrorRecordOf(hError));
	return N_OK;
}

void NErrorPrintCode(NResult code, HNError hError) noexcept
{
	ErrorStream out;
	{
		// Holding the guard keeps a failing type check from recording a new error over the one to
		// be printed. A record with another code is passed over, and the default message is used.
		NErrorGuard guard;
		NBool isError = NFalse;
		if (hError && guard && N_SUCCEEDED(NTypeIsInstance(NErrorTypeOf(), hError, &isError)) && isError
			&& NErrorRecordOf(hError)->code == code)
		{
			PrintRecord(out, *NErrorRecordOf(hError));
			return;
		}
	}
	out << "ERROR: " << NErrorDefaultMessageOf(code) << ".\n";
}

void NErrorReport(NResult code) noexcept
{
	NErrorPrintCode(code, NErrorGetLast());
}
