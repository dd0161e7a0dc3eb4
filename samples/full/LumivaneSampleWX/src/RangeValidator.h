#ifndef RANGE_VALIDATOR_H_INCLUDED
#define RANGE_VALIDATOR_H_INCLUDED

// Keeps a text field to a number in [minimum, maximum]: while typing, a key
// that cannot lead to such a number is swallowed; on validation a number
// out of range is named in a message.  The field's text travels to and from
// a text setting the validator does not own.

#include <NTypes.h>
#include <wx/validate.h>

namespace Tessivar::Samples
{

class RangeValidator : public wxValidator
{
public:
	RangeValidator(double minimum, double maximum, wxString *pTarget);
	RangeValidator(const RangeValidator &other);

	wxObject *Clone() const override;
	bool Validate(wxWindow *parent) override;
	bool TransferToWindow() override;
	bool TransferFromWindow() override;

	// A target, a range, and a text field to work on.
	virtual bool IsUsable() const;
	// -1 below the range, 0 in it, 1 above it.  An incomplete text that
	// typing may still bring into the range counts as in it.
	virtual NInt32 CheckRange(const wxString &text, bool complete) const;

private:
	void OnChar(wxKeyEvent &event);

	double minimum_;
	double maximum_;
	wxString *target_;

	wxDECLARE_EVENT_TABLE();
};

}

#endif
