/*
 * Formats and parses numbers through one shared "C" locale object, reached in two ways. Formatting
 * switches the calling thread's locale for the length of the call, since vsnprintf takes no
 * locale; parsing hands the object to strtod_l and strtol_l. The atof-like readers answer 0 when
 * there is no number, while the Parse and Scan readers return false and leave value alone.
 */
#include "base/NumberFormat.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the C locale for the lifetime of the guard.
class CLocaleGuard {
public:
    CLocaleGuard() : m_old(uselocale(CLocale())) {}
    ~CLocaleGuard() { uselocale(m_old); }
    CLocaleGuard(const CLocaleGuard&) = delete;
    CLocaleGuard& operator=(const CLocaleGuard&) = delete;

private:
    locale_t m_old;
};

std::string VFormat(const char* format, va_list args) {
    CLocaleGuard guard;
    char small[128];
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the closing zero: 127 characters still fit the 128 bytes, 128 need the second
    // pass with 129.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string FormatCStd(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    return s;
}

std::string VFormatCStd(const char* format, va_list args) { return VFormat(format, args); }

wxString FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    // A number is plain ASCII: widened as it stands, without the decoder.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != 0; }))
        return wxString::FromAscii(s.data(), s.size());
    return wxString::FromUTF8(s.c_str());
}

double AtofC(const char* text) {
    if (!text) return 0.0;
    return strtod_l(text, nullptr, CLocale());
}

double AtofC(const wxString& text) { return AtofC(text.utf8_str().data()); }

long AtolC(const wxString& text) {
    const wxScopedCharBuffer buf = text.utf8_str();
    return strtol_l(buf.data(), nullptr, 10, CLocale());
}

bool ParseDoubleC(const wxString& text, double& value) {
    // p and end point into this buffer, so it is held until the last check.
    const wxScopedCharBuffer buf = text.utf8_str();
    const char* p = buf.data();
    while (*p && IsBlank(*p)) ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l(p, &end, CLocale());
    // "inf", "nan" and an overflowing "1e999" are all converted by strtod and refused here as not
    // finite.
    if (end == p || !std::isfinite(v)) return false;
    while (*end && IsBlank(*end)) ++end;
    if (*end) return false;
    value = v;
    return true;
}

bool ScanDoubleC(const wxString& text, double& value) {
    const wxScopedCharBuffer buf = text.utf8_str();
    const char* p = buf.data();
    char* end = nullptr;
    const double v = strtod_l(p, &end, CLocale());
    if (end == p || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ParseLongC(const wxString& text, long& value) {
    const wxScopedCharBuffer buf = text.utf8_str();
    const char* p = buf.data();
    while (*p && IsBlank(*p)) ++p;
    if (!*p) return false;
    char* end = nullptr;
    // strtol clamps a number out of range to the nearest limit and tells so only by ERANGE; an old
    // errno would refuse a good number.
    errno = 0;
    const long v = strtol_l(p, &end, 10, CLocale());
    if (end == p || errno == ERANGE) return false;
    while (*end && IsBlank(*end)) ++end;
    // "12.5" stops at the point and is refused.
    if (*end) return false;
    value = v;
    return true;
}
