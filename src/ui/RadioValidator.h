// Data exchange of a group of radio buttons with one int: every button of the
// group gets a validator over the same int with its own 0-based position.
// Into the window, the button whose position equals the value is checked;
// out of it, the checked button writes its position.
#pragma once
#include <wx/radiobut.h>
#include <wx/validate.h>

class CRadioValidator : public wxValidator {
public:
    CRadioValidator(int* value, int position) : m_value(value), m_position(position) {}
    wxObject* Clone() const override { return new CRadioValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override {
        auto* button = wxDynamicCast(GetWindow(), wxRadioButton);
        if (button && *m_value == m_position) button->SetValue(true);
        return true;
    }
    bool TransferFromWindow() override {
        auto* button = wxDynamicCast(GetWindow(), wxRadioButton);
        if (button && button->GetValue()) *m_value = m_position;
        return true;
    }

private:
    int* m_value;
    int m_position;
};
