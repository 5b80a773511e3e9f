// Data exchange of real numbers with text controls: validators over a double
// or a float.
//  - CTextFormatValidator: shows the value with a printf format (never a
//    negative zero) and reads it back strictly, refusing a text that is no
//    number with a message.
//  - CFieldTextFormatValidator: the same over a nullable record-set field: an
//    empty text makes the field null, a null field or closed set shows empty.
//  - CTextAtofValidator: shows the value like the strict one ("%g"-style) and
//    reads leniently: the first 99 characters as atof, an empty control keeps
//    the old value, letters give 0; it refuses only a value out of its range.
//  - CIntTextValidator: an integer, read strictly; a text that is no integer
//    (of the type's size) is refused with "Введите целое число.".
// Each takes a range (SetRange): a value outside it is refused with
// "Введите число от %1 до %2."; the control keeps the focus, the value stays
// as it was and the dialog stays open.
#pragma once
#include <functional>
#include <optional>

#include <wx/textctrl.h>
#include <wx/validate.h>

// The allowed values of a validator, with their texts for the message.
struct CValidatorRange {
    double min = 0;
    double max = 0;
    wxString minText;
    wxString maxText;
    bool Contains(double v) const { return v >= min && v <= max; }
};

// The common part of the validators: the optional range of a value of type T.
template <typename T>
class CRangedValidator : public wxValidator {
public:
    // Values outside min..max are refused.
    CRangedValidator& SetRange(T min, T max);

protected:
    // Whether v lies in the range (always without one).
    bool InRange(double v) const { return !m_range || m_range->Contains(static_cast<double>(static_cast<T>(v))); }
    // Tells the user when v lies outside the range and gives the control the
    // focus; true when refused.
    bool RefuseOutOfRange(wxWindow* control, double v) const;

    std::optional<CValidatorRange> m_range;
};

template <typename T>
class CTextFormatValidator : public CRangedValidator<T> {
public:
    CTextFormatValidator(T* value, const char* format) : m_value(value), m_format(format) {}
    wxObject* Clone() const override { return new CTextFormatValidator(*this); }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    bool Validate(wxWindow* parent) override;

private:
    T* m_value;
    const char* m_format;
};

// An empty text (a null field) is always allowed, whatever the range.
template <typename T>
class CFieldTextFormatValidator : public CRangedValidator<T> {
public:
    CFieldTextFormatValidator(std::optional<T>* value, const char* format, std::function<bool()> isOpen = {})
        : m_value(value), m_format(format), m_isOpen(std::move(isOpen)) {}
    wxObject* Clone() const override { return new CFieldTextFormatValidator(*this); }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    bool Validate(wxWindow* parent) override;

private:
    std::optional<T>* m_value;
    const char* m_format;
    std::function<bool()> m_isOpen;
};

template <typename T>
class CTextAtofValidator : public CRangedValidator<T> {
public:
    explicit CTextAtofValidator(T* value) : m_value(value) {}
    wxObject* Clone() const override { return new CTextAtofValidator(*this); }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    bool Validate(wxWindow* parent) override;

private:
    T* m_value;
};

template <typename T>
class CIntTextValidator : public CRangedValidator<T> {
public:
    explicit CIntTextValidator(T* value) : m_value(value) {}
    wxObject* Clone() const override { return new CIntTextValidator(*this); }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    bool Validate(wxWindow* parent) override;

private:
    // The control's integer; false (with the message when tell) when it is none or out of range.
    bool Read(T& out, bool tell) const;

    T* m_value;
};

// Puts text into the control only when it differs (no flicker).
void SetTextIfChanged(wxTextCtrl* ctrl, const wxString& text);
