/*
 * Moves numbers between text controls and the variables the validators point at. wxWidgets fills
 * the controls through TransferToWindow; when a dialog is accepted it calls Validate first and
 * TransferFromWindow after it. Validate is where the user is told of a bad entry, through Refuse;
 * TransferFromWindow repeats the checks silently and writes the variable only once they pass. The
 * range test is shared by all the validators through CRangedValidator.
 */
#include "ui/NumberValidators.h"

#include <limits>
#include <type_traits>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

namespace {

wxTextCtrl* TextOf(wxWindow* w) { return wxDynamicCast(w, wxTextCtrl); }

const wxString& NotANumberText() {
    static const wxString text = wxString::FromUTF8("Введите число.");
    return text;
}

const wxString& NotAnIntegerText() {
    static const wxString text = wxString::FromUTF8("Введите целое число.");
    return text;
}

// The message of a refused control; the control gets the focus.
void Refuse(wxWindow* control, const wxString& text) {
    TalveroMessageBox(text, MB_OK | MB_ICONWARNING);
    if (!control) return;
    // Focus and a full selection let the next keystroke replace the refused text.
    control->SetFocus();
    if (wxTextCtrl* t = TextOf(control)) t->SelectAll();
}

// The framework's exchange of a number: the plain "%g"-like display of the
// value with enough digits to read it back.
wxString PlainText(double v) { return FormatNoNegativeZero("%.15g", v); }
// Seven digits suit a float: 0.1f shows as 0.1, where "%.15g" would show 0.100000001490116.
wxString PlainText(float v) { return FormatNoNegativeZero("%.7g", static_cast<double>(v)); }
template <typename T>
wxString PlainText(T v) requires std::is_integral_v<T> { return FormatC("%lld", static_cast<long long>(v)); }

}  // namespace

void SetTextIfChanged(wxTextCtrl* ctrl, const wxString& text) {
    // ChangeValue, unlike SetValue, sends no text event, so filling a control does not look like
    // typing to its handlers.
    if (ctrl && ctrl->GetValue() != text) ctrl->ChangeValue(text);
}

template <typename T>
CRangedValidator<T>& CRangedValidator<T>::SetRange(T min, T max) {
    // The limits are compared as doubles, but their texts are made from T, so the message shows a
    // float limit with a float's digits.
    m_range = CValidatorRange{static_cast<double>(min), static_cast<double>(max), PlainText(min), PlainText(max)};
    return *this;
}

template <typename T>
bool CRangedValidator<T>::RefuseOutOfRange(wxWindow* control, double v) const {
    // InRange converts v to T before comparing: for a float, a typed 0.1 meets a minimum of 0.1f,
    // which as a double is slightly above 0.1. It is also true without a range, so m_range is set
    // below this line.
    if (InRange(v)) return false;
    Refuse(control, FormatPercentArgs(wxString::FromUTF8("Введите число от %1 до %2."), m_range->minText,
                                      m_range->maxText));
    return true;
}

// --- strict reading

template <typename T>
bool CTextFormatValidator<T>::TransferToWindow() {
    SetTextIfChanged(TextOf(this->GetWindow()), FormatNoNegativeZero(m_format, static_cast<double>(*m_value)));
    return true;
}

template <typename T>
bool CTextFormatValidator<T>::Validate(wxWindow*) {
    wxTextCtrl* t = TextOf(this->GetWindow());
    double v;
    // A window that is not a text control passes here, yet TransferFromWindow returns false for
    // it.
    if (!t) return true;
    if (!ParseDoubleC(t->GetValue(), v)) {
        Refuse(t, NotANumberText());
        return false;
    }
    return !this->RefuseOutOfRange(t, v);
}

template <typename T>
bool CTextFormatValidator<T>::TransferFromWindow() {
    wxTextCtrl* t = TextOf(this->GetWindow());
    double v;
    // The order matters: v has a value only after ParseDoubleC succeeds. On failure the variable
    // keeps its old value.
    if (!t || !ParseDoubleC(t->GetValue(), v) || !this->InRange(v)) return false;
    *m_value = static_cast<T>(v);
    return true;
}

// --- nullable field

