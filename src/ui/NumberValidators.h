// Data exchange of real numbers with text controls: validators over a double
// or a float.
//  - CTextFormatValidator: shows the value with a printf format (never a
//    negative zero) and reads it back strictly, refusing a text that is no
//    number with a message.
//  - CFieldTextFormatValidator: the same over a nullable record-set field: an
//    empty text makes the field null, a null field or closed set shows empty.
//  - CTextAtofValidator: shows the value like the strict one ("%g"-style) and
//    reads leniently: the first 99 characters as atof, an empty control keeps
//    the old value, letters give 0; it never refuses.
#pragma once
#include <functional>
#include <optional>

#include <wx/textctrl.h>
#include <wx/validate.h>

template <typename T>
class CTextFormatValidator : public wxValidator {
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

template <typename T>
class CFieldTextFormatValidator : public wxValidator {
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
class CTextAtofValidator : public wxValidator {
public:
    explicit CTextAtofValidator(T* value) : m_value(value) {}
    wxObject* Clone() const override { return new CTextAtofValidator(*this); }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    bool Validate(wxWindow*) override { return true; }

private:
    T* m_value;
};

// Puts text into the control only when it differs (no flicker).
void SetTextIfChanged(wxTextCtrl* ctrl, const wxString& text);
