/*
 * Checks a text field key by key and as a whole. OnChar builds the text as the key would leave it
 * and asks CheckRange whether it may still grow into the range; Validate asks about the finished
 * text. The transfers copy the text itself, with no parsing or range check.
 */
#include "RangeValidator.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace Tessivar::Samples
{

// clang-format off
wxBEGIN_EVENT_TABLE(RangeValidator, wxValidator)
	EVT_CHAR(RangeValidator::OnChar)
wxEND_EVENT_TABLE()
// clang-format on

RangeValidator::RangeValidator(double minimum, double maximum, wxString *pTarget)
	: minimum_(minimum), maximum_(maximum), target_(pTarget)
{
}

RangeValidator::RangeValidator(const RangeValidator &other)
	: wxValidator(), minimum_(other.minimum_), maximum_(other.maximum_), target_(other.target_)
{
	// The base is built afresh above, so Copy has to carry over its part of the state.
	Copy(other);
}

wxObject *RangeValidator::Clone() const
{
	return new RangeValidator(*this);
}

bool RangeValidator::IsUsable() const
{
	return target_ && minimum_ <= maximum_ && wxDynamicCast(GetWindow(), wxTextCtrl);
}

NInt32 RangeValidator::CheckRange(const wxString &text, bool complete) const
{
	// A lone minus does not parse as a number, and can start a fitting one only if the range goes
	// below zero.
	if (!complete && text == wxS("-")) return minimum_ < 0 ? 0 : -1;
	double value = 0;
	if (!text.ToDouble(&value)) return -1;
	if (value > maximum_) return 1;
	if (value >= minimum_) return 0;
	if (!complete)
	{
		// Below the minimum so far: more digits may still reach it when the
		// minimum starts the same way.
		double start = 0;
		// With minimum 18, typing 1 is compared with the first digit of 18 and passes, while 0 is
		// refused.
		if (wxString::Format(wxS("%g"), minimum_).Left(text.length()).ToDouble(&start) && start <= value) return 0;
	}
	return -1;
}

bool RangeValidator::Validate(wxWindow *)
{
	if (!IsUsable()) return false;
	const wxString text = static_cast<wxTextCtrl *>(GetWindow())->GetValue();
	const NInt32 result = CheckRange(text, true);
	if (result != 0)
		wxMessageBox(wxS("value <") + text + (result < 0 ? wxS("> is too small") : wxS("> is too big")),
			wxS("Message"), wxOK);
	return result == 0;
}

bool RangeValidator::TransferToWindow()
{
	if (!IsUsable()) return false;
	static_cast<wxTextCtrl *>(GetWindow())->SetValue(*target_);
	return true;
}

bool RangeValidator::TransferFromWindow()
{
	if (!IsUsable()) return false;
	*target_ = static_cast<wxTextCtrl *>(GetWindow())->GetValue();
	return true;
}

void RangeValidator::OnChar(wxKeyEvent &event)
{
	const int key = event.GetKeyCode();
	// Control codes, delete and codes above 299 go on to the field unchecked, as does every key
	// while the validator is unusable.
	if (!IsUsable() || key < 32 || key > 299 || key == 127)
	{
		event.Skip();
		return;
	}
	const bool digit = key >= '0' && key <= '9';
	if (!digit && key != ',' && key != '-' && key != '.') return;
	auto *pText = static_cast<wxTextCtrl *>(GetWindow());
	wxString text = pText->GetValue();
	const size_t at = std::min(static_cast<size_t>(pText->GetInsertionPoint()), text.length());
	text.insert(at, 1, static_cast<wxChar>(key));
	// Without Skip the key ends here and the field does not get it.
	if (CheckRange(text, false) == 0) event.Skip();
}

}
