#include "ui/NumberValidators.h"

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Prompt.h"

namespace {

wxTextCtrl* TextOf(wxWindow* w) { return wxDynamicCast(w, wxTextCtrl); }

const wxString& NotANumberText() {
    static const wxString text = wxString::FromUTF8("Введите число.");
    return text;
}

// The framework's exchange of a number: the plain "%g"-like display of the
// value with enough digits to read it back.
wxString PlainText(double v) { return FormatNoNegativeZero("%.15g", v); }
wxString PlainText(float v) { return FormatNoNegativeZero("%.7g", static_cast<double>(v)); }

}  // namespace

void SetTextIfChanged(wxTextCtrl* ctrl, const wxString& text) {
    if (ctrl && ctrl->GetValue() != text) ctrl->ChangeValue(text);
}

template <typename T>
bool CTextFormatValidator<T>::TransferToWindow() {
    SetTextIfChanged(TextOf(GetWindow()), FormatNoNegativeZero(m_format, static_cast<double>(*m_value)));
    return true;
}

template <typename T>
bool CTextFormatValidator<T>::Validate(wxWindow*) {
    wxTextCtrl* t = TextOf(GetWindow());
    double v;
    if (!t || ParseDoubleC(t->GetValue(), v)) return true;
    TalveroMessageBox(NotANumberText(), MB_OK | MB_ICONWARNING);
    t->SetFocus();
    return false;
}

template <typename T>
bool CTextFormatValidator<T>::TransferFromWindow() {
    wxTextCtrl* t = TextOf(GetWindow());
    double v;
    if (!t || !ParseDoubleC(t->GetValue(), v)) return false;
    *m_value = static_cast<T>(v);
    return true;
}

template <typename T>
bool CFieldTextFormatValidator<T>::TransferToWindow() {
    const bool open = !m_isOpen || m_isOpen();
    SetTextIfChanged(TextOf(GetWindow()), open && m_value->has_value()
                                               ? FormatNoNegativeZero(m_format, static_cast<double>(**m_value))
                                               : wxString());
    return true;
}

template <typename T>
bool CFieldTextFormatValidator<T>::Validate(wxWindow*) {
    wxTextCtrl* t = TextOf(GetWindow());
    double v;
    if (!t || t->GetValue().Strip(wxString::both).empty() || ParseDoubleC(t->GetValue(), v)) return true;
    TalveroMessageBox(NotANumberText(), MB_OK | MB_ICONWARNING);
    t->SetFocus();
    return false;
}

template <typename T>
bool CFieldTextFormatValidator<T>::TransferFromWindow() {
    wxTextCtrl* t = TextOf(GetWindow());
    if (!t) return false;
    if (t->GetValue().Strip(wxString::both).empty()) {
        m_value->reset();
        return true;
    }
    double v;
    if (!ParseDoubleC(t->GetValue(), v)) return false;
    *m_value = static_cast<T>(v);
    return true;
}

template <typename T>
bool CTextAtofValidator<T>::TransferToWindow() {
    SetTextIfChanged(TextOf(GetWindow()), PlainText(*m_value));
    return true;
}

template <typename T>
bool CTextAtofValidator<T>::TransferFromWindow() {
    wxTextCtrl* t = TextOf(GetWindow());
    double v;
    if (t && AtofLenient(t->GetValue(), v)) *m_value = static_cast<T>(v);
    return true;
}

template class CTextFormatValidator<double>;
template class CTextFormatValidator<float>;
template class CFieldTextFormatValidator<double>;
template class CFieldTextFormatValidator<float>;
template class CTextAtofValidator<double>;
template class CTextAtofValidator<float>;
