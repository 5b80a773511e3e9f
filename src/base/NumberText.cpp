/*
 * Moves numbers between edit fields and doubles on top of the C-locale helpers. The readers differ
 * in strictness: AtofLenient takes what leads the text, IsNumberText checks characters without
 * converting, ParseTypedNumber wants one whole number.
 */
#include "base/NumberText.h"

#include "base/NumberFormat.h"

wxString FormatNoNegativeZero(const char* format, double value) {
    std::string s = FormatCStd(format, value);
    if (s.size() > 31) s.resize(31);
    // With "%.2f", -0.001 prints as "-0.00" and becomes "0.00"; "-0.01" keeps its minus.
    if (!s.empty() && s[0] == '-') {
        bool allZero = true;
        for (size_t i = 1; i < s.size(); ++i) {
            if (s[i] != '0' && s[i] != '.') {
                allZero = false;
                break;
            }
        }
        if (allZero) s.erase(0, 1);
    }
    return wxString::FromUTF8(s.c_str());
}

bool AtofLenient(const wxString& text, double& value) {
    if (text.empty()) return false;
    value = AtofC(text.Left(99));
    return true;
}

bool IsNumberText(const wxString& text) {
    if (text.empty()) return false;
    bool hasDigit = false;
    bool hasMinus = false;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        if (c >= '0' && c <= '9') {
            hasDigit = true;
        } else if (c == '.') {
            // any number of points
        } else if (c == '-') {
            if (hasMinus) return false;
            hasMinus = true;
        } else if (c == 'e' || c == 'E') {
            if (!hasDigit) return false;
            // The exponent needs its own digit: "1e-5" passes, "1e" fails.
            hasDigit = false;
            hasMinus = false;
        } else {
            return false;
        }
    }
    return hasDigit;
}

bool ParseTypedNumber(const wxString& text, double& value) {
    wxString t(text);
    // Each comma is replaced, so "1,234.5" becomes "1.234.5" and is refused.
    t.Replace(",", ".");
    return ParseDoubleC(t, value);
}
