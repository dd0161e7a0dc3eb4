#ifndef N_WSTRING_HPP_INCLUDED
#define N_WSTRING_HPP_INCLUDED

#include <NTypes.h>

namespace Tessivar
{

// A wide text of the class layer, kept on the core heap.  A failed
// allocation throws the out-of-memory exception like every allocation of
// the layer.
class N_CLASS_EXPORT NWString
{
public:
	NWString() noexcept = default;
	// Copies; NULL is the empty text.
	NWString(const NChar *szValue);
	NWString(const NChar *pValue, NSizeType length);
	// Refers to a text that lives as long as the program, without copying.
	static NWString Static(const NChar *szValue) noexcept;
	// The shortest signed decimal text of value.
	static NWString FromInt(NInt value);

	NWString(const NWString &other);
	NWString(NWString &&other) noexcept;
	NWString &operator=(const NWString &other);
	NWString &operator=(NWString &&other) noexcept;
	~NWString();

	const NChar *GetBuffer() const noexcept { return pValue_ ? pValue_ : u""; }
	NSizeType GetLength() const noexcept { return length_; }
	bool IsEmpty() const noexcept { return length_ == 0; }

	NWString &Append(const NChar *pValue, NSizeType length);
	NWString &Append(const NChar *szValue);
	NWString &Append(const NWString &value) { return Append(value.pValue_, value.length_); }

private:
	void Release() noexcept;

	const NChar *pValue_ = nullptr;
	NSizeType length_ = 0;
	bool owned_ = false;
};

}

#endif
