/*
 * Holds text that is either borrowed or kept in a block of its own, as owned_ tells. Append makes
 * the owned blocks and Release gives them back; copies and moves are built on these two, on Static
 * and on handing over the fields.
 */
#include <NWString.hpp>
#include "AllocationFailure.h"
#include <NMemory.h>
#include <stdio.h>
#include <utility>

namespace Tessivar
{

namespace
{

NSizeType LengthOf(const NChar *szValue) noexcept
{
	NSizeType length = 0;
	if (szValue)
		while (szValue[length]) ++length;
	return length;
}

}

NWString::NWString(const NChar *szValue) : NWString(szValue, LengthOf(szValue))
{
}

NWString::NWString(const NChar *pValue, NSizeType length)
{
	Append(pValue, length);
}

// Borrows the characters without copying them, so they must outlive this text and any copy that
// still borrows them.
NWString NWString::Static(const NChar *szValue) noexcept
{
	NWString text;
	text.pValue_ = szValue;
	text.length_ = LengthOf(szValue);
	return text;
}

NWString NWString::FromInt(NInt value)
{
	// A 32-bit value takes at most 11 characters, as in -2147483648, plus the terminator.
	char digits[16];
	const int length = snprintf(digits, sizeof(digits), "%d", value);
	NChar wide[16];
	for (int i = 0; i < length; ++i) wide[i] = static_cast<NChar>(digits[i]);
	return NWString(wide, static_cast<NSizeType>(length));
}

NWString::NWString(const NWString &other)
{
	// Only owned text is duplicated; a borrowed one is borrowed again.
	if (other.owned_)
		Append(other.pValue_, other.length_);
	else
		*this = Static(other.pValue_);
}

NWString::NWString(NWString &&other) noexcept
	: pValue_(std::exchange(other.pValue_, nullptr)), length_(std::exchange(other.length_, 0)),
	owned_(std::exchange(other.owned_, false))
{
}

NWString &NWString::operator=(const NWString &other)
{
	// The copy is complete before the old text is released, so a failed allocation leaves this
	// text unchanged.
	if (this != &other) *this = NWString(other);
	return *this;
}

NWString &NWString::operator=(NWString &&other) noexcept
{
	if (this != &other)
	{
		Release();
		pValue_ = std::exchange(other.pValue_, nullptr);
		length_ = std::exchange(other.length_, 0);
		owned_ = std::exchange(other.owned_, false);
	}
	return *this;
}

NWString::~NWString()
{
	Release();
}

void NWString::Release() noexcept
{
	if (owned_) NFree(const_cast<NChar *>(pValue_));
	pValue_ = nullptr;
	length_ = 0;
	owned_ = false;
}

NWString &NWString::Append(const NChar *pValue, NSizeType length)
{
	if (!pValue || length == 0) return *this;
	void *pBlock = nullptr;
	const NResult result = NAllocRowRaw(length_ + length + 1, sizeof(NChar), &pBlock);
	if (N_FAILED(result)) Internal::ThrowAllocationFailure(result);
	NChar *pNew = static_cast<NChar *>(pBlock);
	for (NSizeType i = 0; i < length_; ++i) pNew[i] = pValue_[i];
	for (NSizeType i = 0; i < length; ++i) pNew[length_ + i] = pValue[i];
	const NSizeType newLength = length_ + length;
	pNew[newLength] = 0;
	// Release must follow both loops, because pValue may point into the block that is given up
	// here.
	Release();
	pValue_ = pNew;
	length_ = newLength;
	owned_ = true;
	return *this;
}

NWString &NWString::Append(const NChar *szValue)
{
	return Append(szValue, LengthOf(szValue));
}

}