template <typename T>
bool CFieldTextFormatValidator<T>::TransferToWindow() {
    // Without an m_isOpen function the set counts as open.
    const bool open = !m_isOpen || m_isOpen();
    SetTextIfChanged(TextOf(this->GetWindow()), open && m_value->has_value()
                                                     ? FormatNoNegativeZero(m_format, static_cast<double>(**m_value))
                                                     : wxString());
    return true;
}

template <typename T>
bool CFieldTextFormatValidator<T>::Validate(wxWindow*) {
    wxTextCtrl* t = TextOf(this->GetWindow());
    // Blank text, spaces included, is accepted before any parsing or range check, matching the
    // null that TransferFromWindow stores for it.
    if (!t || t->GetValue().Strip(wxString::both).empty()) return true;
    double v;
    if (!ParseDoubleC(t->GetValue(), v)) {
        Refuse(t, NotANumberText());
        return false;
    }
    return !this->RefuseOutOfRange(t, v);
}

template <typename T>
bool CFieldTextFormatValidator<T>::TransferFromWindow() {
    wxTextCtrl* t = TextOf(this->GetWindow());
    if (!t) return false;
    // Must come before the parsing, which would otherwise have to deal with a blank text that
    // means null.
    if (t->GetValue().Strip(wxString::both).empty()) {
        m_value->reset();
        return true;
    }
    double v;
    if (!ParseDoubleC(t->GetValue(), v) || !this->InRange(v)) return false;
    *m_value = static_cast<T>(v);
    return true;
}

// --- lenient reading

template <typename T>
bool CTextAtofValidator<T>::TransferToWindow() {
    SetTextIfChanged(TextOf(this->GetWindow()), PlainText(*m_value));
    return true;
}

template <typename T>
bool CTextAtofValidator<T>::Validate(wxWindow*) {
    wxTextCtrl* t = TextOf(this->GetWindow());
    double v;
    // When AtofLenient yields no value there is nothing to check, and TransferFromWindow likewise
    // succeeds and leaves the variable alone.
    if (!t || !AtofLenient(t->GetValue(), v)) return true;
    return !this->RefuseOutOfRange(t, v);
}

template <typename T>
bool CTextAtofValidator<T>::TransferFromWindow() {
    wxTextCtrl* t = TextOf(this->GetWindow());
    double v;
    if (!t || !AtofLenient(t->GetValue(), v)) return true;
    if (!this->InRange(v)) return false;
    *m_value = static_cast<T>(v);
    return true;
}

// --- integers

template <typename T>
bool CIntTextValidator<T>::Read(T& out, bool tell) const {
    wxTextCtrl* t = TextOf(this->GetWindow());
    if (!t) return false;
    long v;
    // The limits of T are checked while v is still a long, before the cast could change it: with a
    // 64-bit long, 3000000000 for an int gets the "not an integer" message, not the range one.
    if (!ParseLongC(t->GetValue(), v) || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        if (tell) Refuse(t, NotAnIntegerText());
        return false;
    }
    // Both branches apply the same range; only the one for tell shows a message.
    if (tell ? this->RefuseOutOfRange(t, static_cast<double>(v)) : !this->InRange(static_cast<double>(v))) return false;
    out = static_cast<T>(v);
    return true;
}

template <typename T>
bool CIntTextValidator<T>::TransferToWindow() {
    SetTextIfChanged(TextOf(this->GetWindow()), PlainText(*m_value));
    return true;
}

template <typename T>
bool CIntTextValidator<T>::Validate(wxWindow*) {
    T v;
    // Read returns false without a text control, so that case is let through first.
    return !TextOf(this->GetWindow()) || Read(v, true);
}

template <typename T>
bool CIntTextValidator<T>::TransferFromWindow() {
    T v;
    if (!Read(v, false)) return false;
    *m_value = v;
    return true;
}

// The template bodies live in this source file, so a validator over another type needs its own
// line here to link, and its CRangedValidator one for SetRange.
template class CRangedValidator<double>;
template class CRangedValidator<float>;
template class CRangedValidator<int>;
template class CRangedValidator<long>;
template class CTextFormatValidator<double>;
template class CTextFormatValidator<float>;
template class CFieldTextFormatValidator<double>;
template class CFieldTextFormatValidator<float>;
template class CTextAtofValidator<double>;
template class CTextAtofValidator<float>;
template class CIntTextValidator<int>;
template class CIntTextValidator<long>;
