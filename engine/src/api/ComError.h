#ifndef LV_COM_ERROR_H_INCLUDED
#define LV_COM_ERROR_H_INCLUDED

// The error object of the COM support, which the handle API frame reports
// in a clause of its own.  Nothing on this platform throws it; the type is
// kept so that code calling COM-style services reports their failures the
// way the frame promises.

#include <NTypes.h>
#include <string>

namespace Tessivar::Lumivane::Internal
{

class ComError
{
public:
	explicit ComError(NInt32 hResult, std::u16string description = {}, std::u16string source = {})
		: hResult_(hResult), description_(std::move(description)), source_(std::move(source))
	{
	}

	NInt32 Error() const noexcept { return hResult_; }
	// From the error-information object; empty when there was none.
	const std::u16string &Description() const noexcept { return description_; }
	const std::u16string &Source() const noexcept { return source_; }

private:
	NInt32 hResult_;
	std::u16string description_;
	std::u16string source_;
};

}

#endif
